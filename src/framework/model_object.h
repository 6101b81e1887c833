#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/memory_handling.h"
#include "framework/model_date.h"
#include "framework/statistics_accumulator.h"

class DiagnosticsLog;

// Closes a C stream when it goes out of scope.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Base of every component of a run: logger, module name, control-file access, calendar,
// current and end date, statistics accumulator and the run log.
class modelobject : public memory_handling {
 public:
  static constexpr int kLineLength = 1200;  // longest control-file line read, characters

  modelobject(DiagnosticsLog* log, const std::string& control_file_path, bool write_ascii_grids = false,
              bool write_double_grids = false, std::string initial_state_directory = "",
              std::string default_output_directory = "");
  ~modelobject() override = default;

  // Run log: appends "<ctime>: <text>" to "modell_<process>.log" in the working directory.
  virtual void LogToFile(int ignored, const std::string& text);
  virtual void SetEndDate(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  virtual void SetReportInterval(int hours) { ReportInterval = hours; }
  virtual int GetReportInterval() const { return ReportInterval; }
  virtual double GetMinToIntEndHours() const { return min_to_int_end_hours; }

  // Control-file reading. The control file is opened by OpenControlFile() and read in the
  // fixed order each component defines.
  [[noreturn]] virtual void ControlFileError(const std::string& item, const std::string& section);
  [[noreturn]] virtual void WriteError(const std::string& name, int number);
  [[noreturn]] virtual void ReadError(const std::string& name, int number);
  // One value per line: converts one value with format, then skips the rest of the line into
  // rest (if given). A failed conversion logs the token found there and raises code 17.
  virtual int ReadValue(std::FILE* file, const char* format, int* target, const std::string& item,
                        std::string* rest = nullptr);
  virtual int ReadValue(std::FILE* file, const char* format, long* target, const std::string& item,
                        std::string* rest = nullptr);
  virtual int ReadValue(std::FILE* file, const char* format, double* target, const std::string& item,
                        std::string* rest = nullptr);
  // Reads one whitespace-delimited word (format "%s").
  virtual int ReadValue(std::FILE* file, const char* format, std::string* target, const std::string& item,
                        std::string* rest = nullptr);
  // Two values per line; any other conversion count raises code 17 at once.
  virtual int ReadValuePair(std::FILE* file, const char* format, double* first, double* second,
                            const std::string& item, std::string* rest = nullptr);
  virtual int ReadValuePair(std::FILE* file, const char* format, int* first, int* second, const std::string& item,
                            std::string* rest = nullptr);
  virtual int ReadValuePair(std::FILE* file, const char* format, long* first, long* second,
                            const std::string& item, std::string* rest = nullptr);
  // Positions the control file after the line whose first token is name ("[section]").
  // A missing section is code 17 when required, else only a false result.
  virtual bool FindSection(const std::string& name, bool required);

  virtual void ResetStatistics(double threshold) { Statistics.Reset(threshold); }
  virtual void AddToStatistics(double value, double weight) { Statistics.Add(value, weight); }
  virtual void GetStatistics(double& count, double& min, double& max, double& sum, double& mean,
                             double& stddev) const {
    Statistics.Get(count, min, max, sum, mean, stddev);
  }

  // Linear interpolation through (x0, y0) and (x1, y1); y0 when x1 equals x0.
  virtual double Interpolate(double x0, double y0, double x1, double y1, double x) const;
  virtual void SetReady(int flag) { ready = flag; }
  // Logs "deleting module" and releases the control file; overrides free their own data first.
  virtual void Release();

  // Opens the control file for reading (code 17 with the path when it cannot be opened).
  std::FILE* OpenControlFile();
  std::FILE* ControlFile() const { return control_file_.get(); }
  void CloseControlFile() { control_file_.reset(); }

  // Prefixes directory to a relative path (not beginning with '/' or '~'); no separator is added.
  static void PrependPath(const std::string& directory, std::string& path);

  const std::string& ControlFilePath() const { return ControlFilePath_; }

  // Days per month, index 1..12 (index 0 unused).
  int DaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  double min_to_int_end = 0;        // minutes
  double min_to_int_end_hours = 0;  // hours
  StatisticsAccumulator Statistics;
  ModelDate ActDate;
  ModelDate EndDate;
  std::int64_t EndDateKey = 0;
  int ReportInterval = 0;  // hours between progress lines
  int ProcessNumber = 0;
  int ProcessCount = 1;
  bool WriteAsciiGrids = false;
  bool WriteDoubleGrids = false;
  std::string InitialStateDirectory;
  std::string DefaultOutputDirectory;

 protected:
  std::string ControlFilePath_;
  FilePtr control_file_;
};
