#pragma once

// Support for end-to-end tests in which a run continues from the state another run left and is
// compared with one long run over the same days: the demo basin's control text with its period
// set, every state grid and stack written at the end of a run, the read modes and flags of a
// continuing run, the hand-over of the state files, and the comparison of every table and grid
// that the continued run and the long run both wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"

namespace split_run {

namespace fs = std::filesystem;

inline const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

struct Day {
  int day, month, year;
  // DateKey order of the table rows (year, month, day; hour 24 of daily steps).
  std::tuple<int, int, int> Key() const { return {year, month, day}; }
};

// The demo's control text over start..end (daily steps dated at hour 24).
inline std::string DemoOver(Day start, Day end) {
  std::string text = ReadFile(kDemo / "control.ini");
  text = Replaced(text,
                  "24          # start hour\n1           # start day\n1           # start month\n"
                  "2000        # start year",
                  "24          # start hour\n" + std::to_string(start.day) + "           # start day\n" +
                      std::to_string(start.month) + "           # start month\n" + std::to_string(start.year) +
                      "        # start year");
  return Replaced(text,
                  "24          # end hour\n31          # end day\n12          # end month\n2000        # end year",
                  "24          # end hour\n" + std::to_string(end.day) + "           # end day\n" +
                      std::to_string(end.month) + "           # end month\n" + std::to_string(end.year) +
                      "        # end year");
}

// The demo's first five days: a run that reaches its outputs in a few seconds.
inline std::string DemoFiveDays() { return DemoOver({1, 1, 2000}, {5, 1, 2000}); }

// Grids in binary doubles instead of ASCII with six significant digits: the state hands over
// every bit, so a continued run must give the long run's numbers exactly.
inline std::string WithDoubleGrids(std::string text) {
  return Replaced(text, "WriteAsciiGrids = 1\nWriteDoubleGrids = 0", "WriteAsciiGrids = 0\nWriteDoubleGrids = 1");
}

// Every state grid and stack of the demo written at the end of the run (write code 3): those the
// demo leaves unwritten ("hgeo.stack", "gwtheta", "baseflow", the silting-up surface storage);
// the snow, interception and silting-up state grids, "theta.stack", "hh.stack", "gwstand" and
// "gwlevel" the demo writes at its end already.
inline std::string WithStateWritten(std::string text) {
  for (const char* grid : {"hgeo.stack", "gwtheta.asc", "baseflow.asc"}) {
    text = Replaced(text, std::string(grid) + "\n0\n", std::string(grid) + "\n3\n");
  }
  return Replaced(text, "SurfStorSiltingUp  fillcode = 0  readcode = 0  defaultValue = 0  writecode = 0",
                  "SurfStorSiltingUp  fillcode = 0  readcode = 0  defaultValue = 0  writecode = 3");
}

// The read modes of a continuing run: the storage content file and every state grid read (read
// mode 1 of the unsaturated zone, every readgrid flag 1, the surface storage read from its file).
// With the groundwater model on, its grid read parameter must be set as well (WithGroundwater).
inline std::string ContinuingFromState(std::string text) {
  text = Replaced(text, "0           # readgrid: cold start", "1           # readgrid");
  text = Replaced(text, "0                             # readgrid: start with empty buckets",
                  "1                             # readgrid");
  text = Replaced(text, "0                             # readgrid: the state grids start at 0",
                  "1                             # readgrid");
  text = Replaced(text, "0                      # read mode: cold start", "1                      # read mode");
  text = Replaced(text, "0                             # readgrid: start dry", "1                             # readgrid");
  return Replaced(text, "SurfStorSiltingUp  fillcode = 0  readcode = 0", "SurfStorSiltingUp  fillcode = 0  readcode = 1");
}

// The two-layer groundwater model of tests/fixtures/groundwater under the demo's columns, its
// heads (and their "_old" companions) written at the end; read_heads continues from them.
inline std::string WithGroundwater(std::string text, bool read_heads) {
  const fs::path fixture = fs::path(FLUMO_FIXTURES) / "groundwater";
  text = WithStandardGrids(text, ReadFile(fixture / "demo_aquifer_grids.txt"));
  std::string section = ReadFile(fixture / "demo_two_layers.ini");
  if (read_heads) {
    section = Replaced(section, "0                      # grid read parameter: heads from the columns' tables",
                       "1                      # grid read parameter: heads read from the grids");
  }
  return Replaced(text, "[groundwater_flow]\n0\n1440\n", section);
}

// The demo with 30 % more rain: every table and sum it writes differs from the demo's own.
inline std::string WithMoreRain(const std::string& text) {
  return Replaced(text,
                  "precipitation.asc             # result grid\n"
                  "33                            # write code: monthly sums, and the last day's grid at the end\n"
                  "1                             # scaling factor",
                  "precipitation.asc             # result grid\n"
                  "33                            # write code: monthly sums, and the last day's grid at the end\n"
                  "1.3                           # scaling factor");
}

// One conservative tracer at concentration 1 in the rain; its storage grids are written at the
// end of the run (grid code 3) and read back by a continuing run.
inline std::string WithTracer(std::string text) {
  text = Replaced(text, "[substance_transport]\n0           # number of tracers\n",
                  "[substance_transport]\n1           # number of tracers\n"
                  "Cl  non_radioactive evaporating min_conc = 0 max_conc = 1000 mg/l soilini = 1 gwini = 1 "
                  "statcode = 2001 gridcode = 3 path = ./ statext = tab gridext = asc\n");
  return WithStandardGrids(
      text, "cl_in.asc  concflux_tracer_1_input  fillcode = 0  readcode = 0  defaultValue = 1  writecode = 0\n");
}

// Two tracers at concentration 1 in the rain, the conservative Cl and the radioactive Rn (half
// time 30 days), their storage grids written at the end and read back by a continuing run.
inline std::string WithTwoTracers(std::string text) {
  text = Replaced(text, "[substance_transport]\n0           # number of tracers\n",
                  "[substance_transport]\n2           # number of tracers\n"
                  "Cl  non_radioactive evaporating min_conc = 0 max_conc = 1000 mg/l soilini = 1 gwini = 1 "
                  "statcode = 2001 gridcode = 3 path = ./ statext = tab gridext = asc\n"
                  "Rn  radioactive half_time = 30 d non_evaporating min_conc = 0 max_conc = 1000 mg/l soilini = 1 "
                  "gwini = 1 statcode = 2001 gridcode = 3 path = ./ statext = tab gridext = asc\n");
  return WithStandardGrids(
      text,
      "cl_in.asc  concflux_tracer_1_input  fillcode = 0  readcode = 0  defaultValue = 1  writecode = 0\n"
      "rn_in.asc  concflux_tracer_2_input  fillcode = 0  readcode = 0  defaultValue = 1  writecode = 0\n");
}

// Surface routing by another flow-path method (the demo's is 2, kinematic wave; 6 is the water-level
// scheme).
inline std::string WithFlowPathMethod(std::string text, int method) {
  return Replaced(text, "\n2                             # flow-path method",
                  "\n" + std::to_string(method) + "                             # flow-path method");
}

// The soil heat model (explicit scheme, method 1) under the demo's columns, its temperature stack
// and thaw depth grid with write_code (3: written at the end, for a continuing run to read them
// back with the other state).
inline std::string WithHeatTransfer(std::string text, int write_code = 3) {
  std::string heat = "[heat_transfer]\n1\n1\n0\n0\n12\n-0.007\n";
  for (const char* v : {"800", "1500", "0.58", "1e-10", "0.5562", "2.33", "4187", "1940", "2090", "334000", "1000",
                        "1.22", "0.5", "60", "1800", "1", "1"}) {
    heat += std::string(v) + "\n";
  }
  const std::string code = std::to_string(write_code);
  heat += "temper.txt\nthaw.tab 2001\ntemper.stack\n" + code + "\nthawdepth.asc\n" + code + "\n\n";
  const std::size_t at = text.find("[unsatzon_tuning]");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.insert(at, heat);
  return text;
}

// The lake of tests/fixtures/lake_run on the demo: ponding on (its storage written at the end),
// the lake and maximum ponding grids (to be copied beside the control file: LakeFiles), lake 1 as
// an SP element of subbasin 3 with a linear volume-outflow rule, and "[lake_model]" (method 1),
// reading its grids when warm.
inline const fs::path kLakeFixture = fs::path(FLUMO_FIXTURES) / "lake_run";
inline std::vector<fs::path> LakeFiles() { return {kLakeFixture / "lake.asc", kLakeFixture / "max_pond.asc"}; }
inline std::string WithLake(std::string text, bool warm) {
  text = Replaced(text, "0                      # ponding: off", "1                      # ponding: on");
  text = Replaced(text, "pond.asc\n0\n", "pond.asc\n3\n");
  text = WithStandardGrids(text,
                           "max_pond.asc  max_ponding_storage  fillcode = 0  writecode = 0\n"
                           "lake.asc  lake_codes  fillcode = 0  writecode = 0\n");
  const std::string tributary = "L = 2200, AE = 5.30\n";
  text = Replaced(text, tributary,
                  tributary + "  SP 1 file = lake_1.txt V0 = 72400 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 3600\n");
  // Outflow V / k with k = 10 days at the top volume of the lake (326200 m3, 1383 m).
  return text + "\n[lake_model]\n1   lake switch\n1   initialization method\n0\n0\n" + (warm ? "1" : "0") +
         "   readgrids\n\n[abstraction_rule_reservoir_1]\n2\n0 0\n326200 0.377546\n";
}

// The demo's tables of sums over the whole year 2000 (statistics code 4366) as rows of every
// step, so that the days of a continued run can be compared with the long run's.
inline std::string WithDailyTables(std::string text) {
  std::size_t at;
  while ((at = text.find(" 4366")) != std::string::npos) text.replace(at, 5, " 2001");
  return text;
}

inline const fs::path kMinimal = fs::path(FLUMO_FIXTURES) / "../../examples/minimal";

// A copy of the minimal basin over its first five days in a fresh folder named name.
inline fs::path MinimalFolder(const std::string& name) {
  const fs::path dir = FreshDir(name);
  for (const char* part : {"grids", "stations"}) fs::copy(kMinimal / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output");
  WriteFile(dir / "control.ini",
            Replaced(ReadFile(kMinimal / "control.ini"), "30          # end day\n4           # end month",
                     "5           # end day\n1           # end month"));
  return dir;
}

// A working folder with the demo's grids, stations and observed discharge, the control text,
// and, when state_from is given, the files of that folder (a first part's output) beside it.
inline fs::path DemoFolder(const std::string& name, const std::string& control, const fs::path& state_from = {}) {
  const fs::path dir = FreshDir("split_run_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
  fs::create_directories(dir / "output" / "grids");
  if (!state_from.empty()) {
    for (const auto& entry : fs::directory_iterator(state_from)) {
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
    }
  }
  WriteFile(dir / "control.ini", control);
  return dir;
}

inline FlumoRun RunIn(const fs::path& dir, const char* threads) {
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}, {"OMP_WAIT_POLICY", "passive"}};
  return RunFlumo(dir, "control.ini");
}

// How close a value of the continued run must come to the long run's.
struct Tolerance {
  // Relative to the larger magnitude; 0 with floor 0: the numbers must be equal.
  double relative = 0;
  // Absolute, in the unit of the file, for values near 0.
  double floor = 0;
  // Files whose values follow the state less closely than its own precision, with their floor.
  std::map<std::string, double> floor_of_file;

