// Readers of the general control-file sections: output interval and its key lines, output
// list, coordinates, meteorological names, model time, radiation correction and sub-steps.
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "framework/calendar.h"
#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/input_places.h"
#include "framework/midnight_date.h"
#include "framework/original_line_numbers.h"
#include "framework/text_file_reading.h"
#include "framework/value_range.h"
#include "setup/defaultini.h"

namespace {

constexpr int kKeyLineLength = 1199;           // characters of one key line of [output_interval]
constexpr std::size_t kMeteoNameLength = 200;  // characters of one meteorological name

std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Warns when DefaultOutputDirectory looks meant as a folder but lacks the trailing '/'.
void WarnOfPrefixWithoutSeparator(DiagnosticsLog& log, const std::string& prefix, const std::string& control_file) {
  if (prefix.empty() || prefix.back() == '/') return;
  // "out/run1_" writes "out/run1_temperature.asc" on purpose; a key without any '/', one that ends
  // in a Windows separator or one that names an existing folder was meant as a folder.
  std::error_code error;
  const bool names_folder = std::filesystem::is_directory(prefix, error);
  const bool backslash = prefix.back() == '\\';
  if (!names_folder && !backslash && prefix.find('/') != std::string::npos) return;
  std::string folder = prefix;
  if (backslash) folder.pop_back();
  log << "WARNING: DefaultOutputDirectory = " << prefix << " in [output_interval] of "
      << OriginalLineNumbers::FileOf(control_file)
      << " is put in front of every name written, not used as a folder: grids/zones.asc is written as " << prefix
      << "grids/zones.$rca and temperature.asc as " << prefix << "temperature.asc. To write into the folder " << folder
      << ", end the key with \"/\": "
      << "DefaultOutputDirectory = " << folder << "/"
      << "[end-entry]";
}

}  // namespace

void defaultini::ReadGeneralSettings(const std::string& path) {
  if (expanded_held_ && path == expanded_path_) {
    // fmemopen takes no empty buffer: an empty copy is read from an anonymous file.
    control_file_.reset(expanded_text_.empty()
                            ? std::tmpfile()
                            : fmemopen(expanded_text_.data(), expanded_text_.size(), "r"));
  } else {
    control_file_.reset(std::fopen(path.c_str(), "r"));
  }
  if (!control_file_) {
    *logger << "FATAL: Error opening " << path << "[end-entry]";
    throw 28;
  }
  ReadOutputInterval(control_file_.get());
  ReadOutputList(control_file_.get());
  ReadCoordinates(control_file_.get());
  ReadMeteoNames(control_file_.get());
  std::FILE* file = control_file_.release();
  if (std::fclose(file) != 0) {
    *logger << "FATAL: error closing " << path << "[end-entry]";
    throw 11;
  }
}

