#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A zeroed 2-D double matrix with rows first..last and columns 0..last_column, stored as one
// contiguous row-major block so that the cell loops stream through memory. A large matrix is
// zeroed and copied by all threads (see matrix.cpp).
class Matrix {
 public:
  Matrix() = default;
  Matrix(long first_row, long last_row, long last_column);
  Matrix(const Matrix& other);
  Matrix& operator=(const Matrix& other);
  Matrix(Matrix&& other) noexcept;
  Matrix& operator=(Matrix&& other) noexcept;
  ~Matrix() = default;

  double* operator[](long row) { return data_.get() + (row - first_row_) * columns_; }
  const double* operator[](long row) const { return data_.get() + (row - first_row_) * columns_; }

  long FirstRow() const { return first_row_; }
  long LastRow() const { return last_row_; }
  long LastColumn() const { return columns_ - 1; }
  long Columns() const { return columns_; }
  bool Empty() const { return size_ == 0; }
  double* Data() { return data_.get(); }
  const double* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }
  void Fill(double value);

 private:
  friend class Matrix3D;
  struct Unfilled {};
  // Storage whose values are not set yet: the owner writes every value.
  Matrix(long first_row, long last_row, long last_column, Unfilled);

  long first_row_ = 0;
  long last_row_ = -1;
  long columns_ = 0;
  std::size_t size_ = 0;
  std::unique_ptr<double[]> data_;
};

// A table of matrices over levels first..last; every level holds rows 0..last_row.
class Matrix3D {
 public:
  Matrix3D() = default;
  Matrix3D(long first_level, long last_level, long last_row, long last_column);
  Matrix& operator[](long level) { return levels_[static_cast<std::size_t>(level - first_level_)]; }
  const Matrix& operator[](long level) const { return levels_[static_cast<std::size_t>(level - first_level_)]; }
  long FirstLevel() const { return first_level_; }
  long LastLevel() const { return first_level_ + static_cast<long>(levels_.size()) - 1; }
  bool Empty() const { return levels_.empty(); }

 private:
  long first_level_ = 0;
  std::vector<Matrix> levels_;
};
