#include "framework/model_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "diag_xml.h"
#include "framework/diagnostics_log.h"
#include "framework/model_date.h"
#include "framework/statistics_accumulator.h"
#include "framework/unjudged_numbers.h"
#include "temp_dir.h"

namespace model_object_test {

namespace {

TEST(StatisticsAccumulator, Table) {
  struct Value {
    double value, weight;
  };
  struct Case {
    const char* name;
    std::vector<Value> values;
    double count, min, max, sum, mean, stddev;
  } cases[] = {
      {"no values", {}, 0, 0, 0, 0, -9999, -9999},
      {"only nodata and threshold + 1", {{-9999, 1}, {-9998, 1}}, 0, 0, 0, 0, -9999, -9999},
      {"two values: no deviation", {{2, 1}, {4, 1}}, 2, 2, 4, 6, 3, -9999},
      {"three values", {{2, 1}, {4, 1}, {6, 1}}, 3, 2, 6, 12, 4, 2},
      {"nodata skipped among values", {{2, 1}, {-9999, 1}, {4, 1}, {6, 1}}, 3, 2, 6, 12, 4, 2},
      // The first value sets both extremes whatever its weight (a positive grid keeps its minimum).
      {"weights not 1", {{5, 0.5}, {7, 0.5}, {6, 0.5}}, 1.5, 5, 7, 9, 6, -9999},
      {"first value weight 2", {{10, 2}, {20, 2}}, 4, 10, 20, 60, 15, std::sqrt(100.0 / 3.0)},
      {"negative values", {{-3, 1}, {-1, 1}, {-2, 1}}, 3, -3, -1, -6, -2, 1},
      // Equal values whose variance rounds below zero: the deviation is 0, never negative.
      {"equal values", {{0.1, 1}, {0.1, 1}, {0.1, 1}}, 3, 0.1, 0.1, 0.3, 0.1, 0},
  };
  for (const Case& c : cases) {
    StatisticsAccumulator s;
    s.Reset(-9999);
    for (const Value& v : c.values) s.Add(v.value, v.weight);
    double count, min, max, sum, mean, stddev;
    s.Get(count, min, max, sum, mean, stddev);
    EXPECT_DOUBLE_EQ(count, c.count) << c.name;
    EXPECT_DOUBLE_EQ(min, c.min) << c.name;
    EXPECT_DOUBLE_EQ(max, c.max) << c.name;
    EXPECT_DOUBLE_EQ(sum, c.sum) << c.name;
    EXPECT_DOUBLE_EQ(mean, c.mean) << c.name;
    if (c.stddev == 0) {
      EXPECT_EQ(stddev, 0.0) << c.name;
    } else {
      EXPECT_NEAR(stddev, c.stddev, 1e-12) << c.name;
    }
  }
}

TEST(StatisticsAccumulator, ResetForgetsEverythingThroughModelObject) {
  modelobject obj(nullptr, "");
  obj.ResetStatistics(0);
  obj.AddToStatistics(5, 1);
  obj.AddToStatistics(1, 1);  // not above threshold + 1
  obj.AddToStatistics(1.5, 1);
  obj.ResetStatistics(100);
  obj.AddToStatistics(150, 1);
  double count, min, max, sum, mean, stddev;
  obj.GetStatistics(count, min, max, sum, mean, stddev);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(min, 150);
  EXPECT_EQ(max, 150);
  EXPECT_EQ(sum, 150);
  EXPECT_EQ(mean, 150);
  EXPECT_EQ(stddev, -9999);
}

TEST(DateKey, OrdersDates) {
  EXPECT_EQ(DateKey(2021, 3, 7, 9), 2021 * 93000 + 3 * 7750 + 7 * 250 + 9);
  EXPECT_LT(DateKey(2020, 12, 31, 24), DateKey(2021, 1, 1, 0));
  EXPECT_LT(DateKey(2021, 1, 31, 24), DateKey(2021, 2, 1, 0));
  EXPECT_LT(DateKey(2021, 1, 1, 24), DateKey(2021, 1, 2, 0));
  EXPECT_EQ(DateKey(ModelDate{9, 7, 3, 2021}), DateKey(2021, 3, 7, 9));

  modelobject obj(nullptr, "");
  obj.SetEndDate(2021, 12, 31, 24);
  EXPECT_EQ(obj.EndDate, (ModelDate{24, 31, 12, 2021}));
  EXPECT_EQ(obj.EndDateKey, DateKey(2021, 12, 31, 24));
}

TEST(ModelObject, Interpolate) {
  modelobject obj(nullptr, "");
  const struct {
    double x0, y0, x1, y1, x, y;
  } cases[] = {
      {0, 0, 10, 100, 2.5, 25}, {0, 10, 10, 20, 0, 10}, {0, 10, 10, 20, 10, 20},
      {1, 4, 3, 8, 5, 12},  // beyond x1: extrapolated
      {2, 7, 2, 9, 5, 7},   // x0 == x1 gives y0
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(obj.Interpolate(c.x0, c.y0, c.x1, c.y1, c.x), c.y) << c.x;
}

TEST(ModelObject, ConstructorDefaults) {
  modelobject obj(nullptr, "x.ini");
  const int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(obj.DaysPerMonth[m], days[m]) << m;
  EXPECT_EQ(obj.ProcessNumber, 0);
  EXPECT_EQ(obj.ProcessCount, 1);
  EXPECT_EQ(obj.ready, 0);
  obj.SetReady(1);
  EXPECT_EQ(obj.ready, 1);
  obj.SetReportInterval(24);
  EXPECT_EQ(obj.GetReportInterval(), 24);
}

TEST(ModelObject, LogToFileAppendsCtimeRecords) {
  ScopedTestCwd cwd("logtofile");
  modelobject obj(nullptr, "");
  std::set<std::string> stamps;  // every ctime text the records may carry
  const std::time_t before = std::time(nullptr);
  obj.LogToFile(0, "first record");
  obj.LogToFile(0, "second");
  const std::time_t after = std::time(nullptr);
  for (std::time_t t = before; t <= after; ++t) stamps.insert(std::ctime(&t));

  const std::string text = ReadFile(cwd.Dir() / "modell_0.log");
  static const std::regex record("([^\n]*\n): ([^\n]*)\n");
  std::vector<std::string> texts;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), record); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(stamps.count((*it)[1])) << (*it)[1];
    texts.push_back((*it)[2]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first record", "second"}));
  std::size_t total = 0;
  for (const auto& t : texts) total += t.size();
  EXPECT_EQ(text.size(), total + 2 * (24 + 1 + 2 + 1)) << text;  // nothing else in the file
}

TEST(ModelObject, LogToFileOnlyProcessZeroAndUnopenableIsNoop) {
  ScopedTestCwd cwd("logtofile_noop");
  modelobject obj(nullptr, "");
  obj.ProcessNumber = 1;
  obj.LogToFile(0, "x");
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "modell_1.log"));
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "modell_0.log"));
  obj.ProcessNumber = 0;
  std::filesystem::create_directory(cwd.Dir() / "modell_0.log");
  EXPECT_NO_THROW(obj.LogToFile(0, "x"));
}

