#include "framework/model_object.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <type_traits>

#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "framework/finite_values.h"
#include "framework/general_settings.h"
#include "framework/input_places.h"
#include "framework/link_safe_file.h"
#include "framework/original_line_numbers.h"
#include "framework/output_file.h"
#include "framework/text_file_reading.h"
#include "framework/text_tools.h"
#include "framework/unjudged_numbers.h"
#include "framework/word_number.h"

modelobject::modelobject(DiagnosticsLog* log, const std::string& control_file_path, bool write_ascii_grids,
                         bool write_double_grids, std::string initial_state_directory,
                         std::string default_output_directory)
    : memory_handling(log),
      WriteAsciiGrids(write_ascii_grids),
      WriteDoubleGrids(write_double_grids),
      InitialStateDirectory(std::move(initial_state_directory)),
      DefaultOutputDirectory(std::move(default_output_directory)),
      ControlFilePath_(control_file_path) {}

void modelobject::LogToFile(int /*ignored*/, const std::string& text) {
  if (ProcessNumber != 0) return;
  const std::string name = "modell_" + std::to_string(ProcessNumber) + ".log";
  FilePtr f(LinkSafeFile::OpenStream(name, "a"));
  if (!f) return;
  const std::time_t now = std::time(nullptr);
  char stamp[64];  // ctime's text ends in a line break
  if (!ctime_r(&now, stamp)) return;
  std::fprintf(f.get(), "%s: %s\n", stamp, text.c_str());
}

void modelobject::SetEndDate(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  EndDate = ModelDate{hour, day, month, year};
  EndDateKey = DateKey(year, month, day, hour);
}

namespace {

// Set by the value readers right before they report a value they could not read: then the control
// file stands in the line of that value, which the entry names. Other callers report a value that
// was read but refused, when the file may already stand in a later line.
thread_local bool value_unreadable = false;

}  // namespace

void modelobject::ControlFileError(const std::string& item, const std::string& section) {
  const bool name_line = value_unreadable && section != "(EOF)";
  value_unreadable = false;
  const std::string place = name_line ? ControlFilePlace(control_file_.get(), ControlFilePath_) : std::string();
  std::string where = section;
  while (!where.empty() && where.back() == ' ') where.pop_back();
  // The set-up object's module name ("defaults") is no section.
  if (where == "defaults") where.clear();
  if (!where.empty() && where.front() != '[') where = "[" + where + "]";
  // The documented text first, then in words what it means: its parts run together ("T0R for ;
  // snow_modelnot found!").
  std::string key = item;
  while (!key.empty() && key.back() == ' ') key.pop_back();
  if (key.ends_with(" for")) key.erase(key.size() - 4);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  std::string sentence;
  if (name_line && !key.empty()) {
    sentence = "\nThe value of " + key + (where.empty() ? std::string() : " in " + where) +
               " could not be read there.";
  }
  *logger << "FATAL: error in control file, " << item << "; " << section << "not found!"
          << (place.empty() ? std::string() : "\n(reading " + (where.empty() ? "" : where + " ") + "at " + place + ")")
          << sentence << "[end-entry]";
  throw 17;
}

void modelobject::WriteError(const std::string& name, int number, int error) {
  *logger << "FATAL: write error " << name << " ! (" << number << ")";
  if (error != 0) *logger << ": " << std::strerror(error);
  *logger << "[end-entry]";
  throw 18;
}

void modelobject::ReadError(const std::string& name, int number) {
  *logger << "FATAL: read error " << name << " ! (" << number << ")" << "[end-entry]";
  throw 19;
}

void modelobject::RefuseDecimalComma(std::FILE* file, const std::string& item) {
  const long end = file ? std::ftell(file) : -1;
  if (end < 0) return;
  char after[3] = {0, 0, 0};
  after[0] = static_cast<char>(std::fgetc(file));
  if (after[0] == ',') after[1] = static_cast<char>(std::fgetc(file));
  std::fseek(file, end, SEEK_SET);
  if (DecimalCommaFollows(after)) DecimalCommaError(file, end, item);
}

