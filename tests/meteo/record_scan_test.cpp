#include "meteo/record_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "meteo/meteo_test_support.h"

namespace record_scan_test {

namespace {

// Five header lines; records from line 6 on, one station. The start record is line 6.
const std::string kHeader = "hourly\nYY MM DD HH 500\nYY MM DD HH 100\nYY MM DD HH 300\nYY MM DD HH s1\n";

class RecordScanTest : public MeteoTest {
 protected:
  // Scans records (the text after the header) of one station up to end.
  RecordScan Scan(const std::string& records, const ModelDate& end, std::string* file = nullptr) {
    const std::string path = Write("records.txt", kHeader + records);
    if (file) *file = path;
    return ScanRecordLines(*log_, "temperature", path, static_cast<std::int64_t>(kHeader.size()), 6,
                           DateKey(end), 5);
  }
};

TEST_F(RecordScanTest, WhatTheRunWillTake) {
  const struct {
    const char* what;
    std::string records;
    ModelDate end;
    std::int64_t step_min;
    ModelDate last;
    std::int64_t last_line;
    bool reaches_end;
  } cases[] = {
      {"up to the end date, later records not read", "2000 1 1 1 1\n2000 1 1 2 2\n2000 1 1 3 3\n2000 1 1 9 9\n",
       {2, 1, 1, 2000}, 60, {2, 1, 1, 2000}, 7, true},
      {"data that end before the end date", "2000 1 1 1 1\n2000 1 1 2 2\n", {5, 1, 1, 2000}, 60, {2, 1, 1, 2000}, 7,
       false},
      {"a complete last line without a line end", "2000 1 1 1 1\n2000 1 1 2 2", {5, 1, 1, 2000}, 60,
       {2, 1, 1, 2000}, 7, false},
      {"blank lines passed over", "2000 1 1 1 1\n\n2000 1 1 2 2\n", {5, 1, 1, 2000}, 60, {2, 1, 1, 2000}, 8, false},
      {"the end marker ends the data", "2000 1 1 1 1\n0 0 0 0 0\n2000 1 1 3 3\n", {5, 1, 1, 2000}, 0,
       {1, 1, 1, 2000}, 6, false},
      {"a line without a date ends the data", "2000 1 1 1 1\n2000 1 1 2 2\nend of data\n2000 1 1 4 4\n",
       {5, 1, 1, 2000}, 60, {2, 1, 1, 2000}, 7, false},
      {"two-digit years", "99 12 31 23 1\n99 12 31 24 2\n", {24, 31, 12, 1999}, 60, {24, 31, 12, 1999}, 7, true},
      {"daily records", "2000 1 1 24 1\n2000 1 2 24 2\n2000 1 3 24 3\n", {24, 3, 1, 2000}, 1440, {24, 3, 1, 2000},
       8, true},
  };
  for (const auto& c : cases) {
    const RecordScan scan = Scan(c.records, c.end);
    EXPECT_EQ(scan.stepMinutes, c.step_min) << c.what;
    EXPECT_EQ(scan.lastDate, c.last) << c.what;
    EXPECT_EQ(scan.lastLine, c.last_line) << c.what;
    EXPECT_EQ(scan.reachesEnd, c.reaches_end) << c.what;
  }
}

TEST_F(RecordScanTest, GapsAndCutFilesStopWithTheirLine) {
  const struct {
    const char* what;
    std::string records;
    std::string fatal;  // after the file name
  } cases[] = {
      {"a missing record", "2000 1 1 1 1\n2000 1 1 2 2\n2000 1 1 4 4\n",
       ": the record of 1.1.2000 4 h is not one time step (60 minutes) after the record before it, of 1.1.2000 2 h"},
      {"a repeated record", "2000 1 1 1 1\n2000 1 1 2 2\n2000 1 1 2 2\n",
       ": the record of 1.1.2000 2 h is not one time step (60 minutes) after the record before it, of 1.1.2000 2 h"},
      {"a last line cut in its values", "2000 1 1 1 1\n2000 1 1 2",
       " ends in the middle of a record: its last line 7 (\"2000 1 1 2\") has no line end and holds 4 of the 5 "
       "fields of a record"},
      {"a last line cut in its date", "2000 1 1 1 1\n2000 1",
       " ends in the middle of a record: its last line 7 (\"2000 1\") has no line end and holds 2 of the 5 fields"},
  };
  for (const auto& c : cases) {
    std::string file;
    EXPECT_EQ(CodeOf([&] { Scan(c.records, {9, 1, 1, 2000}, &file); }), 49) << c.what;
    EXPECT_TRUE(Console().find(c.fatal) != std::string::npos) << c.what << "\n" << Console();
  }
  // A gap after the end date is never reached.
  EXPECT_EQ(CodeOf([&] { Scan("2000 1 1 1 1\n2000 1 1 2 2\n2000 1 1 4 4\n", {2, 1, 1, 2000}); }), 0);
}

// Binary regression records: 120 bytes, the date as four little-endian 64-bit integers first.
TEST_F(RecordScanTest, BinaryRecordsAreCountedByRecord) {
  const auto records = [&](const std::vector<std::array<std::int64_t, 4>>& dates) {
    std::string bytes;
    for (const auto& d : dates) {
      std::string record(120, '\0');
      std::memcpy(record.data(), d.data(), sizeof(std::int64_t) * 4);
      bytes += record;
    }
    return Write("regression.bin", bytes);
  };
  const std::string in_step = records({{2000, 1, 1, 1}, {2000, 1, 1, 2}, {2000, 1, 1, 3}, {0, 0, 0, 0}});
  const RecordScan scan = ScanBinaryRecords(*log_, "temperature", in_step, 0, DateKey(2000, 1, 2, 0), 120);
  EXPECT_EQ(scan.stepMinutes, 60);
  EXPECT_EQ(scan.lastDate, (ModelDate{3, 1, 1, 2000}));
  EXPECT_EQ(scan.lastLine, 3);
  EXPECT_FALSE(scan.reachesEnd) << "the end marker ends the data";

  const std::string gap = records({{2000, 1, 1, 1}, {2000, 1, 1, 2}, {2000, 1, 1, 4}});
  EXPECT_EQ(CodeOf([&] { ScanBinaryRecords(*log_, "temperature", gap, 0, DateKey(2000, 1, 2, 0), 120); }), 49);
  EXPECT_TRUE(FatalLogged("record 3 of " + gap +
                          ": the record of 1.1.2000 4 h is not one time step (60 minutes) after the record before it"))
      << Console();
}

TEST_F(RecordScanTest, InputsMustEndTogether) {
  const auto scan = [](const char* interpolator, const char* file, ModelDate last, std::int64_t line) {
    RecordScan s;
    s.interpolator = interpolator;
    s.fileName = file;
    s.lastDate = last;
    s.lastLine = line;
    s.lastLineText = "2000 1 " + std::to_string(last.day) + " 24 1.5";
    return s;
  };
  const ModelDate day5{24, 5, 1, 2000};
  const ModelDate day9{24, 9, 1, 2000};
  // Two files of one interpolator that end apart: the interpolator ends with the shorter one.
  const std::vector<RecordScan> together = {scan("temperature", "t.txt", day5, 10),
                                            scan("precipitation", "p1.txt", day9, 14),
                                            scan("precipitation", "p2.txt", day5, 10)};
  EXPECT_EQ(CodeOf([&] { CheckRecordsEndTogether(*log_, together); }), 0) << Console();

  const std::vector<RecordScan> apart = {scan("temperature", "t.txt", day5, 10),
                                         scan("precipitation", "p.txt", day9, 14)};
  EXPECT_EQ(CodeOf([&] { CheckRecordsEndTogether(*log_, apart); }), 52);
  EXPECT_TRUE(FatalLogged("the data of temperature end before those of precipitation: the last record of t.txt "
                          "within the run's period is line 10 (\"2000 1 5 24 1.5\"), of 5.1.2000 24 h, but p.txt goes "
                          "on to 9.1.2000 24 h."))
      << Console();
}

// Two stations after the date and one further column: a record with one value fewer stops with
// the counts; one with every value (also missing ones, or more) goes on.
TEST_F(RecordScanTest, AStationRecordWithFewerValuesThanStationsStops) {
  const std::string header = "two\nYY MM DD HH c 500 600\nYY MM DD HH c 1 2\nYY MM DD HH c 3 4\nYY MM DD HH c s1 s2\n";
  const auto scan = [&](const std::string& records) {
    const std::string path = Write("two.txt", header + records);
    return CodeOf([&] {
      ScanRecordLines(*log_, "temperature", path, static_cast<std::int64_t>(header.size()), 6,
                      DateKey(2000, 1, 1, 9), 7, 100, 5);
    });
  };
  EXPECT_EQ(scan("2000 1 1 1 x 1 2\n2000 1 1 2 x -9999 2\n2000 1 1 3 x 1 2 3\n"), 0) << Console();
  EXPECT_EQ(scan("2000 1 1 1 x 1 2\n2000 1 1 2 x 2\n2000 1 1 3 x 1 2\n"), 49);
  EXPECT_TRUE(FatalLogged("line 7 of " + (dir_ / "two.txt").string() +
                          " (\"2000 1 1 2 x 2\") holds 1 value for the 2 stations of the file (after 5 fields of "
                          "date and further columns)"))
      << Console();
  // A record beyond the end date is not read.
  EXPECT_EQ(scan("2000 1 1 8 x 1 2\n2000 1 1 9 x 1 2\n2000 1 1 10 x 1\n"), 0) << Console();
}

TEST_F(RecordScanTest, DataThatEndBeforeTheEndDateAreAWarning) {
  RecordScan t;
  t.interpolator = "temperature";
  t.fileName = "t.txt";
  t.lastDate = {24, 5, 1, 2000};
  t.lastLine = 10;
  t.lastLineText = "2000 1 5 24 1.5";
  RecordScan p = t;  // the second file of another interpolator, which ends with it
  p.interpolator = "precipitation";
  p.fileName = "p.txt";
  const struct {
    const char* what;
    ModelDate end;
    bool warned;
  } cases[] = {
      {"four days beyond the data", {24, 9, 1, 2000}, true},
      {"the last record's date", {24, 5, 1, 2000}, false},
      {"hour 0 of the next day: the same moment", {0, 6, 1, 2000}, false},
      {"an hour beyond", {1, 6, 1, 2000}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = Console().size();
    ModelDate data_end{};
    EXPECT_EQ(WarnDataEndBeforeEndDate(*log_, {t, p}, c.end, data_end), c.warned);
    const std::string logged = Console().substr(before);
    if (!c.warned) {
      EXPECT_EQ(logged, "");
      continue;
    }
    EXPECT_EQ(data_end, t.lastDate);
    EXPECT_TRUE(WarningLogged("the station data end before the end of [model_time]"));
    for (const std::string& part :
         {std::string("the station data end before the end of [model_time], "),
          std::string("the last record of t.txt (temperature) is line 10 (\"2000 1 5 24 1.5\"), of 5.1.2000 24 h"),
          std::string("the last record of p.txt (precipitation)"),
          std::string("The run simulates up to 5.1.2000 24 h and ends there")}) {
      EXPECT_NE(logged.find(part), std::string::npos) << part << "\n" << logged;
    }
  }
  // A file read only up to the end of another file of its interpolator is not named.
  p.reachesEnd = true;
  const std::size_t before = Console().size();
  ModelDate data_end{};
  EXPECT_TRUE(WarnDataEndBeforeEndDate(*log_, {t, p}, {24, 9, 1, 2000}, data_end));
  EXPECT_EQ(Console().substr(before).find("p.txt"), std::string::npos);
}

}  // namespace

}  // namespace record_scan_test
