#pragma once

#include <cstdio>
#include <string>

#include "framework/model_object.h"

class DiagnosticsLog;

// The storage content file through which a run hands the contents of its storages to a later
// run: one text section per stateful submodel, opened by its name in square brackets, then value
// lines that end with a comment in parentheses, then an empty line. Each submodel writes and
// reads its own section through one of these; the file frame (section search, the agreement
// rule of values that also stand in the control file, the mismatch report) is shared.
class StorageContentFile {
 public:
  static constexpr int kMismatchCode = 71;
  static constexpr std::size_t kLineLength = 1200;  // longest line read while searching, characters

  // Opens path for reading; false when it cannot be opened.
  bool OpenForReading(const std::string& path);
  // Opens path for appending when append, else creates it anew; false when it cannot be opened.
  bool OpenForWriting(const std::string& path, bool append);
  void Close() { file_.reset(); }
  bool IsOpen() const { return file_ != nullptr; }
  // The open stream, for the value lines of a section (fprintf / fscanf).
  std::FILE* Handle() const { return file_.get(); }

  // Reads line by line until a line contains word anywhere (the brackets are not part of the
  // search) and leaves the file right after that line. A last line without a line break does not
  // count: a section header there could hold no values. False when the file ends first.
  bool FindSection(const std::string& word);
  // The next number of the file ("%lf" / "%d"); false when none can be converted.
  bool ReadNumber(double& value);
  bool ReadInteger(int& value);
  // Skips the rest of the current line (its comment) including the line break.
  void SkipRestOfLine();

  // A value read from the file (stored) disagrees with the value of the current run (control)
  // when their relative difference exceeds 1e-5; a stored 0 agrees only with an exact 0.
  static bool Disagrees(double stored, double control);
  // Logs "FATAL: <prefix>error in storage file content reading <label>:" with both values and
  // throws code 71. prefix is "" or a submodel's tag such as "(snow model) ".
  [[noreturn]] static void ReportMismatch(DiagnosticsLog& log, const std::string& prefix, const std::string& label,
                                          double control, double stored);

 private:
  FilePtr file_;
};
