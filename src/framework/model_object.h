#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/matrix.h"
#include "framework/memory_handling.h"
#include "framework/model_date.h"
#include "framework/statistics_accumulator.h"

class DiagnosticsLog;
struct GeneralSettings;
class GridStore;
struct RowBounds;
struct ValueRange;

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
  // "FATAL: write error <name> ! (<number>)", followed by the system's reason when error (an errno)
  // is not 0; code 18.
  [[noreturn]] virtual void WriteError(const std::string& name, int number, int error = 0);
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
  // Reads the next word of file (after blanks and line ends) as one number: the whole word, in the
  // range of a double (framework/word_number.h); a number with more attached ("2=5", "2,5", "20km",
  // a typographic minus) is code 17 naming item, the user's line and the word. false, with the file
  // at the word, when the word is no number at all (the caller reports it).
  bool ReadNumber(std::FILE* file, double* target, const std::string& item);
  // The same for a whole number in the range of an int ("2.5" and 4294967298 are code 17).
  bool ReadNumber(std::FILE* file, int* target, const std::string& item);
  // Code 17 naming item, the user's line and the text when the number just read from file is
  // followed directly by a comma and a digit ("2,5"): for values read with fscanf directly.
  void RefuseDecimalComma(std::FILE* file, const std::string& item);
  // The same for a line already read as text, which began at offset line_start of file.
  void RefuseDecimalComma(std::FILE* file, long line_start, const std::string& line, const std::string& item);
  // Code 17 naming the section, the user's line and item when the rest of the line that a value was
  // just read from begins with a further number: a value read one to a line whose line holds more
  // is a layout mistake (the reader would drop it and take the next line's value for the next
  // item). Words that are no number (a description) may follow.
  void RefuseFurtherValue(std::FILE* file, const std::string& item);
  // Reads one value with ReadValue and judges it by the row name of section in the table of
  // units and ranges (framework/value_range.h), for a run of step_minutes: a value no basin holds
  // stops with code (FATAL naming the section, the line and the unit slip it looks like); an
  // unusual one is one WARNING naming both readings, and the run takes it as written. A value whose
  // refusal has a text of its own (fatal_text, "LWOUTcorr not within parameter bounds of
  // (0...3.0]. Here: ") is refused with that text and the value first, the table's explanation after.
  void ReadJudgedValue(std::FILE* file, double* target, const std::string& item, std::string_view section,
                       std::string_view name, double step_minutes, int code = 17, std::string_view fatal_text = {});
  // The same for a whole number (a count, a code, a switch), read as an int.
  void ReadJudgedValue(std::FILE* file, int* target, const std::string& item, std::string_view section,
                       std::string_view name, double step_minutes, int code = 17);
  // Judges value (read from the line that began at offset line_start of file) the same way.
  void JudgeControlValue(std::FILE* file, long line_start, double value, std::string_view section,
                         std::string_view name, double step_minutes, int code = 17,
                         std::string_view fatal_text = {});
  // Judges value by row the same way, named with section (a variable's row of the station values
  // judges a value of its interpolation section).
  void JudgeControlRow(std::FILE* file, long line_start, double value, const ValueRange& row, std::string_view section,
                       double step_minutes, int code = 17, std::string_view fatal_text = {});
  // Judges value by row the same way, for a value whose place the reader words itself (where:
  // "[substance_transport], tracer 2"; the section alone when the reader knows no better place).
  void JudgeValueAt(const std::string& where, double value, const ValueRange& row, double step_minutes, int code = 17,
                    std::string_view fatal_text = {}) const;
  // Judges the statistics code of a table line (a file name and its code) that began at offset
  // line_start of file by its row: an id, checked against the list of statistics codes.
  void JudgeStatisticsCode(std::FILE* file, long line_start, int code);
  // ", line 12 of control.ini": the place of the line that began at offset line_start of file, for
  // a message that names it after its section; empty without a file.
  std::string PlaceOfLine(std::FILE* file, long line_start);
  // Positions the control file after the line whose first token is name ("[section]").
  // A missing section is code 17 when required, else only a false result.
  virtual bool FindSection(const std::string& name, bool required);

  virtual void ResetStatistics(double threshold) { Statistics.Reset(threshold); }
  virtual void AddToStatistics(double value, double weight) { Statistics.Add(value, weight); }
  virtual void GetStatistics(double& count, double& min, double& max, double& sum, double& mean,
                             double& stddev) const {
    Statistics.Get(count, min, max, sum, mean, stddev);
  }

  // Grid store access. RegisterGrid fills the entry at index (1..999; 1000 and beyond: code 12)
  // and splits write_code into its digits, allocating the aggregation buffers it asks for.
  // data and stack stay owned by the caller.
  virtual void RegisterGrid(int index, const std::string& file_name, Matrix* data, Matrix3D* stack, int levels,
                            const std::string& name, int write_code, long first_row, long last_row);
  // Frees the entry's names and buffers; the grid data stay with their owner.
  virtual void ReleaseGrid(int index);
  // Marks the entry at index as a state grid (GridEntry::State); nothing for index 0.
  void MarkAsState(int index);
  // Index of the grid registered under name (with data unless data_optional), 0 when there is none.
  virtual int FindGrid(const std::string& name, bool data_optional);
  // Index of the grid registered under name; code 33 when there is none.
  virtual int GridIndex(const std::string& name);
  // Index of the first of the names present, tried in order; code 33 when none is.
  virtual int GridIndex3(const std::string& name1, const std::string& name2, const std::string& name3);
  virtual int GridIndex4(const std::string& name1, const std::string& name2, const std::string& name3,
                         const std::string& name4);

  // Grid and stack files (ASCII, binary double and single, GIF images), see
  // model_object_grid_read.cpp and model_object_grid_write.cpp. Relative paths are read from
  // InitialStateDirectory and written to DefaultOutputDirectory. SIGINT is ignored while a file
  // is read or written.
  //
  // Reads a stack into target (rows 1..nrows, each holding cells 1..ncols of levels 0..n) and
  // returns n, the number of levels.
  virtual int ReadStack(const std::string& file_name, Matrix3D& target, bool whole_grid);
  // Reads a grid into target (rows 1..nrows, columns 1..ncols). fill_code: 0 none, 1 nearest
  // valid cell, 2 default_value. With allocate the rows are created and set to nodata first.
  // The grid must match the model grid (code 24).
  virtual void ReadGrid(const std::string& file_name, Matrix& target, int fill_code, bool allocate, bool verbose,
                        double default_value, bool report_fills, bool whole_grid, int unused = 0,
                        bool halo = false);
  // Reads the header of the grid file (ASCII, binary double or single) into GridHeader as ReadGrid
  // reads it: keys in any order, centre keys turned into the corner, and the header checked against
  // what a grid can be (code 22 naming the file and the value). Code 22 for a GIF image, which
  // has no header of its own. The set-up takes the model grid from the zone grid's header this way.
  void ReadGridFileHeader(const std::string& file_name);
  // Code 21 with a message saying so when path names a directory, which the readers would
  // otherwise open and find in no known format.
  void RefuseDirectory(const std::string& path) const;
  // Writes cells of levels 0..levels of every cell of rows 1..nrows.
  virtual void WriteStack(const std::string& file_name, const Matrix3D& stack, int levels, bool text,
                          bool double_precision);
  // Writes rows 1..nrows, columns 1..ncols: text as an ASCII grid, else binary in double or
  // single precision with the grid statistics in the header.
  virtual void WriteGrid(const std::string& file_name, const Matrix& grid, bool text, bool double_precision);
  // As WriteGrid, after setting the cells outside the active columns of grid to nodata.
  virtual void WriteGridL(const std::string& file_name, Matrix& grid, bool text, bool double_precision);

  // Output by write code: writes and aggregates the grid of one store entry at this step.
  virtual void WriteGridAtInterval(int index);
  virtual void UpdateOutputGrids(int index, int region_check, int aggregate_only);
  // UpdateOutputGrids(index, 1, 0) of every entry in turn, with the rows of all of them in one
  // parallel region: the files are written in the order of the entries after all are aggregated.
  virtual void UpdateOutputGridList(std::span<const int> indices);

  // Geometry of images read as grids: image origin and pixel size (grid units) and an optional
  // mask grid whose cells at -9999 or below stay nodata.
  void SetGifGeometry(double x_origin, double y_origin, double pixel_size, const Matrix* mask) {
    GifOriginX = x_origin;
    GifOriginY = y_origin;
    GifPixelSize = pixel_size;
    GifMask = mask;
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

  // Takes the model grid of the run: columns, rows, row range, lower-left corner, cell size,
  // nodata value, row bounds, the report interval and the end date.
  void TakeGridGeometry(const GeneralSettings& settings);

  // Prefixes directory to a relative path (not beginning with '/' or '~'); no separator is added.
  static void PrependPath(const std::string& directory, std::string& path);
  // name with the default output directory in front, for writing. Code 17 naming the section, the
  // control-file line (while the control file is read) and the name when the name does not stay
  // inside the output folder (OutputFile::NameFault).
  std::string OutputPath(const std::string& name);
  void RefuseOutputName(const std::string& name);
  // The same for a name read in section (without brackets) at place ("line 57 of control.ini:
  // ..."; empty when unknown), for a reader whose own module name is no section.
  void RefuseOutputName(const std::string& name, const std::string& section, const std::string& place);
  // RefuseOutputName for the name of a statistics table, special output file or point file this
  // object writes, which then claims the file for the run: a second output naming the same file
  // (the same name, "./name", or a path through a linked folder that leads to it) stops with code
  // 17 naming both sections and lines. A name claimed again from one line of one section is one
  // output; from a later line of that section it is a second one. Claims count only while a run's
  // set-up gathers them (GatherOutputClaims); else this is RefuseOutputName.
  void ClaimOutputFile(const std::string& name);
  // The claim of the file written under written (in the output folder) for the output name of
  // section (without brackets). Claims of one non-empty owner (a grid entry: "grid 12") are one
  // output whatever their names.
  void ClaimOutputFile(const std::string& name, const std::string& section, const std::string& written,
                       const std::string& owner);
  // The owner of the claims of grid entry index.
  static std::string GridClaimOwner(int index) { return "grid " + std::to_string(index); }
  // Forgets the claims of owner (a grid entry released during set-up, or one whose files another
  // entry takes over as the same output).
  static void ForgetOutputClaims(const std::string& owner);
  // Starts (on) or ends (off) gathering the claims of one run's set-up; both forget earlier claims.
  static void GatherOutputClaims(bool on);
  // What a grid entry's write code writes: the grid itself (units digit other than 0 and 9; a grid
  // under its first or "outname" name, a stack under its file name), and its aggregations (tens,
  // hundreds or thousands digit; under the file name).
  static bool WritesGridItself(int write_code);
  static bool WritesAggregations(int write_code);
  // The files a grid entry of write_code writes, each with the name it derives from: the grid
  // itself under itself (and its dated or ".filled" names), its aggregations under names derived
  // from aggregated (".min", ".max", period and vegetation-period sums and means). A date in a name
  // stands as its pattern ("_YYYYMMDD.HHH"): such names are claimed, not written.
  static std::vector<std::pair<std::string, std::string>> GridOutputNames(int write_code, const std::string& itself,
                                                                          const std::string& aggregated);

  const std::string& ControlFilePath() const { return ControlFilePath_; }

  // Days per month, index 1..12 (index 0 unused).
  int DaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  double min_to_int_end = 0;        // minutes
  double min_to_int_end_hours = 0;  // hours
  // Whole hours of [output_interval] line 4, added to every date read (StepEndDate).
  std::int64_t hours_to_step_end = 0;
  StatisticsAccumulator Statistics;
  ModelDate ActDate;
  ModelDate EndDate;
  std::int64_t EndDateKey = 0;
  int ReportInterval = 0;  // hours between progress lines
  int ProcessNumber = 0;
  int ProcessCount = 1;
  bool WriteAsciiGrids = false;
  bool WriteDoubleGrids = false;
  // Text grids and stacks written now take the shortest text that reads back as the same double
  // (state grids), not six significant digits.
  bool ExactTextValues = false;
  std::string InitialStateDirectory;
  std::string DefaultOutputDirectory;

  // Model grid of the object.
  int ncols = 0;
  int nrows = 0;
  double xllcorner = 0;  // lower-left corner, grid units (m)
  double yllcorner = 0;
  double cellsize = 0;  // grid units (m)
  double nodata = 0;
  long FirstRow = 0;  // row range of the object; 0 means 1..nrows
  long LastRow = 0;
  const RowBounds* Bounds = nullptr;    // active columns per row; shared, owned by the set-up object
  const Matrix* RelCellArea = nullptr;  // relative cell areas (weights of the grid statistics); shared
  GridStore* Store = nullptr;           // shared, owned by the run object; entry 1 is the zone grid
  // Header record of the last grid or stack file: ncols, nrows, x, y, cell size, nodata, then
  // count, minimum, maximum, sum, mean and standard deviation (stacks: the number of levels last).
  std::array<double, 12> GridHeader{};

  // Images read as grids: geometry (SetGifGeometry) and the mapping of palette indices to values.
  double GifOriginX = 0;
  double GifOriginY = 0;
  double GifPixelSize = 0;
  const Matrix* GifMask = nullptr;  // shared
  double GifF1 = 0;
  double GifX1 = 0;
  double GifF2 = 0;
  double GifX2 = 0;
  int GifThreshold = 0;

 protected:
  void UpdateOutputEntries(std::span<const int> indices, int region_check, int aggregate_only);
  [[noreturn]] void DecimalCommaError(std::FILE* file, long comma, const std::string& item);

  // Output by write code: the "MPIRegions" grid (process number of every cell), looked up on the
  // first update of the object; shared, owned by the set-up object.
  bool OutputGridsLookedUp = false;
  const Matrix* MPIRegionsGrid = nullptr;

  std::string ControlFilePath_;
  FilePtr control_file_;
};
