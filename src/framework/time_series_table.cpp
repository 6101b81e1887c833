#include "framework/time_series_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "framework/midnight_date.h"
#include "framework/signal_control.h"
#include "framework/text_file_reading.h"

namespace {

// SIGINT is held back while a table file is read (a Ctrl-C meanwhile takes effect afterwards).
struct CtrlCIgnored {
  CtrlCIgnored() { IgnoreCtrlC(); }
  ~CtrlCIgnored() { RestoreCtrlC(); }
  CtrlCIgnored(const CtrlCIgnored&) = delete;
  CtrlCIgnored& operator=(const CtrlCIgnored&) = delete;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

struct Token {
  std::size_t begin;
  std::size_t end;
};

std::vector<Token> SplitWords(const std::string& text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i == text.size()) break;
    const std::size_t begin = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    tokens.push_back({begin, i});
  }
  return tokens;
}

// The fields of a line written with tabs between them, each without the blanks around it; an empty
// field (two tabs in a row: a spreadsheet's empty cell) is an empty token.
std::vector<Token> SplitTabs(const std::string& text) {
  std::vector<Token> tokens;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t tab = text.find('\t', begin);
    const std::size_t end = tab == std::string::npos ? text.size() : tab;
    Token t{begin, end};
    while (t.begin < t.end && IsSpace(text[t.begin])) ++t.begin;
    while (t.end > t.begin && IsSpace(text[t.end - 1])) --t.end;
    tokens.push_back(t);
    if (tab == std::string::npos) break;
    begin = tab + 1;
  }
  return tokens;
}

// The fields of a row. Where empty cells count as missing, a line with tabs that holds more fields
// split at its tabs than at its blanks is split at its tabs; empty cells at its end beyond the
// fields a row holds (a tab or a line end after the last value) are dropped.
std::vector<Token> RowFields(const std::string& text, bool empty_cells, std::size_t fields) {
  std::vector<Token> words = SplitWords(text);
  if (!empty_cells || text.find('\t') == std::string::npos) return words;
  std::vector<Token> cells = SplitTabs(text);
  while (cells.size() > fields && cells.back().begin == cells.back().end) cells.pop_back();
  return cells.size() > words.size() ? cells : words;
}

// The last cells of a tab-separated row that hold something: a spreadsheet writes an empty cell
// for a missing value, also at the end of a row, where it cannot be told from a tab after the last
// value.
std::size_t FilledCells(const std::string& text) {
  std::vector<Token> cells = SplitTabs(text);
  while (!cells.empty() && cells.back().begin == cells.back().end) cells.pop_back();
  return cells.size();
}

// Rows whose names are looked at for the value columns of a tab-separated table.
constexpr int kRowsForColumnCount = 1000;

// The value columns of a tab-separated table whose first row is first_row, with empty cells at
// its end: as many as the column names of the last header line or the filled cells of the next
// rows give (a gauge installed after the file's start has its first cells empty), but no more
// than the first row has cells. The stream stands after the first row; it is not reset.
std::int64_t TabbedColumnCount(std::istream& in, const std::string& first_row, const std::string& last_header) {
  const std::size_t cells = SplitTabs(first_row).size();
  std::size_t filled = last_header.find('\t') != std::string::npos ? FilledCells(last_header) : 0;
  std::string text;
  for (int k = 0; k < kRowsForColumnCount && std::getline(in, text); ++k) filled = std::max(filled, FilledCells(text));
  const std::size_t columns = std::min(filled, cells);
  return columns > 4 ? static_cast<std::int64_t>(columns - 4) : 0;
}

// A whole token as an integer or a finite number; a leading '+' is allowed.
bool ParseInteger(const std::string& text, const Token& t, std::int64_t& value) {
  const char* first = text.data() + t.begin;
  const char* last = text.data() + t.end;
  if (last - first > 1 && *first == '+' && first[1] != '-') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last;
}

bool ParseNumber(const std::string& text, const Token& t, double& value) {
  const char* first = text.data() + t.begin;
  const char* last = text.data() + t.end;
  if (last - first > 1 && *first == '+' && first[1] != '-') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && std::isfinite(value);
}

// A value of a row: a number, or with accept_missing a missing-value word or an empty cell, read
// as -9999.
bool ParseValue(const std::string& text, const Token& t, bool accept_missing, double& value) {
  if (ParseNumber(text, t, value)) return true;
  if (!accept_missing || (t.begin != t.end && !TimeSeriesTable::IsMissingWord(
                                                   std::string_view(text).substr(t.begin, t.end - t.begin)))) {
    return false;
  }
  value = TimeSeriesTable::kMissing;
  return true;
}

}  // namespace