TEST(ModelObject, PrependPathTable) {
  const struct {
    const char *dir, *path, *result;
  } cases[] = {
      {"out/", "grid.asc", "out/grid.asc"}, {"/data/init/", "a/b.mpr", "/data/init/a/b.mpr"},
      {"out/", "/abs/grid.asc", "/abs/grid.asc"}, {"out/", "~/grid.asc", "~/grid.asc"},
      {"out", "grid.asc", "outgrid.asc"},  // no separator is inserted
      {"", "grid.asc", "grid.asc"},        {"out/", "", "out/"},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    modelobject::PrependPath(c.dir, path);
    EXPECT_EQ(path, c.result) << c.dir << " + " << c.path;
  }
}

// A model object on a control file of the test's own, with a log the test can read.
class ControlFileTest : public ::testing::Test {
 protected:
  void Make(const std::string& content) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = TestDir("ctl_" + name);
    WriteFile(dir_ / "control.ini", content);
    log_ = std::make_unique<DiagnosticsLog>((dir_ / "diag.xml").string(), DIAG_DEBUG, console_);
    obj_ = std::make_unique<modelobject>(log_.get(), (dir_ / "control.ini").string());
    obj_->ModuleName = "snow_model";
  }
  std::vector<DiagLine> Entries() {
    obj_.reset();
    log_.reset();
    std::vector<DiagLine> lines;
    EXPECT_EQ(ParseDiagXml(ReadFile(dir_ / "diag.xml"), lines), "");
    return lines;
  }
  template <typename F>
  void ExpectCode17(F f) {
    try {
      f();
      ADD_FAILURE() << "no exception";
    } catch (int code) {
      EXPECT_EQ(code, 17);
    }
  }
  modelobject& obj() { return *obj_; }
  std::FILE* file() { return obj_->ControlFile(); }

  std::ostringstream console_;
  std::filesystem::path dir_;
  std::unique_ptr<DiagnosticsLog> log_;
  std::unique_ptr<modelobject> obj_;
};

