#include "meteo/meteo_interpolator.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "meteo/interpolator_world.h"
#include "peak_memory.h"

namespace meteo_interpolator_test {

namespace {

// Two stations due north and south of cell (1, 1) at (50, 250): S1 100 m away, S2 200 m away.
const std::vector<InterpolatorTest::Station> kTwoStations = {{50, 350, 500}, {50, 50, 500}};

// Inverse distance weighting with weight 2, computed here from the cell centres.
double Idw2(const std::vector<InterpolatorTest::Station>& st, const std::vector<double>& v, long i, long j) {
  const double x = (j - 0.5) * 100;
  const double y = (3.5 - i) * 100;
  double sw = 0;
  double swv = 0;
  for (std::size_t k = 0; k < st.size(); ++k) {
    const double d2 = (st[k].x - x) * (st[k].x - x) + (st[k].y - y) * (st[k].y - y);
    sw += 1 / d2;
    swv += v[k] / d2;
  }
  return swv / sw;
}

// An ASCII grid of the test grid's measures: rows top down.
std::string AsciiGrid(const std::vector<std::vector<double>>& rows) {
  std::ostringstream s;
  s << "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n";
  for (const auto& r : rows) {
    for (double v : r) s << v << " ";
    s << "\n";
  }
  return s.str();
}

// Cells (1, 1), (2, 2) and (3, 2) at 1500, 1000 and 300 m.
struct Cells {
  double c11, c22, c32;
};

TEST_F(InterpolatorTest, EveryMethodFillsTheCellsByHand) {
  const std::string two = StationFile("two.txt", kTwoStations, {{10, 40}});
  // A 400 x 300 m station square around the grid carrying the plane (x + y) / 10, and a constant
  // gradient of 0.001 per m at the same stations.
  const std::vector<Station> square = {{0, 0, 0}, {400, 0, 0}, {0, 300, 0}, {400, 300, 0}};
  const std::string plane = StationFile("plane.txt", square, {{0, 40, 30, 70}});
  const std::string gradient = StationFile("gradient.txt", square, {{0.001, 0.001, 0.001, 0.001}});
  const std::string regression =
      Write("regression.txt",
            "jr mo header\n2000 1 1 1 10 -0.0065 500 9 -0.004 1500 8 -0.003 -9999 0 0\n2000 1 1 2 10 -0.0065 500 9 "
            "-0.004 1500 8 -0.003 -9999 0 0\n");
  Write("grid_a.asc", AsciiGrid({{1, 2, 3, -9999}, {4, 5, 6, 7}, {-9999, 8, 9, 10}}));
  const std::string list = Write("list.txt",
                                 "grid list\nYY MM DD HH 100\nYY MM DD HH 0\nYY MM DD HH 0\nYY MM DD HH f\n"
                                 "2000 1 1 1 grid_a.asc\n");

  const double idw11 = Idw2(kTwoStations, {10, 40}, 1, 1);
  const double idw22 = Idw2(kTwoStations, {10, 40}, 2, 2);
  const double idw32 = Idw2(kTwoStations, {10, 40}, 3, 2);
  ASSERT_DOUBLE_EQ(idw11, 16);
  // Anisotropy b/a 0.5 along the x axis: x distances count half.
  auto stretched = [](double dx1, double dy1, double dx2, double dy2) {
    const double w1 = 1 / (0.25 * dx1 * dx1 + dy1 * dy1);
    const double w2 = 1 / (0.25 * dx2 * dx2 + dy2 * dy2);
    return (10 * w1 + 40 * w2) / (w1 + w2);
  };

  struct Case {
    std::string what;
    std::function<void(Section&)> set;
    Cells expected;
  };
  const std::vector<Case> cases = {
      {"1 idw", [&](Section& s) { s.stationLines = {two}; }, {16, idw22, idw32}},
      {"1 idw anisotropic",
       [&](Section& s) {
         s.stationLines = {two};
         s.ratio = 0.5;
       },
       {16, stretched(100, 200, 100, 100), stretched(100, 300, 100, 0)}},
      {"2 regression segments 2, 2, 1",
       [&](Section& s) {
         s.method = 2;
         s.stationLines = {"not_opened.txt"};
         s.methodLine = regression;
       },
       {9 - 0.004 * 1500, 9 - 0.004 * 1000, 10 - 0.0065 * 300}},
      {"3 idw + regression, half each",
       [&](Section& s) {
         s.method = 3;
         s.stationLines = {two};
         s.methodLine = regression;
       },
       {0.5 * 3 + 0.5 * 16, 0.5 * 5 + 0.5 * idw22, 0.5 * 8.05 + 0.5 * idw32}},
      {"4 thiessen",
       [&](Section& s) {
         s.method = 4;
         s.stationLines = {two};
       },
       {10, 40, 40}},
      {"5 bilinear on the plane",
       [&](Section& s) {
         s.method = 5;
         s.stationLines = {plane};
       },
       {30, 30, 20}},
      {"6 bilinear residuals plus elevation times gradients",
       [&](Section& s) {
         s.method = 6;
         s.stationLines = {plane, gradient};
       },
       {30 + 1.5, 30 + 1, 20 + 0.3}},
      // Two stations one above the other form no mesh of two columns: the spline has no value anywhere.
      {"7 on stations without a mesh: idw",
       [&](Section& s) {
         s.method = 7;
         s.stationLines = {two};
       },
       {16, idw22, idw32}},
      {"8 on stations without a mesh: idw",
       [&](Section& s) {
         s.method = 8;
         s.stationLines = {two, two};
       },
       {16, idw22, idw32}},
      {"9 grid read",
       [&](Section& s) {
         s.method = 9;
         s.stationLines = {list};
         s.methodLine = "8.9e-5 0.0767 127 6e-6 0.098";
       },
       {1, 5, 8}},
      // Both stations at 500 m form one cluster: the fit is their mean 25 at every elevation.
      {"11 fit of one cluster, half each with idw",
       [&](Section& s) {
         s.method = 11;
         s.stationLines = {two};
         s.methodLine = "0 1000 0.5 1 100";
       },
       {0.5 * 25 + 0.5 * 16, 0.5 * 25 + 0.5 * idw22, 0.5 * 25 + 0.5 * idw32}},
      {"12 lapse rate from 500 m",
       [&](Section& s) {
         s.method = 12;
         s.stationLines = {two};
         s.methodLine = "-0.0065";
       },
       {3.5, 40 - 0.0065 * 500, 40 + 0.0065 * 200}},
      {"12 with an inversion at 1000 m",
       [&](Section& s) {
         s.method = 12;
         s.stationLines = {two};
         s.methodLine = "-0.0065 1000 0.002";
       },
       {7.75, 40 - 0.0065 * 500, 40 + 0.0065 * 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Section s;
    // Numbers of no unit: the name of a variable without a range of values.
    s.name = "value";
    c.set(s);
    meteointerpol& m = Build(s);
    if (HasFailure()) return;
    Step(m);
    const Matrix& r = m.ResultGrid();
    EXPECT_NEAR(r[1][1], c.expected.c11, 1e-9);
    EXPECT_NEAR(r[2][2], c.expected.c22, 1e-9);
    EXPECT_NEAR(r[3][2], c.expected.c32, 1e-9);
    EXPECT_EQ(r[1][4], G) << "outside the domain";
    EXPECT_EQ(r[3][1], G) << "outside the domain";
    const int entry = store_.IndexOf("value");
    ASSERT_NE(entry, 0);
    EXPECT_EQ(store_[entry].Data, &r) << "published under its name";
    m.Release();
  }
}

TEST_F(InterpolatorTest, ScalingLimitsScenarioAndScalingGridChangeValuesOnly) {
  // Thiessen cells: (1, 1) takes S1, (3, 2) S2, (2, 4) S3.
  const std::vector<Station> three = {{50, 350, 0}, {50, 50, 0}, {350, 150, 0}};
  const std::string values = StationFile("three.txt", three, {{-140, 150, 40}});
  // Numbers of no unit (-70 and 75 after scaling): the name of a variable without a range of values.
  const std::string name = "value";
  Section s;
  s.name = name;
  s.method = 4;
  s.stationLines = {values};
  s.scaling = 0.5;
  s.limits[0] = -50;
  s.limits[1] = -50;
  s.limits[2] = 60;
  s.limits[3] = 60;
  {
    meteointerpol& m = Build(s);
    Step(m);
    EXPECT_EQ(m.ResultGrid()[1][1], -50) << "-140 * 0.5 below -50";
    EXPECT_EQ(m.ResultGrid()[3][2], 60) << "150 * 0.5 above 60";
    EXPECT_EQ(m.ResultGrid()[2][4], 20) << "40 * 0.5 within the limits";
    m.Release();
  }

  // Scenario tables: one row, 2 in every month; on 1 January the day value is 2.
  struct Case {
    std::string scenario;
    double expected;  // at cell (2, 4), Thiessen value 40
  };
  const std::string months = " 2 2 2 2 2 2 2 2 2 2 2 2";
  const std::vector<Case> cases = {
      {"1\n1\n1\n0 0" + months, 42},
      {"1\n2\n1\n0 0" + months, 80},
      {"1\n3\n1\n0 0 100 100 100 100 100 100 100 100 100 100 100 100", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    Section t;
    t.name = name;
    t.method = 4;
    t.stationLines = {values};
    t.scenario = c.scenario;
    meteointerpol& m = Build(t);
    Step(m);
    EXPECT_DOUBLE_EQ(m.ResultGrid()[2][4], c.expected);
    m.Release();
  }
  EXPECT_TRUE(Logged("value 1.1.2000 1. h using scenarios!")) << Console();

  // The scaling grid of the interpolator multiplies every value.
  Matrix factors(1, 3, 4);
  factors.Fill(3);
  Publish(store_.FirstFreeIndex(), "factors.asc", "ScalingGrid_value", &factors);
  Section u;
  u.name = name;
  u.method = 4;
  u.stationLines = {values};
  meteointerpol& m = Build(u);
  Step(m);
  EXPECT_EQ(m.ResultGrid()[2][4], 120);
}

// A cell without a usable station value starts from the missing marker -N-1 and, like every
// computed cell, passes scaling, limits and scenario change: a precipitation limit of 0 mm keeps
// the marker from reaching the submodels as -1000 mm of water. The step logs one line per date.
TEST_F(InterpolatorTest, CellsWithoutAStationPassScalingLimitsAndScenarioToo) {
  // The third station lies on an active cell, so the set-up finds a station within the radius, but
  // it has no valid value: at the step no cell has a usable station within 50 m.
  std::vector<Station> stations = kTwoStations;
  stations.push_back({150, 150, 500});
  const std::string file = StationFile("far.txt", stations, {{10, 40, -9999}, {-9999, -9999, -9999}});
  // A regression far below 0: -500 - z mm, below -N (-999) above 499 m.
  const std::string regression =
      Write("steep.txt", "jr mo header\n2000 1 1 1 -500 -1 500 -500 -1 1500 -500 -1 -9999 0 0\n");
  const double missing = -999.0 - 1;
  struct Case {
    std::string what;
    int method;
    double maxDistance;
    bool secondRecord;   // every station missing
    double scaling;
    double limits[4];
    std::string scenario;
    double expected;     // at every active cell
  };
  const std::vector<Case> cases = {
      // No station within 50 m: -1000 * 0.9 = -900 is below -500, so 0; plus the scenario's 5.
      {"no station within the radius", 1, 50, false, 0.9, {-500, 0, 1e9, 1e9}, "1\n1\n1\n0 0 5 5 5 5 5 5 5 5 5 5 5 5", 5},
      // Every station missing in the record: the limit of a precipitation section.
      {"every station missing", 1, 100000, true, 2, {0, 0, 1e9, 1e9}, "0", 0},
      // Without limits the scaled marker stays below -N (a section that allows any value).
      {"no limits", 1, 50, false, 2, {-1e9, -1e9, 1e9, 1e9}, "0", 2 * missing},
      // An elevation regression that gives less than -N: the limits of the section still apply.
      {"a regression value below -N", 2, 100000, false, 1, {0, 0, 1e9, 1e9}, "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Section s;
    s.name = "precipitation";
    s.method = c.method;
    s.stationLines = {c.method == 2 ? "not_opened.txt" : file};
    if (c.method == 2) s.methodLine = regression;
    s.maxDistance = c.maxDistance;
    s.scaling = c.scaling;
    for (int k = 0; k < 4; ++k) s.limits[k] = c.limits[k];
    s.scenario = c.scenario;
    meteointerpol& m = Build(s);
    if (c.secondRecord) m.ReadNextRecord();
    Step(m);
    for (long i = 1; i <= 3; ++i) {
      for (long j = 1; j <= 4; ++j) {
        if (zones_[i][j] != G) {
          EXPECT_EQ(m.ResultGrid()[i][j], c.expected) << i << "," << j;
        }
      }
    }
    m.Release();
  }
  EXPECT_TRUE(Logged("at x=50, y=250 no station within the specified search radius!")) << Console();
  EXPECT_TRUE(WarningLogged("precipitation, 1.1.2000 1. h: 10 cell(s) without a usable value")) << Console();
  // One such line per interpolator and date, not one per cell: one per step (the regression's
  // cells at 300 m stay above -N but the others do not).
  const std::string console = Console();
  std::size_t lines = 0;
  for (std::size_t at = console.find("without a usable value"); at != std::string::npos;
       at = console.find("without a usable value", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4u) << console;
}

// A scenario table of a hundred thousand rows announced (its bound), one standing there: code 48 at
// the second row, without allocating the announced rows first.
TEST_F(InterpolatorTest, AnAnnouncedScenarioRowCountStopsWithinItsMemory) {
  Section s;
  s.stationLines = {StationFile("two.txt", kTwoStations, {{10, 40}})};
  s.scenario = "1\n1\n100000\n0 0 5 5 5 5 5 5 5 5 5 5 5 5";
  const ChildMemory run = RunInChild([&] {
    const int code = SetUpCode(s);
    return code == 48 && FatalLogged("error! scenario-data row 2, column 1 in temperature: read error! (100000 "
                                     "rows announced by SzenNum)")
               ? code
               : 1;
  });
  EXPECT_EQ(run.code, 48);
  EXPECT_LT(run.growth_mb, 300);
}

TEST_F(InterpolatorTest, ScenarioDayValuesAndNearestRows) {
  Section s;
  s.method = 4;
  s.stationLines = {StationFile("two.txt", kTwoStations, {{10, 40}})};
  // January .. December = 1 .. 12; the second row at the same point, the third far away.
  s.scenario =
      "1\n1\n2\n0 0 1 2 3 4 5 6 7 8 9 10 11 12\n"
      "0 0 101 102 103 104 105 106 107 108 109 110 111 112\n";
  meteointerpol& m = Build(s);
  struct Case {
    ModelDate date;
    double expected;
  };
  const std::vector<Case> cases = {
      {{1, 15, 3, 2000}, 27.0 / 28 * 3 + 1.0 / 28 * 2},
      {{1, 16, 3, 2000}, 1.0 / 31 * 4 + 30.0 / 31 * 3},
      {{1, 31, 12, 2000}, 16.0 / 31 * 1 + 15.0 / 31 * 12},
  };
  for (const Case& c : cases) {
    m.Inputs().currentDate = c.date;
    m.UpdateScenarioDayValues();
    EXPECT_NEAR(m.ScenarioTable[1][15], c.expected, 1e-12) << c.date.day << "." << c.date.month;
    EXPECT_NEAR(m.ScenarioValueAt(1, 1, 50, 250), c.expected + 100, 1e-12) << "the later of two equal rows";
  }

  Section far = s;
  far.name = "wind";
  far.scenario = "1\n1\n1\n100000000 0 1 1 1 1 1 1 1 1 1 1 1 1\n";
  meteointerpol& f = Build(far);
  f.UpdateScenarioDayValues();
  EXPECT_EQ(f.ScenarioValueAt(1, 1, 50, 250), 0) << "farther than the square root of 1e15";
}

TEST_F(InterpolatorTest, MonthGridsOfTheScenarioAreReadAtTheFirstStepOfAMonth) {
  // The records run hour by hour across the end of January.
  settings_.Start = ModelDate{23, 31, 1, 2000};
  settings_.End = ModelDate{24, 31, 12, 2000};
  Write("january.asc", AsciiGrid({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}));
  Write("february.asc", AsciiGrid({{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}));
  const std::string stations = Write("feb.txt",
                                     "t\nYY MM DD HH 0\nYY MM DD HH 50\nYY MM DD HH 50\nYY MM DD HH s\n"
                                     "2000 1 31 23 10\n2000 1 31 24 10\n2000 2 1 1 10\n");
  Section s;
  s.method = 4;
  s.stationLines = {stations};
  // One name per line, blank lines passed over.
  s.scenario = "1\n5\njanuary.asc\n\n  february.asc  (rest of the line)\nx3\nx4\nx5\nx6\n\nx7\nx8\nx9\nx10\nx11\nx12";
  // Another component's grid right behind the result entry: the month grid takes a free one.
  Matrix other(1, 3, 4);
  const int next = store_.FirstFreeIndex() + 1;
  Publish(next, "other.asc", "other", &other);
  meteointerpol& m = Build(s);
  EXPECT_EQ(m.MonthGridNames[12], "x12");
  EXPECT_NE(m.ScenarioIndex, next);
  EXPECT_EQ(store_[next].DataSetName, "other");
  ASSERT_EQ(store_[m.ScenarioIndex].DataSetName, "scenariogrid_temperature");

  Step(m);
  EXPECT_EQ(m.ResultGrid()[2][2], 10) << "scenario method 5 multiplies by the month grid";
  m.ReadNextRecord();
  Step(m);
  m.ReadNextRecord();
  Step(m);
  EXPECT_EQ(m.ScenarioMonth, 2);
  EXPECT_EQ(m.ResultGrid()[2][2], 70);
  EXPECT_EQ(store_.IndexOf("scenariogrid_temperature"), m.ScenarioIndex);
}

TEST_F(InterpolatorTest, SectionValuesAsRead) {
  const std::string two = StationFile("two.txt", kTwoStations, {{10, 40}});
  Section s;
  s.stationLines = {two + " AdditionalColumns=0 comment"};
  s.maxDistance = 50000;
  s.statistics = "temperature.tab 2001";
  int code = -1;
  meteointerpol& m = Build(std::vector<Section>{s}, code, "temperature and more text");
  ASSERT_EQ(code, 0) << Console();
  EXPECT_EQ(m.ModuleName, "temperature");
  EXPECT_EQ(m.StationFiles.front().fileName, two);
  EXPECT_EQ(m.MaxDistance, 2500000000.0) << "held squared with weight 2";
  EXPECT_EQ(store_.IndexOf("temperature"), m.ResultIndex);
  const std::string table = ReadFile(dir_ / "temperature.tab");
  EXPECT_NE(table.find("temperature interpolated with idw from " + two +
                       ", zones from zones.asc, weighting =  2.0,  maxentf =    50000, control file "),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("additional columns: 0_submodel:temperature\n"), std::string::npos) << table;

  Section w = s;
  w.name = "wind";
  w.idwWeight = 2.5;
  EXPECT_EQ(Build(w).MaxDistance, 50000);

  Section one;
  one.name = "t12a";
  one.method = 12;
  one.stationLines = {two};
  one.methodLine = "-0.0065";
  meteointerpol& a = Build(one);
  EXPECT_EQ(a.InversionHeight, -9999);
  EXPECT_EQ(a.FixedUpperLapseRate, -9999);
  EXPECT_FALSE(a.PType);
  one.name = "t12b";
  one.methodLine = "-0.0065 1000 0.002 P-type";
  EXPECT_TRUE(Build(one).PType);

  Section percent;
  percent.name = "t3";
  percent.stationLines = {two};
  percent.scenario = "1\n3\n1\n3500000 5600000\n10 0 0 0 0 0 0 0 0 0 0 0";
  meteointerpol& p = Build(percent);
  EXPECT_EQ(p.ScenarioTable[1][1], 3500000);
  EXPECT_EQ(p.ScenarioTable[1][2], 5600000);
  EXPECT_DOUBLE_EQ(p.ScenarioTable[1][3], 1.1);
}

TEST_F(InterpolatorTest, BadInputStopsWithItsCode) {
  const std::string two = StationFile("two.txt", kTwoStations, {{10, 40}});
  const std::string three = StationFile("three.txt", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {{1, 2, 3}});
  const std::string late = StationFile("late.txt", kTwoStations, {{10, 40}}, 5);
  const std::string empty = Write("empty.txt", "none\nYY MM DD HH\nYY MM DD HH\nYY MM DD HH\nYY MM DD HH\n");
  struct Case {
    std::string what;
    std::function<void(Section&)> set;
    int code;
    std::string fatal;
  };
  const std::vector<Case> cases = {
      {"method 0", [](Section& s) { s.method = 0; }, 53,
       "error! interpolation method has to range from 1..12 (here: 0)"},
      {"method 13", [](Section& s) { s.method = 13; }, 53,
       "error! interpolation method has to range from 1..12 (here: 13)"},
      {"method 6 with different stations",
       [&](Section& s) {
         s.method = 6;
         s.stationLines = {two, three};
       },
       73, "\n------- Error 73 in Interpolation input data ---------\nmeteorological station files " + three},
      {"no record of the start date", [&](Section& s) { s.stationLines = {late}; }, 51, ""},
      {"a header without stations", [&](Section& s) { s.stationLines = {empty}; }, 49, ""},
      {"an empty station line", [](Section& s) { s.stationLines = {""}; }, 49,
       "error reading station data file name nr. 0 for interpolation of temperature"},
      {"method 12 with two numbers",
       [&](Section& s) {
         s.method = 12;
         s.stationLines = {two};
         s.methodLine = "-0.0065 1000";
       },
       49, "error reading the required parameter \"lapse rate\""},
      {"method 9 with four numbers",
       [&](Section& s) {
         s.method = 9;
         s.methodLine = "1 2 3 4";
       },
       49, "error reading the required 5 GIF-Mapping parameters"},
      {"method 11 with four numbers",
       [&](Section& s) {
         s.method = 11;
         s.methodLine = "1 2 3 4";
       },
       49, "error reading the required 5 or 6 regression parameters"},
      {"a nodata value that is no number",
       [&](Section& s) {
         s.stationLines = {two};
         s.statistics = "t.tab 1000\nabc";
       },
       17, "error in control file, nodata value in ; temperaturenot found!"},
      // nan and inf would pass every range check of the section.
      {"a scenario value of nan",
       [&](Section& s) {
         s.stationLines = {two};
         s.scenario = "1\n1\n1\n0 0 1 nan";
       },
       17,
       "error in control file " + Path("control.ini") +
           ", scenario-data row 1, column 4 in temperature: line 23 holds \"nan\", which is no finite number"},
      {"an infinite lapse rate",
       [&](Section& s) {
         s.method = 12;
         s.stationLines = {two};
         s.methodLine = "inf 1000 -0.003";
       },
       17,
       "error in control file " + Path("control.ini") +
           ", lapse rate line in temperature holds inf, which is no finite number"},
      {"an idw weight of nan",
       [&](Section& s) {
         s.stationLines = {two};
         s.idwWeight = std::nan("");
       },
       17,
       "error in control file " + Path("control.ini") +
           ", idw-weight in temperature: line 11 holds \"nan\", which is no finite number"},
      {"a scenario number that is no number",
       [&](Section& s) {
         s.stationLines = {two};
         s.scenario = "1\n1\n1\n0 0 1 2 x";
       },
       48, "error! scenario-data row 1, column 5 in temperature: read error!"},
      // A decimal comma in any number of the section; the lapse rate would run as 0.
      {"a lapse rate with a decimal comma",
       [&](Section& s) {
         s.method = 12;
         s.stationLines = {two};
         s.methodLine = "-0,0065 1000 -0.003";
       },
       17, "error in control file, lapse rate line in : line 5 holds \"-0,0065\", a number with a decimal comma"},
      {"a regression parameter with a decimal comma",
       [&](Section& s) {
         s.method = 11;
         s.stationLines = {two};
         s.methodLine = "1 2 3,5 4 5";
       },
       17, "error in control file, regression parameters in : line 5 holds \"3,5\""},
      {"a statistic code with a decimal comma",
       [&](Section& s) {
         s.stationLines = {two};
         s.statistics = "t.tab 1,5";
       },
       17, "error in control file, statistic code in : line 9 holds \"1,5\""},
      {"a scenario value with a decimal comma",
       [&](Section& s) {
         s.stationLines = {two};
         s.scenario = "1\n1\n1\n0 0 1 2,5";
       },
       17, "error in control file, scenario-data row 1, column 4 in : line 23 holds \"2,5\""},
      {"additional columns with a decimal comma",
       [&](Section& s) { s.stationLines = {two + " AdditionalColumns=2,5"}; }, 17,
       "error in control file, AdditionalColumns=: line 4 holds \"AdditionalColumns=2,5\""},
      {"eleven month grids",
       [&](Section& s) {
         s.stationLines = {two};
         s.scenario = "1\n5\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk";
       },
       17, "error in control file: scenario grid for month 12 in temperature not found!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Section s;
    c.set(s);
    EXPECT_EQ(SetUpCode(s), c.code) << Console();
    if (!c.fatal.empty()) {
      EXPECT_TRUE(FatalLogged(c.fatal)) << Console();
    }
  }

  int code = -1;
  Section missing;
  Build(std::vector<Section>{missing}, code, "wind_speed");
  EXPECT_EQ(code, 17);
  EXPECT_TRUE(FatalLogged("error in control file, [wind_speed]; (EOF)not found!"));

  store_[3] = GridEntry{};  // no RelCellArea
  Section s;
  s.stationLines = {two};
  EXPECT_EQ(SetUpCode(s), 74);
}

TEST_F(InterpolatorTest, AStepOfAnotherDateStops) {
  Section s;
  s.stationLines = {StationFile("two.txt", kTwoStations, {{10, 40}})};
  meteointerpol& m = Build(s);
  try {
    m.InterpolateStep(2, 1, 1, 2000);
    FAIL() << "no stop";
  } catch (int code) {
    EXPECT_EQ(code, 52);
  }
  EXPECT_TRUE(FatalLogged(
      "-----------------------------------------------------------------------------\nerror in date columns of "
      "temperature\n\nfirst Meteo data set (this is the set from which data is get:\n1.1.2000 2. h\n\nbut in "
      "temperature:\n1.1.2000 1. h\n\n"))
      << Console();
}

// Stepped together, response units take their master's value in every interpolator: the masters'
// rows are all done before any unit copies them.
TEST_F(InterpolatorTest, UnitCellsOfInterpolatorsSteppedTogetherTakeTheirMastersValue) {
  PublishOneUnit(3, 3);
  Section t;
  t.stationLines = {StationFile("two.txt", kTwoStations, {{10, 40}})};
  Section w = t;
  w.name = "wind_speed";
  w.scaling = 2;
  meteointerpol& a = Build(t);
  meteointerpol& b = Build(w);
  a.SetWarnings(0);
  b.SetWarnings(0);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(4);
  meteointerpol::InterpolateSteps(std::vector<meteointerpol*>{&a, &b}, 1, 1, 1, 2000);
  omp_set_num_threads(threads);
  const double master = Idw2(kTwoStations, {10, 40}, 3, 3);
  for (long i = 1; i <= 3; ++i) {
    for (long j = 1; j <= 4; ++j) {
      if (zones_[i][j] == G) continue;
      EXPECT_DOUBLE_EQ(a.ResultGrid()[i][j], master) << i << "," << j;
      EXPECT_DOUBLE_EQ(b.ResultGrid()[i][j], 2 * master) << i << "," << j;
    }
  }
}

// The run steps its interpolators together: their cells share one parallel region. Each writes the
// grid, table and lines it writes when stepped on its own, in the same order: the progress line,
// then the warning of cells without a usable value (the precipitation has no station within 50 m
// of ten cells), interpolator by interpolator.
TEST_F(InterpolatorTest, InterpolatorsSteppedTogetherWriteWhatEachWritesInTurn) {
  settings_.End = ModelDate{3, 1, 1, 2000};
  std::vector<Station> far = kTwoStations;
  far.push_back({150, 150, 500});
  const std::vector<std::vector<double>> records = {{10, 40}, {12, 30}, {0, 4}};
  const std::string temperature_file = StationFile("two.txt", kTwoStations, records);
  const std::string precipitation_file = StationFile("far.txt", far, {{10, 40, -9999}, {3, 5, -9999}, {1, 2, -9999}});
  struct Run {
    std::vector<meteointerpol*> interpolators;
    std::vector<Matrix> grids;  // of every interpolator after every step
    std::string lines;
  };
  const auto build = [&](const std::string& tag) {
    Run run;
    Section t;
    t.stationLines = {temperature_file};
    t.statistics = "temperature_" + tag + ".tab 2001";
    Section p;
    p.name = "precipitation";
    p.stationLines = {precipitation_file};
    p.maxDistance = 50;
    p.limits[0] = p.limits[1] = 0;
    p.statistics = "precipitation_" + tag + ".tab 2001";
    Section w = t;
    w.name = "wind_speed";
    w.scaling = 0.5;
    w.statistics = "wind_speed_" + tag + ".tab 2001";
    for (const Section& s : {t, p, w}) {
      meteointerpol& m = Build(s);
      m.SetWarnings(0);
      run.interpolators.push_back(&m);
    }
    return run;
  };
  const auto step_all = [&](Run& run, bool together) {
    const std::size_t start = Console().size();
    while (!run.interpolators.front()->IsFinished()) {
      std::int64_t h, d, mo, y;
      run.interpolators.front()->GetActualDate(h, d, mo, y);
      if (together) {
        meteointerpol::InterpolateSteps(run.interpolators, h, d, mo, y);
      } else {
        for (meteointerpol* m : run.interpolators) m->InterpolateStep(h, d, mo, y);
      }
      for (meteointerpol* m : run.interpolators) {
        run.grids.push_back(m->ResultGrid());
        m->ReadNextRecord();
      }
    }
    run.lines = Console().substr(start);
    for (meteointerpol* m : run.interpolators) m->FlushStatistics();
  };
  Run in_turn = build("in_turn");
  step_all(in_turn, false);
  const int threads = omp_get_max_threads();
  for (const int n : {1, 4}) {
    SCOPED_TRACE(n);
    omp_set_num_threads(n);
    Run together = build("together_" + std::to_string(n));
    step_all(together, true);
    omp_set_num_threads(threads);
    ASSERT_EQ(together.grids.size(), 9u);
    ASSERT_EQ(together.grids.size(), in_turn.grids.size());
    for (std::size_t k = 0; k < in_turn.grids.size(); ++k) {
      for (long i = 1; i <= 3; ++i) {
        for (long j = 1; j <= 4; ++j) EXPECT_EQ(together.grids[k][i][j], in_turn.grids[k][i][j]) << k << ":" << i << "," << j;
      }
    }
    EXPECT_EQ(together.lines, in_turn.lines);
    for (const char* name : {"temperature", "precipitation", "wind_speed"}) {
      const std::string own = ReadFile(dir_ / (std::string(name) + "_in_turn.tab"));
      EXPECT_EQ(ReadFile(dir_ / (std::string(name) + "_together_" + std::to_string(n) + ".tab")), own) << name;
      EXPECT_GT(std::count(own.begin(), own.end(), '\n'), 3) << name << " has its rows";
    }
  }
  EXPECT_DOUBLE_EQ(in_turn.grids[6][2][3], Idw2(kTwoStations, records[2], 2, 3));
  EXPECT_DOUBLE_EQ(in_turn.grids[8][2][3], 0.5 * Idw2(kTwoStations, records[2], 2, 3));
  const std::string& lines = in_turn.lines;
  const std::size_t temperature = lines.find("temperature 1.1.2000 1. h");
  const std::size_t precipitation = lines.find("precipitation 1.1.2000 1. h");
  const std::size_t warning = lines.find("precipitation, 1.1.2000 1. h: 10 cell(s) without a usable value");
  const std::size_t wind = lines.find("wind_speed 1.1.2000 1. h");
  ASSERT_NE(wind, std::string::npos) << lines;
  EXPECT_TRUE(temperature < precipitation && precipitation < warning && warning < wind) << lines;
}

// Of interpolators stepped together, one whose record has another date stops the run (code 52)
// after the ones before it have interpolated their cells, logged their lines and written their
// table rows, as when each is stepped in turn.
TEST_F(InterpolatorTest, AnInterpolatorOfAnotherDateStopsAfterTheOnesBeforeIt) {
  const std::vector<std::vector<double>> records = {{10, 40}, {12, 30}};
  Section t;
  t.stationLines = {StationFile("two.txt", kTwoStations, records)};
  t.statistics = "temperature.tab 2001";
  Section w = t;
  w.name = "wind_speed";
  w.statistics = "wind_speed.tab 2001";
  Section late = t;
  late.name = "precipitation";
  late.statistics = "precipitation.tab 2001";
  std::vector<meteointerpol*> interpolators;
  for (const Section& s : {t, w, late}) {
    meteointerpol& m = Build(s);
    m.SetWarnings(0);
    interpolators.push_back(&m);
  }
  interpolators.back()->ReadNextRecord();
  try {
    meteointerpol::InterpolateSteps(interpolators, 1, 1, 1, 2000);
    FAIL() << "no stop";
  } catch (int code) {
    EXPECT_EQ(code, 52);
  }
  EXPECT_TRUE(FatalLogged(
      "-----------------------------------------------------------------------------\nerror in date columns of "
      "precipitation"))
      << Console();
  const std::string console = Console();
  EXPECT_LT(console.find("wind_speed 1.1.2000 1. h"), console.find("error in date columns")) << console;
  for (meteointerpol* m : {interpolators[0], interpolators[1]}) {
    EXPECT_DOUBLE_EQ(m->ResultGrid()[2][3], Idw2(kTwoStations, records[0], 2, 3)) << m->ModuleName;
    m->FlushStatistics();
    const std::string table = ReadFile(dir_ / (m->ModuleName + ".tab"));
    EXPECT_NE(table.find("2000\t 1\t 1\t 1\t"), std::string::npos) << m->ModuleName << "\n" << table;
  }
}

TEST_F(InterpolatorTest, ProgressLinesFollowTheReportInterval) {
  settings_.ReportInterval = 24;
  settings_.Start = ModelDate{24, 1, 1, 2000};
  settings_.End = ModelDate{24, 2, 1, 2000};
  const std::string file =
      Write("daily.txt",
            "t\nYY MM DD HH 0\nYY MM DD HH 50\nYY MM DD HH 50\nYY MM DD HH s\n2000 1 1 24 1\n2000 1 2 12 2\n"
            "2000 1 2 24 3\n");
  Section s;
  s.stationLines = {file};
  meteointerpol& m = Build(s);
  for (int k = 0; k < 3; ++k) {
    Step(m);
    m.ReadNextRecord();
  }
  EXPECT_TRUE(m.IsFinished());
  EXPECT_TRUE(Logged("         temperature 1.1.2000 24. h \n")) << Console();
  EXPECT_TRUE(Logged("temperature 2.1.2000 24. h")) << Console();
  EXPECT_FALSE(Logged("temperature 2.1.2000 12. h")) << Console();
}

TEST_F(InterpolatorTest, ARegressionRecordWithoutRegressionKeepsTheGrid) {
  const std::string regression =
      Write("regression.txt",
            "jr mo header\n2000 1 1 1 10 -0.0065 500 9 -0.004 1500 8 -0.003 -9999 0 0\n"
            "2000 1 1 2 -9999 -0.0065 500 9 -0.004 1500 8 -0.003 -9999 0 0\n");
  Section s;
  s.method = 2;
  s.methodLine = regression;
  s.scaling = 2;
  meteointerpol& m = Build(s);
  Step(m);
  EXPECT_DOUBLE_EQ(m.ResultGrid()[2][2], 10);
  m.ReadNextRecord();
  Step(m);
  EXPECT_DOUBLE_EQ(m.ResultGrid()[2][2], 10) << "kept, not scaled again";
}

TEST_F(InterpolatorTest, UnitCellsTakeTheirMastersValueAndOtherProcessesCellsNone) {
  // One unit of every domain cell with its master at (2, 2); cell (3, 4) belongs to another process.
  PublishOneUnit(2, 2);
  regions_[3][4] = 1;
  Section s;
  s.stationLines = {StationFile("two.txt", kTwoStations, {{10, 40}})};
  meteointerpol& m = Build(s);
  Step(m);
  const double master = Idw2(kTwoStations, {10, 40}, 2, 2);
  EXPECT_DOUBLE_EQ(m.ResultGrid()[2][2], master);
  EXPECT_DOUBLE_EQ(m.ResultGrid()[1][1], master);
  EXPECT_DOUBLE_EQ(m.ResultGrid()[3][3], master);
  EXPECT_EQ(m.ResultGrid()[3][4], G);
}

// Three hourly records over the grid, checked against cells computed here: the grid written
// at every step, the zone means of the statistics table, the end of the data, rewinding and the
// end at the current record.
TEST_F(InterpolatorTest, ARunOverThreeStepsWritesGridsAndZoneMeans) {
  settings_.End = ModelDate{3, 1, 1, 2000};
  const std::vector<std::vector<double>> records = {{10, 40}, {12, 30}, {0, 4}};
  Section s;
  s.stationLines = {StationFile("two.txt", kTwoStations, records)};
  s.writeCode = 1;
  s.statistics = "temperature.tab 2001";
  settings_.WriteAsciiGrids = true;
  meteointerpol& m = Build(s);
  std::vector<ModelDate> dates;
  while (!m.IsFinished()) {
    std::int64_t h, d, mo, y;
    m.GetActualDate(h, d, mo, y);
    dates.push_back({h, d, mo, y});
    m.InterpolateStep(h, d, mo, y);
    m.WriteResultGrid();
    m.ReadNextRecord();
  }
  ASSERT_EQ(dates.size(), 3u);
  EXPECT_EQ(dates.back(), (ModelDate{3, 1, 1, 2000}));
  m.FlushStatistics();

  // The last grid written: cell (2, 3) of the third record.
  std::ifstream grid(dir_ / "temperature.asc");
  std::string word;
  for (int k = 0; k < 12; ++k) grid >> word;
  std::vector<double> cells(12);
  for (double& v : cells) grid >> v;
  EXPECT_NEAR(cells[6], Idw2(kTwoStations, records[2], 2, 3), 2e-3);

  // Zone means per step: zone 1 has cells (1,1) (1,2) (2,1) (2,2) (3,2), zone 2 the rest.
  std::ifstream table(dir_ / "temperature.tab");
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(table, line);
  const std::vector<std::pair<long, long>> zone1 = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 2}};
  const std::vector<std::pair<long, long>> zone2 = {{1, 3}, {2, 3}, {2, 4}, {3, 3}, {3, 4}};
  auto mean = [&](const auto& cellsOfZone, const std::vector<double>& v) {
    double sum = 0;
    for (auto [i, j] : cellsOfZone) sum += Idw2(kTwoStations, v, i, j);
    return sum / static_cast<double>(cellsOfZone.size());
  };
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(std::getline(table, line)) << k;
    std::istringstream row(line);
    double y, mo, d, h, z1, z2;
    row >> y >> mo >> d >> h >> z1 >> z2;
    EXPECT_EQ(h, k + 1);
    EXPECT_NEAR(z1, mean(zone1, records[static_cast<std::size_t>(k)]), 1e-3) << line;
    EXPECT_NEAR(z2, mean(zone2, records[static_cast<std::size_t>(k)]), 1e-3) << line;
  }

  // Spin-up: back to the start record.
  m.RewindInputs();
  EXPECT_FALSE(m.IsFinished());
  m.ReadNextRecord();
  Step(m);
  EXPECT_DOUBLE_EQ(m.ResultGrid()[1][1], 16);

  // Ctrl-C option 1: the current record is the last one.
  m.SetEndDateToActual();
  m.ReadNextRecord();
  EXPECT_TRUE(m.IsFinished());
}

TEST_F(InterpolatorTest, OneAndSeveralThreadsGiveTheSameGrid) {
  const std::vector<Station> stations = {{10, 20, 0}, {390, 30, 0}, {200, 290, 0}, {120, 160, 0}};
  Section s;
  s.stationLines = {StationFile("four.txt", stations, {{1, 7, 3, 5}})};
  s.idwWeight = 2.5;
  meteointerpol& m = Build(s);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  Step(m);
  const Matrix one = m.ResultGrid();
  omp_set_num_threads(3);
  Step(m);
  omp_set_num_threads(threads);
  for (long i = 1; i <= 3; ++i) {
    for (long j = 1; j <= 4; ++j) EXPECT_EQ(m.ResultGrid()[i][j], one[i][j]) << i << "," << j;
  }
}

}  // namespace

namespace {

TEST_F(InterpolatorTest, ValueAtAPointIsScaledLimitedAndChangedByTheScenario) {
  const std::string two = StationFile("two.txt", kTwoStations, {{10, 40}});
  {
    // At the centre of cell (1, 1) the point value is the cell's value.
    Section s;
    s.stationLines = {two};
    meteointerpol& m = Build(s);
    Step(m);
    EXPECT_DOUBLE_EQ(m.ValueAtPoint(50, 250, 1500), 16);
    EXPECT_DOUBLE_EQ(m.ValueAtPoint(50, 250, 1500), m.ResultGrid()[1][1]);
    m.Release();
  }
  {
    // Thiessen value 40 near the third station, halved, then the scenario adds its day value 2.
    const std::vector<Station> three = {{50, 350, 0}, {50, 50, 0}, {350, 150, 0}};
    Section s;
    s.name = "value";  // numbers of no unit (75 after scaling): a variable without a range of values
    s.method = 4;
    s.stationLines = {StationFile("three.txt", three, {{-140, 150, 40}})};
    s.scaling = 0.5;
    s.scenario = "1\n1\n1\n0 0 2 2 2 2 2 2 2 2 2 2 2 2";
    meteointerpol& m = Build(s);
    Step(m);
    EXPECT_DOUBLE_EQ(m.ValueAtPoint(340, 160, 1000), 40 * 0.5 + 2);
    m.Release();
  }
  {
    // No station within the radius: the missing marker comes back unscaled. (A third station on a
    // cell centre, without a valid value, lets the set-up find a station within the radius.)
    std::vector<Station> stations = kTwoStations;
    stations.push_back({150, 150, 500});
    Section s;
    s.stationLines = {StationFile("two_and_missing.txt", stations, {{10, 40, -9999}})};
    s.maxDistance = 1;
    s.scaling = 0.5;
    meteointerpol& m = Build(s);
    Step(m);
    EXPECT_DOUBLE_EQ(m.ValueAtPoint(200, 150, 1000), -s.N - 1);
    m.Release();
  }
}

TEST_F(InterpolatorTest, RegressionParametersAreReadAndReplaced) {
  const std::string regression =
      Write("regression.txt",
            "jr mo header\n2000 1 1 1 10 -0.0065 500 9 -0.004 1500 8 -0.003 -9999 0 0\n2000 1 1 2 10 -0.0065 500 9 "
            "-0.004 1500 8 -0.003 -9999 0 0\n");
  Section s;
  s.method = 2;
  s.stationLines = {"not_opened.txt"};
  s.methodLine = regression;
  meteointerpol& m = Build(s);
  Step(m);
  double zlow = 0, zup = 0, a[4] = {}, b[4] = {};
  m.GetRegressionParameters(1, zlow, zup, a, b);
  EXPECT_EQ(zlow, 500);
  EXPECT_EQ(zup, 1500);
  EXPECT_EQ(a[1], 10);
  EXPECT_EQ(b[2], -0.004);
  EXPECT_EQ(a[3], 8);
  EXPECT_DOUBLE_EQ(m.ValueAtPoint(50, 50, 300), 10 - 0.0065 * 300);

  const double intercepts[4] = {0, 20, 9, 8};
  const double slopes[4] = {0, -0.01, -0.004, -0.003};
  m.SetRegressionParameters(1, intercepts, slopes, 1600);
  m.GetRegressionParameters(1, zlow, zup, a, b);
  EXPECT_EQ(zlow, 500);  // stays
  EXPECT_EQ(zup, 1600);
  EXPECT_DOUBLE_EQ(m.ValueAtPoint(50, 50, 300), 20 - 0.01 * 300);
  EXPECT_DOUBLE_EQ(m.ValueAtPoint(50, 50, 1550), 9 - 0.004 * 1550);  // below the new zup
  m.Release();

  // Without a regression every output is the missing marker.
  Section t;
  t.method = 4;
  t.stationLines = {StationFile("two.txt", kTwoStations, {{10, 40}})};
  meteointerpol& n = Build(t);
  n.GetRegressionParameters(1, zlow, zup, a, b);
  EXPECT_EQ(zlow, -t.N - 1);
  EXPECT_EQ(zup, -t.N - 1);
  EXPECT_EQ(a[2], -t.N - 1);
  EXPECT_EQ(b[0], -t.N - 1);
  n.Release();
}

}  // namespace

}  // namespace meteo_interpolator_test