void defaultini::ReadOutputInterval(std::FILE* file) {
  FindSection("[output_interval]", true);
  const long report_line = std::ftell(file);
  if (std::fscanf(file, "%d", &settings_.ReportInterval) != 1) ControlFileError("output control", "");
  RefuseDecimalComma(file, "output interval in [output_interval]");
  JudgeControlValue(file, report_line, settings_.ReportInterval, "[output_interval]", "progress lines", 0);
  SkipRestOfLine(file);

  // Unreadable values leave 0; values outside their row's range are taken as the switch's other
  // setting (warnings on, discharge in mm), with a WARNING naming the line.
  const auto read_switch = [&](const char* name, int& target, int outside) {
    target = 0;
    int value = 0;
    const long line_start = std::ftell(file);
    if (std::fscanf(file, "%d", &value) == 1) {
      RefuseDecimalComma(file, std::string(name) + " in [output_interval]");
      const RangeVerdict verdict = JudgeValue(ValueRangeOf("[output_interval]", name), value);
      target = verdict.level == RangeLevel::kUsual ? value : outside;
      if (verdict.level != RangeLevel::kUsual) {
        const long position = std::ftell(file);
        std::fseek(file, line_start, SEEK_SET);
        const std::string place = ControlFilePlace(file, ControlFilePath_);
        std::fseek(file, position, SEEK_SET);
        *logger << "WARNING: [output_interval], " << place << ": " << verdict.text << "; the run takes it as "
                << outside << "[end-entry]";
      }
    }
    SkipRestOfLine(file);
  };
  read_switch("warnings switch", settings_.WarningsSwitch, 1);
  read_switch("discharge unit", settings_.DischargeUnit, 0);
  double minutes = 0;
  settings_.HoursToStepEnd = 0;
  settings_.min_to_int_end = 0;
  const long minutes_line = std::ftell(file);
  if (std::fscanf(file, "%lf", &minutes) == 1) {
    RefuseDecimalComma(file, "minutes to the interval end in [output_interval]");
    RefuseNonFinite(*this, file, {minutes}, "minutes to the interval end in [output_interval]");
    // The shift is taken in whole hours as an integer; no step is longer than a year.
    const ValueRange& row = ValueRangeOf("[output_interval]", "minutes to the end of the step");
    const double most_minutes = row.highest;
    if (minutes > most_minutes) {
      *logger << "FATAL: error in control file, [output_interval]: the minutes to the interval end (" << minutes
              << ") exceed a year (" << most_minutes << " minutes)[end-entry]";
      throw 17;
    }
    JudgeControlRow(file, minutes_line, minutes, row, "[output_interval]", 0);
    if (minutes < 0) minutes = 0;
    settings_.HoursToStepEnd = static_cast<std::int64_t>(minutes / 60);
    settings_.min_to_int_end = minutes - 60.0 * static_cast<double>(settings_.HoursToStepEnd);
  }
  SkipRestOfLine(file);

  ReadOutputIntervalKeys(file);
}

void defaultini::ReadOutputIntervalKeys(std::FILE* file) {
  static constexpr const char* kKeys[] = {"WriteAsciiGrids", "WriteDoubleGrids", "InitialStateDirectory",
                                          "DefaultOutputDirectory"};
  char buffer[kKeyLineLength + 1];
  std::map<std::string, std::string> places;  // key -> the place of its line
  for (;;) {
    // The key lines end at the end of the file (a last line without a line end is not used),
    // at an empty line and at a line too long to be read at once.
    const long line_start = std::ftell(file);
    if (!std::fgets(buffer, sizeof buffer, file) || std::feof(file)) break;
    std::string line = buffer;
    line.erase(0, line.find_first_not_of(" \t"));
    if (line.empty() || line == "\n" || line.back() != '\n') break;

    const char* key = nullptr;
    for (const char* candidate : kKeys) {
      if (line.find(candidate) != std::string::npos) {
        key = candidate;
        break;
      }
    }
    if (!key) continue;
    // A key written twice: one of the two values would be passed over without a word.
    const long line_end = std::ftell(file);
    std::fseek(file, line_start, SEEK_SET);
    const std::string place = ControlFilePlace(file, ControlFilePath());
    std::fseek(file, line_end, SEEK_SET);
    const auto [earlier, first_time] = places.emplace(key, place);
    if (!first_time) {
      *logger << "FATAL: error in control file, [output_interval]: the key " << key << " is written twice, at "
              << earlier->second << " and at " << place << "; keep one of them" << "[end-entry]";
      throw 17;
    }

    const std::size_t equals = line.find('=');
    const std::string value_text = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    const bool is_switch = std::strcmp(key, "WriteAsciiGrids") == 0 || std::strcmp(key, "WriteDoubleGrids") == 0;
    if (is_switch) {
      // Only the switches: a directory name may hold a comma between digits.
      RefuseDecimalComma(file, line_start, line, "[output_interval] " + std::string(key));
      int flag = -1;
      if (std::sscanf(value_text.c_str(), "%d", &flag) != 1 || (flag != 0 && flag != 1)) {
        *logger << ("FATAL: error in control file, [output_interval]: " + std::string(key) +
                    " needs the value 0 or 1 after \"=\", read: " + WithoutLineEnd(line))
                << "[end-entry]";
        throw 17;
      }
      (std::strcmp(key, "WriteAsciiGrids") == 0 ? settings_.WriteAsciiGrids : settings_.WriteDoubleGrids) = flag;
    } else {
      char word[kKeyLineLength + 1];
      if (std::sscanf(value_text.c_str(), "%1199s", word) != 1) {
        *logger << ("FATAL: error in control file, [output_interval]: " + std::string(key) +
                    " needs a directory after \"=\", read: " + WithoutLineEnd(line))
                << "[end-entry]";
        throw 17;
      }
      (std::strcmp(key, "InitialStateDirectory") == 0 ? settings_.InitialStateDirectory
                                                      : settings_.DefaultOutputDirectory) = word;
    }
  }
  WarnOfPrefixWithoutSeparator(*logger, settings_.DefaultOutputDirectory, ControlFilePath());
  CreateOutputDirectory();
}

