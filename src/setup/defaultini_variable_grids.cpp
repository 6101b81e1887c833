// Variable grids ([variable_grids]) and the periodic re-reading of standard grids during the run.
#include <cstdio>
#include <string>
#include <vector>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/grid_store.h"
#include "framework/input_places.h"
#include "framework/value_range.h"
#include "setup/control_file_lines.h"
#include "setup/defaultini.h"

namespace {

constexpr const char* kSoilStorage = "soil_storage";

// Which part of the date a periodic grid counts in, by the first of the letters "H", "D", "M"
// and "Y" found in its unit word: hours within a day, days within a month, months within a year.
enum class WatchedPart { None, Hour, Day, Month };

WatchedPart PartOf(const std::string& unit_word) {
  for (const char letter : {'H', 'D', 'M', 'Y'}) {
    if (unit_word.find(letter) == std::string::npos) continue;
    switch (letter) {
      case 'H':
      case 'D':
        return WatchedPart::Hour;
      case 'M':
        return WatchedPart::Day;
      default:
        return WatchedPart::Month;
    }
  }
  return WatchedPart::None;
}

}  // namespace

int defaultini::ReadVariableGrids() {
  OpenControlFileOrFail("FATAL: error opening ");
  FindSection("[variable_grids]", true);
  int count = 0;
  // Each variable grid takes an entry of the grid store after the standard grids.
  const CountBound store_left{GridStore::kRefusedIndex - 3 - grid_count_,
                              "entries of the grid store left after the standard grids"};
  const long count_start = std::ftell(ControlFile());
  ReadBoundedCount(*this, ControlFile(), &count, "the number of grids of [variable_grids]", store_left);
  JudgeControlValue(ControlFile(), count_start, count, "[variable_grids]", "number of grids", 0);
  if (count < 1) {
    CloseControlFile();
    return 0;
  }

  int first = 1;
  while (first < GridStore::kRefusedIndex && (*Store)[first].FileName) ++first;
  if (first >= GridStore::kRefusedIndex) {
    CloseControlFile();
    *logger << "FATAL: no free grid found in memory (an Position " << GridStore::kRefusedIndex << ")\n"
            << "[end-entry]";
    throw 12;
  }
  first_variable_grid_ = first;
  // The read codes grow as the grid lines are read.
  variable_read_codes_.assign(1, 0);

  for (int g = 1; g <= count; ++g) ReadVariableGridLine(g, count, grid_count_ + 2 + g);
  CloseControlFile();
  grid_count_ += count;
  return count;
}

void defaultini::ReadVariableGridLine(int g, int count, int index) {
  std::FILE* file = ControlFile();

  // Blank lines before a grid line are passed over; the rest of a long line is skipped.
  std::string line;
  bool read = false;
  long line_start = std::ftell(file);
  while ((read = ReadControlLine(file, line))) {
    if (line.find_first_not_of(" \t\r\n") != std::string::npos) break;
    line_start = std::ftell(file);
  }
  if (read && !line.empty() && line.back() != '\n') {
    std::string tail;
    while (ReadControlLine(file, tail) && tail.back() != '\n') {
    }
  }
  char file_name[kLineLength + 1] = {};
  char data_set_name[kLineLength + 1] = {};
  int fill_code = 0;
  double default_value = 0;
  if (!read ||
      std::sscanf(line.c_str(), "%1200s%1200s%d%lf", file_name, data_set_name, &fill_code, &default_value) != 4) {
    if (read) std::fseek(file, line_start, SEEK_SET);
    const std::string place = ControlFilePlace(file, ControlFilePath_);
    *logger << "FATAL: error in control file, [variable_grids]: variable grid " << g << " of " << count
            << " needs a line with its file name, identifier, fill code and default value"
            << (read ? ", not " + place : ", but the file ends before it (" + place + ")") << "[end-entry]";
    throw 17;
  }
  int names_end = 0;
  std::sscanf(line.c_str(), "%*1200s%*1200s%n", &names_end);
  RefuseDecimalComma(file, line_start + names_end, line.substr(static_cast<std::size_t>(names_end)),
                     "values of variable grid " + std::to_string(g) + " in [variable_grids]");
  RefuseNonFinite(*this, {default_value}, "default value of variable grid " + std::to_string(g) + " (" + file_name +
                                       ") in [variable_grids]");
  // The line's codes and value mean what they mean in [standard_grids], and have its rows.
  const auto judge = [&](const char* row, double number) {
    const long after = std::ftell(file);
    std::fseek(file, line_start, SEEK_SET);
    const std::string where = "[variable_grids], variable grid " + std::to_string(g) + " (" + file_name + ") at " +
                              ControlFilePlace(file, ControlFilePath_);
    std::fseek(file, after, SEEK_SET);
    JudgeValueAt(where, number, ValueRangeOf("[standard_grids]", row), 0);
  };
  judge("fillcode", fill_code);
  judge("defaultValue", default_value);
  int write_code = 0;
  ReadJudgedValue(file, &write_code, "Writegrid for a variable grid ", "[standard_grids]", "writecode or statcode", 0);
  int read_code = 0;
  ReadJudgedValue(file, &read_code, "Readgrid for a variable grid ", "[standard_grids]", "readcode", 0);
  variable_read_codes_.push_back(read_code);
  // A variable grid writes under its file name; a name that leaves the output folder is named with
  // the section and the line it stands in.
  if (WritesGridItself(write_code) || WritesAggregations(write_code)) {
    const long after = std::ftell(file);
    std::fseek(file, line_start, SEEK_SET);
    const std::string place = ControlFilePlace(file, ControlFilePath_);
    std::fseek(file, after, SEEK_SET);
    RefuseOutputName(file_name, "variable_grids", place);
  }

  // An entry beyond the store is refused before its data are made.
  if (index >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no free grid found in memory (an Position " << GridStore::kRefusedIndex << ")\n"
            << "[end-entry]";
    throw 12;
  }
  GridEntry& e = (*Store)[index];
  e.FillCode = fill_code;
  e.DefaultValue = default_value;
  e.ReadCode = read_code;
  Matrix& data = OwnedGrid(index);
  if (read_code == 1) {
    // Holes filled by the default value get 0, not the value of the line.
    ClaimInputGrid(index, file_name, "variable_grids");
    ReadGrid(file_name, data, fill_code, true, true, 0, true, true, 0, true);
  } else {
    data = matrix(1, nrows, 1, ncols);
    for (long i = 1; i <= nrows; ++i) {
      const double* zone = (*zone_grid_)[i];
      double* row = data[i];
      for (long j = 1; j <= ncols; ++j) row[j] = zone[j] > nodata ? default_value : nodata;
    }
  }
  // Registered once its data exist, so that a grid written at registration is written complete.
  RegisterSectionGrid("variable_grids", index, file_name, &data, data_set_name, write_code);
  if (std::string(data_set_name) == kSoilStorage) soil_storage_grid_ = &data;
}

