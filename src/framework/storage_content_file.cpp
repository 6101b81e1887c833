#include "framework/storage_content_file.h"

#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/text_file_reading.h"

bool StorageContentFile::OpenForReading(const std::string& path) {
  file_.reset(std::fopen(path.c_str(), "r"));
  return file_ != nullptr;
}

bool StorageContentFile::OpenForWriting(const std::string& path, bool append) {
  file_.reset(std::fopen(path.c_str(), append ? "a" : "w"));
  return file_ != nullptr;
}

bool StorageContentFile::FindSection(const std::string& word) {
  if (!file_) return false;
  std::string line;
  while (ReadLine(file_.get(), line, kLineLength)) {
    // ReadLine consumes the rest of an overlong line; a line cut by the end of the file has set
    // the end-of-file flag.
    if (std::feof(file_.get())) return false;
    if (line.find(word) != std::string::npos) return true;
  }
  return false;
}

bool StorageContentFile::ReadNumber(double& value) {
  return file_ && std::fscanf(file_.get(), "%lf", &value) == 1;
}

bool StorageContentFile::ReadInteger(int& value) {
  return file_ && std::fscanf(file_.get(), "%d", &value) == 1;
}

void StorageContentFile::SkipRestOfLine() {
  if (file_) ::SkipRestOfLine(file_.get());
}

bool StorageContentFile::Disagrees(double stored, double control) {
  if (stored != 0) return std::fabs((stored - control) / stored) > 1e-5;
  return control != 0;
}

void StorageContentFile::ReportMismatch(DiagnosticsLog& log, const std::string& prefix, const std::string& label,
                                        double control, double stored) {
  log << "FATAL: " << prefix << "error in storage file content reading " << label
      << ":\nvalue in actual control is:   " << control << "\nbut value in storage file is: " << stored
      << "\nFlumo throws...[end-entry]";
  throw kMismatchCode;
}