bool TimeSeriesTable::IsMissingWord(std::string_view word) {
  std::string lower;
  for (const char c : word) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower == "na" || lower == "n/a" || lower == "nan";
}

TimeSeriesTable::TimeSeriesTable(const std::string& file_name, std::int64_t block_size_bytes)
    : file_name_(file_name), block_size_(block_size_bytes) {
  Open(file_name, block_size_bytes);
}

int TimeSeriesTable::Open(const std::string& file_name, std::int64_t block_size_bytes) {
  if (state_ != kNotOpened) return 0;
  CtrlCIgnored no_ctrl_c;
  file_name_ = file_name;
  block_size_ = block_size_bytes;

  // A byte-order mark before the first line is passed over, as in the station files (otherwise
  // it would make a first data row a header line).
  std::streamoff text_start = 0;
  if (std::FILE* probe = std::fopen(file_name_.c_str(), "rb")) {
    if (SkipByteOrderMark(probe)) text_start = std::ftell(probe);
    std::fclose(probe);
  }
  std::ifstream in(file_name_, std::ios::in | std::ios::binary);
  if (!in) {
    state_ = kCannotOpen;
    return kCannotOpen;
  }
  in.seekg(text_start);

  // Header lines: every line whose first character is not a digit.
  int header_lines = 0;
  std::string last_header;  // the column names, where the file has them
  for (;;) {
    const int c = in.peek();
    if (c == std::char_traits<char>::eof()) {
      state_ = kUnreadable;
      error_line_ = header_lines + 1;
      return kUnreadable;
    }
    if (c >= '0' && c <= '9') break;
    std::getline(in, last_header);
    if (in.eof()) {
      // The last header line has no line end: no data row follows.
      state_ = kUnreadable;
      error_line_ = header_lines + 1;
      return kUnreadable;
    }
    ++header_lines;
  }

  read_line_ = header_lines + 1;
  const std::streamoff first_row = in.tellg();
  if (!in || first_row < 0) {
    error_line_ = read_line_;
    throw kFirstRowStreamError;
  }
  read_position_ = first_row;

  // The first data row gives the column count: the numbers that follow the date on its line.
  std::string text;
  std::getline(in, text);
  const std::vector<Token> tokens = RowFields(text, accept_missing_words_, 0);
  std::int64_t date_part = 0;
  if (in.bad() || tokens.size() < 4 || !ParseInteger(text, tokens[0], date_part) ||
      !ParseInteger(text, tokens[1], date_part) || !ParseInteger(text, tokens[2], date_part) ||
      !ParseInteger(text, tokens[3], date_part)) {
    error_line_ = read_line_;
    throw kFirstRowRestError;
  }
  column_count_ = 0;
  double number = 0;
  for (std::size_t i = 4; i < tokens.size() && ParseValue(text, tokens[i], accept_missing_words_, number); ++i) {
    ++column_count_;
  }
  if (accept_missing_words_ && text.find('\t') != std::string::npos) {
    column_count_ = std::max(column_count_, TabbedColumnCount(in, text, last_header));
  }

  in.clear();
  in.seekg(0, std::ios::end);
  file_end_ = in.tellg();
  in.close();

  // Rows per block from the memory budget of 8 bytes per value and 16 bytes per date; at least
  // one row, so that a small budget cannot stall the reader.
  rows_per_block_ = std::max<std::int64_t>(1, block_size_ / (8 * column_count_ + 16));
  row_count_ = rows_per_block_;

  state_ = kMoreRows;
  ReadBlockUnguarded();
  if (state_ == kLastBlock && row_count_ == 0) {
    state_ = kUnreadable;
    error_line_ = header_lines + 1;
  }
  return header_lines;
}

void TimeSeriesTable::ReadBlock() {
  CtrlCIgnored no_ctrl_c;
  ReadBlockUnguarded();
}

