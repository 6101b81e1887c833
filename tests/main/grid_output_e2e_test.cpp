// End-to-end output of grids by their write codes. The fixture basin (tests/fixtures/e2e_grids) has
// 5 x 4 cells, standard grids read from an ASCII, a binary double and a binary single file, a
// grid with holes filled from their rings, a created standard grid and a created variable grid,
// and nine interpolated grids over eleven 6-hourly steps from 30 January 2021, hour 18, to
// 2 February 2021, hour 6. With one station, inverse distance weighting gives the station's value
// in every domain cell, so every expected number below is worked out by hand from the station
// records. The run is checked in each output format, and at one and at four threads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace grid_output_e2e_test {

namespace {

namespace fs = std::filesystem;

constexpr double N = -9999;
constexpr int kCols = 5;
constexpr int kRows = 4;
constexpr int kCells = kCols * kRows;
using Grid = std::array<double, kCells>;  // row 1 (north) first

// The zone grid: 0 marks the three cells outside the domain (a corner, a cell between active
// columns, a corner).
constexpr std::array<int, kCells> kDomain = {0, 1, 1, 1, 1,  //
                                             1, 1, 0, 1, 1,  //
                                             1, 1, 1, 1, 1,  //
                                             1, 1, 1, 1, 0};
// First and last active column of each row.
constexpr std::array<int, kRows> kFirstColumn = {2, 1, 1, 1};
constexpr std::array<int, kRows> kLastColumn = {5, 5, 5, 4};

// The standard grids as read (values also outside the domain) and the filled grid.
constexpr Grid kDepth = {99,   1.5, 2.5, 3.5,  4.5,   //
                         0.25, 0.5, 98,  0.75, 1.25,  //
                         -1,   -2,  -3,  -4,   -5,    //
                         10,   20,  30,  40,   97};
constexpr Grid kCover = {99,   0.5,  0.5, 0.5,  0.5,   //
                         0.75, 0.75, 98,  0.25, 0.25,  //
                         1,    1,    2,   2,    2,     //
                         1.5,  1.5,  3,   3,    97};
constexpr Grid kFrac = {99,    0.125, 0.25,  0.375, 0.5,    //
                        1.125, 1.25,  98,    1.375, 1.5,    //
                        2.125, 2.25,  2.375, 2.5,   2.625,  //
                        3.125, 3.25,  3.375, 3.5,   97};
// grids/holes.asc has eight holes in the domain; each takes the first valid cell as read in the
// rings above, beside and below it: (3,3) takes 42 from below, not the 22 just filled into (3,2),
// and (4,4) finds nothing in ring 1 and takes 24 from two rows above.
constexpr Grid kFilled = {N,  13, 13, 14, 15,  //
                          21, 22, N,  24, 15,  //
                          31, 22, 42, 24, 35,  //
                          31, 42, 42, 24, N};

// The step dates (as dated-name suffixes) with the values of the one-station records.
const std::vector<std::string> kSteps = {"20210130.018", "20210130.024", "20210131.006", "20210131.012",
                                         "20210131.018", "20210131.024", "20210201.006", "20210201.012",
                                         "20210201.018", "20210201.024", "20210202.006"};
constexpr std::array<double, 11> kTemperature = {2.5, 1.0, -1.5, 3.0, 4.5, 0.5, -2.0, 5.0, 6.5, 2.0, -0.5};

Grid InDomain(double value) {
  Grid g{};
  for (int k = 0; k < kCells; ++k) g[k] = kDomain[k] ? value : N;
  return g;
}

// Values in the domain, nodata outside, as every sum, mean, minimum and maximum is written.
Grid Masked(const Grid& values, double factor = 1) {
  Grid g{};
  for (int k = 0; k < kCells; ++k) g[k] = kDomain[k] ? values[k] * factor : N;
  return g;
}

// Every grid file the run writes in output/ and output/grids/ (the derived "$" grids of the set-up
// aside), with its values.
std::map<std::string, Grid> ExpectedGrids() {
  std::map<std::string, Grid> e;
  // temperature, 382: dated every step, the last one also under its own name; day means; run
  // minimum and maximum.
  for (std::size_t s = 0; s < kSteps.size(); ++s) e["tempr_" + kSteps[s]] = InDomain(kTemperature[s]);
  e["tempr.grd"] = InDomain(-0.5);
  e["tempr_2101.30m"] = InDomain((2.5 + 1.0) / 2);
  e["tempr_2101.31m"] = InDomain((-1.5 + 3.0 + 4.5 + 0.5) / 4);
  e["tempr_2102.01m"] = InDomain((-2.0 + 5.0 + 6.5 + 2.0) / 4);
  e["tempr.min"] = InDomain(-2.0);
  e["tempr.max"] = InDomain(6.5);
  // precipitation, 141: every step under its name (the last step stays), day sums, run minimum.
  e["precip.asc"] = InDomain(2.0);
  e["precip_2101.30s"] = InDomain(0.0 + 1.5);
  e["precip_2101.31s"] = InDomain(4.0 + 0.0 + 2.5 + 0.5);
  e["precip_2102.01s"] = InDomain(0.0 + 3.0 + 1.0 + 0.0);
  e["precip.min"] = InDomain(0.0);
  // t_month, 36, name without '.': dated at the end of January, January sum; February is not over.
  e["tmon_20210131.024"] = InDomain(0.5);
  e["tmon_2101.sum"] = InDomain(2.5 + 1.0 - 1.5 + 3.0 + 4.5 + 0.5);
  // t_end, 253: at the end date, run mean and run maximum.
  e["tend.asc"] = InDomain(-0.5);
  e["tend.mit"] = InDomain(21.0 / 11);
  e["tend.max"] = InDomain(6.5);
  // t_day, 74: at the end of each day, so the end date at hour 6 leaves 1 February's value;
  // January mean of its six steps.
  e["tday.asc"] = InDomain(2.0);
  e["tday_2101.mit"] = InDomain(10.0 / 6);
  // p_dayd, 15: dated at the end of each day (not at the end date, hour 6); run sum.
  e["pday_20210130.024"] = InDomain(1.5);
  e["pday_20210131.024"] = InDomain(0.5);
  e["pday_20210201.024"] = InDomain(0.0);
  e["pday.sum"] = InDomain(14.5);
  // p_year, 27: end of year and year sums, so nothing at all.
  // t_veg, 3130 (buffers 1, 2 and 4): January sum, run minimum and the sum over the vegetation
  // period. The land-use table marks day 31 as reset day and day 32 as write day; the marks are set
  // at the last step of the day, before the interpolators hand over their grids, so the buffer is
  // emptied after the step of 31 January, hour 24, and written after that of 1 February, hour 24:
  // it holds the four steps of 1 February.
  e["tveg_2101.sum"] = InDomain(2.5 + 1.0 - 1.5 + 3.0 + 4.5 + 0.5);
  e["tveg.min"] = InDomain(-2.0);
  e["tveg_0021_vegper.sum"] = InDomain(-2.0 + 5.0 + 6.5 + 2.0);
  // p_veg, 9999: the grid itself (units 9), buffer 1 (tens 9) and hundreds 9 write nothing; the
  // vegetation-period sum (thousands 9) as for 3130.
  e["pveg_0021_vegper.sum"] = InDomain(0.0 + 3.0 + 1.0 + 0.0);
  // p_none, 99: nothing at all (a warning at registration).
  // Standard grids: the grid itself under its outname as read, aggregations under its file name.
  e["depth_out.asc"] = kDepth;  // 1
  e["cover_out"] = kCover;      // 84: at the end of each day; day means
  e["grids/cover_2101.30m"] = Masked(kCover);
  e["grids/cover_2101.31m"] = Masked(kCover);
  e["grids/cover_2102.01m"] = Masked(kCover);
  for (const char* day : {"20210130.024", "20210131.024", "20210201.024"}) {
    e[std::string("frac_out_") + day] = kFrac;  // 315: dated at the end of each day
  }
  e["grids/frac.sum"] = Masked(kFrac, 11);  // run sum of eleven steps
  e["grids/frac.min"] = Masked(kFrac);
  e["grids/frac.max"] = Masked(kFrac);
  e["holes_out.asc.filled"] = kFilled;  // 8, and once more under its name at the end date
  e["holes_out.asc"] = kFilled;
  e["created.asc"] = InDomain(0.25);  // 43: at the end date; day sums
  e["created_2101.30s"] = InDomain(0.5);
  e["created_2101.31s"] = InDomain(1.0);
  e["created_2102.01s"] = InDomain(1.0);
  // Variable grid, 62: dated every step, the last one also under its name; year means never.
  for (const std::string& step : kSteps) e["vgrid_" + step] = InDomain(2.5);
  e["vgrid.asc"] = InDomain(2.5);
  return e;
}

// Written but checked only by name (and by the threads test): grids of three stations, tables.
const std::set<std::string> kOtherOutputs = {"tidw.asc",  "tthies.asc", "temperature.tab", "precipitation.tab",
                                             "depth.tab", "tidw.tab",   "tthies.tab",      "holes.tab"};

enum class Format { kAscii, kDouble, kSingle };

const char* FormatName(Format f) { return f == Format::kAscii ? "Ascii" : f == Format::kDouble ? "Double" : "Single"; }
void PrintTo(Format f, std::ostream* os) { *os << FormatName(f); }

struct OutputGrid {
  Format format = Format::kAscii;
  std::array<double, 12> header{};  // binary: with the statistics at 6..11
  Grid values{};
};

template <typename T>
std::optional<OutputGrid> ReadBinary(const std::string& bytes, Format format) {
  const std::size_t header_bytes = 12 * sizeof(T);
  if (bytes.size() != header_bytes + kCells * sizeof(T)) return std::nullopt;
  std::array<T, 12 + kCells> raw{};
  std::memcpy(raw.data(), bytes.data(), bytes.size());
  OutputGrid g;
  g.format = format;
  for (int k = 0; k < 12; ++k) g.header[k] = raw[k];
  for (int k = 0; k < kCells; ++k) g.values[k] = raw[12 + k];
  return g;
}

// Reads a grid file of any of the three formats, recognised as the program's readers do.
std::optional<OutputGrid> ReadOutputGrid(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.starts_with("ncol")) {
    std::istringstream in(bytes);
    OutputGrid g;
    std::string word;
    for (int k = 0; k < 6; ++k) in >> word >> g.header[k];
    for (double& v : g.values) in >> v;
    if (!in) return std::nullopt;
    in >> word;
    if (in) return std::nullopt;  // more values than cells
    return g;
  }
  double nodata_double = 0;
  if (bytes.size() >= 96) std::memcpy(&nodata_double, bytes.data() + 40, sizeof nodata_double);
  if (nodata_double == N) return ReadBinary<double>(bytes, Format::kDouble);
  float nodata_float = 0;
  if (bytes.size() >= 48) std::memcpy(&nodata_float, bytes.data() + 20, sizeof nodata_float);
  if (nodata_float == static_cast<float>(N)) return ReadBinary<float>(bytes, Format::kSingle);
  return std::nullopt;
}

