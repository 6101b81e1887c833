// Station values whose unit cannot be right stop the set-up naming the line, the station and the
// likely slip; values within the range of their unit pass. The bounds are the world records and
// definitions listed in docs/control-file.md ("Ranges of the station values").
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "code_of.h"
#include "meteo/interpolator_inputs.h"
#include "meteo/meteo_test_support.h"
#include "meteo/meteo_variable_range.h"

namespace station_value_range_test {

namespace {

struct ValueCase {
  const char* variable;
  const char* text;     // the value as written; read with scaling 1 and nodata limit 999
  double step_minutes;  // 0: a single record (taken as a daily step)
  const char* fault;    // part of the fault; empty when the value can be
};

TEST(MeteoVariableRange, EachValueIsJudgedByTheRangeOfItsUnit) {
  const ValueCase cases[] = {
      // Temperature, degC: -89.2 and 56.7 degC are the world's records.
      {"temperature", "-89.2", 1440, ""},
      {"temperature", "56.7", 60, ""},
      {"temperature", "-95", 1440, "-95 degC lies below -90 degC: the lowest air temperature ever measured"},
      {"temperature", "272.4", 1440, "The value looks like K (272.4 K = -0.75 degC): write degC"},
      {"temperature", "250", 1440, "looks like K (250 K = -23.15 degC)"},
      // Fahrenheit: 60.6 degF is 15.9 degC.
      {"temperature", "60.6", 1440, "The value looks like degF (60.6 degF = 15.8889 degC): write degC"},
      {"temperature", "75", 1440, "75 degC lies above 60 degC: the highest air temperature ever measured"},
      {"temperature", "-99.9", 1440, "-99.9 looks like a missing-value code, but with the nodata limit 999"},
      {"temperature", "-999", 1440, "set the limit below 999"},
      // Precipitation, mm per step: never negative, at most Jennings' envelope 422 mm x h^0.475.
      {"precipitation", "0", 1440, ""},
      {"precipitation", "1800", 1440, ""},
      {"precipitation", "-0.1", 1440, "-0.1 mm lies below 0 mm: precipitation is never negative"},
      {"precipitation", "-99", 1440, "-99 looks like a missing-value code"},
      {"precipitation", "500", 60, "500 mm lies above 422 mm in a step of 1 h"},
      {"precipitation", "420", 60, ""},
      // Relative humidity and sunshine are fractions.
      {"air_humidity", "0.97", 1440, ""},
      {"air_humidity", "1.03", 1440, ""},
      {"air_humidity", "76", 1440, "The value looks like % (76 % = 0.76): write the fraction"},
      {"air_humidity_14", "55", 1440, "looks like % (55 % = 0.55)"},
      {"air_humidity", "-0.2", 1440, "lies below 0"},
      {"sunshine_duration", "1", 1440, ""},
      {"sunshine_duration", "7.5", 1440, "The value looks like hours of sunshine in a day (7.5 hours of sunshine in a day = 0.3125)"},
      {"sunshine_duration", "62", 1440, "looks like % (62 % = 0.62)"},
      // Wind speed in m/s, below the strongest gust measured.
      {"wind_speed", "35", 1440, ""},
      {
          "wind_speed",
          "130",
          1440,
          "130 m/s lies above 113 m/s",
      },
      {"wind_speed", "-1", 1440, "a wind speed is never negative"},
      // Global radiation in Wh/m2 per step: at most 1410 Wh/m2 per hour of the step.
      {"global_radiation", "8000", 1440, ""},
      {"global_radiation", "1500", 60, "1500 Wh/m2 lies above 1410 Wh/m2 in a step of 1 h"},
      {"global_radiation", "40000", 0, "40000 Wh/m2 lies above 33840 Wh/m2 in a step of 24 h"},
      {"vapor_pressure", "12.5", 1440, ""},
      {"vapor_pressure_14", "1250", 1440, "The value looks like Pa (1250 Pa = 12.5 hPa): write hPa"},
      {"irrigation_amounts", "40", 1440, ""},
      {"irrigation_amounts", "-5", 1440, "an irrigation amount is never negative"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " " + c.text);
    const MeteoVariableRange* range = MeteoVariableRange::Find(c.variable);
    ASSERT_NE(range, nullptr);
    const std::string fault = range->Fault(std::stod(c.text), c.text, c.step_minutes, 999, "[x]");
    if (std::string(c.fault).empty()) {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
  }
}

// Jennings (1950), world-record point rainfall envelope P = 422 mm x D(h)^0.475, evaluated with
// python3 (422 * 24 ** 0.475 = 1909.4697858113661, 422 * 6 ** 0.475 = 988.4035461927077); the
// radiation bound is 1410 Wh/m2 per hour of the step.
TEST(MeteoVariableRange, BoundsOfQuantitiesSummedOverTheStepGrowWithIt) {
  const MeteoVariableRange& rain = *MeteoVariableRange::Find("precipitation");
  EXPECT_NEAR(rain.UpperBound(60), 422, 1e-9);
  EXPECT_NEAR(rain.UpperBound(360), 988.4035461927077, 1e-9);
  EXPECT_NEAR(rain.UpperBound(1440), 1909.4697858113661, 1e-9);
  EXPECT_NEAR(rain.UpperBound(0), rain.UpperBound(1440), 1e-12) << "a single record counts as a daily step";
  EXPECT_NEAR(MeteoVariableRange::Find("global_radiation")->UpperBound(1440), 33840, 1e-9);
  EXPECT_EQ(MeteoVariableRange::Find("temperature")->UpperBound(60), 60);
}

TEST(MeteoVariableRange, VariablesWithoutARangeAreNotJudged) {
  for (const char* name : {"net_radiation", "temperature_max", "snow_depth", "Temperature"}) {
    EXPECT_EQ(MeteoVariableRange::Find(name), nullptr) << name;
  }
}

TEST(MeteoVariableRange, MissingCodesAreNinesBehindAMinus) {
  const struct {
    const char* text;
    bool code;
  } cases[] = {{"-99.9", true}, {"-99", true},    {"-999", true},  {"-9999.0", true},  {"-99.99", true}, {"-9", false},
               {"-98", false},  {"-99.5", false}, {"99.9", false}, {"-999.90", false}, {"-99.", true}};
  for (const auto& c : cases) EXPECT_EQ(LooksLikeMissingCode(c.text), c.code) << c.text;
}

TEST(MeteoVariableRange, TemperatureLapseRatesBeyondAnyBasinAreNamedPerHundredMetres) {
  const struct {
    double rate;
    const char* fault;  // empty: the rate can hold
  } cases[] = {
      {-0.0065, ""},
      {-0.0098, ""},
      {0.0065, ""},  // an inversion: only unusual, warned by the section's reader
      {-0.03, ""},
      {-0.65, "-0.65 degC per m is -65 degC per 100 m"},
      {-0.65, "The rate looks like degC per 100 m (-0.65 degC per 100 m = -0.0065 degC per m): write degC per m"},
      {0.5, "looks like degC per 100 m (0.5 degC per 100 m = 0.005 degC per m)"},
      {-6.5, "write degC per m (-0.0065)"},
  };
  for (const auto& c : cases) {
    const std::string fault = TemperatureLapseRateFault(c.rate);
    if (std::string(c.fault).empty()) {
      EXPECT_EQ(fault, "") << c.rate;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.rate << ": " << fault;
    }
  }
}

// Station files read through the interpolator's inputs over the run's period.
class StationValueCheckTest : public MeteoTest {
 protected:
  static constexpr const char* kHeader =
      "t\nYY MM DD HH 500 700 900\nYY MM DD HH 1000 2000 3000\nYY MM DD HH 5000 6000 7000\nYY MM DD HH A B C\n";

  // Opens stations.txt (kHeader + records) for variable over start .. end with nodata 999.
  int Open(const std::string& variable, const std::string& records, const ModelDate& end, double scaling = 1,
           int method = 1, const std::string& header = kHeader) {
    const std::string file = Write("stations.txt", header + records);
    return CodeOf([&] {
      InterpolatorInputs in(log_.get(), variable, method, 999, ModelDate{24, 1, 1, 2001}, end);
      in.SetValueCheck(MeteoVariableRange::Find(variable), scaling, "[" + variable + "]");
      in.OpenStationFiles({{file, 0}});
    });
  }
  // Daily records from 1.1.2001 on, each line made by row(day index from 0).
  template <typename Row>
  static std::string Days(int count, Row row) {
    std::string text;
    ModelDate d{24, 1, 1, 2001};
    static const int kDays[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int k = 0; k < count; ++k) {
      text +=
          std::to_string(d.year) + " " + std::to_string(d.month) + " " + std::to_string(d.day) + " 24 " + row(k) + "\n";
      if (++d.day > kDays[d.month]) {
        d.day = 1;
        if (++d.month > 12) {
          d.month = 1;
          ++d.year;
        }
      }
    }
    return text;
  }
};

TEST_F(StationValueCheckTest, AValueOutsideItsRangeStopsWithCode49NamingLineStationAndSlip) {
  const std::string records = "2001 1 1 24 271.2 270.4 269.9\n2001 1 2 24 272.0 271.1 270.2\n";
  EXPECT_EQ(Open("temperature", records, {24, 2, 1, 2001}), 49);
  EXPECT_TRUE(FatalLogged("line 6 of " + Path("stations.txt") +
                          " (\"2001 1 1 24 271.2 270.4 269.9\"), station 1 (A): "
                          "271.2 degC lies above 60 degC"))
      << Console();
  EXPECT_TRUE(Logged("The value looks like K (271.2 K = -1.95 degC)")) << Console();
}

TEST_F(StationValueCheckTest, AValueBeyondTheNodataLimitIsMissingAndNotJudged) {
  // -99.9 is read as a value with the limit 999 (code 49), as missing with the limit 99.
  const std::string records = "2001 1 1 24 -1 -2 -99.9\n2001 1 2 24 0 1 2\n";
  EXPECT_EQ(Open("temperature", records, {24, 2, 1, 2001}), 49);
  EXPECT_TRUE(FatalLogged("line 6 of " + Path("stations.txt"))) << Console();
  EXPECT_TRUE(Logged("station 3 (C): -99.9 degC lies below -90 degC")) << Console();
  EXPECT_TRUE(Logged("-99.9 looks like a missing-value code")) << Console();
  EXPECT_EQ(Open("temperature", "2001 1 1 24 -1 -2 -9999\n2001 1 2 24 0 1 2\n", {24, 2, 1, 2001}), 0) << Console();
}

TEST_F(StationValueCheckTest, OnlyTheRecordsOfTheRunAreJudged) {
  // The bad value lies after the run's end.
  const std::string records = "2001 1 1 24 1 2 3\n2001 1 2 24 1 2 3\n2001 1 3 24 1 2 300\n";
  EXPECT_EQ(Open("temperature", records, {24, 2, 1, 2001}), 0) << Console();
  EXPECT_EQ(Open("temperature", records, {24, 3, 1, 2001}), 49) << Console();
  EXPECT_TRUE(FatalLogged("line 8 of " + Path("stations.txt"))) << Console();
}

TEST_F(StationValueCheckTest, TheScalingFactorGivesTheUnit) {
  // Precipitation in tenths of a mm with the factor 0.1; humidity in percent with 0.01.
  EXPECT_EQ(Open("air_humidity", "2001 1 1 24 76 80 90\n2001 1 2 24 50 60 70\n", {24, 2, 1, 2001}, 0.01), 0)
      << Console();
  EXPECT_EQ(Open("air_humidity", "2001 1 1 24 76 80 90\n2001 1 2 24 50 60 70\n", {24, 2, 1, 2001}), 49);
  EXPECT_TRUE(Logged("76 lies above 1.05: relative humidity is a fraction")) << Console();
}

TEST_F(StationValueCheckTest, ADecimalCommaStopsWithCode49SayingSo) {
  const std::string records = "2001 1 1 24 0.0 1.2 0\n2001 1 2 24 2,5 1 0\n";
  // Whatever the variable: also one without a range, and the files of methods 6 and 8.
  for (const char* variable : {"precipitation", "snow_depth"}) {
    EXPECT_EQ(Open(variable, records, {24, 2, 1, 2001}), 49) << variable;
    EXPECT_TRUE(FatalLogged("line 7 of " + Path("stations.txt") +
                            " (\"2001 1 2 24 2,5 1 0\"), station 1 (A): \"2,5\" "
                            "is a number with a decimal comma"))
        << Console();
  }
  // In the header an altitude or coordinate with a comma would move the station.
  const std::string header =
      "t\nYY MM DD HH 500 700,5 900\nYY MM DD HH 1000 2000 3000\nYY MM DD HH 5000 6000 7000\nYY MM DD HH A B C\n";
  EXPECT_EQ(Open("precipitation", "2001 1 1 24 0 0 0\n", {24, 1, 1, 2001}, 1, 1, header), 49);
  EXPECT_TRUE(FatalLogged("line 2 of " + Path("stations.txt") +
                          ", station 2: \"700,5\" is a number with a decimal "
                          "comma"))
      << Console();
}

// A separator after a value (a tab-separated file written with a comma after every line's last
// value) stops at the first such line naming the value; a station left without any value in the
// run's period, some of its fields no number, stops too, naming it; one value is enough.
TEST_F(StationValueCheckTest, ASeparatorAfterAValueOrAStationWithoutValuesStops) {
  const struct {
    const char* name;
    std::string records;
    int code;
    std::string says;
  } cases[] = {
      {"trailing comma", "2001\t1\t1\t24\t1\t2\t3,\n2001\t1\t2\t24\t1\t2\t3,\n", 49,
       "line 6 of " + Path("stations.txt") + " (\"2001\t1\t1\t24\t1\t2\t3,\"), station 3 (C): \"3,\" ends in a ','"},
      {"trailing semicolon", "2001 1 1 24 1 2 3\n2001 1 2 24 1 2; 3\n", 49, "line 7 of " + Path("stations.txt") + " (\"2001 1 2 24 1 2; 3\"), station 2 (B): \"2;\" ends in a ';'"},
      {"no value", "2001 1 1 24 1 2 -9999\n2001 1 2 24 1 2 x\n", 49,
       Path("stations.txt") + ", lines 6 to 7: station 3 (C) hold(s) no value in the 2 records of the run's period"},
      {"one value", "2001 1 1 24 1 2 -9999\n2001 1 2 24 1 2 5\n", 0, ""},
      // Written as missing throughout: the user's statement, a WARNING.
      {"only missing codes", "2001 1 1 24 1 2 -9999\n2001 1 2 24 1 2 -9999\n", 0,
       Path("stations.txt") + ", lines 6 to 7: station 3 (C) hold(s) only missing values in the 2 records"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Open("temperature", c.records, {24, 2, 1, 2001}), c.code) << c.name << Console();
    if (!c.says.empty()) {
      EXPECT_TRUE(c.code != 0 ? FatalLogged(c.says) : WarningLogged(c.says)) << c.name << Console();
    }
  }
}

TEST_F(StationValueCheckTest, PrecipitationInMetresFailsTheYearlySum) {
  // A humid basin's year: 859 mm in the stations' mean; in metres 0.859.
  const auto rain = [](double scale) {
    return [scale](int day) {
      const double v = day % 3 == 0 ? 7.05 * scale : 0.0;
      const std::string t = std::to_string(v);
      return t + " " + t + " " + t;
    };
  };
  EXPECT_EQ(Open("precipitation", Days(365, rain(1)), {24, 31, 12, 2001}), 0) << Console();
  EXPECT_EQ(Open("precipitation", Days(365, rain(0.001)), {24, 31, 12, 2001}), 49);
  EXPECT_TRUE(FatalLogged(Path("stations.txt") + ", lines 6 to 370: the mean of the stations' precipitation sums to "
                                                 "0.86 mm a year over the 365 days of the run, below 10 mm"))
      << Console();
  EXPECT_TRUE(Logged("The values look like metres: write mm (m x 1000, 861 mm a year)")) << Console();
  // A run shorter than a year has no yearly sum.
  EXPECT_EQ(Open("precipitation", Days(365, rain(0.001)), {24, 30, 6, 2001}), 0) << Console();
}

// A year below 10 mm is a hyper-arid basin or a run without rain: one WARNING naming the sum and
// its reading in metres, and the run goes on. Only amounts that all lie below the 0.1 mm a gauge
// resolves show metres (the test above).
TEST_F(StationValueCheckTest, AnAridOrDryYearRunsWithAWarning) {
  const auto rain = [](double amount, int every) {
    return [amount, every](int day) {
      std::ostringstream v;
      v << (day % every == 0 ? amount : 0.0);
      return v.str() + " " + v.str() + " " + v.str();
    };
  };
  const struct {
    const char* what;
    std::string records;
    double scaling;
    std::string warning;
  } cases[] = {
      {"a hyper-arid year at a gauge's resolution", Days(365, rain(0.2, 30)), 1,
       ", lines 6 to 370: the mean of the stations' precipitation sums to 2.6 mm a year over the 365 days of the run, "
       "below 10 mm: a hyper-arid basin (the driest stations on earth, in the Atacama desert, record about 1 mm a "
       "year), or values in another unit (in metres they would sum to 2602 mm); the run takes them as mm "
       "([precipitation])"},
      {"a humid year scaled to 5 mm with the section's factor", Days(365, rain(7.05, 3)), 5.0 / 859,
       ", lines 6 to 370: the mean of the stations' precipitation sums to 5.01 mm a year"},
      {"no rain at all", Days(365, rain(0, 1)), 1,
       ", lines 6 to 370: the stations hold no precipitation in the 365 days of the run: a run without rain (a "
       "recession or groundwater test)"},
  };
  for (const auto& c : cases) {
    console_.str("");
    EXPECT_EQ(Open("precipitation", c.records, {24, 31, 12, 2001}, c.scaling), 0) << c.what << "\n" << Console();
    EXPECT_TRUE(WarningLogged(Path("stations.txt") + c.warning)) << c.what << "\n" << Console();
  }
}

// A whole file in another unit that no single value shows: wind in km/h of a calm site (its mean
// usual as m/s, its strongest steps hurricane force), and amounts already in mm with the factor
// for tenths of a mm (written with decimals, which tenths never are). The right unit runs silent.
TEST_F(StationValueCheckTest, AWholeFileInAnotherUnitIsOneWarning) {
  const auto series = [](const char* usual, const char* strong, int every) {
    return [=](int day) { return std::string(day % every == 0 ? strong : usual); };
  };
  const struct {
    const char* what;
    const char* variable;
    std::string records;
    double scaling;
    std::string warning;  // empty: none
  } cases[] = {
      {"wind in km/h, mean 8", "wind_speed", Days(60, series("6 7 5", "45 38 41", 10)), 1,
       ", lines 6 to 65 (the largest at line 6): wind_speed, largest of a calm series = 45 m/s lies above the usual "
       "32.7 m/s"},
      {"the same wind in m/s", "wind_speed", Days(60, series("1.7 1.9 1.4", "12.5 10.6 11.4", 10)), 1, ""},
      {"mm with the factor for tenths", "precipitation", Days(60, series("0 0 0", "2.4 3.1 0.7", 3)), 0.1,
       ", lines 6 to 65: the scaling factor 0.1 takes the amounts for tenths of a mm, but 60 of the 60 amounts other "
       "than 0 are written with decimals"},
      {"tenths of a mm with their factor", "precipitation", Days(60, series("0 0 0", "24 31 7", 3)), 0.1, ""},
  };
  for (const auto& c : cases) {
    console_.str("");
    EXPECT_EQ(Open(c.variable, c.records, {24, 1, 3, 2001}, c.scaling), 0) << c.what << "\n" << Console();
    if (c.warning.empty()) {
      EXPECT_EQ(Console().find("WARNING"), std::string::npos) << c.what << "\n" << Console();
    } else {
      EXPECT_TRUE(WarningLogged(Path("stations.txt") + c.warning)) << c.what << "\n" << Console();
    }
  }
}

TEST_F(StationValueCheckTest, AStationColumnWrittenTwiceIsOneWarning) {
  const std::string header =
      "t\nYY MM DD HH 500 700 700\nYY MM DD HH 1000 2000 2000\nYY MM DD HH 5000 6000 6000\nYY MM DD HH A B B2\n";
  EXPECT_EQ(Open("precipitation", "2001 1 1 24 0 1.5 1.5\n2001 1 2 24 3 0.2 0.2\n", {24, 2, 1, 2001}, 1, 1, header), 0);
  EXPECT_TRUE(WarningLogged(Path("stations.txt") +
                            " ([precipitation]): station 2 (B) and station 3 (B2) stand at the "
                            "same place (x = 2000, y = 6000, 700 m) and hold the same value in every record"))
      << Console();
  // The same place with other values is no copy.
  console_.str("");
  EXPECT_EQ(Open("precipitation", "2001 1 1 24 0 1.5 1.5\n2001 1 2 24 3 0.2 0.4\n", {24, 2, 1, 2001}, 1, 1, header), 0);
  EXPECT_FALSE(Logged("hold the same value")) << Console();
}

}  // namespace

namespace {

// Temperature regressions of a text regression file: a slope per 100 m in a record of the run's
// period stops with code 49 at its line; a record without regression (a1 below -N) is not judged.
TEST_F(StationValueCheckTest, ATemperatureRegressionSlopePerHundredMetresStopsAtItsLine) {
  const auto open = [&](const std::string& variable, const std::string& records) {
    const std::string file = Write("regression.txt", "jr mo header\n" + records);
    return CodeOf([&] {
      InterpolatorInputs in(log_.get(), variable, 2, 999, ModelDate{24, 1, 1, 2001}, ModelDate{24, 3, 1, 2001});
      in.SetValueCheck(MeteoVariableRange::Find(variable), 1, "[" + variable + "]");
      in.OpenRegressionFile(file);
    });
  };
  const std::string good = "2001 1 1 24 10 -0.0065 500 9 0.02 1500 8 -0.003 -9999 0 0\n";
  const std::string none = "2001 1 2 24 -9999 -0.65 500 9 -0.65 1500 8 -0.65 -9999 0 0\n";
  const std::string bad = "2001 1 3 24 10 -0.0065 500 9 -0.65 1500 8 -0.003 -9999 0 0\n";
  const std::string good3 = "2001 1 3 24 10 -0.0065 500 9 0.02 1500 8 -0.003 -9999 0 0\n";
  EXPECT_EQ(open("temperature", good + none + good3), 0) << Console();
  EXPECT_EQ(open("temperature", good + none + bad), 49);
  EXPECT_TRUE(FatalLogged("line 4 of " + Path("regression.txt") + " (\"" + bad.substr(0, bad.size() - 1) +
                          "\"), the slope b2 of the regression of temperature: -0.65 degC per m is -65 degC per 100 m"))
      << Console();
  EXPECT_TRUE(Logged("The rate looks like degC per 100 m (-0.65 degC per 100 m = -0.0065 degC per m)")) << Console();
  // Precipitation gradients have no such bound.
  EXPECT_EQ(open("precipitation", good + none + bad), 0) << Console();
}

}  // namespace

}  // namespace station_value_range_test