void defaultini::UpdatePeriodicGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                     double /*step_minutes*/) {
  if (!Store) return;
  for (int index = 3; index <= grid_count_ + 2 && index < GridStore::kRefusedIndex; ++index) {
    GridEntry& e = (*Store)[index];
    if (e.PeriodCount <= 0) continue;

    std::int64_t watched = 0;
    switch (PartOf(e.UnitWord)) {
      case WatchedPart::Hour:
        watched = hour;
        break;
      case WatchedPart::Day:
        watched = day;
        break;
      case WatchedPart::Month:
        watched = month;
        break;
      case WatchedPart::None:
        continue;
    }
    const int value = static_cast<int>(watched);
    if (value > e.LastSeenValue) {
      ++e.StepInUnit;
    } else if (value < e.LastSeenValue) {
      // A new day, month or year began.
      e.StepInUnit = 1;
      ++e.UnitCounter;
    }
    e.LastSeenValue = value;

    if (e.UnitCounter == e.PeriodCount && e.StepInUnit == e.Step) {
      char date[64];
      std::snprintf(date, sizeof date, "_%04ld%02ld%02ld%02ld", static_cast<long>(year), static_cast<long>(month),
                    static_cast<long>(day), static_cast<long>(hour));
      e.PeriodicFileName = e.FileName.value_or("") + date;
      if (!e.Data) continue;
      ReadGrid(e.PeriodicFileName, *e.Data, e.FillCode, false, true, e.DefaultValue, true, true, 0, true);
      e.UnitCounter = 0;
      e.StepInUnit = 0;
      if (!e.Persistent) {
        e.StepsSinceRead = 0;
        e.ReRead = true;
      }
      // Codes read anew index the parameter tables only once they are renumbered.
      RevalidateCodeGrid(index);
    } else if (e.ReRead) {
      ++e.StepsSinceRead;
      if (e.StepsSinceRead == e.RestoreSteps) {
        if (!e.SavedCopy.Empty() && e.Data && Bounds) {
          for (long i = 1; i <= nrows; ++i) {
            const double* saved = e.SavedCopy[i];
            double* row = (*e.Data)[i];
            for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) row[j] = saved[j];
          }
        }
        e.ReRead = false;
      }
    }
  }
}

void defaultini::WriteVariableGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  ActDate = ModelDate{hour, day, month, year};
  if (first_variable_grid_ <= 0) return;
  std::vector<int> indices;
  for (int index = first_variable_grid_; index < first_variable_grid_ + variable_grid_count_; ++index) {
    indices.push_back(index);
  }
  UpdateOutputGridList(indices);
}