// Reads up to rows_per_block_ rows from the read position. A row is one line: four integers and
// exactly column_count_ numbers. Reading ends, as at the end of the file, when fewer than 10
// bytes remain after the last value read or only white space is left.
// The new rows replace the block when there are any (or when no block is held); otherwise the
// block and the cursor stay, so that the caller can still see the last row.
std::int64_t TimeSeriesTable::ReadBlockUnguarded() {
  error_line_ = 0;
  error_reason_.clear();
  std::ifstream in(file_name_, std::ios::in | std::ios::binary);
  if (!in) {
    state_ = kCannotOpen;
    return 0;
  }
  in.seekg(read_position_);
  if (!in) {
    state_ = kUnreadable;
    error_line_ = read_line_;
    return 0;
  }

  std::vector<RowDate> dates;
  std::vector<double> values;
  dates.reserve(static_cast<std::size_t>(std::min<std::int64_t>(rows_per_block_, 1 << 20)));
  std::int64_t stream_pos = read_position_;
  std::int64_t row_end = read_position_;  // offset just after the last value read
  std::int64_t line = read_line_;         // line of stream_pos
  std::int64_t row_end_line = read_line_;
  bool at_end = false;
  bool unreadable = false;
  std::string text;

  while (static_cast<std::int64_t>(dates.size()) < rows_per_block_) {
    if (file_end_ - row_end < 10) {
      at_end = true;
      break;
    }
    int c;
    while ((c = in.peek()) != std::char_traits<char>::eof() && IsSpace(static_cast<char>(c))) {
      in.get();
      ++stream_pos;
      if (c == '\n') ++line;
    }
    if (c == std::char_traits<char>::eof()) {
      at_end = true;
      break;
    }

    const std::int64_t line_start = stream_pos;
    std::getline(in, text);
    const bool had_line_end = !in.eof();
    stream_pos += static_cast<std::int64_t>(text.size()) + (had_line_end ? 1 : 0);

    const std::vector<Token> tokens =
        RowFields(text, accept_missing_words_, 4 + static_cast<std::size_t>(column_count_));
    RowDate date;
    bool ok = !in.bad() && static_cast<std::int64_t>(tokens.size()) == 4 + column_count_ &&
              ParseInteger(text, tokens[0], date.year) && ParseInteger(text, tokens[1], date.month) &&
              ParseInteger(text, tokens[2], date.day) && ParseInteger(text, tokens[3], date.hour);
    if (ok && !DayInItsMonth(ModelDate{date.hour, date.day, date.month, date.year})) {
      ok = false;
      error_reason_ = "the date " + std::to_string(date.year) + " " + std::to_string(date.month) + " " +
                      std::to_string(date.day) + " " + std::to_string(date.hour) +
                      " names no day of its month (29 February in leap years only)";
    }
    const std::size_t first_value = values.size();
    for (std::int64_t i = 0; ok && i < column_count_; ++i) {
      double v = 0;
      ok = ParseValue(text, tokens[4 + i], accept_missing_words_, v);
      values.push_back(v);
    }
    if (!ok) {
      values.resize(first_value);
      unreadable = true;
      error_line_ = line;
      break;
    }
    dates.push_back(date);
    row_end = line_start + static_cast<std::int64_t>(tokens.back().end);
    row_end_line = line;
    if (had_line_end) ++line;
  }

  const auto rows_read = static_cast<std::int64_t>(dates.size());
  if (rows_read > 0 || dates_.empty()) {
    dates_ = std::move(dates);
    values_ = std::move(values);
    row_count_ = rows_read;
    cursor_ = 0;
  }
  read_position_ = row_end;
  read_line_ = row_end_line;
  if (unreadable) {
    state_ = kUnreadable;
  } else {
    state_ = at_end ? kLastBlock : kMoreRows;
  }
  return rows_read;
}

void TimeSeriesTable::NextRow() {
  if (cursor_ < row_count_ - 1) {
    ++cursor_;
    return;
  }
  if (state_ == kMoreRows) {
    CtrlCIgnored no_ctrl_c;
    if (ReadBlockUnguarded() == 0 && state_ == kLastBlock) state_ = kEndOfData;
    return;
  }
  // An error stays visible to the caller; otherwise the data are at their end.
  if (state_ == kCannotOpen || state_ == kUnreadable) return;
  state_ = kEndOfData;
}

void TimeSeriesTable::SetRow(std::int64_t row) {
  if (row >= -1 && row <= row_count_) cursor_ = row;
}

void TimeSeriesTable::MoveRow(std::int64_t n) {
  if (n >= -1 - cursor_ && n <= row_count_ - cursor_) cursor_ += n;
}

void TimeSeriesTable::GetRowDate(std::int32_t& year, std::int32_t& month, std::int32_t& day,
                                 std::int32_t& hour) const {
  if (!CursorOnRow()) {
    year = month = day = hour = 0;
    return;
  }
  const RowDate& row = dates_[static_cast<std::size_t>(cursor_)];
  const ModelDate d = StepEndDate(ModelDate{row.hour, row.day, row.month, row.year}, hours_to_step_end_);
  year = static_cast<std::int32_t>(d.year);
  month = static_cast<std::int32_t>(d.month);
  day = static_cast<std::int32_t>(d.day);
  hour = static_cast<std::int32_t>(d.hour);
}

double TimeSeriesTable::GetValue(int i) const {
  if (i < 0 || i >= column_count_ || !CursorOnRow()) return kMissing;
  return values_[static_cast<std::size_t>(cursor_ * column_count_ + i)];
}

void TimeSeriesTable::FreeRows() {
  dates_ = {};
  values_ = {};
  row_count_ = 0;
  cursor_ = 0;
}