  Tolerance For(const std::string& file) const {
    const auto it = floor_of_file.find(file);
    return it == floor_of_file.end() ? *this : Tolerance{relative, it->second, {}};
  }
};

// A number as written, with the unit of its last written digit ("0.00063" -> 1e-5, "1.2e-07" ->
// 1e-8, "12" -> 1): two texts of nearly equal values may differ by one such unit.
struct Written {
  double value = 0;
  double last_digit = 0;
};

inline std::optional<Written> ParseWritten(const std::string& token) {
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end == token.c_str() || *end != '\0') return std::nullopt;
  const std::size_t e = token.find_first_of("eE");
  const std::string mantissa = token.substr(0, e);
  const int exponent = e == std::string::npos ? 0 : std::atoi(token.c_str() + e + 1);
  const std::size_t point = mantissa.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  return Written{v, std::pow(10.0, exponent - decimals)};
}

// Whether two written numbers agree: within the tolerance, and for a tolerance other than 0 also
// within one unit of the last digit written (the rounding of the text).
inline bool Agree(const Written& a, const Written& b, const Tolerance& t) {
  if (t.relative == 0 && t.floor == 0) return a.value == b.value;
  const double allowed = t.relative * std::max(std::fabs(a.value), std::fabs(b.value)) + t.floor +
                         std::max(a.last_digit, b.last_digit);
  return std::fabs(a.value - b.value) <= allowed;
}

