#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/matrix.h"

// Reads a GIF image (GIF87a or GIF89a, LZW) whose palette indices encode a measured quantity, and turns
// it into values on the model grid. One reader serves one file: ReadScreenSize, then Decode. Every
// format error is thrown as a std::string text; the grid reader reports it and stops with code 22.
// The resampling and the mapping work on the caller's grids only and need no reader object.
class GifImageReader {
 public:
  explicit GifImageReader(const std::string& file_name);
  ~GifImageReader();
  GifImageReader(const GifImageReader&) = delete;
  GifImageReader& operator=(const GifImageReader&) = delete;

  // Width and height of the logical screen in pixels. Throws a text when the file cannot be read, its
  // signature is not "GIF87a" or "GIF89a", the screen is empty, or the first image is missing, larger
  // than the screen or without the data its pixels need; nothing of the screen's size is allocated.
  void ReadScreenSize(int& width, int& height);

  // Decodes the first image of the file into raster (rows 1..screen height, columns 1..screen width
  // of a matrix with columns 0..width): the image at its left/top position on the screen, its rows
  // de-interlaced, the rest of the screen the background index. Palette index 255 is stored as
  // -9999. The blocks after the first image are not read. Throws a text on a format error.
  void Decode(Matrix& raster);

  // Bilinear resampling of the raster (rows 1..height, columns 1..width; row 1 is the north edge) onto
  // the target grid (rows 1..nrows, columns 1..ncols; row nrows is the south edge). x_origin, y_origin:
  // lower-left corner of the image, pixel_size: its pixel edge; x_grid, y_grid: the model grid's
  // lower-left cell, cell_size its cell edge (all in grid-coordinate units). Where mask is given and
  // -9999 or less, the mask value is copied. Throws a text when the pixel size is not positive or a
  // matrix is smaller than its stated size.
  static void ResampleToGrid(const Matrix& raster, int width, int height, double x_origin, double y_origin,
                             double pixel_size, double x_grid, double y_grid, double cell_size, Matrix& target,
                             int ncols, int nrows, const Matrix* mask);

  // Maps every target cell above -9999 in place: 0 stays 0, values up to the threshold become
  // f1 * exp(x1 * v), values up to 250 become f2 * exp(x2 * v), larger values -9999.
  static void MapPixelValues(Matrix& target, int ncols, int nrows, double f1, double x1, double f2, double x2,
                             int threshold);

 private:
  struct CodeEntry {
    std::int32_t prefix;  // -1 for a root
    std::uint8_t suffix;
  };

  // Decoder helpers.
  void InitCodeTable(int root_count);
  void AddCode(int prefix, std::uint8_t suffix);
  std::uint8_t FirstCharacter(int code) const;
  void OutputCode(int code);

  // Byte input from the file image read by Decode.
  std::uint8_t NextByte();
  void ReadBytes(std::uint8_t* target, std::size_t count);
  void SkipBytes(std::size_t count);
  void SkipSubBlocks();
  void LoadFile();
  void ReadHeader();
  void SkipToFirstImage();
  void ReadImageDescriptor();
  void CheckImageData();
  void DecodeImage();
  void DecodeImageData();
  void DecodeCode(int code);

  std::string file_name_;
  std::vector<std::uint8_t> file_bytes_;
  std::size_t position_ = 0;

  std::array<std::uint8_t, 6> signature_{};
  int screen_width_ = 0;
  int screen_height_ = 0;
  std::uint8_t screen_flags_ = 0;
  std::uint8_t background_index_ = 0;
  std::uint8_t aspect_ratio_ = 0;

  int image_left_ = 0;
  int image_top_ = 0;
  int image_width_ = 0;
  int image_height_ = 0;
  std::uint8_t image_flags_ = 0;

  // LZW state.
  std::vector<CodeEntry> code_table_;
  int initial_code_width_ = 0;
  int code_width_ = 0;
  std::uint32_t code_mask_ = 0;
  int growth_threshold_ = 0;
  int clear_code_ = 0;
  int end_code_ = 0;
  std::uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  int current_code_ = -1;
  int previous_code_ = -1;
  bool first_code_ = true;

  Matrix* raster_ = nullptr;
  std::vector<int> image_rows_;  // image row (from 0) of each row in file order
  int output_row_ = 0;           // index into image_rows_
  int output_column_ = 0;        // image column, from 0
  std::array<std::uint8_t, 255> sub_block_{};
  std::vector<std::uint8_t> pixel_string_;
};
