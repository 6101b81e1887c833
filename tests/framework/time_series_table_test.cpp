#include "framework/time_series_table.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "code_of.h"
#include "e2e_support.h"
#include "framework/midnight_date.h"

namespace time_series_table_test {

namespace {

std::string Fixture(const std::string& name) { return std::string(FLUMO_FIXTURES) + "/timeseries/" + name; }

struct Row {
  int year, month, day, hour;
  double q;
  bool operator==(const Row&) const = default;
};

Row RowAtCursor(const TimeSeriesTable& t) {
  Row r{};
  t.GetRowDate(r.year, r.month, r.day, r.hour);
  r.q = t.GetValue(0);
  return r;
}

// Steps through the whole table from before its first row until the state leaves 1 and 2.
std::vector<Row> Walk(TimeSeriesTable& t) {
  std::vector<Row> rows;
  t.SetRow(-1);
  for (;;) {
    t.NextRow();
    if (t.State() != TimeSeriesTable::kMoreRows && t.State() != TimeSeriesTable::kLastBlock) break;
    rows.push_back(RowAtCursor(t));
  }
  return rows;
}

}  // namespace

TEST(TimeSeriesTable, HeaderLinesColumnsAndFirstRow) {
  TimeSeriesTable t;
  EXPECT_EQ(t.State(), TimeSeriesTable::kNotOpened);
  EXPECT_EQ(t.Open(Fixture("inflow_two_columns.txt"), 1000000), 3);
  EXPECT_EQ(t.State(), TimeSeriesTable::kLastBlock);
  EXPECT_EQ(t.ColumnCount(), 2);
  EXPECT_EQ(t.RowCount(), 7);
  EXPECT_EQ(t.Cursor(), 0);
  EXPECT_EQ(RowAtCursor(t), (Row{1989, 12, 31, 24, 0.5}));  // 1990 1 1 0: hour 0 is hour 24 of the day before
  EXPECT_EQ(t.GetValue(1), 0.0);
  EXPECT_EQ(t.GetValue(2), -9999.0);
  EXPECT_EQ(t.GetValue(-1), -9999.0);

  // A table is opened once.
  EXPECT_EQ(t.Open(Fixture("no_header.txt"), 1000000), 0);
  EXPECT_EQ(t.FileName(), Fixture("inflow_two_columns.txt"));
  EXPECT_EQ(t.ColumnCount(), 2);
}

TEST(TimeSeriesTable, FileWithoutHeaderStartsAtItsFirstRow) {
  TimeSeriesTable t;
  EXPECT_EQ(t.Open(Fixture("no_header.txt"), 100000), 0);
  EXPECT_EQ(t.ColumnCount(), 1);
  EXPECT_EQ(Walk(t), (std::vector<Row>{{2001, 12, 31, 24, -9999}, {2002, 1, 1, 24, 3.25}, {2002, 1, 2, 24, 100}}));
  EXPECT_EQ(t.State(), TimeSeriesTable::kEndOfData);
}

TEST(TimeSeriesTable, ReadsBlockAfterBlockAndStopsOnTheLastRow) {
  // Two columns cost 32 bytes per row.
  struct Case {
    std::int64_t block_size_bytes, first_block_rows;
    int state_after_open;
  } cases[] = {
      {96, 3, TimeSeriesTable::kMoreRows},    // blocks of 3, 3 and 1 rows
      {64, 2, TimeSeriesTable::kMoreRows},    // 2, 2, 2, 1
      {224, 7, TimeSeriesTable::kMoreRows},   // the file fills the first block exactly
      {1, 1, TimeSeriesTable::kMoreRows},     // a budget below one row still reads one row at a time
      {100000, 7, TimeSeriesTable::kLastBlock},
  };
  std::vector<Row> expected;
  expected.push_back({1989, 12, 31, 24, 0.5});  // 1990 1 1 0: hour 24 of the day before
  for (int h = 1; h <= 6; ++h) expected.push_back({1990, 1, 1, h, h + 0.5});
  for (const Case& c : cases) {
    TimeSeriesTable t(Fixture("inflow_two_columns.txt"), c.block_size_bytes);
    EXPECT_EQ(t.State(), c.state_after_open) << c.block_size_bytes;
    EXPECT_EQ(t.RowCount(), c.first_block_rows) << c.block_size_bytes;
    EXPECT_EQ(Walk(t), expected) << c.block_size_bytes;
    EXPECT_EQ(t.State(), TimeSeriesTable::kEndOfData) << c.block_size_bytes;
    // The cursor stays on the last row of the file.
    EXPECT_EQ(RowAtCursor(t), expected.back()) << c.block_size_bytes;
    EXPECT_EQ(t.GetValue(1), 60.0) << c.block_size_bytes;
    t.NextRow();
    EXPECT_EQ(t.State(), TimeSeriesTable::kEndOfData);
    EXPECT_EQ(RowAtCursor(t), expected.back());
  }
}

TEST(TimeSeriesTable, MegabyteBlockOfTwoColumnsHolds31250Rows) {
  const auto dir = FreshDir("time_series_table_big");
  const auto path = (dir / "big.txt").string();
  {
    std::ofstream out(path);
    out << "YY MM DD HH Q T\n";
    for (int i = 0; i < 31260; ++i) out << "2000 1 1 " << i << ' ' << i << " 1.0\n";
  }
  TimeSeriesTable t(path, 1000000);
  EXPECT_EQ(t.RowCount(), 31250);
  EXPECT_EQ(t.State(), TimeSeriesTable::kMoreRows);
  t.MoveRow(-1);
  for (int i = 0; i < 31250; ++i) t.NextRow();
  EXPECT_EQ(t.Cursor(), 31249);
  EXPECT_EQ(t.GetValue(0), 31249.0);
  t.NextRow();  // the 31251st
  EXPECT_EQ(t.Cursor(), 0);
  EXPECT_EQ(t.RowCount(), 10);
  EXPECT_EQ(t.State(), TimeSeriesTable::kLastBlock);
  EXPECT_EQ(RowAtCursor(t), (Row{2000, 1, 1, 31250, 31250.0}));
  std::filesystem::remove_all(dir);
}

TEST(TimeSeriesTable, MalformedRowIsAnErrorStateWithItsLine) {
  // A row is one line: a short or long row never borrows from or lends to its neighbours.
  struct Case {
    const char* file;
    std::int64_t block_size_bytes;
    std::int64_t error_line, rows_held;
    Row last_good;
    std::string reason;
  } cases[] = {
      {"short_row.txt", 100000, 6, 2, {1990, 1, 1, 1, 1.6}, ""},  // bad row inside the first block
      {"short_row.txt", 64, 6, 2, {1990, 1, 1, 1, 1.6}, ""},      // bad row opens the second block
      {"long_row.txt", 100000, 3, 1, {1989, 12, 31, 24, 1.5}, ""},
      {"impossible_day.txt", 100000, 5, 1, {2001, 2, 28, 24, 1.5},
       "the date 2001 2 29 24 names no day of its month (29 February in leap years only)"},
  };
  for (const Case& c : cases) {
    TimeSeriesTable t;
    t.Open(Fixture(c.file), c.block_size_bytes);
    while (t.State() != TimeSeriesTable::kUnreadable && t.State() != TimeSeriesTable::kEndOfData) t.NextRow();
    EXPECT_EQ(t.ErrorLine(), c.error_line) << c.file << " " << c.block_size_bytes;
    EXPECT_EQ(t.RowCount(), c.rows_held) << c.file << " " << c.block_size_bytes;
    // The error stays; the cursor ends on the last good row and reads it unchanged.
    t.SetRow(c.rows_held - 1);
    t.NextRow();
    EXPECT_EQ(t.State(), TimeSeriesTable::kUnreadable);
    EXPECT_EQ(RowAtCursor(t), c.last_good) << c.file << " " << c.block_size_bytes;
    EXPECT_EQ(t.ErrorReason(), c.reason) << c.file;
  }
}

TEST(TimeSeriesTable, FilesThatGiveNoRows) {
  TimeSeriesTable missing;
  EXPECT_EQ(missing.Open(Fixture("no_such_table.txt"), 100000), TimeSeriesTable::kCannotOpen);
  EXPECT_EQ(missing.State(), TimeSeriesTable::kCannotOpen);
  EXPECT_EQ(missing.GetValue(0), -9999.0);

  TimeSeriesTable header_only;
  EXPECT_EQ(header_only.Open(Fixture("header_only.txt"), 100000), TimeSeriesTable::kUnreadable);
  EXPECT_EQ(header_only.State(), TimeSeriesTable::kUnreadable);

  const auto dir = FreshDir("time_series_table_empty");
  std::ofstream((dir / "empty.txt").string()).close();
  std::ofstream((dir / "tiny.txt").string()) << "Q\n9 1 1 1";  // one row shorter than 10 bytes
  for (const char* name : {"empty.txt", "tiny.txt"}) {
    TimeSeriesTable t;
    EXPECT_EQ(t.Open((dir / name).string(), 100000), name == std::string("empty.txt") ? 5 : 1) << name;
    EXPECT_EQ(t.State(), TimeSeriesTable::kUnreadable) << name;
    EXPECT_EQ(t.RowCount(), 0) << name;
    t.NextRow();
    EXPECT_EQ(t.State(), TimeSeriesTable::kUnreadable) << name;
  }
  std::filesystem::remove_all(dir);

  TimeSeriesTable bad_first;
  EXPECT_EQ(CodeOf([&] { bad_first.Open(Fixture("bad_first_row.txt"), 100000); }), 201);
  EXPECT_EQ(bad_first.ErrorLine(), 2);
}

TEST(TimeSeriesTable, LineEndsBlankLinesAndShortTail) {
  TimeSeriesTable t(Fixture("crlf_blank_line_short_tail.txt"), 100000);
  EXPECT_EQ(t.ColumnCount(), 2);
  const std::vector<Row> rows = Walk(t);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.back(), (Row{1990, 1, 1, 2, 1.7}));
  EXPECT_EQ(t.GetValue(1), 2.7);
  EXPECT_EQ(t.State(), TimeSeriesTable::kEndOfData);
}

