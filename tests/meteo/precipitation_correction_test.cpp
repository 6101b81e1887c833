#include "meteo/precipitation_correction.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "meteo/interpolator_world.h"
#include "meteo/precipitation_regression_refit.h"
#include "meteo/undercatch_factors.h"

namespace precipitation_correction_test {

namespace {

// The factors of the worked examples: threshold 0 degC, rain 1.05 + 0.02 u, snow 1.2 + 0.1 u.
const UndercatchFactors kFactors{0, 1.05, 0.02, 1.2, 0.1};
const std::string kCorrection = "[precipitation_correction]\n1\n0\n1.05\n0.02\n1.2\n0.1\n";

TEST(UndercatchFactors, RainAboveTheThresholdSnowAtAndBelowIt) {
  struct Case {
    double t, u, corrected;  // degC, m/s, mm for 10 mm measured
  };
  // Hand-computed: 10 * (1.05 + 0.02 * 3) = 11.1; 10 * (1.2 + 0.1 * 3) = 15.
  for (const Case& c : {Case{2, 3, 11.1}, Case{-1, 3, 15}, Case{0, 3, 15}, Case{0.01, 0, 10.5}, Case{-5, 0, 12}}) {
    EXPECT_NEAR(10 * kFactors.Factor(c.t, c.u), c.corrected, 1e-12) << c.t << " degC, " << c.u << " m/s";
  }
  EXPECT_GT(kFactors.RainTemperature(), kFactors.thresholdTemperature);
}

TEST(PrecipitationRegressionRefit, ConstantFactorScalesEverySegment) {
  // Refitting a line multiplied by 1.1 gives 1.1 times the line; the middle segment then joins
  // segments 1 and 3 again: b2 = 1.1 * ((8 - 0.003 * 1500) - (10 - 0.0065 * 500)) / 1000.
  PrecipitationRegressionRefit::Segments r{500, 1500, {0, 10, 9, 8}, {0, -0.0065, -0.004, -0.003}};
  PrecipitationRegressionRefit(3000, 999).Refit(r, [](double) { return 1.1; });
  EXPECT_NEAR(r.a[1], 11, 1e-9);
  EXPECT_NEAR(r.b[1], -0.00715, 1e-12);
  EXPECT_NEAR(r.a[3], 8.8, 1e-9);
  EXPECT_NEAR(r.b[3], -0.0033, 1e-12);
  EXPECT_NEAR(r.b[2], -0.003575, 1e-12);
  EXPECT_NEAR(r.a[2], 9.2125, 1e-9);
  EXPECT_EQ(r.zup, 1500) << "zlow above 0: zup stays";
  EXPECT_EQ(r.zlow, 500);
}

TEST(PrecipitationRegressionRefit, EdgeCasesOfTheSampling) {
  const auto twice = [](double) { return 2.0; };
  {
    SCOPED_TRACE("a missing regression stays as it is");
    PrecipitationRegressionRefit::Segments r{0, 800, {0, -1000, 3, 4}, {0, 0, 0.1, 0.2}};
    PrecipitationRegressionRefit(3000, 999).Refit(r, twice);
    EXPECT_EQ(r.a[2], 3);
    EXPECT_EQ(r.b[3], 0.2);
  }
  {
    SCOPED_TRACE("zup below 0: segment 2 keeps its coefficients");
    PrecipitationRegressionRefit::Segments r{0, -100, {0, 1, 3, 4}, {0, 0, 0.001, 0.002}};
    PrecipitationRegressionRefit(3000, 999).Refit(r, twice);
    EXPECT_EQ(r.a[2], 3);
    EXPECT_EQ(r.b[2], 0.001);
    EXPECT_NEAR(r.a[3], 8, 1e-9);
    EXPECT_NEAR(r.b[3], 0.004, 1e-12);
    EXPECT_NEAR(r.zup, (3 - 8) / (0.004 - 0.001), 1e-6) << "the crossing of segments 2 and 3";
  }
  {
    SCOPED_TRACE("zup 0 ends (it would sample for ever): segment 2 stays");
    PrecipitationRegressionRefit::Segments r{0, 0, {0, 1, 3, 4}, {0, 0, 0.001, 0}};
    PrecipitationRegressionRefit(3000, 999).Refit(r, twice);
    EXPECT_EQ(r.a[2], 3);
    EXPECT_EQ(r.b[2], 0.001);
  }
  {
    SCOPED_TRACE("segment 3 is sampled up to twice zup: 2000 .. 4000 m with a top of 3000 m");
    int samples = 0;
    double highest = 0;
    PrecipitationRegressionRefit::Segments r{0, 2000, {0, 1, 1, 1}, {0, 0, 0, 0.001}};
    PrecipitationRegressionRefit::RefitSegment(
        r, 3, 2000, 100, [](double z) { return z <= 3000 || z <= 4000; },
        [&](double z) {
          ++samples;
          highest = z;
          return 1.0;
        });
    EXPECT_EQ(samples, 21);
    EXPECT_DOUBLE_EQ(highest, 4000);
  }
}

class PrecipitationCorrectionTest : public InterpolatorTest {
 protected:
  // Builds one interpolator per section (in this order, as [meteo_names]) from one control file
  // that also holds correction; then the correction.
  precicorrclass& BuildAll(const std::vector<Section>& sections, const std::string& correction, int& code) {
    std::string text = "# test control file\n" + correction;
    for (const Section& s : sections) text += s.Text();
    const std::string control = Write("control.ini", text);
    interpolators_ = {nullptr};
    names_ = {""};
    for (const Section& s : sections) {
      int c = -1;
      built_.push_back(std::make_unique<meteointerpol>(c, log_.get(), &registry_, 200, s.name, 0.0, settings_,
                                                       control, &store_, store_.FirstFreeIndex(), 0, nullptr));
      EXPECT_EQ(c, 0) << s.name << "\n" << Console();
      interpolators_.push_back(built_.back().get());
      names_.push_back(s.name);
    }
    correction_ = std::make_unique<precicorrclass>(code, log_.get(), interpolators_, names_, control, settings_,
                                                   static_cast<int>(sections.size()), &store_, 0, nullptr);
    return *correction_;
  }