// A grid or stack file as its values (after the header), or nothing for another kind of file.
inline std::optional<std::vector<Written>> GridValues(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  std::vector<Written> values;
  auto text_values = [&](int header_pairs) {
    std::istringstream in(bytes);
    std::string token;
    for (int k = 0; k < 2 * header_pairs && in >> token; ++k) {
    }
    while (in >> token) {
      const auto w = ParseWritten(token);
      if (!w) return false;
      values.push_back(*w);
    }
    return true;
  };
  if (bytes.starts_with("ncols")) return text_values(6) ? std::optional(values) : std::nullopt;
  if (bytes.starts_with("stack")) return text_values(12) ? std::optional(values) : std::nullopt;
  double header[12];
  if (bytes.size() >= sizeof header) {
    std::memcpy(header, bytes.data(), sizeof header);
    if (header[5] == -9999) {
      for (std::size_t at = sizeof header; at + sizeof(double) <= bytes.size(); at += sizeof(double)) {
        double v;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        values.push_back({v, 0});
      }
      return values;
    }
  }
  float single[12];
  if (bytes.size() >= sizeof single) {
    std::memcpy(single, bytes.data(), sizeof single);
    if (single[5] == -9999) {
      for (std::size_t at = sizeof single; at + sizeof(float) <= bytes.size(); at += sizeof(float)) {
        float v;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        values.push_back({v, 0});
      }
      return values;
    }
  }
  return std::nullopt;
}