TEST(TimeSeriesTable, CursorMovesOnlyWithinTheBlockAndItsParkingPlaces) {
  TimeSeriesTable t(Fixture("inflow_two_columns.txt"), 100000);
  t.SetRow(7);  // one past the last row: a parking place without a row
  EXPECT_EQ(t.Cursor(), 7);
  EXPECT_EQ(t.GetValue(0), -9999.0);
  t.SetRow(8);
  t.SetRow(-2);
  EXPECT_EQ(t.Cursor(), 7);
  t.MoveRow(-8);
  EXPECT_EQ(t.Cursor(), -1);
  t.MoveRow(-1);
  t.MoveRow(9);
  EXPECT_EQ(t.Cursor(), -1);
  t.MoveRow(4);
  EXPECT_EQ(t.GetValue(0), 3.5);

  t.FreeRows();
  EXPECT_EQ(t.RowCount(), 0);
  EXPECT_EQ(t.GetValue(0), -9999.0);
}

namespace {
void MarkerHandler(int) {}
}  // namespace

TEST(TimeSeriesTable, ReadsWithCtrlCIgnoredAndRestoresTheHandler) {
  const auto previous = std::signal(SIGINT, MarkerHandler);
  TimeSeriesTable t(Fixture("inflow_two_columns.txt"), 64);
  EXPECT_EQ(std::signal(SIGINT, MarkerHandler), MarkerHandler);
  Walk(t);
  EXPECT_EQ(std::signal(SIGINT, MarkerHandler), MarkerHandler);
  std::signal(SIGINT, previous);
}

}  // namespace time_series_table_test