TEST_F(ControlFileTest, FindSectionTable) {
  const struct {
    const char* content;
    const char* name;
    bool found;
  } cases[] = {
      {"[a]\n1\n", "[a]", true},
      {"[b]\n2\n[a]\n1\n", "[a]", true},
      {"  \t[a] text after the header\n1\n", "[a]", true},
      {"\n\n   \n[a]\n1\n", "[a]", true},
      {"x [a]\n1\n", "[a]", false},  // not the first token of its line
      {"[b]\n[a]", "[a]", false},    // last line without line break
      {"[b]\n[a] x", "[a]", false},
      {"[b]\n[a]\n1", "[a]", true},  // a value on a last line without line break
      {"[ab]\n[A]\n", "[a]", false},
      {"", "[a]", false},
      {"1 2 3\n", "[a]", false},
  };
  for (const auto& c : cases) {
    Make(c.content);
    EXPECT_EQ(obj().FindSection(c.name, false), c.found) << c.content;
    if (c.found) {
      int v = 0;
      obj().ReadValue(file(), "%d", &v, "value ");
      EXPECT_EQ(v, 1) << c.content;
    }
    EXPECT_EQ(Entries(), std::vector<DiagLine>{}) << c.content;  // a missing optional section logs nothing
  }
}

// A number read goes through the row of its value or stays noted as read without one. The judge
// takes back the note of the number on its own line, in whatever order the reader judges.
TEST_F(ControlFileTest, NumbersReadWithoutARowStayNoted) {
  Make("[snow_model]\n1\n0.1\n\n1.5\n0.2\n");
  (void)UnjudgedNumbers::Take();
  ASSERT_TRUE(obj().FindSection("[snow_model]", true));
  int unjudged = 0;
  obj().ReadValue(file(), "%d", &unjudged, "flow control parameter for ");
  double cwh = 0, t0 = 0, judged_at_once = 0;
  const long cwh_line = std::ftell(file());
  obj().ReadValue(file(), "%lf", &cwh, "CWH for ");
  const long t0_line = std::ftell(file());  // a blank line before the value
  obj().ReadValue(file(), "%lf", &t0, "T0 for ");
  obj().JudgeControlValue(file(), t0_line, t0, "[snow_model]", "T0", 1440);
  obj().JudgeControlValue(file(), cwh_line, cwh, "[snow_model]", "CWH", 1440);
  obj().ReadJudgedValue(file(), &judged_at_once, "CWH for ", "[snow_model]", "CWH", 1440);
  EXPECT_EQ(judged_at_once, 0.2);
  const std::vector<std::string> left = UnjudgedNumbers::Take();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].ends_with(": flow control parameter for ")) << left[0];
  EXPECT_TRUE(UnjudgedNumbers::Take().empty());
}

// A judge of a number read past the notes (with fscanf) takes back no note of a later line: the
// next line's number, read without a row, stays noted.
TEST_F(ControlFileTest, JudgingAnUnnotedNumberLeavesTheNextNoteStanding) {
  Make("[snow_model]\n0.1\n7\n");
  (void)UnjudgedNumbers::Take();
  ASSERT_TRUE(obj().FindSection("[snow_model]", true));
  const long cwh_line = std::ftell(file());
  double cwh = 0;
  ASSERT_EQ(std::fscanf(file(), "%lf", &cwh), 1);
  int unjudged = 0;
  obj().ReadValue(file(), "%d", &unjudged, "method for ");
  obj().JudgeControlValue(file(), cwh_line, cwh, "[snow_model]", "CWH", 1440);
  const std::vector<std::string> left = UnjudgedNumbers::Take();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].ends_with(": method for ")) << left[0];
}

TEST_F(ControlFileTest, FindSectionRewindsForEverySearch) {
  Make("[first]\n1\n[second]\n2\n");
  int v = 0;
  EXPECT_TRUE(obj().FindSection("[second]", true));
  obj().ReadValue(file(), "%d", &v, "value ");
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(obj().FindSection("[first]", true));
  obj().ReadValue(file(), "%d", &v, "value ");
  EXPECT_EQ(v, 1);
}

TEST_F(ControlFileTest, MissingRequiredSectionIsCode17) {
  Make("[other]\n1\n");
  ExpectCode17([&] { obj().FindSection("[snow_model]", true); });
  EXPECT_EQ(Entries(), (std::vector<DiagLine>{{0, "error in control file, [snow_model]; (EOF)not found!"}}));
  EXPECT_EQ(console_.str(), "error in control file, [snow_model]; (EOF)not found!\n");
}

