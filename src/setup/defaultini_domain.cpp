// Model domain and standard grids: the catalogue of [zone_grid], [elevation_model] and
// [standard_grids], the zone grid header, the creation of the grids at start-up and their output.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "framework/grid_store.h"
#include "framework/input_places.h"
#include "framework/value_range.h"
#include "setup/control_file_lines.h"
#include "setup/defaultini.h"
#include "setup/grid_value_ranges.h"

namespace {

constexpr int kLastPeriodicValue = 9999;  // last seen value of a periodic grid before its first read
constexpr const char* kPlace = "defaults";

// Standard grids occupy entries 3..count + 2 of the grid store, which holds entries up to 999.
constexpr int kMaxStandardGrids = GridStore::kRefusedIndex - 3;

// The value text after the first "=" that follows keyword in options; false when the keyword is
// not there. has_equals tells whether a "=" was found after it.
bool KeywordValue(const std::string& options, const char* keyword, std::string& value, bool& has_equals) {
  const std::size_t at = options.find(keyword);
  if (at == std::string::npos) return false;
  const std::size_t equals = options.find('=', at + std::strlen(keyword));
  has_equals = equals != std::string::npos;
  value = has_equals ? options.substr(equals + 1) : std::string();
  return true;
}

}  // namespace

void defaultini::ReadStandardGrids() {
  if (!Store) {
    *logger << "FATAL: no grid store for the standard grids of " << ModuleName << "[end-entry]";
    throw 12;
  }
  write_codes_.assign(GridStore::kSize, 0);
  grids_.resize(GridStore::kSize);

  std::string name;
  FindSection("[zone_grid]", true);
  ReadValue(ControlFile(), "%s", &name, " Name for ");
  (*Store)[1].FileName = name;
  (*Store)[1].DataSetName = "[zone_grid]";

  FindSection("[elevation_model]", true);
  ReadValue(ControlFile(), "%s", &name, " Name for ");
  (*Store)[2].FileName = name;
  (*Store)[2].DataSetName = "[elevation_model]";

  FindSection("[standard_grids]", true);
  int count = 0;
  const long count_start = std::ftell(ControlFile());
  ReadValue(ControlFile(), "%d", &count, "couner/number of grids ");
  grid_count_ = 0;
  if (count > kMaxStandardGrids) {
    *logger << "FATAL: [standard_grids] lists " << count << " grids, but the grid store takes at most "
            << kMaxStandardGrids << "[end-entry]";
    throw 12;
  }
  JudgeControlValue(ControlFile(), count_start, count, "[standard_grids]", "number of grids", 0);
  if (count < 1) return;
  for (int i = 1; i <= count; ++i) ReadStandardGridLine(ControlFile(), i, i + 2);
  grid_count_ = count;
}