bool Near(double got, double want, Format format) {
  switch (format) {
    case Format::kAscii:  // six significant digits
      return std::abs(got - want) <= 1e-5 * std::max(1.0, std::abs(want));
    case Format::kDouble:
      return std::abs(got - want) <= 1e-12 * std::max(1.0, std::abs(want));
    case Format::kSingle:
      return static_cast<float>(got) == static_cast<float>(want);
  }
  return false;
}

// count, minimum, maximum, sum, mean and standard deviation of the values in the active columns
// of the domain (relative cell area 1), as the binary header carries them.
std::array<double, 6> Statistics(const Grid& g) {
  double count = 0, lo = 0, hi = 0, sum = 0, squares = 0;
  for (int i = 0; i < kRows; ++i) {
    for (int j = kFirstColumn[i]; j <= kLastColumn[i]; ++j) {
      const int k = i * kCols + j - 1;
      if (!kDomain[k] || g[k] <= N + 1) continue;
      lo = count == 0 ? g[k] : std::min(lo, g[k]);
      hi = count == 0 ? g[k] : std::max(hi, g[k]);
      count += 1;
      sum += g[k];
      squares += g[k] * g[k];
    }
  }
  const double variance = (squares - sum * sum / count) / (count - 1);
  return {count, lo, hi, sum, sum / count, variance > 0 ? std::sqrt(variance) : 0.0};
}