TEST_F(ControlFileTest, VeryLongTokensAndLinesDoNotOverflow) {
  Make(std::string(5000, 'x') + " " + std::string(3000, 'y') + "\n[a] " + std::string(5000, 'z') + "\n1 " +
       std::string(4000, 'c') + "\n2\n");
  ASSERT_TRUE(obj().FindSection("[a]", true));
  int v = 0;
  std::string rest;
  obj().ReadValue(file(), "%d", &v, "value ", &rest);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(rest.size(), 1200u);  // the rest of the line is kept up to 1200 characters, and skipped whole
  obj().ReadValue(file(), "%d", &v, "value ");
  EXPECT_EQ(v, 2);
}

TEST_F(ControlFileTest, ReadValueSkipsCommentsAfterValues) {
  Make("[snow_model]\n  42 (flow control parameter)\n3.5\t; time step in minutes\nword more words\n-7\n");
  ASSERT_TRUE(obj().FindSection("[snow_model]", true));
  int i = 0;
  double d = 0;
  std::string s, rest;
  long l = 0;
  EXPECT_EQ(obj().ReadValue(file(), "%d", &i, "flow control parameter for ", &rest), 1);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(rest, " (flow control parameter)");
  EXPECT_EQ(obj().ReadValue(file(), "%lf", &d, "time step for ", &rest), 1);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(rest, "\t; time step in minutes");
  EXPECT_EQ(obj().ReadValue(file(), "%s", &s, "name for "), 1);
  EXPECT_EQ(s, "word");
  EXPECT_EQ(obj().ReadValue(file(), "%ld", &l, "count for "), 1);
  EXPECT_EQ(l, -7);
  EXPECT_EQ(Entries(), std::vector<DiagLine>{});
}

TEST_F(ControlFileTest, ReadValueOfWordWhereNumberIsExpected) {
  Make("[snow_model]\nabc 12\n");
  ASSERT_TRUE(obj().FindSection("[snow_model]", true));
  int v = 0;
  ExpectCode17([&] { obj().ReadValue(file(), "%d", &v, "flow control parameter for "); });
  // The entry names the line read, with its text, in the user's file.
  const std::string place = "(reading [snow_model] at line 2 of " + (dir_ / "control.ini").string() + ": &quot;abc 12&quot;)";
  EXPECT_EQ(Entries(), (std::vector<DiagLine>{
                           {4, "--&gt; In .;  Next line in Flumo control file: "},
                           {4, "abc"},
                           {0, "error in control file, flow control parameter for ; snow_modelnot found!;" + place +
                                   ";The value of flow control parameter in [snow_model] could not be read there."},
                       }));
  EXPECT_EQ(console_.str(),
            "--> In .\n  Next line in Flumo control file: \nabc\n"
            "error in control file, flow control parameter for ; snow_modelnot found!\n(reading [snow_model] at line 2 "
            "of " + (dir_ / "control.ini").string() + ": \"abc 12\")\n"
            "The value of flow control parameter in [snow_model] could not be read there.\n");
}

TEST_F(ControlFileTest, ReadValueAtEndOfFileIsCode17) {
  Make("[snow_model]\n");
  ASSERT_TRUE(obj().FindSection("[snow_model]", true));
  double d = 0;
  ExpectCode17([&] { obj().ReadValue(file(), "%lf", &d, "albedo for "); });
  std::string s;
  ExpectCode17([&] { obj().ReadValue(file(), "%s", &s, "name for "); });
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 6u);
  const std::string place = ";(reading [snow_model] at the end of " + (dir_ / "control.ini").string() + ")";
  const std::string unread = " in [snow_model] could not be read there.";
  EXPECT_EQ(entries[2],
            (DiagLine{0, "error in control file, albedo for ; snow_modelnot found!" + place + ";The value of albedo" + unread}));
  EXPECT_EQ(entries[5],
            (DiagLine{0, "error in control file, name for ; snow_modelnot found!" + place + ";The value of name" + unread}));
}