  void TearDown() override {
    if (correction_) correction_->Release();
    InterpolatorTest::TearDown();
  }

  // A section of inverse distance weighting within 10 m: at a station its own value or nothing.
  static Section AtStations(const std::string& name, const std::string& file) {
    Section s;
    s.name = name;
    s.stationLines = {file};
    s.maxDistance = 10;
    return s;
  }

  std::vector<meteointerpol*> interpolators_;
  std::vector<std::string> names_;
  std::unique_ptr<precicorrclass> correction_;
};

// Six stations 100 m apart; precipitation 10 mm at five of them.
const std::vector<InterpolatorTest::Station> kSix = {{50, 250, 1000}, {150, 250, 1000}, {250, 250, 1000},
                                                     {50, 150, 1000}, {150, 150, 1000}, {250, 150, 1000}};

TEST_F(PrecipitationCorrectionTest, StationValuesByTemperatureAndWindAtEachStation) {
  const std::string p = StationFile("p.txt", kSix, {{10, 10, 10, 10, 10, -5000}});
  // Station 4 has no temperature (rain), station 5 no wind speed (0 m/s).
  const std::string t = StationFile("t.txt", kSix, {{2, -1, 0, -5000, 2, 2}});
  const std::string u = StationFile("u.txt", kSix, {{3, 3, 3, 3, -5000, 3}});
  int code = -1;
  precicorrclass& c = BuildAll({AtStations("precipitation", p), AtStations("temperature", t),
                                AtStations("wind_speed", u)},
                               kCorrection, code);
  ASSERT_EQ(code, 0) << Console();
  EXPECT_FALSE(c.GridMode);
  EXPECT_EQ(c.StationCount, 6);
  c.CorrectStationData();
  const std::vector<double>& v = interpolators_[1]->Inputs().StationFiles().front().stationValue;
  const double expected[] = {11.1, 15, 15, 11.1, 10.5, -1000};
  for (int i = 1; i <= 6; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i)], expected[i - 1], 1e-12) << "station " << i;
  EXPECT_EQ(c.StationTemperature[4], c.Factors().RainTemperature());
  EXPECT_FALSE(interpolators_[1]->Inputs().StationFiles().front().allEqual)
      << "ten millimetres everywhere, but no longer equal once corrected";
  EXPECT_EQ(c.StationWind[5], 0);

