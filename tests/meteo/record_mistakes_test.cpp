// Station files and grid lists whose records are mistaken: dates beyond what a date key holds,
// days their month does not hold, and records out of step. Each stops with code 49 at the line where the mistake is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_of.h"
#include "meteo/grid_list_file.h"
#include "meteo/meteo_test_support.h"
#include "meteo/station_file.h"

namespace record_mistakes_test {

namespace {

const ModelDate kStart{0, 1, 1, 2000};  // hour, day, month, year
constexpr std::int64_t kNoEnd = DateKey(2100, 1, 1, 0);
const std::string kStationHeader =
    "t\nYY MM DD HH 512 730\nYY MM DD HH 1 2\nYY MM DD HH 3 4\nYY MM DD HH st1 st2\n";
const std::string kListHeader = "grids\nYY MM DD HH 100\nYY MM DD HH 750\nYY MM DD HH 1450\nYY MM DD HH file\n";

struct MistakeCase {
  std::string what;
  std::string records;  // record lines from line 6 on; the start record is 1.1.2000 0 h
  std::string line;                // the FATAL entry begins with "line <n> of <file>"
  std::vector<std::string> words;  // further words of the entry
};

void PrintTo(const MistakeCase& c, std::ostream* os) { *os << c.what; }

const std::vector<MistakeCase> kMistakes = {
    {"huge year before the start record", "99999999999999 1 1 0 1 2\n2000 1 1 0 1 2\n",
     "line 6", {"holds the date 99999999999999 1 1 0", "a year from 0 to 999999"}},
    {"huge year after the start record", "2000 1 1 0 1 2\n99999999999999 1 1 1 1 2\n",
     "line 7", {"holds the date 99999999999999 1 1 1"}},
    {"huge month", "2000 1 1 0 1 2\n2000 9223372036854775807 1 1 1 2\n", "line 7", {"a month from 0 to 12"}},
    {"huge day", "2000 1 1 0 1 2\n2000 1 4611686018427387904 1 1 2\n", "line 7", {"a day from 0 to 31"}},
    // Days beyond their month's length, whatever the hour: none is taken for another day.
    {"29 February of a common year", "2000 1 1 0 1 2\n2001 2 29 0 1 2\n", "line 7",
     {"holds the date 2001 2 29 0", "a day from 0 to 31 that its month holds (29 February in leap years only)"}},
    {"31 April", "2000 1 1 0 1 2\n2000 4 31 0 1 2\n", "line 7", {"holds the date 2000 4 31 0"}},
    {"30 February of a leap year", "2000 1 1 0 1 2\n2000 2 30 0 1 2\n", "line 7", {"holds the date 2000 2 30 0"}},
    {"29 February of a common year at hour 24", "2000 1 1 0 1 2\n2001 2 29 24 1 2\n", "line 7",
     {"holds the date 2001 2 29 24"}},
    {"29 February of 1900, no leap year", "1900 2 29 24 1 2\n2000 1 1 0 1 2\n", "line 6",
     {"holds the date 1900 2 29 24"}},
    {"negative hour", "2000 1 1 0 1 2\n2000 1 1 -5 1 2\n", "line 7", {"an hour from 0 to 24"}},
    {"a missing day", "2000 1 1 0 1 2\n2000 1 2 0 1 2\n2000 1 4 0 1 2\n",
     "line 8", {"the record of 3.1.2000 24 h is not one time step (1440 minutes) after the record before it, of "
                    "1.1.2000 24 h"}},
    {"a repeated record", "2000 1 1 0 1 2\n2000 1 1 1 1 2\n2000 1 1 1 1 2\n",
     "line 8", {"the record of 1.1.2000 1 h is not one time step (60 minutes)", "of 1.1.2000 1 h"}},
    {"a record before the start record", "2000 1 1 0 1 2\n1999 12 31 23 1 2\n",
     "line 7", {"the record of 31.12.1999 23 h is not one time step after the record before it, of 31.12.1999 24 h"}},
};

class RecordMistake : public MeteoTest, public ::testing::WithParamInterface<MistakeCase> {
 protected:
  // Reads the file from its start record through three more records.
  int ReadStations(const std::string& text) {
    return CodeOf([&] {
      StationFile f(log_.get(), "t", Write("stations.txt", kStationHeader + text), 0, 999);
      f.ReadStationDescription();
      f.FindStartDate(kStart);
      bool finished = false;
      for (int k = 0; k < 3 && !finished; ++k) f.NextStationRecord(kNoEnd, finished);
    });
  }
  int ReadList(const std::string& text) {
    return CodeOf([&] {
      GridListFile f(log_.get(), "t", Write("list.txt", kListHeader + text), 0, 999);
      f.ReadStationDescription();
      f.FindStartDateGridList(kStart);
      bool finished = false;
      for (int k = 0; k < 3 && !finished; ++k) f.NextGridName(kNoEnd, finished);
    });
  }
};

// The station values "1 2" are read by the grid list as a grid name and a further field.
TEST_P(RecordMistake, StationFileStopsWithCode49AtTheLine) {
  const MistakeCase& c = GetParam();
  EXPECT_EQ(ReadStations(c.records), 49);
  EXPECT_TRUE(FatalLogged(c.line + " of " + Path("stations.txt"))) << Console();
  for (const std::string& w : c.words) EXPECT_TRUE(Logged(w)) << w << "\n" << Console();
}

TEST_P(RecordMistake, GridListStopsWithCode49AtTheLine) {
  const MistakeCase& c = GetParam();
  EXPECT_EQ(ReadList(c.records), 49);
  EXPECT_TRUE(FatalLogged(c.line + " of " + Path("list.txt"))) << Console();
  for (const std::string& w : c.words) EXPECT_TRUE(Logged(w)) << w << "\n" << Console();
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordMistake, ::testing::ValuesIn(kMistakes),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MeteoTest, RecordsInStepAcrossMonthAndYearEndsAndARewindAreRead) {
  // Daily records with the hour 24 convention, across a leap day and the end of the year.
  std::string text = kStationHeader;
  for (const char* date : {"2000 2 28 24", "2000 2 29 24", "2000 3 1 24"}) text += std::string(date) + " 1 2\n";
  text += "0 0 0 0\n";
  StationFile f(log_.get(), "t", Write("daily.txt", text), 0, 999);
  f.ReadStationDescription();
  const ModelDate start{24, 28, 2, 2000};
  f.FindStartDate(start);
  bool finished = false;
  f.NextStationRecord(kNoEnd, finished);
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_EQ(f.fileDate, (ModelDate{24, 1, 3, 2000}));
  // After a rewind the start record is read again without counting as a step back.
  f.Rewind(start);
  EXPECT_EQ(CodeOf([&] { f.NextStationRecord(kNoEnd, finished); }), 0);
  EXPECT_EQ(f.fileDate, start);
  EXPECT_EQ(CodeOf([&] { f.NextStationRecord(kNoEnd, finished); }), 0);
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_FALSE(finished);
  f.NextStationRecord(kNoEnd, finished);
  EXPECT_TRUE(finished);
}

}  // namespace

}  // namespace record_mistakes_test