TEST_F(ControlFileTest, ReadValuePair) {
  Make("[snow_model]\n1.5 2.5 (pair)\n3 4\n5 x\n");
  ASSERT_TRUE(obj().FindSection("[snow_model]", true));
  double a = 0, b = 0;
  int i = 0, j = 0;
  std::string rest;
  EXPECT_EQ(obj().ReadValuePair(file(), "%lf %lf", &a, &b, "bounds for ", &rest), 2);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, 2.5);
  EXPECT_EQ(rest, " (pair)");
  EXPECT_EQ(obj().ReadValuePair(file(), "%d %d", &i, &j, "layers for "), 2);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(j, 4);
  ExpectCode17([&] { obj().ReadValuePair(file(), "%d %d", &i, &j, "layers for "); });
  // No next-token display for pairs: only the error entry, with the line it stopped in.
  const std::string place = ";(reading [snow_model] at line 4 of " + (dir_ / "control.ini").string() + ": &quot;5 x&quot;)";
  EXPECT_EQ(Entries(), (std::vector<DiagLine>{{0, "error in control file, layers for ; snow_modelnot found!" + place +
                                                       ";The value of layers in [snow_model] could not be read there."}}));
}

TEST_F(ControlFileTest, WriteAndReadErrors) {
  Make("");
  try {
    obj().WriteError("grid.asc", 3);
  } catch (int code) {
    EXPECT_EQ(code, 18);
  }
  try {
    obj().ReadError("grid.asc", 4);
  } catch (int code) {
    EXPECT_EQ(code, 19);
  }
  obj().Release();
  EXPECT_EQ(Entries(), (std::vector<DiagLine>{
                           {0, "write error grid.asc ! (3)"},
                           {0, "read error grid.asc ! (4)"},
                           {4, "deleting module snow_model"},
                       }));
}

TEST_F(ControlFileTest, UnopenableControlFileIsCode17) {
  Make("");
  std::filesystem::remove(dir_ / "control.ini");
  ExpectCode17([&] { obj().FindSection("[a]", false); });
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, 0);
  EXPECT_NE(entries[0].description.find("control.ini"), std::string::npos);
}

}  // namespace

namespace {

// A number followed directly by a comma and digits is a decimal comma, not a number and a comment.
// A decimal comma is code 17 naming item, line and text, and so is every other word that is not a
// number as a whole, in the range of the type it is read into (one reader of numbers); a comma or
// "#" directly after a number is a remark.
TEST_F(ControlFileTest, DecimalCommaIsCode17NamingItemLineAndText) {
  enum class Form { kDouble, kPair, kInt };
  struct Case {
    std::string content;
    Form form;
    int code;
    std::string words;  // "" when the value is read
  };
  const std::vector<Case> cases = {
      {"[s]\n2,5 # factor\n", Form::kDouble, 17,
       "error in control file, lapse rate: line 2 holds \"2,5\", a number with a decimal comma"},
      {"[s]\n\n  -0,0065\n", Form::kDouble, 17, "error in control file, lapse rate: line 3 holds \"-0,0065\""},
      {"[s]\n1 2,75\n", Form::kPair, 17, "error in control file, lapse rate: line 2 holds \"2,75\""},
      {"[s]\n2, 5 a comma and a blank is a comment\n", Form::kDouble, 0, ""},
      {"[s]\n2,x\n", Form::kDouble, 0, ""},
      {"[s]\n2.5,\n", Form::kDouble, 0, ""},
      {"[s]\n1 2 ,5\n", Form::kPair, 0, ""},
      {"[s]\n2=5\n", Form::kDouble, 17,
       "lapse rate: line 2 holds \"2=5\", which is no number as a whole (the number \"2\" followed by \"=5\")"},
      {"[s]\n5e\xE2\x88\x92" "1\n", Form::kDouble, 17,
       "line 2 holds \"5e\xE2\x88\x92" "1\", which holds a typographic minus"},
      {"[s]\n4294967298\n", Form::kInt, 17,
       "line 2 holds \"4294967298\", a number beyond the range the value is read in (-2147483648 .. 2147483647)"},
      {"[s]\n1e999\n", Form::kDouble, 17, "beyond the range the value is read in"},
      {"[s]\n0.5 # remark\n", Form::kDouble, 0, ""},
      {"[s]\n3# remark\n", Form::kInt, 0, ""},
      {"[s]\n\n  -2147483648\n", Form::kInt, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Make(c.content);
    obj().FindSection("[s]", true);
    double first = 0;
    double second = 0;
    int whole = 0;
    int code = 0;
    try {
      if (c.form == Form::kPair) {
        obj().ReadValuePair(file(), "%lf%lf", &first, &second, "lapse rate");
      } else if (c.form == Form::kInt) {
        obj().ReadValue(file(), "%d", &whole, "lapse rate");
      } else {
        obj().ReadValue(file(), "%lf", &first, "lapse rate");
      }
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, c.code);
    if (!c.words.empty()) { EXPECT_NE(console_.str().find(c.words), std::string::npos) << console_.str(); }
  }
}

}  // namespace

}  // namespace model_object_test
