#include "meteo/station_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "meteo/meteo_test_support.h"

namespace station_file_test {

namespace {

constexpr double kN = 999;  // nodata bound of the tests: values outside [-999, 999] are missing (-1000)
constexpr double kMissing = -1000;
const ModelDate kStart{0, 1, 1, 2000};  // hour, day, month, year
constexpr std::int64_t kNoEnd = DateKey(2100, 1, 1, 0);

// Header of three stations, no additional column.
const std::string kHeader =
    "precipitation mm\n"
    "YY MM DD HH 512 730 1020\n"
    "YY MM DD HH 3500100 3501200 3502300\n"
    "YY MM DD HH 5600100 5600200 5600300\n"
    "YY MM DD HH st1 st2 st3\n";

class StationFileTest : public MeteoTest {
 protected:
  StationFile Open(const std::string& text, std::int64_t cache_bytes = StationFile::kCacheBytes,
                   int additional_columns = 0, const ModelDate& start = kStart) {
    StationFile f(log_.get(), "precipitation", Write("stations.txt", text), additional_columns, kN, cache_bytes);
    f.ReadStationDescription();
    f.FindStartDate(start);
    return f;
  }
};

TEST(StationFileCache, CapacityFromTheStationCount) {
  struct Case {
    std::int64_t stations;
    std::int64_t capacity;
  };
  for (const Case c : {Case{10, 17476}, Case{100000, 2}, Case{131067, 2}, Case{131068, 1}, Case{1000000, 1}}) {
    EXPECT_EQ(StationFile::CacheCapacity(c.stations), c.capacity) << c.stations << " stations";
  }
}

TEST_F(StationFileTest, HeaderGivesStationsAndTheirGeometry) {
  struct Case {
    std::string what;
    std::string line2;
    int additional_columns;
    std::vector<double> altitudes;
  };
  const std::vector<Case> cases = {
      // The count stops at the first field that is not a number.
      {"numbers then a word", "YY MM DD HH 512 730 1020 total 5", 0, {512, 730, 1020}},
      {"one additional column", "YY MM DD HH extra 512 730", 1, {512, 730}},
      {"tabs and blanks", "YY\tMM  DD HH\t512\t\t730", 0, {512, 730}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string x_line = "a b c d";
    std::string y_line = "a b c d";
    for (int k = 0; k < c.additional_columns; ++k) {
      x_line += " e";
      y_line += " e";
    }
    for (std::size_t k = 0; k < c.altitudes.size(); ++k) {
      x_line += " " + std::to_string(100 * (k + 1));
      y_line += k == 0 ? " north" : " " + std::to_string(200 * (k + 1));  // no number gives 0
    }
    StationFile f(log_.get(), "temperature", Write("h.txt", "title\n" + c.line2 + "\n" + x_line + "\n" + y_line + "\n"),
                  c.additional_columns, kN);
    f.ReadStationDescription();
    ASSERT_EQ(f.stationCount, static_cast<int>(c.altitudes.size()));
    for (int k = 1; k <= f.stationCount; ++k) {
      EXPECT_EQ(f.stationAltitude[k], c.altitudes[k - 1]);
      EXPECT_EQ(f.stationX[k], 100.0 * k);
      EXPECT_EQ(f.stationY[k], k == 1 ? 0.0 : 200.0 * k);
      EXPECT_EQ(f.stationValue[k], kMissing);
    }
    EXPECT_TRUE(Logged(" (" + std::to_string(c.altitudes.size()) + ") Stationen "));
  }
  EXPECT_TRUE(Logged("reading station description for temperature from " + Path("h.txt") + " ..."));
}

TEST_F(StationFileTest, BadHeadersStopWithCode49) {
  struct Case {
    std::string fixture;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no_station.txt", "no station in " + MeteoFixture("no_station.txt") +
                             " for precipitation: line 2 holds no number after its 4 heading fields"},
      {"short_header.txt", "error reading station description from " + MeteoFixture("short_header.txt") +
                               ": line 3 holds 6 fields, 7 expected (4 + 0 heading fields and 3 stations)"},
      {"short_altitude_line.txt", "line 2 of " + MeteoFixture("short_altitude_line.txt") +
                                      " (the station altitudes) holds 2 values, line 3 (x coordinates) holds 3: every "
                                      "header line holds one value per station; an altitude is missing in line 2"},
      {"missing.txt", "\nerror opening " + MeteoFixture("missing.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    StationFile f(log_.get(), "precipitation", MeteoFixture(c.fixture), 0, kN);
    EXPECT_EQ(CodeOf([&] { f.ReadStationDescription(); }), 49);
    EXPECT_TRUE(FatalLogged(c.message)) << Console();
  }
}

TEST_F(StationFileTest, StartRecordIsTheLineOfTheStartDate) {
  StationFile f(log_.get(), "precipitation", MeteoFixture("stations_hourly.txt"), 0, kN);
  f.ReadStationDescription();
  f.FindStartDate({0, 1, 2, 1999});
  EXPECT_EQ(f.fileDate, (ModelDate{24, 31, 1, 1999}));  // hour 0 of 1.2.1999, as hour 24 of the day before
  EXPECT_EQ(f.stationValue[1], 3.25);
  EXPECT_EQ(f.stationValue[2], kMissing);  // -9999
  EXPECT_FALSE(f.allEqual);
  EXPECT_TRUE(Logged("looking for starting date 1.2.1999 for precipitation in " + MeteoFixture("stations_hourly.txt")));
  // One dot for every month passed: hour 0 of the first of a month is hour 24 of the month before,
  // which the search does not count.
  EXPECT_TRUE(Logged("looking for starting date 1.2.1999")) << Console();

  // The first block begins with the record after the start record.
  bool finished = false;
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_EQ(f.fileDate, (ModelDate{1, 1, 2, 1999}));
  EXPECT_EQ(f.stationValue[1], 0.5);
}

TEST_F(StationFileTest, AFileWithoutTheStartDateStopsWithCode51) {
  StationFile f(log_.get(), "precipitation", MeteoFixture("stations_hourly.txt"), 0, kN);
  f.ReadStationDescription();
  EXPECT_EQ(CodeOf([&] { f.FindStartDate({5, 1, 1, 1990}); }), 51);
  EXPECT_TRUE(
      FatalLogged("\nfile " + MeteoFixture("stations_hourly.txt") + " dosnt contain date 1.1.1990, hour 5(feof)!"))
      << Console();
}

// One record line after the start record, taken by the first NextStationRecord; the second finds
// the end of the file.
struct RecordCase {
  std::string what;
  std::string line;
  std::optional<ModelDate> date;  // none: the record ends the data
  std::vector<double> values;
  bool all_equal = false;
  std::string warning;
  // The start record: the record line must lie after it.
  std::string start_line = "2000 1 1 0 1 1 1\n";
  ModelDate start = kStart;
};

RecordCase Rec(std::string what, std::string line, std::optional<ModelDate> date, std::vector<double> values = {},
               bool all_equal = false, std::string warning = "") {
  return {std::move(what), std::move(line), date, std::move(values), all_equal, std::move(warning)};
}

RecordCase After(RecordCase c, std::string start_line, ModelDate start) {
  c.start_line = std::move(start_line);
  c.start = start;
  return c;
}

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }

class StationRecordCase : public StationFileTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(StationRecordCase, TakesTheRecord) {
  const RecordCase& c = GetParam();
  StationFile f = Open(kHeader + c.start_line + c.line, StationFile::kCacheBytes, 0, c.start);
  bool finished = false;
  f.NextStationRecord(kNoEnd, finished);
  if (!c.date) {
    EXPECT_TRUE(finished);
    return;
  }
  ASSERT_FALSE(finished);
  EXPECT_EQ(f.fileDate, *c.date);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(f.stationValue[k], c.values[k - 1]) << "station " << k;
  EXPECT_EQ(f.allEqual, c.all_equal);
  if (!c.warning.empty()) {
    EXPECT_TRUE(WarningLogged("1 records of " + Path("stations.txt") + c.warning)) << Console();
  }
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_TRUE(finished);  // the file ends, without end marker
}

const std::string kNoNumbers =
    " from line 7 on hold fields that are no numbers or too few values; these values count as missing";

INSTANTIATE_TEST_SUITE_P(
    Cases, StationRecordCase,
    ::testing::Values(
        After(Rec("year 99", "99 12 31 24 1 2 3\n", ModelDate{24, 31, 12, 1999}, {1, 2, 3}), "1999 12 31 0 1 1 1\n",
              ModelDate{0, 31, 12, 1999}),
        After(Rec("year 0 with month and day", "0 1 1 0 1 1 1\n", ModelDate{0, 1, 1, 1900}, {1, 1, 1}, true),
              "1899 12 31 0 1 1 1\n", ModelDate{0, 31, 12, 1899}),
        After(Rec("four-digit year", "1999 7 4 12 1 2 3\n", ModelDate{12, 4, 7, 1999}, {1, 2, 3}), "1999 7 4 0 1 1 1\n",
              ModelDate{0, 4, 7, 1999}),
        Rec("end marker", "0 0 0 5 1 2 3\n", std::nullopt), Rec("end marker without values", "0 0 0 0\n", std::nullopt),
        Rec("values outside the bound", "2000 1 2 0 1200 -999 999\n", ModelDate{24, 1, 1, 2000}, {kMissing, -999, 999}),
        Rec("all missing", "2000 1 2 0 -9999 1000 -1000\n", ModelDate{24, 1, 1, 2000}, {kMissing, kMissing, kMissing},
            true),
        Rec("valid values equal", "2000 1 2 0 1.5 -9999 1.5\n", ModelDate{24, 1, 1, 2000}, {1.5, kMissing, 1.5}, true),
        Rec("valid values differ", "2000 1 2 0 1.5 1.4 -9999\n", ModelDate{24, 1, 1, 2000}, {1.5, 1.4, kMissing}),
        Rec("no number", "2000 1 2 0 x 2 nan\n", ModelDate{24, 1, 1, 2000}, {kMissing, 2, kMissing}, true, kNoNumbers),
        Rec("too few values", "2000 1 2 0 4\n", ModelDate{24, 1, 1, 2000}, {4, kMissing, kMissing}, true, kNoNumbers),
        Rec("last line without line break", "2000 1 2 0 1 2 3", ModelDate{24, 1, 1, 2000}, {1, 2, 3}),
        Rec("CRLF line ends", "2000 1 2 0 1 2 3\r\n", ModelDate{24, 1, 1, 2000}, {1, 2, 3}),
        Rec("blank lines", "\n  \n2000 1 2 0 1 2 3\n\n", ModelDate{24, 1, 1, 2000}, {1, 2, 3}),
        Rec("line without a date", "end of data\n2000 1 2 0 1 2 3\n", std::nullopt)),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(StationFileTest, ALineWithoutDateEndsTheDataWithAWarning) {
  StationFile f = Open(kHeader + "2000 1 1 0 1 1 1\n2000 1 1 1 2 2 2\n-- end --\n2000 1 1 2 3 3 3\n");
  bool finished = false;
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_EQ(f.fileDate.hour, 1);
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(WarningLogged("line 8 of " + Path("stations.txt") +
                            " holds no date (year, month, day, hour); the data of precipitation end there"))
      << Console();
}

TEST_F(StationFileTest, AdditionalColumnsAreSkipped) {
  const std::string header =
      "t\nYY MM DD HH code 512 730\nYY MM DD HH code 1 2\nYY MM DD HH code 3 4\nYY MM DD HH code a b\n";
  StationFile f = Open(header + "2000 1 1 0 A7 1 2\n2000 1 1 1 B8 3 4\n", StationFile::kCacheBytes, 1);
  EXPECT_EQ(f.stationValue[1], 1);
  bool finished = false;
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_EQ(f.stationValue[1], 3);
  EXPECT_EQ(f.stationValue[2], 4);
}

// 3 records per block: 3 stations need (3 + 1) * 8 + 32 = 64 bytes a record.
constexpr std::int64_t kThreeRecords = 3 * 64 + 10;

std::string HourlyRecords(int count) {
  std::string text = kHeader;
  for (int h = 0; h < count; ++h) {
    text += "2000 1 " + std::to_string(1 + h / 24) + " " + std::to_string(h % 24) + " " + std::to_string(h) + " 0.5 " +
            std::to_string(-h) + "\n";
  }
  return text;
}

TEST_F(StationFileTest, RecordsSpanSeveralCacheBlocks) {
  StationFile f = Open(HourlyRecords(11), kThreeRecords);
  ASSERT_EQ(f.capacity(), 3);
  bool finished = false;
  for (int h = 1; h < 11; ++h) {
    f.NextStationRecord(kNoEnd, finished);
    ASSERT_FALSE(finished) << h;
    EXPECT_EQ(f.fileDate, (ModelDate{h % 24, 1 + h / 24, 1, 2000}));
    EXPECT_EQ(f.stationValue[1], h);
    EXPECT_EQ(f.stationValue[3], -h);
    // Blocks begin with records 1, 4, 7 and 10 after the start record.
    EXPECT_EQ(f.blockCount(), h <= 9 ? 3 : 1);
    EXPECT_EQ(f.cacheIndex(), (h - 1) % 3 + 2);
  }
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_TRUE(finished);
}

TEST_F(StationFileTest, TheEndDateEndsTheData) {
  StationFile f = Open(HourlyRecords(30), kThreeRecords);
  bool finished = false;
  const std::int64_t end_key = DateKey(2000, 1, 1, 5);
  for (int h = 1; h <= 5; ++h) {
    f.NextStationRecord(end_key, finished);
    ASSERT_FALSE(finished) << h;
  }
  f.NextStationRecord(end_key, finished);
  EXPECT_TRUE(finished);
  EXPECT_EQ(f.fileDate.hour, 5);  // no further record taken
}

TEST_F(StationFileTest, RewindBeginsTheNextBlockWithTheStartRecord) {
  StationFile f = Open(HourlyRecords(8), kThreeRecords);
  bool finished = false;
  for (int h = 1; h <= 7; ++h) f.NextStationRecord(kNoEnd, finished);
  f.NextStationRecord(kNoEnd, finished);
  ASSERT_TRUE(finished);
  f.Rewind(kStart);
  EXPECT_EQ(f.fileDate, kStart);
  EXPECT_EQ(f.readPosition(), f.startPosition());
  finished = false;
  for (int h = 0; h <= 7; ++h) {
    f.NextStationRecord(kNoEnd, finished);
    ASSERT_FALSE(finished);
    EXPECT_EQ(f.fileDate.hour, h == 0 ? 24 : h);  // hour 0 is hour 24 of the day before
    EXPECT_EQ(f.stationValue[1], h);
  }
}

TEST_F(StationFileTest, AFileThatVanishesStopsWithCode49) {
  StationFile f = Open(HourlyRecords(3));
  std::filesystem::remove(Path("stations.txt"));
  bool finished = false;
  EXPECT_EQ(CodeOf([&] { f.NextStationRecord(kNoEnd, finished); }), 49);
  EXPECT_TRUE(FatalLogged("\nerror opening file " + Path("stations.txt")));
}

}  // namespace

}  // namespace station_file_test
