#include "meteo/interpolator_inputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meteo/meteo_test_support.h"

namespace interpolator_inputs_test {

namespace {

const ModelDate kStart{1, 1, 1, 2000};  // hour, day, month, year
const ModelDate kEnd{0, 1, 1, 2001};
const std::string kRule = "-----------------------------------------------------------------------------";

class InterpolatorInputsTest : public MeteoTest {
 protected:
  InterpolatorInputs Inputs(int method, const ModelDate& end = kEnd) {
    return InterpolatorInputs(log_.get(), "temperature", method, 999, kStart, end);
  }
  static InterpolatorInputs::StationFileName Station(const std::string& fixture) { return {MeteoFixture(fixture), 0}; }
};

TEST_F(InterpolatorInputsTest, StationFilesAdvanceTogetherUntilARecordIsMissing) {
  // A run that ends at hour 3 never reaches the record the gradient file is missing.
  InterpolatorInputs in = Inputs(6, ModelDate{3, 1, 1, 2000});
  in.OpenStationFiles({Station("stations_residuals.txt"), Station("stations_gradients.txt")});
  EXPECT_EQ(in.currentDate, kStart);
  in.ReadNextRecord();
  in.ReadNextRecord();
  EXPECT_EQ(in.currentDate, (ModelDate{3, 1, 1, 2000}));
  EXPECT_EQ(in.StationFiles()[0].stationValue[2], 6);
  EXPECT_EQ(in.StationFiles()[1].stationValue[2], -0.006);
  in.ReadNextRecord();
  EXPECT_TRUE(in.IsFinished());

  // Over a longer run the gradient file skips hour 4: the files stop at their opening, at the
  // gradient file's own line, before any step.
  InterpolatorInputs longer = Inputs(6);
  EXPECT_EQ(CodeOf([&] {
              longer.OpenStationFiles({Station("stations_residuals.txt"), Station("stations_gradients.txt")});
            }),
            49);
  EXPECT_TRUE(FatalLogged("line 9 of " + MeteoFixture("stations_gradients.txt") +
                          ": the record of 1.1.2000 5 h is not one time step (60 minutes) after the record before "
                          "it, of 1.1.2000 3 h"))
      << Console();
}

TEST_F(InterpolatorInputsTest, StationFilesOfDifferentStepsStopWhereTheirDatesDisagree) {
  // Both files are in step on their own; the second one has a step of two hours.
  const std::string two_hourly =
      Write("two_hourly.txt",
            "two-hourly\nYY MM DD HH 500 1500\nYY MM DD HH 100 200\nYY MM DD HH 300 400\nYY MM DD HH "
            "s1 s2\n2000 1 1 1 1 2\n2000 1 1 3 3 4\n2000 1 1 5 3 4\n");
  InterpolatorInputs in = Inputs(6);
  // Found when the files are opened: their second records part.
  EXPECT_EQ(CodeOf([&] { in.OpenStationFiles({Station("stations_residuals.txt"), {two_hourly, 0}}); }), 73);
  // One FATAL entry holds the date of every file.
  EXPECT_TRUE(FatalLogged("error reading date from stationfiles:\nfile " + MeteoFixture("stations_residuals.txt") +
                          ": YYYY=2000, MM=1, DD=1, HH=2\nfile " + two_hourly + ": YYYY=2000, MM=1, DD=1, HH=3\n"))
      << Console();
}

TEST_F(InterpolatorInputsTest, AFirstFileThatEndsEarlyEndsTheRunNormally) {
  const std::string shorter =
      Write("short.txt",
            "short\nYY MM DD HH 500 1500\nYY MM DD HH 100 200\nYY MM DD HH 300 400\nYY MM DD HH "
            "s1 s2\n2000 1 1 1 1 2\n2000 1 1 2 3 4\n");
  InterpolatorInputs in = Inputs(6);
  in.OpenStationFiles({{shorter, 0}, Station("stations_gradients.txt")});
  in.ReadNextRecord();
  EXPECT_FALSE(in.IsFinished());
  EXPECT_EQ(CodeOf([&] { in.ReadNextRecord(); }), 0);
  EXPECT_TRUE(in.IsFinished());
}

TEST_F(InterpolatorInputsTest, TheSecondStationFileMustDescribeTheSameStations) {
  struct Case {
    std::string second;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"stations_three.txt", "\n------- Error 73 in Interpolation input data ---------\nmeteorological station files " +
                                 MeteoFixture("stations_three.txt") + " \nand " +
                                 MeteoFixture("stations_residuals.txt") +
                                 " contain a different number of stations \n(3 and 2, resp.)\n"},
      {"stations_moved.txt",
       "\n------- Error 73 in Interpolation input data ---------\nAltitude and/or coordinates of "
       "station 2 are different in\nmeteorological station files " +
           MeteoFixture("stations_moved.txt") + "\nH: 1500,\tX: 250\tY: 400\nand\n" +
           MeteoFixture("stations_residuals.txt") + "\nH: 1500,\tX: 200\tY: 400\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    InterpolatorInputs in = Inputs(8);
    EXPECT_EQ(CodeOf([&] { in.OpenStationFiles({Station("stations_residuals.txt"), Station(c.second)}); }), 73);
    EXPECT_TRUE(FatalLogged(c.message)) << Console();
  }
}

TEST_F(InterpolatorInputsTest, StationAndRegressionDatesMustAgree) {
  // Up to hour 2 the files agree.
  InterpolatorInputs in = Inputs(3, ModelDate{2, 1, 1, 2000});
  in.OpenStationFiles({Station("stations_residuals.txt")});
  in.OpenRegressionFile(MeteoFixture("regression_hourly.txt"));
  EXPECT_EQ(in.Regression()->coefficients.a[1], 10);
  in.ReadNextRecord();
  EXPECT_EQ(in.currentDate, (ModelDate{2, 1, 1, 2000}));
  EXPECT_EQ(in.Regression()->coefficients.a[1], 11);

  // Over a longer run the regression file misses hour 3: found when it is opened.
  InterpolatorInputs longer = Inputs(3);
  longer.OpenStationFiles({Station("stations_residuals.txt")});
  EXPECT_EQ(CodeOf([&] { longer.OpenRegressionFile(MeteoFixture("regression_hourly.txt")); }), 49);
  EXPECT_TRUE(FatalLogged("line 4 of " + MeteoFixture("regression_hourly.txt") +
                          ": the record of 1.1.2000 4 h is not one time step (60 minutes) after the record before "
                          "it, of 1.1.2000 2 h"))
      << Console();

  // A regression file in steps of two hours parts from the hourly station file at its second record.
  const std::string two_hourly =
      Write("regression_two_hourly.txt",
            "jr mo two-hourly\n2000 1 1 1 10 -0.0065 500 9 -0.004 1500 8 -0.003 -9999 0 0\n"
            "2000 1 1 3 11 -0.0065 500 9 -0.004 1500 8 -0.003 -9999 0 0\n");
  InterpolatorInputs parting = Inputs(3);
  parting.OpenStationFiles({Station("stations_residuals.txt")});
  EXPECT_EQ(CodeOf([&] { parting.OpenRegressionFile(two_hourly); }), 52);
  EXPECT_TRUE(FatalLogged(kRule +
                          "\nerror in date column of temperature for IDW*Regress \n\nDate from station/regress "
                          "file " +
                          MeteoFixture("stations_residuals.txt") + ":\n1.1.2000 2 h\n\nbut date from regres file " +
                          two_hourly + ":\n1.1.2000 3 h\n\n" + kRule + "\n"))
      << Console();
}

TEST_F(InterpolatorInputsTest, TheEndDateEndsTheDataWithoutReading) {
  // Method 2: the regression file alone; method 1: a station file.
  for (const int method : {2, 1}) {
    SCOPED_TRACE(method);
    InterpolatorInputs in = Inputs(method, ModelDate{2, 1, 1, 2000});
    if (method == 2) {
      in.OpenRegressionFile(MeteoFixture("regression_hourly.txt"));
    } else {
      in.OpenStationFiles({Station("stations_residuals.txt")});
    }
    in.ReadNextRecord();
    EXPECT_FALSE(in.IsFinished());
    EXPECT_EQ(in.currentDate, (ModelDate{2, 1, 1, 2000}));
    in.ReadNextRecord();
    EXPECT_TRUE(in.IsFinished());
    EXPECT_EQ(in.currentDate, (ModelDate{2, 1, 1, 2000}));
  }
}

TEST_F(InterpolatorInputsTest, CtrlCOptionOneAndSpinUpRewind) {
  InterpolatorInputs in = Inputs(4);
  in.OpenStationFiles({Station("stations_residuals.txt")});
  in.ReadNextRecord();
  in.SetEndDateToActual();
  EXPECT_EQ(in.endKey, DateKey(2000, 1, 1, 2));
  in.ReadNextRecord();
  EXPECT_TRUE(in.IsFinished());

  in.RewindInputs();
  EXPECT_FALSE(in.IsFinished());
  EXPECT_EQ(in.currentDate, kStart);
  in.ReadNextRecord();  // the start record again
  std::int64_t hour, day, month, year;
  in.GetActualDate(hour, day, month, year);
  EXPECT_EQ((ModelDate{hour, day, month, year}), kStart);
  EXPECT_EQ(in.StationFiles()[0].stationValue[1], 1);
}

TEST_F(InterpolatorInputsTest, AGridListGivesTheDate) {
  InterpolatorInputs in(log_.get(), "temperature", 9, 999, {0, 1, 1, 2000}, kEnd);
  EXPECT_EQ(in.currentDate, (ModelDate{-1000, -1000, -1000, -1000}));
  in.OpenGridList(Station("gridlist.txt"));
  EXPECT_EQ(in.currentDate, (ModelDate{24, 31, 12, 1999}));  // "2000 1 1 0": hour 24 of the day before
  EXPECT_EQ(in.GridList()->GifPixelSize(), 100);
  in.ReadNextRecord();
  EXPECT_EQ(in.currentDate, (ModelDate{1, 1, 1, 2000}));
  EXPECT_EQ(in.GridList()->currentGridName, "-9999");
}

}  // namespace

}  // namespace interpolator_inputs_test