void modelobject::RefuseDecimalComma(std::FILE* file, long line_start, const std::string& line,
                                     const std::string& item) {
  const std::size_t comma = DecimalCommaIn(line);
  if (comma == std::string::npos || !file || line_start < 0) return;
  DecimalCommaError(file, line_start + static_cast<long>(comma), item);
}

namespace {

// The line (of the file as read) holding offset, and the word there; the file is left at the end
// of that word.
long LineAt(std::FILE* file, long offset, std::string& word) {
  std::rewind(file);
  long line = 1;
  word.clear();
  for (long k = 0; k < offset; ++k) {
    const int c = std::fgetc(file);
    if (c == '\n') ++line;
    if (c == EOF || std::isspace(c)) {
      word.clear();
    } else {
      word.push_back(static_cast<char>(c));
    }
  }
  for (int c = std::fgetc(file); c != EOF && !std::isspace(c); c = std::fgetc(file)) word.push_back(static_cast<char>(c));
  return line;
}

}  // namespace

void modelobject::RefuseFurtherValue(std::FILE* file, const std::string& item) {
  const long position = file ? std::ftell(file) : -1;
  if (position < 0) return;
  std::string rest;
  for (int c; (c = std::fgetc(file)) != EOF && c != '\n';) rest.push_back(static_cast<char>(c));
  std::clearerr(file);
  std::fseek(file, position, SEEK_SET);
  const std::size_t start = rest.find_first_not_of(" \t\r");
  if (start == std::string::npos) return;
  const std::size_t end = rest.find_first_of(" \t\r", start);
  const std::string word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
  char* stop = nullptr;
  std::strtod(word.c_str(), &stop);
  if (stop == word.c_str() || *stop != '\0') return;
  // The section the line belongs to: the last header before it.
  std::rewind(file);
  std::string section;
  std::string line;
  while (std::ftell(file) < position && ReadLine(file, line, kLineLength)) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] != '[') continue;
    const std::size_t close = line.find(']', first);
    if (close != std::string::npos) section = line.substr(first, close - first + 1);
  }
  std::clearerr(file);
  std::fseek(file, position, SEEK_SET);
  *logger << "FATAL: error in control file, " << (section.empty() ? std::string() : section + " ") << item
          << "at " << ControlFilePlace(file, ControlFilePath_) << ": the line holds more values than the one read "
          << "there (\"" << word << "\" follows it); every value of this part of the section stands on a line of its "
             "own, and the lines are read in a fixed order ("
          << ModuleName << ")"
          << "[end-entry]";
  throw 17;
}

void modelobject::DecimalCommaError(std::FILE* file, long comma, const std::string& item) {
  // The line number and the whole word of the number with its comma part.
  std::string text;
  const long line = LineAt(file, comma, text);
  *logger << "FATAL: error in control file, " << item << ": line " << OriginalLineNumbers::Of(ControlFilePath_, line)
          << " holds \"" << text << "\", a number with a decimal comma; write it with a decimal point (" << ModuleName
          << ")"
          << "[end-entry]";
  throw 17;
}

void RefuseNonFinite(modelobject& object, std::FILE* file, std::initializer_list<double> values,
                     const std::string& item) {
  std::size_t k = 0;
  for (const double v : values) {
    ++k;
    if (std::isfinite(v)) continue;
    const long end = file ? std::ftell(file) : -1;
    std::string word;
    const std::string& path = object.ControlFilePath();
    *object.logger << "FATAL: error in control file " << path << ", " << item;
    if (end > 0) *object.logger << ": line " << OriginalLineNumbers::Of(path, LineAt(file, end - 1, word));
    // The word before the file position is the text of the last value converted only.
    if (k != values.size()) word.clear();
    *object.logger << " holds " << (word.empty() ? std::to_string(v) : "\"" + word + "\"")
                   << ", which is no finite number (" << object.ModuleName << ")"
                   << "[end-entry]";
    throw 17;
  }
}

void RefuseNonFinite(modelobject& object, std::initializer_list<double> values, const std::string& item) {
  RefuseNonFinite(object, nullptr, values, item);
}

