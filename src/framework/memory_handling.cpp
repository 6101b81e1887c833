#include "framework/memory_handling.h"

#include <cstdint>
#include <new>

#include "framework/diagnostics_log.h"

namespace {
// Largest block the address space can describe.
constexpr double kMaxTotalBytes = static_cast<double>(PTRDIFF_MAX);

[[noreturn]] void Fail(DiagnosticsLog* log, const char* message) {
  if (log) *log << message << "[end-entry]";
  throw 1;
}
}  // namespace

Matrix memory_handling::matrix(long first_row, long last_row, int /*error_code*/, long last_column,
                               long /*table_size*/) {
  const double row_bytes = static_cast<double>(last_column + 1) * sizeof(double);
  if (row_bytes + 24.0 > kMaxBlockBytes) Fail(logger, "FATAL: too long matrix rows");
  if (last_row < first_row) return Matrix(first_row, first_row - 1, last_column);
  // A block that no address range can hold (the element count would wrap) fails like any other.
  if (last_column < -1 || static_cast<double>(last_row - first_row + 1) * row_bytes > kMaxTotalBytes)
    Fail(logger, "FATAL: memory allocation error 2 in matrix()");
  try {
    return Matrix(first_row, last_row, last_column);
  } catch (const std::bad_alloc&) {
    Fail(logger, "FATAL: memory allocation error 2 in matrix()");
  } catch (const std::length_error&) {
    Fail(logger, "FATAL: memory allocation error 2 in matrix()");
  }
}

void memory_handling::free_matrix(Matrix& m) { m = Matrix(); }

Matrix3D memory_handling::matrix_3d(long first_level, long last_level, long /*first_row*/, long last_row,
                                    long last_column, long /*table_size*/) {
  if (last_level < first_level) return Matrix3D();
  if (last_row < -1 || last_column < -1 ||
      static_cast<double>(last_row + 1) * static_cast<double>(last_column + 1) * sizeof(double) > kMaxTotalBytes)
    Fail(logger, "FATAL: memory allocation error (3) in 3_d_matrix()");
  try {
    return Matrix3D(first_level, last_level, last_row, last_column);
  } catch (const std::bad_alloc&) {
    Fail(logger, "FATAL: memory allocation error (3) in 3_d_matrix()");
  } catch (const std::length_error&) {
    Fail(logger, "FATAL: memory allocation error (3) in 3_d_matrix()");
  }
}

void memory_handling::free_matrix_3d(Matrix3D& table) { table = Matrix3D(); }

std::vector<char> memory_handling::alloc_buffer(std::size_t size_bytes, int error_code) {
  try {
    return std::vector<char>(size_bytes, 0);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  MemoryError(error_code);
  return {};  // not reached
}

void memory_handling::MemoryError(int error_code) {
  if (logger) *logger << "FATAL: memory allocation error in " << ModuleName << " (" << error_code << "[end-entry]";
  throw 81;
}

double memory_handling::halvings(double x) {
  double n = 0;
  while (x > 1.0) {
    x *= 0.5;
    n += 1;
  }
  return n;
}
