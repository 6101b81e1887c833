#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DiagnosticsLog;
class OutputRegistry;

// Buffered output rows of a reservoir or an abstraction: blocks of about 2 MB of rows are kept in
// memory and appended to the member's file as plain text when the block is full, at Ctrl-C
// option 3 and at the end of the run. A row is the date (year, month, day, hour) and its values.
class MemberOutputFile {
 public:
  static constexpr std::int64_t kBufferBytes = 2097152;
  static constexpr int kCreateError = 37;
  static constexpr int kAppendError = 65;

  // Creates (truncates) the file and writes header, through registry when given (while it defers,
  // only once the run's set-up has succeeded); fail logs the owner's FATAL entry and throws.
  void Create(const std::string& file_name, const std::string& header, OutputRegistry* registry,
              const std::function<void(const std::string& reason)>& fail);
  // Rows of row_doubles doubles each fit into the buffer: kBufferBytes / row_bytes, at least 1.
  void SetCapacity(std::int64_t row_bytes, std::size_t row_doubles);
  // Buffers one row, flushing first when the buffer is full.
  void BufferRow(int year, int month, int day, int hour, const std::vector<double>& values, DiagnosticsLog& log);
  // Appends the buffered rows when flag > 0 and a row is buffered ("%2.0lf" for the date, "\t%lg"
  // per value). Code 65 when the file cannot be opened for appending.
  void Flush(int flag, DiagnosticsLog& log);

  const std::string& FileName() const { return fileName; }
  std::int64_t RowsUsed() const { return rowsUsed; }

 private:
  std::string fileName;
  std::vector<std::vector<double>> rows;  // 1..capacity, each date then values
  std::int64_t rowCapacity = 1;
  std::int64_t rowsUsed = 0;
  std::int64_t valueColumns = 0;
};
