#include "routing/member_output_file.h"

#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/general_value_text.h"
#include "framework/output_file.h"
#include "framework/output_registry.h"
#include "framework/signal_control.h"

void MemberOutputFile::Create(const std::string& file_name, const std::string& header, OutputRegistry* registry,
                              const std::function<void(const std::string& reason)>& fail) {
  fileName = file_name;
  if (registry) {
    registry->CreateHeaderFile(fileName, header, fail);
  } else {
    OutputRegistry().CreateHeaderFile(fileName, header, fail);
  }
}

void MemberOutputFile::SetCapacity(std::int64_t row_bytes, std::size_t row_doubles) {
  rowCapacity = row_bytes > 0 ? kBufferBytes / row_bytes : 1;
  if (rowCapacity < 1) rowCapacity = 1;
  rows.assign(static_cast<std::size_t>(rowCapacity) + 1, std::vector<double>(row_doubles, 0.0));
  rowsUsed = 0;
  valueColumns = 0;
}

void MemberOutputFile::BufferRow(int year, int month, int day, int hour, const std::vector<double>& values,
                                 DiagnosticsLog& log) {
  if (rowsUsed >= rowCapacity) Flush(1, log);
  std::vector<double>& row = rows[static_cast<std::size_t>(++rowsUsed)];
  row.resize(values.size() + 4);
  row[0] = year;
  row[1] = month;
  row[2] = day;
  row[3] = hour;
  for (std::size_t v = 0; v < values.size(); ++v) row[v + 4] = values[v];
  valueColumns = static_cast<std::int64_t>(values.size());
}

void MemberOutputFile::Flush(int flag, DiagnosticsLog& log) {
  if (flag <= 0 || rowsUsed == 0) return;
  IgnoreCtrlC();
  log << "flushing to disk: " << fileName << " (" << kBufferBytes << " buffersize)"
      << "[end-entry]";
  std::string reason;
  std::FILE* f = OutputFile::Open(fileName, "a+", reason);
  if (!f) {
    ArmCtrlC();
    log << "FATAL: error opening reservoir file " << fileName << ": " << reason << "[end-entry]";
    throw kAppendError;
  }
  for (std::int64_t r = 1; r <= rowsUsed; ++r) {
    const std::vector<double>& row = rows[static_cast<std::size_t>(r)];
    std::fprintf(f, "%2.0lf\t%2.0lf\t%2.0lf\t%2.0lf", row[0], row[1], row[2], row[3]);
    for (std::int64_t v = 0; v < valueColumns; ++v) {
      char text[1 + GeneralValueText::kMaxLength] = {'\t'};  // "\t%lg"
      const char* end = GeneralValueText::Write(text + 1, row[static_cast<std::size_t>(v + 4)]);
      std::fwrite(text, 1, static_cast<std::size_t>(end - text), f);
    }
    std::fprintf(f, "\n");
  }
  if (!OutputFile::Close(f, reason)) {
    ArmCtrlC();
    log << "FATAL: error writing reservoir file " << fileName << ": " << reason << "[end-entry]";
    throw kAppendError;
  }
  rowsUsed = 0;
  valueColumns = 0;
  ArmCtrlC();
}