namespace time_series_table_test {

// Words that mark a missing value are read as -9999 where the caller accepts them (observed
// discharge), and stay unreadable elsewhere.
TEST(TimeSeriesTable, MissingWordsAreMinus9999WhereAccepted) {
  TimeSeriesTable accepting;
  accepting.AcceptMissingWords(true);
  EXPECT_EQ(accepting.Open(Fixture("missing_words.txt"), 100000), 2);
  EXPECT_EQ(accepting.ColumnCount(), 2);
  std::vector<std::vector<double>> values;
  accepting.SetRow(-1);
  for (accepting.NextRow(); accepting.State() == TimeSeriesTable::kLastBlock; accepting.NextRow()) {
    values.push_back({accepting.GetValue(0), accepting.GetValue(1)});
  }
  EXPECT_EQ(values, (std::vector<std::vector<double>>{{-9999, 1.5}, {2.5, -9999}, {-9999, -9999}}));

  TimeSeriesTable plain;
  plain.Open(Fixture("missing_words.txt"), 100000);
  EXPECT_EQ(plain.State(), TimeSeriesTable::kUnreadable);

  // Empty cells between tabs; a tab after the last value adds no cell.
  TimeSeriesTable cells;
  cells.AcceptMissingWords(true);
  cells.Open(Fixture("missing_cells_tabs.txt"), 100000);
  EXPECT_EQ(cells.ColumnCount(), 2);
  values.clear();
  cells.SetRow(-1);
  for (cells.NextRow(); cells.State() == TimeSeriesTable::kLastBlock; cells.NextRow()) {
    values.push_back({cells.GetValue(0), cells.GetValue(1)});
  }
  EXPECT_EQ(values, (std::vector<std::vector<double>>{{-9999, 1.5}, {2.5, -9999}, {3.5, 4.5}}));
}

// Midnight written as hour 0 is given as hour 24 of the day before, the form of every model date.
TEST(TimeSeriesTable, HourZeroIsHour24OfTheDayBefore) {
  const struct {
    ModelDate written, read;
  } cases[] = {
      {{0, 2, 1, 2000}, {24, 1, 1, 2000}},   {{0, 1, 3, 2000}, {24, 29, 2, 2000}}, {{0, 1, 3, 1900}, {24, 28, 2, 1900}},
      {{0, 1, 1, 2001}, {24, 31, 12, 2000}}, {{0, 1, 3, 4}, {24, 29, 2, 4}},       {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 1, 1, 0}, {0, 1, 1, 0}},          {{12, 1, 1, 2000}, {12, 1, 1, 2000}}, {{0, 1, 13, 2000}, {0, 1, 13, 2000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MidnightAsDayEnd(c.written), c.read) << c.written.day << "." << c.written.month << "." << c.written.year;
  }
}

}  // namespace time_series_table_test