// Code 17 naming item, the user's line and the word when the number just read from file is
// followed directly by a letter ("20km", "31x"): the reader would take the number and drop the
// letters, and a unit written there is not the unit the value is read in.
static void RefuseLettersAfterNumber(modelobject& obj, std::FILE* file, const std::string& item) {
  const long end = file ? std::ftell(file) : -1;
  if (end <= 0) return;
  const int after = std::fgetc(file);
  std::clearerr(file);
  std::fseek(file, end, SEEK_SET);
  if (after == EOF || !std::isalpha(after)) return;
  std::string word;
  const long line = LineAt(file, end - 1, word);
  std::fseek(file, end, SEEK_SET);
  *obj.logger << "FATAL: error in control file, " << item << ": line "
              << OriginalLineNumbers::Of(obj.ControlFilePath(), line) << " holds \"" << word << "\"";
  // "1e-8" where a whole number is read: the value of another line (one missing above it).
  char* stop = nullptr;
  std::strtod(word.c_str(), &stop);
  if (stop != word.c_str() && *stop == '\0') {
    *obj.logger << ", which is no whole number, where the line is read as one; check that the line holds this item "
                   "(a line missing above it moves every later value up by one line) ("
                << obj.ModuleName << ")";
  } else {
    *obj.logger << ", a number with letters attached; write the number alone, in the unit the line is read in (a "
                   "unit or a remark goes after a blank or a \"#\") ("
                << obj.ModuleName << ")";
  }
  *obj.logger << "[end-entry]";
  throw 17;
}

// Code 17 naming item, the user's line and the word that began at offset start of file when the
// word is not a number as a whole (see framework/word_number.h).
template <typename T>
static void RefuseWord(modelobject& obj, std::FILE* file, long start, WordNumberFault fault, const std::string& word,
                       std::size_t prefix, const std::string& item) {
  std::string text;
  const long line = LineAt(file, start, text);
  *obj.logger << "FATAL: error in control file, " << item << ": line "
              << OriginalLineNumbers::Of(obj.ControlFilePath(), line) << " holds \"" << word << "\""
              << WordNumberProblem(fault, word, prefix, WordNumberRange<T>()) << " (" << obj.ModuleName << ")"
              << "[end-entry]";
  throw 17;
}

// Reads the next word of file (after blanks and line ends) into target; the whole word must be the
// number, in the range of T. false, with the file at the word, when the word does not begin with a
// number (or there is none). A number with more attached keeps the messages of its kind: a
// decimal comma, letters, and any other rest of the word.
template <typename T>
static bool ConvertNumberWord(modelobject& obj, std::FILE* file, T* target, const std::string& item,
                           const char* format) {
  if (!file) return false;
  int c = 0;
  while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
  }
  if (c == EOF) return false;
  std::ungetc(c, file);
  const long start = std::ftell(file);
  std::string word;
  // A remark may follow the number directly after a "#" or a comma ("2, 5", "2,x"; "2,5" is a
  // decimal comma, refused below).
  while ((c = std::fgetc(file)) != EOF && !std::isspace(c) && c != '#' && c != ',' &&
         word.size() < modelobject::kLineLength) {
    word.push_back(static_cast<char>(c));
  }
  std::clearerr(file);
  std::size_t prefix = 0;
  WordNumberFault fault = WordNumberFault::kNone;
  if constexpr (std::is_floating_point_v<T>) {
    fault = ParseWordNumber(word, *target, prefix);
  } else {
    // "%i" reads the bases of C ("011" octal), as the sections read with it were written.
    fault = ParseWordNumber(word, *target, prefix, std::strchr(format, 'i') ? 0 : 10);
  }
  std::fseek(file, start + static_cast<long>(prefix), SEEK_SET);
  if (fault == WordNumberFault::kTypographicMinus) RefuseWord<T>(obj, file, start, fault, word, prefix, item);
  if (prefix == 0) return false;
  obj.RefuseDecimalComma(file, item);
  RefuseLettersAfterNumber(obj, file, item);
  if (fault != WordNumberFault::kNone) RefuseWord<T>(obj, file, start, fault, word, prefix, item);
  UnjudgedNumbers::NoteRead(item, obj.ModuleName, file, start);
  return true;
}

