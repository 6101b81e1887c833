// What the grid and stack readers (model_object_grid_read.cpp) and writers
// (model_object_grid_write.cpp) share. Internal to the framework library: no other library
// includes it.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <string>

#include "framework/model_object.h"
#include "framework/signal_control.h"

namespace grid_files {

inline constexpr std::size_t kHeaderValues = 12;

// Holds SIGINT back while a file is read or written. A reader then restores the disposition in
// force before, a writer arms the Ctrl-C handler again; also when the operation fails. A Ctrl-C
// that came meanwhile then reaches the handler.
class SigintGuard {
 public:
  explicit SigintGuard(bool writer) : writer_(writer) { IgnoreCtrlC(); }
  ~SigintGuard() {
    if (writer_) {
      ArmCtrlC();
    } else {
      RestoreCtrlC();
    }
  }
  SigintGuard(const SigintGuard&) = delete;
  SigintGuard& operator=(const SigintGuard&) = delete;

 private:
  bool writer_;
};

// The shortest text that reads back as exactly value: corners and cell sizes of real grids
// have seven and more significant digits.
inline void AppendExact(std::string& out, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// ncols, nrows, x, y, cell size and nodata of the model grid, then six zeros.
inline std::array<double, kHeaderValues> GeometryHeader(const modelobject& o) {
  std::array<double, kHeaderValues> header{};
  header[0] = o.ncols;
  header[1] = o.nrows;
  header[2] = o.xllcorner;
  header[3] = o.yllcorner;
  header[4] = o.cellsize;
  header[5] = o.nodata;
  return header;
}

inline bool RowPresent(const Matrix& grid, long row, int ncols) {
  return !grid.Empty() && row >= grid.FirstRow() && row <= grid.LastRow() && grid.LastColumn() >= ncols;
}

}  // namespace grid_files