  // Grid mode is off: the grid step leaves the precipitation grid alone only when the driver does
  // not call it; called, it would correct the grid.
  EXPECT_EQ(c.TemperatureIndex, 2);
  EXPECT_EQ(c.WindIndex, 3);
}

TEST_F(PrecipitationCorrectionTest, NoTemperatureIsRainNoWindIsTheConstant) {
  const std::string p = StationFile("p.txt", kSix, {{10, 10, 10, 10, 10, 10}});
  int code = -1;
  precicorrclass& c = BuildAll({AtStations("precipitation", p)}, kCorrection, code);
  ASSERT_EQ(code, 0) << Console();
  EXPECT_TRUE(c.NoTemperature);
  EXPECT_TRUE(c.NoWind);
  c.CorrectStationData();
  for (int i = 1; i <= 6; ++i)
    EXPECT_NEAR(interpolators_[1]->Inputs().StationFiles().front().stationValue[static_cast<std::size_t>(i)], 10.5,
                1e-12);

  // Switched off: the section is read, nothing happens.
  int off_code = -1;
  const std::string off = "[precipitation_correction]\n0\n0\n1.05\n0.02\n1.2\n0.1\n";
  precicorrclass& o = BuildAll({AtStations("precipitation", p)}, off, off_code);
  ASSERT_EQ(off_code, 0);
  EXPECT_TRUE(o.IsOff());
  o.CorrectStationData();
  o.CorrectGrid();
  EXPECT_EQ(interpolators_[1]->Inputs().StationFiles().front().stationValue[1], 10);
}

TEST_F(PrecipitationCorrectionTest, TemperatureGridOfAnotherComponentCorrectsTheGrid) {
  // A temperature grid not interpolated here: grid mode. Cells of rows 1 and 2 are warm, row 3 cold.
  Matrix temperature(1, 3, 4);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) temperature[i][j] = i == 3 ? -2 : 5;
  Publish(7, "temperature.asc", "temperature", &temperature);
  const std::vector<Station> one = {{200, 150, 1000}};
  const std::string p = StationFile("p.txt", one, {{10}});
  Section all = AtStations("precipitation", p);
  all.maxDistance = 1e6;
  int code = -1;
  precicorrclass& c = BuildAll({all}, kCorrection, code);
  ASSERT_EQ(code, 0) << Console();
  EXPECT_TRUE(c.GridMode);
  EXPECT_EQ(c.TemperatureIndex, -1);
  c.CorrectStationData();
  EXPECT_EQ(interpolators_[1]->Inputs().StationFiles().front().stationValue[1], 10) << "stations untouched";
  Step(*interpolators_[1]);
  c.CorrectGrid();
  const Matrix& r = interpolators_[1]->ResultGrid();
  EXPECT_NEAR(r[1][1], 10.5, 1e-12) << "rain, no wind grid";
  EXPECT_NEAR(r[2][3], 10.5, 1e-12);
  EXPECT_NEAR(r[3][2], 12, 1e-12) << "snow";
  EXPECT_EQ(r[1][4], G) << "a nodata cell stays nodata";
  EXPECT_EQ(r[3][1], G);
}