template <typename T>
static int ReadOne(modelobject& obj, std::FILE* file, const char* format, T* target, const std::string& item,
                   std::string* rest) {
  const int n = ConvertNumberWord(obj, file, target, item, format) ? 1 : 0;
  if (n != 1) {
    *obj.logger << "--> In ." << "\n" << "  Next line in Flumo control file: " << "[end-entry]";
    std::string token;
    if (file) ReadWord(file, token, 1007);
    *obj.logger << token << "[end-entry]";
    value_unreadable = true;
    obj.ControlFileError(item, obj.ModuleName);
  }
  if constexpr (std::is_floating_point_v<T>) RefuseNonFinite(obj, file, {*target}, item + obj.ModuleName);
  // A caller that takes the rest of the line reads it itself.
  if (!rest) obj.RefuseFurtherValue(file, item);
  SkipRestOfLine(file, rest, modelobject::kLineLength);
  return n;
}

int modelobject::ReadValue(std::FILE* file, const char* format, int* target, const std::string& item,
                           std::string* rest) {
  return ReadOne(*this, file, format, target, item, rest);
}
int modelobject::ReadValue(std::FILE* file, const char* format, long* target, const std::string& item,
                           std::string* rest) {
  return ReadOne(*this, file, format, target, item, rest);
}
int modelobject::ReadValue(std::FILE* file, const char* format, double* target, const std::string& item,
                           std::string* rest) {
  return ReadOne(*this, file, format, target, item, rest);
}

int modelobject::ReadValue(std::FILE* file, const char* /*format*/, std::string* target, const std::string& item,
                           std::string* rest) {
  if (!file || !ReadWord(file, *target, kLineLength)) {
    *logger << "--> In ." << "\n" << "  Next line in Flumo control file: " << "[end-entry]";
    *logger << "" << "[end-entry]";
    value_unreadable = true;
    ControlFileError(item, ModuleName);
  }
  SkipRestOfLine(file, rest, modelobject::kLineLength);
  return 1;
}

bool modelobject::ReadNumber(std::FILE* file, double* target, const std::string& item) {
  return ConvertNumberWord(*this, file, target, item, "%lf");
}

bool modelobject::ReadNumber(std::FILE* file, int* target, const std::string& item) {
  return ConvertNumberWord(*this, file, target, item, "%d");
}

template <typename T>
static int ReadTwo(modelobject& obj, std::FILE* file, const char* format, T* first, T* second,
                   const std::string& item, std::string* rest) {
  if (!ConvertNumberWord(obj, file, first, item, format) || !ConvertNumberWord(obj, file, second, item, format)) {
    value_unreadable = true;
    obj.ControlFileError(item, obj.ModuleName);
  }
  if constexpr (std::is_floating_point_v<T>) RefuseNonFinite(obj, file, {*first, *second}, item + obj.ModuleName);
  SkipRestOfLine(file, rest, modelobject::kLineLength);
  return 2;
}

int modelobject::ReadValuePair(std::FILE* file, const char* format, double* first, double* second,
                               const std::string& item, std::string* rest) {
  return ReadTwo(*this, file, format, first, second, item, rest);
}
int modelobject::ReadValuePair(std::FILE* file, const char* format, int* first, int* second,
                               const std::string& item, std::string* rest) {
  return ReadTwo(*this, file, format, first, second, item, rest);
}
int modelobject::ReadValuePair(std::FILE* file, const char* format, long* first, long* second,
                               const std::string& item, std::string* rest) {
  return ReadTwo(*this, file, format, first, second, item, rest);
}

bool modelobject::FindSection(const std::string& name, bool required) {
  std::FILE* file = control_file_ ? control_file_.get() : OpenControlFile();
  std::rewind(file);
  std::string token;
  bool found = false;
  while (ReadWord(file, token, kLineLength)) {
    SkipRestOfLine(file, nullptr);
    if (token == name) {
      found = true;
      break;
    }
  }
  // A header on a last line without a line break counts as not found: the end of the file has
  // been reached while skipping its line.
  if (!found || std::feof(file)) {
    if (required) ControlFileError(name, "(EOF)");
    return false;
  }
  return true;
}

std::FILE* modelobject::OpenControlFile() {
  control_file_.reset(std::fopen(ControlFilePath_.c_str(), "r"));
  if (!control_file_) ControlFileError("cannot open control file " + ControlFilePath_, ModuleName);
  return control_file_.get();
}