void defaultini::ReadStandardGridLine(std::FILE* file, int i, int index) {
  auto item = [i](const std::string& what) { return "\n" + what + std::to_string(i) + " in\n"; };

  // Blank lines before a grid line are passed over, as words are read across them.
  std::string line;
  bool read = false;
  long line_start = std::ftell(file);
  while ((read = ReadControlLine(file, line))) {
    if (line.find_first_not_of(" \t\r\n") != std::string::npos) break;
    line_start = std::ftell(file);
  }
  if (read && !line.empty() && line.back() != '\n') {
    // A line longer than the line buffer: its tail is not part of the options.
    std::string tail;
    while (ReadControlLine(file, tail) && tail.back() != '\n') {
    }
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();

  // Old form: file name, data-set name, fill code; new form: file name, data-set name.
  char file_name[modelobject::kLineLength + 1] = {};
  char data_set_name[modelobject::kLineLength + 1] = {};
  int fill_code = 0;
  int consumed = 0;
  bool old_form = false;
  if (read && std::sscanf(line.c_str(), "%1200s%1200s%d%n", file_name, data_set_name, &fill_code, &consumed) == 3) {
    old_form = true;
  } else if (!read || std::sscanf(line.c_str(), "%1200s%1200s%n", file_name, data_set_name, &consumed) != 2) {
    ControlFileError(item("error reading a grid name or identifier "), kPlace);
  }
  const std::string options = line.substr(static_cast<std::size_t>(consumed));
  // The values after the two names (the old form's fill code and the options).
  int names_end = 0;
  std::sscanf(line.c_str(), "%*1200s%*1200s%n", &names_end);
  RefuseDecimalComma(file, line_start + names_end, line.substr(static_cast<std::size_t>(names_end)),
                     "values of standard grid " + std::to_string(i) + " in [standard_grids]");

  // A keyword's value follows the first "=" after it; a keyword whose value cannot be read stops
  // the run, as a value that does not parse anywhere else in the control file.
  std::string value;
  bool has_equals = false;
  auto bad_value = [&](const char* keyword) {
    *logger << "FATAL: standard grid " << i << ": no readable value after \"" << keyword << " =\" in the line \""
            << line << "\""
            << "[end-entry]";
    ControlFileError(item(std::string("error reading the value of ") + keyword + " for standard grid "), kPlace);
  };
  auto find = [&](const char* keyword) {
    if (!KeywordValue(options, keyword, value, has_equals)) return false;
    if (!has_equals) bad_value(keyword);
    return true;
  };
  auto read_int = [&](const char* keyword, int& target) {
    if (!find(keyword)) return false;
    std::istringstream in(value);
    if (!(in >> target)) bad_value(keyword);
    return true;
  };

  GridEntry& e = (*Store)[index];
  if (!read_int("fillcode", fill_code) && !old_form) {
    ControlFileError("\nerror reading the fillcode for standard grid " + std::to_string(i) +
                         " (found neither in old nor in new style standard grid definition) in\n",
                     kPlace);
  }
  e.FileName = std::string(file_name);
  e.DataSetName = std::string(data_set_name);
  e.FillCode = fill_code;

  e.ReadCode = 1;
  read_int("readcode", e.ReadCode);

  e.DefaultValue = 0;
  if (find("defaultValue")) {
    std::istringstream in(value);
    if (!(in >> e.DefaultValue)) bad_value("defaultValue");
  }

  int write_code = 0;
  read_int("writecode", write_code);
  write_codes_[static_cast<std::size_t>(index)] = write_code;

  e.FirstFileName = std::string(file_name);
  if (find("outname")) {
    std::istringstream in(value);
    std::string word;
    if (!(in >> word)) bad_value("outname");
    e.FirstFileName = word;
  }

  e.StatFile.clear();
  if (find("statfile")) {
    std::istringstream in(value);
    if (!(in >> e.StatFile)) bad_value("statfile");
  }
  e.StatCode = 0;
  read_int("statcode", e.StatCode);
  // The line's numbers by their rows, named with the line.
  const auto judge = [&](const char* row, double number) {
    const long after = std::ftell(file);
    std::fseek(file, line_start, SEEK_SET);
    const std::string where = "[standard_grids], grid " + std::to_string(i) + " (" + std::string(file_name) + ") at " +
                              ControlFilePlace(file, ControlFilePath_);
    std::fseek(file, after, SEEK_SET);
    JudgeValueAt(where, number, ValueRangeOf("[standard_grids]", row), 0);
  };
  judge("fillcode", e.FillCode);
  judge("readcode", e.ReadCode);
  judge("defaultValue", e.DefaultValue);
  judge("writecode or statcode", write_code);
  judge("writecode or statcode", e.StatCode);

  // The names this line writes under stay inside the output folder; a refused one is named with
  // the section and line it stands in (the registration checks them again, without the line).
  const auto refuse_here = [&](const std::string& name) {
    const long after = std::ftell(file);
    std::fseek(file, line_start, SEEK_SET);
    const std::string place = ControlFilePlace(file, ControlFilePath_);
    std::fseek(file, after, SEEK_SET);
    RefuseOutputName(name, "standard_grids", place);
  };
  if (WritesGridItself(write_code)) refuse_here(*e.FirstFileName);
  if (WritesAggregations(write_code)) refuse_here(file_name);
  if (e.StatCode > 1000 && !e.StatFile.empty()) refuse_here(e.StatFile);

  e.PeriodCount = -1;
  e.Step = -1;
  e.UnitWord.clear();
  e.PeriodicFileName.clear();
  e.Persistent = true;
  e.RestoreSteps = 0;
  if (find("periodicity")) {
    std::istringstream in(value);
    if (!(in >> e.PeriodCount >> e.UnitWord >> e.Step)) bad_value("periodicity");
    judge("periodicity", e.PeriodCount);
    judge("periodicity", e.Step);
    if (find("persistent")) {
      std::istringstream flags(value);
      if (!(flags >> e.Persistent >> e.RestoreSteps)) bad_value("persistent");
      judge("persistent", e.Persistent);
      judge("periodicity", e.RestoreSteps);
    }
  }
  e.ReRead = false;
  e.UnitCounter = 0;
  e.StepInUnit = 0;
  e.LastSeenValue = kLastPeriodicValue;
}

void defaultini::ReadGridHeader(int& columns, int& rows, double& xll, double& yll, double& cell_size,
                                double& nodata_value) {
  // The grid reader's own header reading and checks: the zone grid read next fits its header.
  ReadGridFileHeader((*Store)[1].FileName.value_or(""));
  const auto& h = GridHeader;
  columns = static_cast<int>(h[0]);
  rows = static_cast<int>(h[1]);
  xll = h[2];
  yll = h[3];
  cell_size = h[4];
  nodata_value = h[5];
  RequireProjectedGrid(*logger, (*Store)[1].FileName.value_or(""), columns, rows, xll, yll, cell_size);
}

Matrix& defaultini::OwnedGrid(int index) {
  auto& slot = grids_.at(static_cast<std::size_t>(index));
  if (!slot) slot = std::make_unique<Matrix>();
  return *slot;
}

void defaultini::ClaimInputGrid(int index, const std::string& file_name, const std::string& section) {
  std::string path = file_name;
  PrependPath(InitialStateDirectory, path);
  FileClaims::ClaimInput(path, file_name, section, GridClaimOwner(index), ControlFilePath(), *logger);
}

void defaultini::RegisterSectionGrid(const std::string& section, int index, const std::string& file_name, Matrix* data,
                                     const std::string& name, int write_code) {
  const std::string own = std::exchange(ModuleName, section);
  try {
    RegisterGrid(index, file_name, data, nullptr, 1, name, write_code, 1, nrows);
  } catch (...) {
    ModuleName = own;
    throw;
  }
  ModuleName = own;
}

void defaultini::ReadOrCreateGrid(int index, bool report_fills) {
  GridEntry& e = (*Store)[index];
  Matrix& data = OwnedGrid(index);
  const std::string file_name = e.FileName.value_or("");
  const std::string set = e.DataSetName.value_or("");
  // The elevation model stands in a section of its own; every other grid in [standard_grids].
  const std::string section = set.size() > 2 && set.front() == '[' ? set.substr(1, set.size() - 2) : "standard_grids";
  if (e.ReadCode < 1) {
    data = matrix(1, nrows, 1, ncols);
    for (long i = 1; i <= nrows; ++i) {
      const double* zone = (*zone_grid_)[i];
      double* row = data[i];
      for (long j = 1; j <= ncols; ++j) row[j] = zone[j] == nodata ? nodata : e.DefaultValue;
    }
  } else {
    ClaimInputGrid(index, file_name, section);
    ReadGrid(file_name, data, e.FillCode, true, true, e.DefaultValue, report_fills, true, 0, true);
  }
  if (e.PeriodCount > 0) {
    // Read again during the run under its name and a date ("_2001010224"): every such name is
    // claimed now.
    std::string path = file_name + "_YYYYMMDDHH";
    PrependPath(InitialStateDirectory, path);
    FileClaims::ClaimInput(path, file_name, section, GridClaimOwner(index), ControlFilePath(), *logger);
  }
  RegisterSectionGrid(section, index, file_name, &data, set, write_codes_[static_cast<std::size_t>(index)]);
  if (!e.Persistent) e.SavedCopy = data;
}

void defaultini::WriteStandardGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  ActDate = ModelDate{hour, day, month, year};
  const int last = first_variable_grid_ > 0 ? first_variable_grid_ - 1 : grid_count_ + 2;
  // The zone grid (entry 1) is never written.
  std::vector<int> indices;
  for (int index = 2; index <= last; ++index) indices.push_back(index);
  UpdateOutputGridList(indices);
}

void defaultini::ReleaseGrids() {
  if (!Store) return;
  for (int index = 1; index <= grid_count_ + 2 && index < GridStore::kRefusedIndex; ++index) {
    GridEntry& e = (*Store)[index];
    ReleaseGrid(index);
    free_matrix(e.SavedCopy);
    e.StatFile.clear();
    e.ZoneRecordCopy = nullptr;
    e.StatisticsWriter = nullptr;
    e.ZoneGrid = nullptr;
    e.ZoneCodeMap = nullptr;
  }
  grids_.clear();
  zone_grid_ = nullptr;
}