// The fixture control file with the output format switches set.
std::string Control(Format format) {
  std::string text = ReadFile(fs::path(FLUMO_FIXTURES) / "e2e_grids" / "control.ini");
  const std::string switches = "WriteAsciiGrids = 1\nWriteDoubleGrids = 0\n";
  const std::size_t at = text.find(switches);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return text;
  const std::string chosen = format == Format::kAscii    ? switches
                             : format == Format::kDouble ? "WriteAsciiGrids = 0\nWriteDoubleGrids = 1\n"
                                                         : "WriteAsciiGrids = 0\nWriteDoubleGrids = 0\n";
  return text.replace(at, switches.size(), chosen);
}

FlumoRun RunFixture(const std::string& name, Format format) {
  const fs::path dir = FreshDir("grid_output_" + name);
  CopyFixture("e2e_grids/grids", dir);
  CopyFixture("e2e_grids/stations", dir);
  WriteFile(dir / "control.ini", Control(format));
  fs::create_directories(dir / "output" / "grids");
  return RunFlumo(dir, "control.ini");
}

// Relative paths of the regular files below root.
std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), root).generic_string());
  }
  return names;
}

class GridOutput : public ::testing::TestWithParam<Format> {};

TEST_P(GridOutput, EveryWriteCodeGivesItsFilesAndValues) {
  const Format format = GetParam();
  const ScopedEnv one_thread{{"OMP_NUM_THREADS", "1"}};
  const FlumoRun r = RunFixture(FormatName(format), format);
  ASSERT_EQ(r.exit_status, 0) << r.console;
  const fs::path out = r.dir / "output";

  // Exactly the expected files: nothing for periods that did not end within the run.
  const std::map<std::string, Grid> expected = ExpectedGrids();
  std::set<std::string> names = kOtherOutputs;
  for (const auto& [name, grid] : expected) names.insert(name);
  std::set<std::string> written;
  for (const std::string& name : FilesBelow(out)) {
    if (name.find('$') == std::string::npos) written.insert(name);
  }
  EXPECT_EQ(written, names);
  EXPECT_NE(r.console.find("grid p_none (pnone.asc): write code 99 writes no file"), std::string::npos)
      << r.console;
  EXPECT_EQ(r.console.find("write code 9999 writes no file"), std::string::npos);

  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    const std::optional<OutputGrid> got = ReadOutputGrid(out / name);
    ASSERT_TRUE(got) << "missing or unreadable";
    EXPECT_EQ(got->format, format);
    // The corner has fractions: it must read back exactly.
    const std::array<double, 6> geometry = {kCols, kRows, 3456789.5, 5432100.5, 100, N};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(got->header[k], geometry[k]) << "header value " << k;
    std::ostringstream wrong;
    for (int k = 0; k < kCells; ++k) {
      if (!Near(got->values[k], want[k], format)) {
        wrong << "\n  row " << k / kCols + 1 << ", column " << k % kCols + 1 << ": " << got->values[k] << ", expected "
              << want[k];
      }
    }
    EXPECT_TRUE(wrong.str().empty()) << wrong.str();
    if (format != Format::kAscii) {
      const std::array<double, 6> stats = Statistics(want);
      const char* what[] = {"count", "minimum", "maximum", "sum", "mean", "standard deviation"};
      for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(got->header[6 + k], stats[k], format == Format::kDouble ? 1e-9 : 1e-4) << what[k];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, GridOutput, ::testing::Values(Format::kAscii, Format::kDouble, Format::kSingle),
                         [](const auto& info) { return std::string(FormatName(info.param)); });

// Data rows of a statistics table: the date (year, month, day, hour) and the values.
std::vector<std::vector<double>> TableRows(const fs::path& path) {
  std::istringstream in(ReadFile(path));
  std::vector<std::vector<double>> rows;
  std::string line;
  for (int k = 0; k < 3 && std::getline(in, line); ++k) {
  }
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v; fields >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

TEST(GridOutputTables, ZoneMeansOfEveryStep) {
  const ScopedEnv one_thread{{"OMP_NUM_THREADS", "1"}};
  const FlumoRun r = RunFixture("tables", Format::kAscii);
  ASSERT_EQ(r.exit_status, 0) << r.console;
  // Zones 1 (ten cells) and 2 (seven cells), then the domain.
  const double depth_zone1 = (1.5 + 2.5 + 3.5 + 4.5 + 0.25 + 0.5 - 1 - 2 + 10 + 20) / 10;
  const double depth_zone2 = (0.75 + 1.25 - 3 - 4 - 5 + 30 + 40) / 7;
  const double depth_domain = (10 * depth_zone1 + 7 * depth_zone2) / 17;
  // grids/holes.asc unfilled: its nodata cells in the domain (three in zone 1, five in zone 2)
  // have no value to add to their zone's mean.
  const double holes_zone1 = (13.0 + 14 + 15 + 21 + 22 + 31 + 42) / 7;
  const double holes_zone2 = (24.0 + 35) / 2;
  const double holes_domain = (7 * holes_zone1 + 2 * holes_zone2) / 9;
  const std::vector<std::vector<double>> temperature = TableRows(r.dir / "output" / "temperature.tab");
  const std::vector<std::vector<double>> depth = TableRows(r.dir / "output" / "depth.tab");
  const std::vector<std::vector<double>> holes = TableRows(r.dir / "output" / "holes.tab");
  ASSERT_EQ(temperature.size(), kSteps.size());
  ASSERT_EQ(depth.size(), kSteps.size());
  ASSERT_EQ(holes.size(), kSteps.size());
  for (std::size_t s = 0; s < kSteps.size(); ++s) {
    const std::string& d = kSteps[s];  // YYYYMMDD.HHH
    const std::vector<double> date = {std::stod(d.substr(0, 4)), std::stod(d.substr(4, 2)), std::stod(d.substr(6, 2)),
                                      std::stod(d.substr(9, 3))};
    const double t = kTemperature[s];
    const std::vector<std::pair<std::vector<double>, std::vector<double>>> checks = {
        {temperature[s], {t, t, t}},
        {depth[s], {depth_zone1, depth_zone2, depth_domain}},
        {holes[s], {holes_zone1, holes_zone2, holes_domain}}};
    for (const auto& [row, values] : checks) {
      ASSERT_EQ(row.size(), 7u) << d;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(row[k], date[k]) << d;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(row[4 + k], values[k], 1e-5) << d << " column " << k;
    }
  }
}

// The interpolation loops run over rows in parallel: the grids and tables must not depend on the
// number of threads or on the order in which rows are handed out.
TEST(GridOutputThreads, OneAndFourThreadsWriteTheSameBytes) {
  FlumoRun runs[2];
  const char* threads[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    const ScopedEnv env{{"OMP_NUM_THREADS", threads[k]}, {"OMP_SCHEDULE", "dynamic,1"}};
    runs[k] = RunFixture(std::string("threads_") + threads[k], Format::kDouble);
    ASSERT_EQ(runs[k].exit_status, 0) << runs[k].console;
  }
  const fs::path one = runs[0].dir / "output";
  const fs::path four = runs[1].dir / "output";
  const std::set<std::string> files = FilesBelow(one);
  ASSERT_EQ(FilesBelow(four), files);
  EXPECT_EQ(files.size(), 82u);  // 66 checked grids, 2 more grids, 6 tables, 8 derived grids
  for (const std::string& name : files) EXPECT_TRUE(ReadFile(one / name) == ReadFile(four / name)) << name;
}

// The zone grid read as binary double or single precision (header and values as the ASCII file
// holds them) gives the run the same domain: every table and grid equals that of the ASCII zone
// grid byte for byte, but for the zone grid's name in the tables' header lines.
TEST(GridOutputZoneGrid, BinaryZoneGridsGiveTheSameOutputsAsAscii) {
  const ScopedEnv one_thread{{"OMP_NUM_THREADS", "1"}};
  const FlumoRun ascii = RunFixture("zones_ascii", Format::kAscii);
  ASSERT_EQ(ascii.exit_status, 0) << ascii.console;
  const std::set<std::string> files = FilesBelow(ascii.dir / "output");

  // zones.asc as the program's readers take it: six header values, then the rows.
  std::istringstream in(ReadFile(fs::path(FLUMO_FIXTURES) / "e2e_grids" / "grids" / "zones.asc"));
  std::vector<double> values;
  std::string word;
  for (int k = 0; k < 6; ++k) {
    double v = 0;
    in >> word >> v;
    values.push_back(v);
  }
  for (int k = 0; k < 6; ++k) values.push_back(0);  // statistics of the header, not read
  for (double v; in >> v;) values.push_back(v);
  ASSERT_EQ(values.size(), 12u + kCells);

  for (const char* name : {"zones.dbl", "zones.flt"}) {
    SCOPED_TRACE(name);
    const bool single = std::string(name).ends_with(".flt");
    std::string bytes;
    for (double v : values) {
      if (single) {
        const float f = static_cast<float>(v);
        bytes.append(reinterpret_cast<const char*>(&f), sizeof f);
      } else {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
      }
    }
    const fs::path dir = FreshDir(std::string("grid_output_zones_") + (single ? "single" : "double"));
    CopyFixture("e2e_grids/grids", dir);
    CopyFixture("e2e_grids/stations", dir);
    WriteFile(dir / "grids" / name, bytes);
    std::string control = Control(Format::kAscii);
    const std::string zone_line = "[zone_grid]\ngrids/zones.asc\n";
    const std::size_t at = control.find(zone_line);
    ASSERT_NE(at, std::string::npos);
    control.replace(at, zone_line.size(), std::string("[zone_grid]\ngrids/") + name + "\n");
    WriteFile(dir / "control.ini", control);
    fs::create_directories(dir / "output" / "grids");
    const FlumoRun binary = RunFlumo(dir, "control.ini");
    ASSERT_EQ(binary.exit_status, 0) << binary.console;
    ASSERT_EQ(FilesBelow(binary.dir / "output"), files);
    for (const std::string& file : files) {
      // The tables name the zone grid in their header line; everything else is the same.
      std::string got = ReadFile(binary.dir / "output" / file);
      const std::string zone_file = std::string("zones from grids/") + name;
      if (const std::size_t at = got.find(zone_file); at != std::string::npos) {
        got.replace(at, zone_file.size(), "zones from grids/zones.asc");
      }
      EXPECT_TRUE(ReadFile(ascii.dir / "output" / file) == got) << file;
    }
  }
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

// [SpinUp] with two passes: at the end of the first every interpolator goes back to its first
// record, and the buffers run on into the second pass (all grids here are hand sums of the
// station records).
TEST(GridOutputSpinUp, RepetitionsStartEveryInterpolatorAgain) {
  const ScopedEnv one_thread{{"OMP_NUM_THREADS", "1"}};
  const fs::path dir = FreshDir("grid_output_spin_up");
  CopyFixture("e2e_grids/grids", dir);
  CopyFixture("e2e_grids/stations", dir);
  WriteFile(dir / "control.ini", Control(Format::kAscii) + "\n[SpinUp]\n1\n0\n2\n1\nelevation_model 100 linear\n");
  fs::create_directories(dir / "output" / "grids");
  const FlumoRun r = RunFlumo(dir, "control.ini");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  EXPECT_EQ(Occurrences(r.console, "SpinUp reached end of defined time range for run #1, resetting inputs and starting "
                                   "again now (repetition 2 of 2)"),
            1u);
  EXPECT_EQ(Occurrences(r.console, "SpinUp reached end of defined time range"), 1u);

  const fs::path out = dir / "output";
  const auto value = [&](const std::string& name) {
    const std::optional<OutputGrid> g = ReadOutputGrid(out / name);
    return g ? g->values[1] : N;  // row 1, column 2: a domain cell
  };
  // tempr (day means): pass 1 leaves its last step, 2 February hour 6, in the buffer; the first
  // day of pass 2 takes it with its own two steps.
  EXPECT_NEAR(value("tempr_2101.30m"), (-0.5 + 2.5 + 1.0) / 3, 1e-5);
  EXPECT_NEAR(value("tempr_2101.31m"), (-1.5 + 3.0 + 4.5 + 0.5) / 4, 1e-5);
  // t_month (January sums): pass 2 adds the five February steps of pass 1 to its January.
  EXPECT_NEAR(value("tmon_2101.sum"), (-2.0 + 5.0 + 6.5 + 2.0 - 0.5) + (2.5 + 1.0 - 1.5 + 3.0 + 4.5 + 0.5), 1e-5);
  // t_day (month means): the same over eleven steps.
  EXPECT_NEAR(value("tday_2101.mit"), 21.0 / 11, 1e-5);
  // The run sum of p_dayd is written at the end of each pass and starts again.
  EXPECT_NEAR(value("pday.sum"), 14.5, 1e-5);
  // The zone table has the eleven rows of each pass, the second from the first record on again.
  const std::vector<std::vector<double>> rows = TableRows(out / "temperature.tab");
  ASSERT_EQ(rows.size(), 2 * kSteps.size());
  EXPECT_EQ(rows[0], (std::vector<double>{2021, 1, 30, 18, 2.5, 2.5, 2.5}));
  for (std::size_t k = 0; k < kSteps.size(); ++k) EXPECT_EQ(rows[k], rows[k + kSteps.size()]) << k;
}

}  // namespace

}  // namespace grid_output_e2e_test
