#include "framework/gif_image_reader.h"

// Stand-in until the decoder lands: the screen size is read, decoding reports itself unavailable.

GifImageReader::GifImageReader(const std::string& file_name) : file_name_(file_name) {}

GifImageReader::~GifImageReader() = default;

void GifImageReader::ReadScreenSize(int& width, int& height, int /*unused*/) {
  file_.open(file_name_, std::ios::binary);
  unsigned char header[10] = {};
  if (!file_.read(reinterpret_cast<char*>(header), sizeof header)) throw std::string("file ends in its header");
  width = header[6] | header[7] << 8;
  height = header[8] | header[9] << 8;
  file_.close();
}

void GifImageReader::Decode(Matrix& /*raster*/) { throw std::string("not available"); }

void GifImageReader::ResampleToGrid(const Matrix& /*raster*/, int /*width*/, int /*height*/, double /*x_origin*/,
                                    double /*y_origin*/, double /*pixel_size*/, double /*x_grid*/, double /*y_grid*/,
                                    double /*cell_size*/, Matrix& /*target*/, int /*ncols*/, int /*nrows*/,
                                    const Matrix* /*mask*/) {}

void GifImageReader::MapPixelValues(Matrix& /*target*/, int /*ncols*/, int /*nrows*/, double /*f1*/, double /*x1*/,
                                    double /*f2*/, double /*x2*/, int /*threshold*/) {}