void defaultini::CreateOutputDirectory() {
  // The setting is a prefix of every output path: its directory part is everything up to the
  // last '/' ("out/run_" writes into "out").
  const std::string& prefix = settings_.DefaultOutputDirectory;
  const std::size_t slash = prefix.find_last_of('/');
  if (slash == std::string::npos) return;
  const std::filesystem::path directory = prefix.substr(0, slash == 0 ? 1 : slash);
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) {
    *logger << "FATAL: error creating the output directory " << directory.string()
            << " set by DefaultOutputDirectory in [output_interval]"
            << (error ? " (" + error.message() + ")" : std::string())
            << "[end-entry]";
    throw 26;
  }
  *logger << "created the output directory " << directory.string() << "[end-entry]";
}

// A table row per subbasin: the zone grids of the largest basins hold some thousands.
const CountBound kSubbasinBound{static_cast<long>(ValueRangeOf("[output_list]", "number of subbasins").highest),
                                "subbasins of the largest zone grids"};
// An interpolator per variable: a run uses some ten (temperature, precipitation, humidity, ...).
const CountBound kMeteoVariableBound{
    static_cast<long>(ValueRangeOf("[meteo_data_count]", "number of variables").highest),
    "an interpolator per meteorological variable"};

void defaultini::ReadOutputList(std::FILE* file) {
  FindSection("[output_list]", true);
  int count = 0;
  const long start = std::ftell(file);
  long announced = 0;
  if (std::fscanf(file, "%ld", &announced) != 1) ControlFileError("number of subbasins in output list", "");
  RefuseDecimalComma(file, "number of subbasins in [output_list]");
  RefuseCountAbove(*this, file, start, announced, "the number of subbasins of [output_list]", kSubbasinBound);
  JudgeControlValue(file, start, static_cast<double>(announced), "[output_list]", "number of subbasins", 0);
  count = announced < INT_MIN ? INT_MIN : static_cast<int>(announced);
  settings_.OutputListCount = count;
  settings_.OutputListCodes.clear();
  if (count <= 0) return;
  // The first code may stand on the line of the count; every further code has a line of its own.
  // The list grows as codes are read: a count beyond the codes that stand there ends at the first
  // missing one without allocating for the count first.
  settings_.OutputListCodes.assign(1, 0);
  for (int i = 1; i <= count; ++i) {
    int code = 0;
    const long code_start = std::ftell(file);
    if (std::fscanf(file, "%d", &code) != 1) {
      *logger << "FATAL: error in control file, [output_list]: code " << i << " of the " << count
              << " subbasins announced by its count not found" << "[end-entry]";
      throw 17;
    }
    settings_.OutputListCodes.push_back(code);
    RefuseDecimalComma(file, "code " + std::to_string(i) + " in [output_list]");
    JudgeControlValue(file, code_start, code, "[output_list]", "subbasin code", 0);
    SkipRestOfLine(file);
  }
  for (int i = 1; i < count; ++i) {
    if (settings_.OutputListCodes[i] >= settings_.OutputListCodes[i + 1]) {
      *logger << "FATAL: \nError in control file: order of subbasin codes in output_list!\nif output should be "
                 "written for a specified set of subbasins,\n(specified by a statcode of 5 for averaging in time "
                 "or 6 for summing in time)\nthan the codes has to be arranged in ascendend order\n.look in "
                 "[output_list]\n"
              << "[end-entry]";
      throw 97;
    }
  }
}