using DatedRows = std::map<std::tuple<int, int, int, int>, std::vector<Written>>;

// The rows of a table or point file that begin with year, month, day and hour, by date; header
// lines and the rows of the routed discharge's efficiency block (no date) are left out.
inline DatedRows TableRows(const std::string& text) {
  DatedRows rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string token;
    int date[4];
    bool dated = true;
    for (int k = 0; k < 4 && dated; ++k) {
      dated = static_cast<bool>(fields >> token);
      if (!dated) break;
      char* end = nullptr;
      const long v = std::strtol(token.c_str(), &end, 10);
      dated = end != token.c_str() && *end == '\0';
      date[k] = static_cast<int>(v);
    }
    if (!dated) continue;
    std::vector<Written> values;
    while (fields >> token) {
      const auto w = ParseWritten(token);
      values.push_back(w ? *w : Written{std::nan(""), 0});
    }
    rows[{date[0], date[1], date[2], date[3]}] = values;
  }
  return rows;
}

// The numbers of a storage content file in their order (section names and comments left out).
inline std::vector<Written> StateNumbers(const std::string& text) {
  std::vector<Written> numbers;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('('));
    std::istringstream fields(line);
    for (std::string token; fields >> token;) {
      if (const auto w = ParseWritten(token)) numbers.push_back(*w);
    }
  }
  return numbers;
}