double modelobject::Interpolate(double x0, double y0, double x1, double y1, double x) const {
  if (x1 == x0) return y0;
  return (x - x0) / (x1 - x0) * y1 + (x1 - x) / (x1 - x0) * y0;
}

void modelobject::PrependPath(const std::string& directory, std::string& path) {
  if (directory.empty()) return;
  if (!path.empty() && (path[0] == '/' || path[0] == '~')) return;
  path = directory + path;
}

std::string modelobject::OutputPath(const std::string& name) {
  RefuseOutputName(name);
  std::string path = name;
  PrependPath(DefaultOutputDirectory, path);
  return path;
}

namespace {
// Why name cannot be an output of a run writing to output_directory (a name the program uses
// for itself, or one that leaves the output folder); empty when it can.
std::string OutputNameFault(const std::string& name, const std::string& output_directory) {
  const std::string reserved = OutputFile::ReservedNameFault(name, output_directory);
  return reserved.empty() ? OutputFile::NameFault(name, output_directory.empty()) : reserved;
}

}  // namespace

void modelobject::RefuseOutputName(const std::string& name) {
  if (OutputNameFault(name, DefaultOutputDirectory).empty()) return;
  RefuseOutputName(name, ModuleName, FileClaims::PlaceOfLine(ControlFilePath_, FileClaims::LineOfName(ControlFilePath_, ModuleName, name)));
}

void modelobject::ClaimOutputFile(const std::string& name) {
  RefuseOutputName(name);
  ClaimOutputFile(name, ModuleName, name, {});
}

void modelobject::ClaimOutputFile(const std::string& name, const std::string& section, const std::string& written,
                                  const std::string& owner) {
  std::string path = written;
  PrependPath(DefaultOutputDirectory, path);
  FileClaims::ClaimOutput(path, name, section, owner, ControlFilePath_, *logger);
}

void modelobject::ForgetOutputClaims(const std::string& owner) { FileClaims::Forget(owner); }

void modelobject::GatherOutputClaims(bool on) { FileClaims::Gather(on); }

void modelobject::RefuseOutputName(const std::string& name, const std::string& section, const std::string& place) {
  const std::string reserved = OutputFile::ReservedNameFault(name, DefaultOutputDirectory);
  const std::string fault = reserved.empty() ? OutputFile::NameFault(name, DefaultOutputDirectory.empty()) : reserved;
  if (fault.empty()) return;
  *logger << "FATAL: the output name \"" << name << "\" of [" << section << "] " << fault;
  if (!reserved.empty()) {
    *logger << ": the program uses that name for itself; give the output another name";
  } else {
    const std::size_t slash = DefaultOutputDirectory.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("the working folder")
                                                          : "\"" + DefaultOutputDirectory.substr(0, slash + 1) + "\"";
    *logger << ": every output of a run stays inside its output folder " << folder;
  }
  if (!place.empty()) *logger << " (" << place << ")";
  *logger << "[end-entry]";
  throw 17;
}

bool modelobject::WritesGridItself(int write_code) {
  const int units = write_code % 10;
  return units != 0 && units != 9;
}

bool modelobject::WritesAggregations(int write_code) {
  const int tens = write_code % 100 / 10;
  const int hundreds = write_code % 1000 / 100;
  return (tens != 0 && tens != 9) || (hundreds >= 1 && hundreds <= 3) || write_code / 1000 != 0;
}

void modelobject::Release() {
  *logger << "DEBUG: deleting module " << ModuleName << "[end-entry]";
  control_file_.reset();
}

void modelobject::TakeGridGeometry(const GeneralSettings& settings) {
  ReportInterval = settings.ReportInterval;
  ncols = settings.Columns;
  nrows = settings.Rows;
  FirstRow = settings.FirstRow;
  LastRow = settings.LastRow;
  xllcorner = settings.XllCorner;
  yllcorner = settings.YllCorner;
  cellsize = settings.CellSize;
  nodata = settings.NodataValue;
  Bounds = settings.Bounds;
  SetEndDate(settings.End.year, settings.End.month, settings.End.day, settings.End.hour);
}