TEST_F(PrecipitationCorrectionTest, TemperatureReadFromGridsSwitchesToGridMode) {
  Write("t_grid.asc",
        "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 100\nnodata_value -9999\n"
        "3 3 3 -9999\n3 3 -2 -2\n-9999 -2 -2 -2\n");
  const std::string list = Write("list.txt",
                                 "grid list\nYY MM DD HH 100\nYY MM DD HH 0\nYY MM DD HH 0\nYY MM DD HH f\n"
                                 "2000 1 1 1 t_grid.asc\n");
  Section t;
  t.name = "temperature";
  t.method = 9;
  t.stationLines = {list};
  t.methodLine = "8.9e-5 0.0767 127 6e-6 0.098";
  const std::string p = StationFile("p.txt", {{200, 150, 1000}}, {{10}});
  Section all = AtStations("precipitation", p);
  all.maxDistance = 1e6;
  int code = -1;
  precicorrclass& c = BuildAll({all, t}, kCorrection, code);
  ASSERT_EQ(code, 0) << Console();
  EXPECT_TRUE(c.GridMode);
  EXPECT_EQ(c.TemperatureIndex, 2);
  c.CorrectStationData();
  EXPECT_EQ(interpolators_[1]->Inputs().StationFiles().front().stationValue[1], 10) << "stations untouched";
  Step(*interpolators_[1]);
  Step(*interpolators_[2]);
  c.CorrectGrid();
  const Matrix& r = interpolators_[1]->ResultGrid();
  EXPECT_NEAR(r[1][2], 10.5, 1e-12) << "rain at 3 degC";
  EXPECT_NEAR(r[2][3], 12, 1e-12) << "snow at -2 degC";
}

// Precipitation, temperature and wind speed from regressions along elevation: the precipitation
// regression is refitted to the corrected values; the reference comes from numpy.polyfit in
// tests/fixtures/meteo_precipitation/make_reference.py.
TEST_F(PrecipitationCorrectionTest, RegressionRefitAgainstLeastSquaresReference) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/meteo_precipitation/reference.txt");
  ASSERT_TRUE(in);
  std::map<std::string, double> ref;
  for (std::string key; in >> key;) in >> ref[key];

  auto regression = [&](const std::string& name, const std::string& record) {
    return Write(name, "jr mo regression\n2000 1 1 1 " + record + "\n2000 1 1 2 " + record + "\n");
  };
  auto section = [&](const std::string& name, const std::string& file) {
    Section s;
    s.name = name;
    s.method = 2;
    s.stationLines = {"not_opened.txt"};
    s.methodLine = file;
    return s;
  };
  const std::string p = regression("p.txt", "2 0 0 2 0.001 1200 2.6 0.0005 -9999 0 0");
  const std::string t = regression("t.txt", "10 -0.0065 0 10 -0.0065 9000 10 -0.0065 -9999 0 0");
  const std::string u = regression("u.txt", "1 0.002 0 1 0.002 9000 1 0.002 -9999 0 0");
  int code = -1;
  precicorrclass& c = BuildAll({section("precipitation", p), section("temperature", t), section("wind_speed", u)},
                               kCorrection, code);
  ASSERT_EQ(code, 0) << Console();
  c.SetMaximumElevation(3000);
  c.CorrectStationData();
  double zlow, zup, a[4], b[4];
  interpolators_[1]->GetRegressionParameters(1, zlow, zup, a, b);
  EXPECT_EQ(zlow, 0);
  EXPECT_EQ(a[1], 2) << "the constant below zlow stays";
  EXPECT_NEAR(a[2], ref["a2"], 1e-9);
  EXPECT_NEAR(b[2], ref["b2"], 1e-12);
  EXPECT_NEAR(a[3], ref["a3"], 1e-9);
  EXPECT_NEAR(b[3], ref["b3"], 1e-12);
  EXPECT_NEAR(zup, ref["zup"], 1e-6);
}