void defaultini::ReadCoordinates(std::FILE* file) {
  FindSection("[coordinates]", true);
  struct Item {
    double* target;
    const char* name;
  };
  const Item items[] = {{&settings_.Latitude, "geographic latitude"},
                        {&settings_.Longitude, "geographic longitude"},
                        {&settings_.ReferenceMeridian, "reference meridian"},
                        {&settings_.TimeShift, "time shift of data time to lokal time"}};
  long line_start[4] = {0, 0, 0, 0};
  for (std::size_t k = 0; k < std::size(items); ++k) {
    const Item& item = items[k];
    line_start[k] = std::ftell(file);
    // The whole word, one value to a line ("47 30" is no latitude).
    const std::string where = std::string(item.name) + " in [coordinates]";
    if (!ReadNumber(file, item.target, where)) ControlFileError(item.name, "");
    RefuseNonFinite(*this, file, {*item.target}, where);
    RefuseFurtherValue(file, where + " ");
    SkipRestOfLine(file);
  }
  JudgeControlValue(file, line_start[0], settings_.Latitude, "[coordinates]", "latitude", 0);
  JudgeControlValue(file, line_start[1], settings_.Longitude, "[coordinates]", "longitude", 0);
  JudgeControlValue(file, line_start[2], settings_.ReferenceMeridian, "[coordinates]", "reference meridian", 0);
  JudgeControlValue(file, line_start[3], settings_.TimeShift, "[coordinates]", "hours from data time to local time", 0);
  // A longitude far from the time zone's meridian whose latitude lies near it: the two swapped
  // (the sun would rise hours off and the radiation of every slope change).
  const ValueRange& offset = ValueRangeOf("[coordinates]", "longitude from the time zone's meridian");
  const auto usual = [&](double degrees) {
    return JudgeValue(offset, degrees - settings_.ReferenceMeridian).level == RangeLevel::kUsual;
  };
  if (!usual(settings_.Longitude) && usual(settings_.Latitude)) {
    *logger << "WARNING: [coordinates]: the longitude " << settings_.Longitude << " lies "
            << std::fabs(settings_.Longitude - settings_.ReferenceMeridian) << " degrees from the meridian "
            << settings_.ReferenceMeridian << " of the time zone (line 3), the latitude " << settings_.Latitude
            << " near it: latitude and longitude look swapped (line 1 is the latitude, degrees north, line 2 the "
               "longitude, degrees east); the run takes them as written"
            << "[end-entry]";
  }
}

void defaultini::ReadMeteoNames(std::FILE* file) {
  FindSection("[meteo_data_count]", true);
  int count = 0;
  const long start = std::ftell(file);
  long announced = 0;
  if (std::fscanf(file, "%ld", &announced) != 1) ControlFileError("number of meteorological variables", "");
  RefuseDecimalComma(file, "number of meteorological variables in [meteo_data_count]");
  RefuseCountAbove(*this, file, start, announced, "the number of meteorological variables of [meteo_data_count]",
                   kMeteoVariableBound);
  count = announced < INT_MIN ? INT_MIN : static_cast<int>(announced);
  if (count < 0) {
    *logger << "FATAL: error in control file, [meteo_data_count]: the number of meteorological variables must "
               "not be negative, read: "
            << count << "[end-entry]";
    throw 17;
  }
  JudgeControlValue(file, start, count, "[meteo_data_count]", "number of variables", 0);
  settings_.MeteoCount = count;

  FindSection("[meteo_names]", true);
  // The names grow as they are read: a count beyond the words of the file ends at its end
  // without allocating for the count first.
  settings_.MeteoNames.assign(1, std::string());
  for (int i = 1; i <= count; ++i) {
    std::string& name = settings_.MeteoNames.emplace_back();
    if (!ReadWord(file, name)) {
      ControlFileError("name of meteorological variable " + std::to_string(i) + " of " + std::to_string(count),
                       "[meteo_names] ");
    }
    if (name.size() > kMeteoNameLength) {
      *logger << ("FATAL: error in control file, [meteo_names]: name " + std::to_string(i) +
                  " is longer than 200 characters: " + name)
              << "[end-entry]";
      throw 17;
    }
    SkipRestOfLine(file);
  }
}

