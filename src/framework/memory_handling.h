#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/matrix.h"

class DiagnosticsLog;

// Root of the model classes and of the run object: allocation of matrices and buffers, with
// allocation failures turned into a logged FATAL entry and an integer code.
class memory_handling {
 public:
  // Rows of one matrix may not exceed this many bytes (with 24 bytes of bookkeeping).
  static constexpr double kMaxBlockBytes = 2147480000.0;

  memory_handling() = default;
  explicit memory_handling(DiagnosticsLog* log) : logger(log) {}
  virtual ~memory_handling() = default;

  // Zeroed levels first..last, each of rows 0..last_row and columns 0..last_column. Code 1 on failure.
  virtual Matrix3D matrix_3d(long first_level, long last_level, long first_row, long last_row, long last_column,
                             long table_size = 0);
  virtual void free_matrix_3d(Matrix3D& table);
  // Zeroed matrix of rows first..last and columns 0..last_column. Code 1 on failure.
  virtual Matrix matrix(long first_row, long last_row, int error_code, long last_column, long table_size = 0);
  virtual void free_matrix(Matrix& m);
  // Zeroed buffer; MemoryError with the caller's code on failure.
  virtual std::vector<char> alloc_buffer(std::size_t size_bytes, int error_code);
  // Logs "FATAL: memory allocation error in <module> (<code>" and throws 81.
  [[noreturn]] virtual void MemoryError(int error_code);
  // Number of halvings of x until it is at most 1 (0 when x <= 1).
  virtual double halvings(double x);

  int ready = 0;
  DiagnosticsLog* logger = nullptr;
  std::string ModuleName;
};