TEST_F(PrecipitationCorrectionTest, FailuresOfTheSetUp) {
  const std::string p = StationFile("p.txt", kSix, {{10, 10, 10, 10, 10, 10}});
  int code = -1;
  // No grid "precipitation" anywhere.
  BuildAll({AtStations("rain", p)}, kCorrection, code);
  EXPECT_EQ(code, 33);
  code = -1;
  BuildAll({AtStations("precipitation", p)}, "[precipitation_correction]\n1\n0\nx\n", code);
  EXPECT_EQ(code, 17);
}

// Each value of [precipitation_correction] against its meaning, with the section read alone (no
// interpolator): a value outside its bounds, or a line too many, is code 17 naming it.
TEST_F(PrecipitationCorrectionTest, EveryValueIsCheckedAgainstItsMeaning) {
  const struct {
    const char* name;
    const char* values;  // the lines after the header
    int code;
    const char* message;  // part of the FATAL entry; empty when accepted
  } cases[] = {
      // Accepted sections that are on go on to look for the grid "precipitation", which is not there
      // without an interpolator (33).
      {"the demo's values", "1\n1\n1.08\n0\n1.3\n0\n", 33, ""},
      {"off with neutral values", "0\n0\n1\n0\n1\n0\n", 0, ""},
      {"lower bounds", "0\n-10\n0.5\n0\n0.5\n0\n", 0, ""},
      {"upper bounds", "1\n10\n3\n0.5\n3\n0.5\n", 33, ""},
      {"a description after each value", "0 off\n0.5 degC\n1.1 rain\n0.02 per m/s\n1.3 snow\n0.05 per m/s\n", 0,
       ""},
      {"a following section", "0\n0\n1\n0\n1\n0\n\n[next_section]\n0\n", 0, ""},
      {"do_it 2", "2\n0\n1\n0\n1\n0\n", 17, "value 1 of 6, the switch do_it (0 off, 1 on), is 2 at line 3"},
      {"do_it not whole", "0.5\n0\n1\n0\n1\n0\n", 17, "must be a whole number from 0 to 1"},
      {"an interval line", "1\n1440\n1\n1.08\n0\n1.3\n0\n", 17,
       "value 2 of 6, the threshold temperature (rain above it, snow at and below), is 1440 at line 4"},
      {"threshold in kelvin", "1\n273.15\n1\n0\n1\n0\n", 17, "must be from -10 to 10 degC"},
      {"rain constant 0", "1\n0\n0\n0\n1\n0\n", 17, "value 3 of 6, the rain constant"},
      {"rain constant as percent", "1\n0\n108\n0\n1\n0\n", 17, "is 108 at line 5"},
      {"negative rain slope", "1\n0\n1\n-0.1\n1\n0\n", 17, "value 4 of 6, the rain slope"},
      {"snow constant 0", "1\n0\n1\n0\n0\n0\n", 17, "value 5 of 6, the snow constant"},
      {"snow slope 1", "1\n0\n1\n0\n1\n1\n", 17, "value 6 of 6, the snow slope (growth of the snow factor with "
                                                       "the wind speed), is 1 at line 8"},
      {"a seventh value", "1\n0\n1\n0\n1\n0\n0\n", 17,
       "[precipitation_correction] holds a seventh value at line 9"},
      {"two values on a line", "1 0\n0\n1\n0\n1\n0\n", 17,
       "control.ini: \"1 0\": the line holds more values than the one read there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    const std::size_t before = Console().size();
    BuildAll({}, std::string("[precipitation_correction]\n") + c.values, code);
    const std::string console = Console().substr(before);
    EXPECT_EQ(code, c.code) << console;
    if (c.code == 17) {
      EXPECT_NE(console.find(c.message), std::string::npos) << c.message << "\n" << console;
    }
    correction_.reset();
  }
}

}  // namespace

}  // namespace precipitation_correction_test