void defaultini::ReadModelTime() {
  FindSection("[model_time]", true);
  std::FILE* file = control_file_.get();
  ModelDate& start = settings_.Start;
  ModelDate& end = settings_.End;
  // A month outside 1..12 is no slip of a day at a month's end (which the day rule below mends)
  // but a value in the wrong line or a typing slip: taken as the nearest month, the run would end
  // in another month than meant, so it is refused with its line.
  const auto read_month = [&](std::int64_t& month, const char* item, const char* name) {
    const long before = std::ftell(file);
    ReadValue(file, "%ld", &month, item);
    if (month >= 1 && month <= 12) return;
    // The place of the value's own line: the file stands after it now.
    std::fseek(file, before, SEEK_SET);
    long value_start = before;
    while (std::isspace(std::fgetc(file))) value_start = std::ftell(file);
    std::fseek(file, value_start, SEEK_SET);
    *logger << "FATAL: error in control file, [model_time]: the " << name << " " << month
            << " lies outside 1 .. 12, at " << ControlFilePlace(file, ControlFilePath()) << "[end-entry]";
    throw 17;
  };
  // Dates hold whole hours (records are dated by year, month, day and hour): a fraction of an hour
  // would otherwise be refused as a further value on the line, which says nothing of the cause.
  const auto read_hour = [&](std::int64_t& hour, const char* item, const char* name) {
    const long before = std::ftell(file);
    char word[64] = {0};
    if (std::fscanf(file, "%63s", word) == 1) {
      char* stop = nullptr;
      const double value = std::strtod(word, &stop);
      if (stop != word && *stop == '\0' && std::isfinite(value) && value != std::floor(value)) {
        std::fseek(file, before, SEEK_SET);
        while (std::isspace(std::fgetc(file))) {
        }
        std::fseek(file, -1, SEEK_CUR);
        *logger << "FATAL: error in control file, [model_time]: the " << name << " " << word << " at "
                << ControlFilePlace(file, ControlFilePath())
                << " is no whole hour: dates hold whole hours, so a step below an hour cannot be set up (the "
                   "shortest model step is 60 minutes; [soil_surface_groundwater_substeps] divides a step)"
                << "[end-entry]";
        throw 17;
      }
    }
    std::fseek(file, before, SEEK_SET);
    ReadValue(file, "%ld", &hour, item);
  };
  // Each value as written and where its line began, judged by its row once the checks above
  // have passed (they name the date's own faults first).
  struct Written {
    long line_start;
    double value;
    const char* row;
  };
  std::vector<Written> written;
  const auto keep = [&](long line_start, std::int64_t value, const char* row) {
    written.push_back({line_start, static_cast<double>(value), row});
  };
  for (ModelDate* date : {&start, &end}) {
    const bool first = date == &start;
    long line_start = std::ftell(file);
    read_hour(date->hour, first ? "starting hour in " : "end hour in ", first ? "start hour" : "end hour");
    keep(line_start, date->hour, "hour");
    line_start = std::ftell(file);
    ReadValue(file, "%ld", &date->day, first ? "starting day in " : "and day in ");
    keep(line_start, date->day, "day");
    line_start = std::ftell(file);
    read_month(date->month, first ? "starting month in " : "end month in ", first ? "start month" : "end month");
    keep(line_start, date->month, "month");
    line_start = std::ftell(file);
    ReadValue(file, "%ld", &date->year, first ? "starting year in " : "end year in ");
    keep(line_start, date->year, "year");
  }

  // Two- and three-digit years count from 1900.
  if (start.year <= 999) start.year += 1900;
  if (end.year <= 999) end.year += 1900;
  // Each date is checked in its own year.
  for (ModelDate* date : {&end, &start}) {
    if (date->day < 1) date->day = 1;
    const int days = DaysInMonth(static_cast<int>(date->month), date->year);
    if (date->day > days) date->day = days;
  }
  // Dated as the records are, and read as they are: at the ends of their steps (the whole hours of
  // line 4 of [output_interval] added), hour 0 as the end of the day before. A run written from
  // "0 h 2.1.2000" to "0 h 1.1.2001" is the run from 1.1.2000 24 h to 31.12.2000 24 h, with the
  // same steps; so is a daily run from "0 h 1.1.2000" to "0 h 31.12.2000" dated at the starts of
  // its steps (1440 minutes).
  start = StepEndDate(start, settings_.HoursToStepEnd);
  end = StepEndDate(end, settings_.HoursToStepEnd);
  // The object's own month table follows the end year.
  DaysPerMonth[2] = DaysInMonth(2, end.year);
  for (const ModelDate* date : {&start, &end}) {
    if (!DateFieldsInRange(*date)) {
      *logger << "FATAL: error in control file, [model_time]: the date " << date->day << "." << date->month << "."
              << date->year << " " << date->hour << " h needs a year up to " << kMaxRecordYear
              << " and an hour from 0 to 24"
              << "[end-entry]";
      throw 17;
    }
  }
  // A run whose end lies before its start would run one step and report success.
  if (DateKey(end) < DateKey(start)) {
    *logger << "FATAL: error in control file, [model_time]: the end " << end.day << "." << end.month << "."
            << end.year << " " << end.hour << " h lies before the start " << start.day << "." << start.month << "."
            << start.year << " " << start.hour << " h"
            << "[end-entry]";
    throw 17;
  }
  for (const Written& w : written) JudgeControlValue(file, w.line_start, w.value, "[model_time]", w.row, 0);
}

