#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/model_date.h"
#include "framework/special_output_entity.h"

class DiagnosticsLog;
class GridStore;
class SpecialOutputClass;

// One output file of the special output: a tab-separated time series of the points of its
// entities, with three header lines and one row per model step. Rows are kept in memory up to a
// budget of 2097152 bytes (8 per value plus 32 per row) and appended to the file when the buffer
// is full or on a flush.
class SpecialOutputFile {
 public:
  static constexpr std::int64_t kBufferBytes = 2097152;

  // Reads the block text (keys "header", "filename" and the "entity" blocks) and, on instance 0,
  // creates the file with its header lines (code 1007 when it cannot be created). Entity codes
  // and key-reader errors pass through.
  SpecialOutputFile(SpecialOutputClass& owner, const std::string& block_text, int substeps);
  SpecialOutputFile(const SpecialOutputFile&) = delete;
  SpecialOutputFile& operator=(const SpecialOutputFile&) = delete;

  // One call per sub-step (flag 1, k = 1..n) and one at the end of the step (flag 0, k = 0). The
  // first call of a step starts its row with the step's date; the end-of-step call writes the
  // rows when the buffer is full.
  void WriteStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year, int flag, int k);
  // Appends the buffered rows to the file (code 65 when it cannot be opened or written).
  void WriteRows();

  int PointCount() const { return point_count_; }
  std::int64_t Capacity() const { return capacity_; }
  std::int64_t RowsUsed() const { return rows_used_; }
  const std::string& Header() const { return header_; }
  const std::string& FileName() const { return file_name_; }
  const std::vector<SpecialOutputEntity>& Entities() const { return entities_; }

 private:
  void WriteHeaderLines();
  double* RowValues(std::int64_t row) { return values_.data() + row * (point_count_ + 1); }

  DiagnosticsLog* logger_;
  SpecialOutputClass& owner_;
  int point_count_ = 0;
  // Rows 0..capacity-1 of the buffer; each holds point count + 1 values, of which value 0 is unused.
  std::vector<ModelDate> dates_;
  std::vector<double> values_;
  std::int64_t capacity_ = 0;
  std::int64_t rows_used_ = 0;
  std::string header_;
  std::string file_name_;
  std::vector<SpecialOutputEntity> entities_;
  int substeps_ = 1;
  bool new_row_ = true;
};
