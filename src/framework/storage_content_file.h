#pragma once

#include <cstdio>
#include <string>

#include "framework/flow_time_zones.h"
#include "framework/model_object.h"

class DiagnosticsLog;

// The storage content file through which a run hands the contents of its storages to a later
// run: one text section per stateful submodel, opened by its name in square brackets, then value
// lines that end with a comment in parentheses, then an empty line. Each submodel writes and
// reads its own section through one of these; the file frame (section search, the agreement
// rule of values that also stand in the control file, the mismatch report) is shared.
//
// Writing at the end of a run is one transaction (BeginWrites .. CommitWrites): every section goes
// to a temporary file (TemporaryPath), and the target is replaced by it only
// when every section of every submodel is complete. A failure (file not created, disk full,
// closing failed) is FATAL and leaves the target as it was, never half written. Outside such a
// transaction (tests of one section) sections are written to the target directly.
class StorageContentFile {
 public:
  static constexpr int kMismatchCode = 71;
  static constexpr int kCreateError = 26;  // the temporary file could not be created
  static constexpr int kWriteError = 18;   // writing, closing or renaming failed
  static constexpr std::size_t kLineLength = 1200;  // longest line read while searching, characters
  static constexpr const char* kTemporarySuffix = ".writing";

  StorageContentFile() = default;
  ~StorageContentFile() { Close(); }
  StorageContentFile(const StorageContentFile&) = delete;
  StorageContentFile& operator=(const StorageContentFile&) = delete;

  // Opens path for reading; false when it cannot be opened (OpenFailure says why).
  bool OpenForReading(const std::string& path);
  // Why the last open failed, to follow the file's name in a message. After OpenForReading: the
  // system's reason, the folder a relative name was looked for in with the whole path tried, and
  // where a continued run finds the file an earlier run wrote. After OpenForWriting: the errno text.
  std::string OpenFailure() const;
  // Opens path for appending when append, else creates it anew; false when it cannot be opened.
  // Inside a transaction the temporary file of path is opened instead (appending to a target that
  // no section has been written to yet starts from a copy of the target, as appending to it would).
  bool OpenForWriting(const std::string& path, bool append);
  // Closes the file; inside a transaction a failed write or close marks the target as failed.
  void Close();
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

  // What a state value may hold: any finite number (heads, temperatures, shares), or a finite
  // number of 0 or more (storages, volumes, flows).
  enum class StateValue { kFinite, kNotNegative };
  // Converts the next number as ReadNumber does (false when none can be converted) and checks it
  // as kind says. A state no run can produce (nan, inf, a negative storage) is a FATAL entry
  // naming the file, the section last found and item, code `code`: a continued run must never
  // start from it.
  bool ReadStateValue(double& value, DiagnosticsLog& log, const std::string& item, StateValue kind,
                      int code = kMismatchCode);
  // How far below 0 a storage read back may stand as round-off: a few ulps of its scale, the
  // larger of largest_magnitude (the largest value of the grid it belongs to; 0 for a single
  // value) and 1000 (a metre of water in mm, or a tracer amount of that order). A store that gives
  // up its whole content by a product and a difference can end an ulp of its former content below
  // 0; that content is gone when the state is written, so the floor of the scale stands for it.
  static double RoundOffBelowZero(double largest_magnitude = 0);
  // The check alone, for values read otherwise (several per fscanf).
  void CheckStateValue(double value, DiagnosticsLog& log, const std::string& item, StateValue kind,
                       int code = kMismatchCode) const;
  // The five values of a flow-time zone record (name[tracer][subbasin] zone k): weights and
  // shares are amounts, the water (or load) and the zone number need only be numbers.
  void CheckFlowTimeZone(const ZoneFZT& record, DiagnosticsLog& log, const std::string& name, int tracer,
                         int subbasin, int zone) const;
  const std::string& Path() const { return path_; }
  // Skips the rest of the current line (its comment) including the line break.
  void SkipRestOfLine();

  // A value read from the file (stored) disagrees with the value of the current run (control)
  // when their relative difference exceeds 1e-5; a stored 0 agrees only with an exact 0, a stored
  // nan or inf with nothing.
  static bool Disagrees(double stored, double control);
  // Logs "FATAL: <prefix>error in storage file content reading <label>:" with both values and
  // throws code 71. prefix is "" or a submodel's tag such as "(snow model) ".
  [[noreturn]] static void ReportMismatch(DiagnosticsLog& log, const std::string& prefix, const std::string& label,
                                          double control, double stored);

  // Starts the transaction of the sections written at the end of a run (one run at a time).
  static void BeginWrites();
  // Moves every complete temporary file over its target. A target that failed (or whose rename
  // fails) gets a FATAL entry naming it; its temporary file is removed and the code of the first
  // failure is thrown once every target has been handled. Ends the transaction.
  static void CommitWrites(DiagnosticsLog& log);
  // Ends the transaction without touching any target: the temporary files are removed.
  static void DiscardWrites();
  // The temporary file of a target: beside its staged name inside a run's output transaction (a
  // short name, whatever the length of the target's), else beside the target.
  static std::string TemporaryPath(const std::string& target);

 private:
  FilePtr file_;
  std::string path_;     // the file opened for reading
  int open_error_ = 0;   // errno of the last failed OpenForReading
  bool last_open_for_reading_ = false;
  std::string section_;  // the word of the section last found
  std::string writing_target_;  // target of the temporary file open for writing (transaction only)
  std::string open_failure_;
};
