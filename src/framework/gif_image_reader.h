#pragma once

#include <fstream>
#include <string>

#include "framework/matrix.h"

// Decodes a GIF image (GIF87a/GIF89a, LZW) into a raster of palette indices, resamples it onto
// the model grid and maps the indices to values. Format errors are thrown as a std::string.
class GifImageReader {
 public:
  explicit GifImageReader(const std::string& file_name);
  ~GifImageReader();
  GifImageReader(const GifImageReader&) = delete;
  GifImageReader& operator=(const GifImageReader&) = delete;

  // Screen width and height of the logical screen descriptor.
  void ReadScreenSize(int& width, int& height, int unused);
  // Decodes the file into raster (rows 1..height, columns 1..width; index 255 as -9999).
  void Decode(Matrix& raster);

  // Fills target rows 1..nrows, columns 1..ncols bilinearly from raster (rows 1..height,
  // columns 1..width). The image has its lower-left corner at (x_origin, y_origin) and square
  // pixels of pixel_size; the model grid at (x_grid, y_grid) with cell_size. Cells where mask
  // (may be null) is -9999 or less take the mask's value.
  static void ResampleToGrid(const Matrix& raster, int width, int height, double x_origin, double y_origin,
                             double pixel_size, double x_grid, double y_grid, double cell_size, Matrix& target,
                             int ncols, int nrows, const Matrix* mask);
  // Maps palette indices to values in place: 0 stays 0, up to threshold f1*exp(x1*v), up to 250
  // f2*exp(x2*v), above -9999.
  static void MapPixelValues(Matrix& target, int ncols, int nrows, double f1, double x1, double f2, double x2,
                             int threshold);

 private:
  std::string file_name_;
  std::ifstream file_;
};