// Whether a grid file aggregates over a period that begins before the continued run: the sums,
// means, minima and maxima of the whole run (".sum", ".mit", ".min", ".max" without a date) and
// of a year ("_YY00.sum"). Monthly ("_YYMM.sum") and daily aggregates of its own days compare.
inline bool SpansTheFirstPart(const std::string& name) {
  for (const char* suffix : {".min", ".max"}) {
    if (name.ends_with(suffix)) return true;
  }
  for (const char* suffix : {".sum", ".mit"}) {
    if (!name.ends_with(suffix)) continue;
    const std::string stem = name.substr(0, name.size() - 4);
    if (stem.size() < 5 || stem[stem.size() - 5] != '_') return true;
    const std::string digits = stem.substr(stem.size() - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return true;
    return digits.substr(2) == "00";
  }
  return false;
}

// Whether a grid file is the sum or mean of a month ("_YYMM.sum", "_YYMM.mit") before the month of
// from: the long run writes it, a run that begins later cannot.
inline bool AggregateOfAMonthBefore(const std::string& name, Day from) {
  if (!name.ends_with(".sum") && !name.ends_with(".mit")) return false;
  const std::string stem = name.substr(0, name.size() - 4);
  if (stem.size() < 5 || stem[stem.size() - 5] != '_') return false;
  const std::string digits = stem.substr(stem.size() - 4);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const int year = from.year / 100 * 100 + std::stoi(digits.substr(0, 2)), month = std::stoi(digits.substr(2));
  return std::tuple(year, month) < std::tuple(from.year, from.month);
}

// What a comparison looked at and what it found.
struct Comparison {
  int tables = 0, grids = 0, state_files = 0;
  std::vector<std::string> differences;  // at most a few per file
  std::vector<std::string> files;        // compared
  std::string Report() const {
    std::string text;
    for (const std::string& d : differences) text += d + "\n";
    return text;
  }
};

// Compares every file of the continued run's output folder with the long run's file of the same
// name: each dated row of a table or point file within from..to that either run wrote must be in
// both and agree value by value; each grid and stack (except the aggregates SpansTheFirstPart
// names) and the storage content file must agree value by value. Files only one of the runs wrote
// are differences too. Grids derived from the static inputs at set-up ("dem.$sl", "zones.$cx") are
// no output of the period and are left out: a run writes them only where it finds none to read.
inline Comparison CompareWithLongRun(const fs::path& long_output, const fs::path& part_output, Day from, Day to,
                                     const Tolerance& all_files_tolerance) {
  Comparison c;
  auto note = [&](const std::string& file, const std::string& what) {
    c.differences.push_back(file + ": " + what);
  };
  auto text_of = [](const Written& w) {
    std::ostringstream s;
    s.precision(17);
    s << w.value;
    return s.str();
  };
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(part_output)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  for (const auto& entry : fs::directory_iterator(long_output)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.find(".$") == std::string::npos && !fs::exists(part_output / name) &&
        !SpansTheFirstPart(name) &&
        !AggregateOfAMonthBefore(name, from)) {
      note(name, "only the long run wrote it");
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "README" || SpansTheFirstPart(name) || name.find(".$") != std::string::npos) continue;
    const fs::path a = long_output / name, b = part_output / name;
    if (!fs::exists(a)) {
      note(name, "only the continued run wrote it");
      continue;
    }
    c.files.push_back(name);
    const Tolerance tolerance = all_files_tolerance.For(name);
    const auto grid_a = GridValues(a), grid_b = GridValues(b);
    if (grid_a || grid_b) {
      ++c.grids;
      if (!grid_a || !grid_b || grid_a->size() != grid_b->size()) {
        note(name, "different kinds or sizes of grid");
        continue;
      }
      int shown = 0;
      for (std::size_t k = 0; k < grid_a->size() && shown < 3; ++k) {
        if (!Agree((*grid_a)[k], (*grid_b)[k], tolerance)) {
          note(name, "value " + std::to_string(k) + ": long " + text_of((*grid_a)[k]) + ", continued " +
                         text_of((*grid_b)[k]));
          ++shown;
        }
      }
      continue;
    }
    const std::string text_a = ReadFile(a), text_b = ReadFile(b);
    if (text_a.starts_with("[")) {
      ++c.state_files;
      const std::vector<Written> na = StateNumbers(text_a), nb = StateNumbers(text_b);
      if (na.size() != nb.size()) {
        note(name, "different number of values");
        continue;
      }
      int shown = 0;
      for (std::size_t k = 0; k < na.size() && shown < 3; ++k) {
        if (!Agree(na[k], nb[k], tolerance)) {
          note(name, "number " + std::to_string(k) + ": long " + text_of(na[k]) + ", continued " + text_of(nb[k]));
          ++shown;
        }
      }
      continue;
    }
    ++c.tables;
    const DatedRows rows_a = TableRows(text_a), rows_b = TableRows(text_b);
    auto within = [&](const std::tuple<int, int, int, int>& d) {
      const std::tuple<int, int, int> key{std::get<0>(d), std::get<1>(d), std::get<2>(d)};
      return key >= from.Key() && key <= to.Key();
    };
    int shown = 0;
    for (const auto& [date, values_a] : rows_a) {
      if (!within(date) || shown >= 3) continue;
      const auto it = rows_b.find(date);
      const std::string day = std::to_string(std::get<2>(date)) + "." + std::to_string(std::get<1>(date)) + ".";
      if (it == rows_b.end()) {
        note(name, "no row of " + day + " in the continued run");
        ++shown;
        continue;
      }
      const std::vector<Written>& values_b = it->second;
      if (values_a.size() != values_b.size()) {
        note(name, day + " has " + std::to_string(values_b.size()) + " values, the long run's " +
                       std::to_string(values_a.size()));
        ++shown;
        continue;
      }
      for (std::size_t k = 0; k < values_a.size(); ++k) {
        if (!Agree(values_a[k], values_b[k], tolerance)) {
          note(name, day + " column " + std::to_string(k) + ": long " + text_of(values_a[k]) + ", continued " +
                         text_of(values_b[k]));
          ++shown;
          break;
        }
      }
    }
    for (const auto& [date, values_b] : rows_b) {
      if (!rows_a.contains(date)) {
        note(name, "a row the long run does not have");
        break;
      }
    }
  }
  return c;
}

}  // namespace split_run
