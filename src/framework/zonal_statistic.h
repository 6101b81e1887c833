#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/zone_record.h"

class DiagnosticsLog;
class Matrix;
class OutputRegistry;

// Writer of a statistics table: a tab-separated text file with three header lines and one row per
// interval of model steps, holding the date, one column per zone and the mean over the domain.
//
// The statcode configures it: 1000 or less switches it off (nothing is allocated or written and every
// operation returns at once); above 1000 the mode is statcode / 1000 and the steps per row are
// statcode % 1000. Modes: 1 domain column only, means; 2 every zone, means; 3 domain only, sums;
// 4 every zone, sums; 5 the zones of the output list, means; 6 the listed zones, sums; 7 and more
// domain only, sums. "Sums" rows add up the step means of the interval; "means" rows average over
// all cells and steps of the interval.
//
// The writer accumulates into the owner's zone records 0..n (see ZoneRecord), which must outlive it
// and stay where they are. Rows are buffered in memory (2097152 bytes, counted as 8 bytes per value
// plus 32 per row) and appended to the file when the buffer is full, on FlushBuffer and on Release.
// The latest row is published through an OutputRegistry entry taken by WriteHeader.
struct RegistryEntry;

class zonalstatistic {
 public:
  static constexpr std::int64_t kBufferBytes = 2097152;
  static constexpr std::int64_t kDomainOnlyCapacity = 43690;  // rows, modes 1 and 3
  static constexpr double kWeightThreshold = -9999.0;         // weight-grid cells at or below are nodata
  // Error codes. Construction reports its code through the out-parameter; the caller throws it.
  static constexpr int kConstructionError = 1;
  static constexpr int kNoStepsPerRow = 113;  // a statcode whose steps per row are 0
  static constexpr int kNameError = 17;      // a table name that leaves the output folder
  static constexpr int kOpenError = 15;
  static constexpr int kFolderError = 26;  // a folder of the table's name cannot be made
  static constexpr int kCloseError = 16;
  // A precision of this or more writes six significant digits ("%.6g") instead of fixed decimals.
  static constexpr int kSignificantDigits = 99;

  // error_code: 0, or the code of a failed construction (then Ready() is 0).
  // weight_grid: cell weights over rows 1..grid_rows and columns 1..grid_columns (may be null).
  // zones: the owner's zone records 0..zone_count. A relative table_path gets output_directory
  // in front (unless the directory is empty). output_list: zone codes in zone-table order.
  zonalstatistic(int& error_code, DiagnosticsLog* log, const Matrix* weight_grid, int grid_rows, int grid_columns,
                 std::span<ZoneRecord> zones, int zone_count, int statcode, int precision,
                 const std::string& table_path, const std::string& output_directory,
                 const std::vector<int>& output_list);
  virtual ~zonalstatistic();
  zonalstatistic(const zonalstatistic&) = delete;
  zonalstatistic& operator=(const zonalstatistic&) = delete;

  // Opens the table file with the C mode ("wt" or "a+"); code 15 when it cannot be opened.
  virtual void OpenFile(const char* mode);
  // Closes the table file; code 16 when closing fails.
  virtual void CloseFile();
  // Appends the buffered rows to the file (SIGINT ignored meanwhile, the Ctrl-C handler armed after).
  virtual void FlushBuffer();
  // Adds one cell value to zone index zone with weight; the weight-grid cell at (row, column), when
  // it exists and is above -9999, multiplies the weight.
  virtual void AddValue(int row, int column, int zone, double value, double weight);
  // Adds one cell value as AddValue adds it, into the record z instead of the table's own (for an
  // owner that sums each zone on a thread of its own and stores the record back afterwards).
  void AddValueTo(ZoneRecord& z, int row, int column, double value, double weight) const;
  virtual void BeginStep();

  // Row sums, for owners that add cells in a parallel loop over grid rows. PrepareRowSums makes
  // the partial sums of rows first_row..last_row (all cleared; nothing is allocated again while
  // the range stays). Within a step, one thread at a time works on a row: ClearRowSums empties it
  // and AddRowValue adds a cell as AddValue would add it to its zone. A row not cleared keeps the
  // sums it holds, so an owner may leave a row whose cells did not change since it was summed.
  // CombineRowSums adds the sums of all rows, in row order, to the zone records (between
  // BeginStep and EndStep): the table is then the same at every thread count.
  void PrepareRowSums(long first_row, long last_row);
  void ClearRowSums(long row);
  // Inline: the owners call it for every cell of every step.
  void AddRowValue(long row, int column, int zone, double value, double weight) {
    if (IsOff() || zone < 0 || zone > zone_count_ || row < row_sums_first_ || row > row_sums_last_) return;
    double* z = RowSumsOf(row) + static_cast<std::size_t>(zone) * 3;
    // The same sums as AddValue: z[0] weight count, z[1] weighted sum, z[2] weight sum.
    z[0] += weight;
    if (weight_grid_ && row >= 1 && column >= 1 && row <= weight_rows_ && column <= weight_columns_) {
      const double a = (*weight_grid_)[row][column];
      if (a > kWeightThreshold) {
        z[2] += a * weight;
        z[1] += value * a * weight;
        return;
      }
    }
    z[2] += weight;
    z[1] += value * weight;
  }
  void CombineRowSums();
  // Ends a model step; completes and buffers a row after every steps-per-row steps.
  virtual void EndStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  // Creates (or empties) the file, takes the first free registry entry below size and writes the
  // three header lines. Returns the entry taken, or -1 when none was free or the writer is off.
  virtual int WriteHeader(const std::string& name, const std::string& text, OutputRegistry* registry, int size);
  // Appends pending rows and frees the buffers. The registry arrays stay valid until destruction.
  virtual void Release();
  // Creates (or empties) the table file with the header lines WriteHeader composed, when that is
  // still to be done (the registry deferred it); code 15 when the file cannot be created.
  void CreateTableFile();
  bool TableFilePending() const { return header_pending_; }