namespace time_series_table_test {

// Tab-separated rows as a spreadsheet writes them, where empty cells are missing values: empty
// cells at the end of the first row are columns when the column names or the rows after it say
// so, a tab after the last value is none, and a byte-order mark before the file is passed over.
TEST(TimeSeriesTable, EmptyCellsAtTheEndOfTheFirstRowAndAByteOrderMark) {
  const struct {
    const char* name;
    std::string text;
    std::int64_t columns;
    std::vector<std::vector<double>> values;
  } cases[] = {
      {"one gauge, first cell empty", "Q\nYYYY\tMM\tDD\tHH\tq\n2000\t1\t1\t24\t\n2000\t1\t2\t24\t2.5\n", 1,
       {{-9999}, {2.5}}},
      {"second gauge empty at first, no names", "2000\t1\t1\t24\t1.5\t\n2000\t1\t2\t24\t2.5\t3.5\n", 2,
       {{1.5, -9999}, {2.5, 3.5}}},
      {"names of two gauges, both empty at first", "YYYY\tMM\tDD\tHH\ta\tb\n2000\t1\t1\t24\t\t\n2000\t1\t2\t24\t\t1\n", 2,
       {{-9999, -9999}, {-9999, 1}}},
      {"a tab after the last value", "2000\t1\t1\t24\t1.5\t\n2000\t1\t2\t24\t2.5\t\n", 1, {{1.5}, {2.5}}},
      {"byte-order mark, no header", "\xEF\xBB\xBF" "2000 1 1 24 1.5\n2000 1 2 24 2.5\n", 1, {{1.5}, {2.5}}},
  };
  for (const auto& c : cases) {
    {
      std::ofstream out("tabbed.txt", std::ios::binary);
      out << c.text;
    }
    TimeSeriesTable t;
    t.AcceptMissingWords(true);
    t.Open("tabbed.txt", 100000);
    ASSERT_EQ(t.State(), TimeSeriesTable::kLastBlock) << c.name << " (error line " << t.ErrorLine() << ")";
    EXPECT_EQ(t.ColumnCount(), c.columns) << c.name;
    std::vector<std::vector<double>> values;
    t.SetRow(-1);
    for (t.NextRow(); t.State() == TimeSeriesTable::kLastBlock; t.NextRow()) {
      values.emplace_back();
      for (int i = 0; i < t.ColumnCount(); ++i) values.back().push_back(t.GetValue(i));
    }
    EXPECT_EQ(values, c.values) << c.name;
  }
  std::filesystem::remove("tabbed.txt");
}

}  // namespace time_series_table_test
