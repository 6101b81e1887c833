#include "framework/matrix.h"

#include <algorithm>
#include <utility>

namespace {

// From this many values on (1 MB) a matrix is zeroed, filled or copied by all threads in blocks of
// kBlockValues. Fresh pages cost most on their first touch, which the system pays page by page:
// shared by the threads, the set-up of a run with hundreds of full-size grids is not left to one
// thread. The blocks go to the threads in order (static), so each thread's pages lie together.
constexpr std::size_t kParallelValues = std::size_t{1} << 17;
constexpr std::size_t kBlockValues = std::size_t{1} << 15;

// Calls write(begin, end) over [0, size) in blocks, in parallel for a large size; write touches
// only the values of its block.
template <typename Write>
void ForBlocks(std::size_t size, Write&& write) {
  if (size < kParallelValues) {
    write(std::size_t{0}, size);
    return;
  }
  const auto blocks = static_cast<long>((size + kBlockValues - 1) / kBlockValues);
#pragma omp parallel for schedule(static)
  for (long b = 0; b < blocks; ++b) {
    const std::size_t begin = static_cast<std::size_t>(b) * kBlockValues;
    write(begin, std::min(size, begin + kBlockValues));
  }
}

std::size_t ValueCount(long first_row, long last_row, long last_column) {
  return static_cast<std::size_t>(last_row - first_row + 1) * static_cast<std::size_t>(last_column + 1);
}

}  // namespace

Matrix::Matrix(long first_row, long last_row, long last_column, Unfilled)
    : first_row_(first_row),
      last_row_(last_row),
      columns_(last_column + 1),
      size_(ValueCount(first_row, last_row, last_column)),
      data_(size_ > 0 ? std::make_unique_for_overwrite<double[]>(size_) : nullptr) {}

Matrix::Matrix(long first_row, long last_row, long last_column)
    : Matrix(first_row, last_row, last_column, Unfilled{}) {
  Fill(0.0);
}

Matrix::Matrix(const Matrix& other)
    : first_row_(other.first_row_),
      last_row_(other.last_row_),
      columns_(other.columns_),
      size_(other.size_),
      data_(size_ > 0 ? std::make_unique_for_overwrite<double[]>(size_) : nullptr) {
  const double* from = other.data_.get();
  double* to = data_.get();
  ForBlocks(size_, [&](std::size_t begin, std::size_t end) { std::copy(from + begin, from + end, to + begin); });
}

Matrix& Matrix::operator=(const Matrix& other) {
  if (this != &other) *this = Matrix(other);
  return *this;
}

Matrix::Matrix(Matrix&& other) noexcept
    : first_row_(other.first_row_),
      last_row_(std::exchange(other.last_row_, -1)),
      columns_(std::exchange(other.columns_, 0)),
      size_(std::exchange(other.size_, 0)),
      data_(std::move(other.data_)) {
  other.first_row_ = 0;
}

Matrix& Matrix::operator=(Matrix&& other) noexcept {
  if (this != &other) {
    first_row_ = std::exchange(other.first_row_, 0);
    last_row_ = std::exchange(other.last_row_, -1);
    columns_ = std::exchange(other.columns_, 0);
    size_ = std::exchange(other.size_, 0);
    data_ = std::move(other.data_);
  }
  return *this;
}

void Matrix::Fill(double value) {
  double* data = data_.get();
  ForBlocks(size_, [&](std::size_t begin, std::size_t end) { std::fill(data + begin, data + end, value); });
}

Matrix3D::Matrix3D(long first_level, long last_level, long last_row, long last_column) : first_level_(first_level) {
  const long count = last_level - first_level + 1;
  levels_.reserve(static_cast<std::size_t>(count));
  for (long l = 0; l < count; ++l) levels_.emplace_back(Matrix(0, last_row, last_column, Matrix::Unfilled{}));
  // Levels are small: the threads zero whole levels.
  const std::size_t total = static_cast<std::size_t>(count) * ValueCount(0, last_row, last_column);
#pragma omp parallel for schedule(static) if (total >= kParallelValues)
  for (long l = 0; l < count; ++l) {
    Matrix& level = levels_[static_cast<std::size_t>(l)];
    std::fill(level.Data(), level.Data() + level.Size(), 0.0);
  }
}