  int Ready() const { return ready_; }
  int Mode() const { return mode_; }
  int StepsPerRow() const { return steps_per_row_; }
  const std::string& TablePath() const { return table_path_; }
  std::int64_t RowCapacity() const { return row_capacity_; }
  std::int64_t BufferedRows() const { return rows_in_buffer_; }
  std::int64_t RegistryWidth() const { return registry_width_; }

 protected:
  // Points a registry entry at the latest row of this table.
  void FillRegistryEntry(RegistryEntry& e);
  struct RowDate {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t hour = 0;
  };

  bool IsOff() const { return mode_ <= 0; }
  bool MeansOverSteps() const { return mode_ == 1 || mode_ == 2 || mode_ == 5; }
  // Zone records 1..n that give the zone columns, in column order (none in modes 1, 3 and 7+).
  const std::vector<int>& ColumnZones() const { return column_zones_; }

  // Adds the interval accumulators into zone records first..n (all three sums or the weighted sum).
  void AddIntervalSums(int first);
  void CopySumsToInterval();
  void ClearInterval();
  // Starts a new buffered row with the date.
  void BeginRow(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  // Appends a value to the current row and to the last-values array.
  void AppendValue(double value);
  // Appends the zone values of the current row (value_of each zone record): all zones in modes 2
  // and 4, the listed zones in modes 5 and 6, none otherwise.
  void AppendZoneValues(double (*value_of)(const ZoneRecord&));
  static double ZoneMean(const ZoneRecord& z);
  // Row completed: the step counter restarts and a full buffer is flushed.
  void FinishRow();
  // The header lines are composed in memory: BeginHeader gives the stream to print them to,
  // EndHeader keeps them and creates the file now or, while the registry defers, later.
  std::FILE* BeginHeader();
  void EndHeader(OutputRegistry* registry);
  // Prints the value of a table row.
  void PrintValue(std::FILE* file, double value) const;
  void FreeBuffers();

  int ready_ = 0;
  DiagnosticsLog* logger_ = nullptr;
  ZoneRecord* zones_ = nullptr;  // entries 0..zone_count_

  std::vector<RowDate> row_dates_;  // buffered rows, 0-based
  std::vector<double> row_values_;  // row_stride_ values per buffered row
  std::int64_t row_stride_ = 0;     // value slots per row
  RowDate last_row_date_;

  // What the registry entry refers to; value arrays 1-based with c + 2 entries.
  std::int64_t registry_width_ = 0;
  std::vector<double> last_values_;
  std::vector<double> accumulation_;
  std::vector<double> area_fractions_;
  std::string name_text_;
  std::vector<std::int64_t> zone_codes_;

  std::int64_t row_capacity_ = 0;
  std::int64_t rows_in_buffer_ = 0;
  std::int64_t row_value_count_ = 0;  // values in the current row

  const Matrix* weight_grid_ = nullptr;
  int weight_rows_ = 0;
  int weight_columns_ = 0;

  int zone_count_ = 0;
  int precision_ = 0;
  int mode_ = -1;
  int steps_per_row_ = 0;
  int list_length_ = 0;
  std::vector<int> output_list_;  // 1-based
  std::string table_path_;
  std::string output_directory_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
  std::FILE* header_stream_ = nullptr;  // open between BeginHeader and EndHeader
  char* header_buffer_ = nullptr;
  std::size_t header_size_ = 0;
  std::string header_;                    // the header lines of a file still to be created
  bool header_pending_ = false;
  OutputRegistry* deferred_in_ = nullptr;  // registry holding this table on its deferred list
  double last_value_ = 0;  // last domain value computed
  int step_counter_ = 0;   // steps begun since the last completed row

  // Interval accumulators over zones 0..n, present with 2 or more steps per row.
  std::vector<double> interval_weighted_sum_;
  std::vector<double> interval_weight_count_;
  std::vector<double> interval_weight_sum_;

  // Row sums of rows row_sums_first_.., per row zones 0..n, per zone weight count, weighted sum
  // and weight sum. Each row starts on a cache line of its own (row_sums_begin_, a stride of whole
  // lines): threads adding to neighbouring rows would otherwise keep taking one line from another.
  double* RowSumsOf(long row) {
    return row_sums_.data() + row_sums_begin_ + static_cast<std::size_t>(row - row_sums_first_) * row_sums_stride_;
  }
  std::vector<double> row_sums_;
  std::size_t row_sums_begin_ = 0;
  std::size_t row_sums_stride_ = 0;
  long row_sums_first_ = 0;
  long row_sums_last_ = -1;

  std::vector<int> list_map_;      // 1-based: zone record of the j-th listed code
  std::vector<int> column_zones_;  // zone record of each zone column, in column order
};
