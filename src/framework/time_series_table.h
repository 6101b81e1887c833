#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reader of a text table of time series (inflows, abstractions, observed discharge): header lines
// that do not begin with a digit, then one row per line of year, month, day, hour and a fixed
// number of values. Only one block of rows is held in memory; a row cursor steps through the block
// and the next block is read when it passes the end. The file is open only while a block is read.
// The reader logs nothing: the caller reports from the state, the file name and the error line.
class TimeSeriesTable {
 public:
  // States.
  static constexpr int kNotOpened = 0;
  static constexpr int kMoreRows = 1;     // the file may hold rows after the current block
  static constexpr int kLastBlock = 2;    // the current block holds the last rows of the file
  static constexpr int kCannotOpen = 3;   // the file cannot be opened
  static constexpr int kEndOfData = 4;    // the cursor was moved past the last row of the file
  static constexpr int kUnreadable = 5;   // no data row found, or a row cannot be read (ErrorLine())
  // Thrown by Open when the first data row cannot be taken.
  static constexpr int kFirstRowRestError = 201;
  static constexpr int kFirstRowStreamError = 202;
  static constexpr double kMissing = -9999.0;

  TimeSeriesTable() = default;
  TimeSeriesTable(const std::string& file_name, std::int64_t block_size_bytes);
  TimeSeriesTable(const TimeSeriesTable&) = delete;
  TimeSeriesTable& operator=(const TimeSeriesTable&) = delete;
  ~TimeSeriesTable() = default;

  // Reads the header lines and the first block; returns the number of header lines, or 3 or 5
  // (see State()). A table that is not in state 0 is left alone and 0 is returned.
  int Open(const std::string& file_name, std::int64_t block_size_bytes);
  // Before Open: a value written as a word that marks a missing value ("NA", "N/A", "NaN", in any
  // case; what spreadsheets and R write for an empty cell), or an empty cell of a line whose fields
  // are separated by tabs, is read as -9999, as if it were written so. For tables where -9999 means
  // missing (observed discharge); elsewhere such a value stays unreadable.
  void AcceptMissingWords(bool accept) { accept_missing_words_ = accept; }
  // The word as a missing-value marker (see AcceptMissingWords).
  static bool IsMissingWord(std::string_view word);
  // Reads the next block from the read position; the cursor stands on its first row.
  void ReadBlock();
  // Moves the cursor one row on, reading the next block at the end of the current one. Past the
  // last row of the file the cursor stays and the state becomes 4 (an error state 3 or 5 stays).
  void NextRow();
  // Sets or moves the cursor when the result lies in -1..RowCount(); otherwise nothing changes.
  void SetRow(std::int64_t row);
  void MoveRow(std::int64_t n);
  // Whole hours from the hour of a row to the end of its step ([output_interval] line 4), added to
  // the date of every row (StepEndDate).
  void SetHoursToStepEnd(std::int64_t hours) { hours_to_step_end_ = hours; }
  // Date of the row at the cursor as the end of its step, hour 0 of a day as hour 24 of the day
  // before (StepEndDate); all 0 when the cursor stands on no row.
  void GetRowDate(std::int32_t& year, std::int32_t& month, std::int32_t& day, std::int32_t& hour) const;
  // Value of column i (from 0) of the row at the cursor; -9999 outside the columns or rows.
  double GetValue(int i) const;
  void FreeRows();

  int State() const { return state_; }
  const std::string& FileName() const { return file_name_; }
  std::int64_t ColumnCount() const { return column_count_; }
  std::int64_t RowCount() const { return row_count_; }
  std::int64_t Cursor() const { return cursor_; }
  // Line (from 1) of the row that could not be read in state 5; 0 otherwise.
  std::int64_t ErrorLine() const { return error_line_; }
  // Why the row of ErrorLine() cannot be read, where the reader knows more than that it cannot
  // (a date that names no day of its month); empty otherwise.
  const std::string& ErrorReason() const { return error_reason_; }

 private:
  struct RowDate {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t hour = 0;
  };

  // Reads a block without touching SIGINT; returns the number of rows read.
  std::int64_t ReadBlockUnguarded();
  bool CursorOnRow() const { return cursor_ >= 0 && cursor_ < row_count_; }

  std::string file_name_;
  std::vector<RowDate> dates_;   // rows of the current block
  std::int64_t hours_to_step_end_ = 0;
  std::vector<double> values_;   // column_count_ values per row, row after row
  std::int64_t block_size_ = 0;  // bytes
  std::int64_t rows_per_block_ = 0;
  std::int64_t cursor_ = 0;
  std::int64_t row_count_ = 0;
  std::int64_t column_count_ = 0;
  std::int64_t file_end_ = 0;       // file size, bytes
  std::int64_t read_position_ = 0;  // byte offset after the last row read (at first: of the first data row)
  std::int64_t read_line_ = 0;      // line of the file that holds read_position_
  std::int64_t error_line_ = 0;
  std::string error_reason_;
  int state_ = kNotOpened;
  bool accept_missing_words_ = false;
};