void defaultini::ReadRadiationCorrection() {
  FindSection("[radiation_correction]", true);
  const long line_start = std::ftell(control_file_.get());
  if (std::fscanf(control_file_.get(), "%d", &radiation_correction_) != 1) {
    ControlFileError("flow control parameter ", "[radiation_correction] ");
  }
  RefuseDecimalComma(control_file_.get(), "flow control parameter in [radiation_correction]");
  JudgeControlRow(control_file_.get(), line_start, radiation_correction_,
                  ValueRangeOf("submodel sections", "flow control parameter"), "[radiation_correction]", 0);
  SkipRestOfLine(control_file_.get());
}

// Every sub-step runs the soil, the surface routing and the groundwater once over the whole
// domain and adds a row to their sub-step outputs; each of them divides a sub-step further where it
// must (the soil columns and the surface routing choose inner steps of their own).
const CountBound kSubstepBound{
    static_cast<long>(ValueRangeOf("[soil_surface_groundwater_substeps]", "sub-step count").highest),
    "one-minute sub-steps of a daily model step"};

int defaultini::ReadGroundwaterSubsteps() {
  OpenControlFileOrFail("FATAL: Error opening ");
  substeps_ = 1;
  if (FindSection("[soil_surface_groundwater_substeps]", false)) {
    const long start = std::ftell(control_file_.get());
    long count = 0;
    if (std::fscanf(control_file_.get(), "%ld", &count) != 1) {
      ControlFileError("sub step counter from [soil_surface_groundwater_substeps] not found", "");
    }
    RefuseDecimalComma(control_file_.get(), "sub step counter in [soil_surface_groundwater_substeps]");
    RefuseCountAbove(*this, control_file_.get(), start, count, "the sub-step count of [soil_surface_groundwater_substeps]",
                     kSubstepBound);
    JudgeControlValue(control_file_.get(), start, static_cast<double>(count), "[soil_surface_groundwater_substeps]",
                      "sub-step count", 0);
    substeps_ = count < INT_MIN ? INT_MIN : static_cast<int>(count);
  }
  CloseControlFileOrFail();
  return substeps_;
}
