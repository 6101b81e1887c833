#pragma once

#include <cstddef>
#include <vector>

// A zeroed 2-D double matrix with rows first..last and columns 0..last_column, stored as one
// contiguous row-major block so that the cell loops stream through memory.
class Matrix {
 public:
  Matrix() = default;
  Matrix(long first_row, long last_row, long last_column)
      : first_row_(first_row),
        last_row_(last_row),
        columns_(last_column + 1),
        data_(static_cast<std::size_t>(last_row - first_row + 1) * static_cast<std::size_t>(last_column + 1), 0.0) {}

  double* operator[](long row) { return data_.data() + (row - first_row_) * columns_; }
  const double* operator[](long row) const { return data_.data() + (row - first_row_) * columns_; }

  long FirstRow() const { return first_row_; }
  long LastRow() const { return last_row_; }
  long LastColumn() const { return columns_ - 1; }
  long Columns() const { return columns_; }
  bool Empty() const { return data_.empty(); }
  double* Data() { return data_.data(); }
  const double* Data() const { return data_.data(); }
  std::size_t Size() const { return data_.size(); }
  void Fill(double value) { data_.assign(data_.size(), value); }

 private:
  long first_row_ = 0;
  long last_row_ = -1;
  long columns_ = 0;
  std::vector<double> data_;
};

// A table of matrices over levels first..last; every level holds rows 0..last_row.
class Matrix3D {
 public:
  Matrix3D() = default;
  Matrix3D(long first_level, long last_level, long last_row, long last_column) : first_level_(first_level) {
    levels_.reserve(static_cast<std::size_t>(last_level - first_level + 1));
    for (long l = first_level; l <= last_level; ++l) levels_.emplace_back(0, last_row, last_column);
  }
  Matrix& operator[](long level) { return levels_[static_cast<std::size_t>(level - first_level_)]; }
  const Matrix& operator[](long level) const { return levels_[static_cast<std::size_t>(level - first_level_)]; }
  long FirstLevel() const { return first_level_; }
  long LastLevel() const { return first_level_ + static_cast<long>(levels_.size()) - 1; }
  bool Empty() const { return levels_.empty(); }

 private:
  long first_level_ = 0;
  std::vector<Matrix> levels_;
};
