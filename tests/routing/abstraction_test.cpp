#include "routing/abstraction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "documented_examples.h"
#include "framework/log_capture.h"
#include "routing/description_stream.h"
#include "temp_dir.h"

namespace abstraction_test {

// Abstractions of the discharge routing in every modus: the take of one step from a discharge,
// from a time series, from a rule table and from a reservoir volume, and their set-up errors.
// The stretch area is 36 km2 and the step 60 minutes, so 1 m3/s is 0.1 mm per step.

namespace {

namespace fs = std::filesystem;

struct Abstraction {
  LogCapture capture;
  AL_class al;
  PerTracerArray routed{std::vector<double>(6, 0.0)};
  fs::path dir;

  int Build(const std::string& name, const std::string& element, const std::string& control = "") {
    dir = TestDir("abstraction_" + name);
    al.Setup(capture.log.get(), nullptr, 0, 5, 36, 1, 60, dir.string() + "/");
    return CodeThrown([&] {
      DescriptionStream d(element);
      int number = 0;
      d.Skip("AL");
      d.ReadInt(number);
      al.ReadModus(number, d, ModelDate{1, 1, 1, 2021});
      WriteFile(dir / "control.ini", control);
      std::FILE* f = std::fopen((dir / "control.ini").string().c_str(), "r");
      al.ReadRules(f);
      std::fclose(f);
    });
  }
  // Take of one step at 4.1.2021 12 h from discharge q (mm) with u (mm) already taken.
  double Take(double q, double u, int month = 1) {
    const double before = u;
    const double take = al.Abstract(routed, u, q, 2021, month, 4, 12);
    EXPECT_NEAR(u, before + take, 1e-12);
    return take;
  }
};

// Modus 3 and 4: threshold, fraction and maximum; in mm or converted from m3/s.
TEST(Abstraction, ThresholdFractionMaximum) {
  struct Case {
    double q, u, take;  // mm per step
  };
  // Threshold 2 mm, fraction 0.5, maximum 10 mm.
  const std::vector<Case> cases{
      {5, 0, 1.5},    // half of what lies above the threshold
      {3, 0.5, 0.5},  // the fraction applies to Q - threshold, not to Q - u
      {3, 0.8, 0.2},  // only down to the threshold
      {1.9, 0, 0},    // below the threshold nothing
      {2.5, 0.6, 0},  // Q - u below the threshold
      {100, 0, 10},   // the maximum
  };
  for (const std::string element : {"AL 1 = intern 2 0.5 10 mm", "AL 1 = intern 20 0.5 100 m3/s)",
                                    "AL 1 = extern ext.txt 20 0.5 100 m^3/s", "AL 1 = extern ext.txt 20 0.5 100 m3s"}) {
    Abstraction a;
    ASSERT_EQ(a.Build("threshold", element), 0) << element << a.capture.Text();
    EXPECT_NEAR(a.al.threshold, 2, 1e-6) << element;
    EXPECT_NEAR(a.al.maximum, 10, 1e-6) << element;
    for (const Case& c : cases) EXPECT_NEAR(a.Take(c.q, c.u), c.take, 1e-6) << element << " Q " << c.q << " u " << c.u;
  }
  Abstraction ext;
  ASSERT_EQ(ext.Build("extern_file", "AL 4 = extern ext.txt 2 0.5 10 mm"), 0);
  EXPECT_EQ(ext.al.modus, AL_class::kExtern);
  ext.al.BufferRow(2021, 1, 4, 12, {1.25});
  ext.al.FlushBuffer(1);
  EXPECT_EQ(ReadFile(ext.dir / "ext.txt"),
            "YY\tMM\tDD\tHH\tm^3/s\nabstraction_4\nYY\tMM\tDD\tHH\tm^3/s\n2021\t 1\t 4\t12\t1.25\n");
  Abstraction intern;
  ASSERT_EQ(intern.Build("intern_no_file", "AL 4 = intern 2 0.5 10 mm"), 0);
  intern.al.BufferRow(2021, 1, 4, 12, {1.25});
  intern.al.FlushBuffer(1);
  for (const auto& entry : fs::directory_iterator(intern.dir)) {
    EXPECT_EQ(entry.path().filename(), "control.ini") << "modus 3 writes no file";
  }
}

// The AL element of the [routing_model] example in docs/control-file.md is read as it stands:
// 0.05 m3/s and 0.2 m3/s are 0.005 and 0.02 mm per hour over 36 km2.
TEST(Abstraction, TheDocumentedExampleIsRead) {
  int elements = 0;
  for (const std::string& text : DocumentedExamples("[routing_model]")) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find_first_not_of(' ');
      if (at == std::string::npos || line.compare(at, 3, "AL ") != 0) continue;
      ++elements;
      Abstraction a;
      ASSERT_EQ(a.Build("documented", line.substr(at)), 0) << line << a.capture.Text();
      EXPECT_EQ(a.al.modus, AL_class::kExtern);
      EXPECT_NEAR(a.al.threshold, 0.005, 1e-9);
      EXPECT_NEAR(a.al.fraction, 0.5, 1e-12);
      EXPECT_NEAR(a.al.maximum, 0.02, 1e-9);
    }
  }
  EXPECT_EQ(elements, 1);
}

// Modus 5: one row per step in file order; a missing value counts 0; a value above the discharge
// left is cut to it; the take is never negative.
TEST(Abstraction, FromFile) {
  Abstraction a;
  const fs::path dir = TestDir("abstraction_from_file");
  WriteFile(dir / "series.txt",
            "YY MM DD HH first second\n2020 12 31 24 9 9\n2021 1 1 1 0.5 10\n2021 1 1 2 0.5 -9999\n2021 1 1 3 0.5 "
            "30\n2021 1 1 4 0.5 -3\n");
  ASSERT_EQ(a.Build("ff", "AL 2 = from_file input_file = " + (dir / "series.txt").string() +
                              " column = 1 output = taken.txt"),
            0)
      << a.capture.Text();
  EXPECT_EQ(a.al.inputColumn, 1);
  EXPECT_NEAR(a.Take(5, 0), 1.0, 1e-6) << "10 m3/s";
  EXPECT_EQ(a.Take(5, 0), 0) << "missing value";
  EXPECT_NEAR(a.Take(5, 1), 3.0, 1e-6) << "30 m3/s, 3 mm, within the 4 mm left";
  EXPECT_EQ(a.Take(5, 0), 0) << "a negative value takes nothing";
  EXPECT_TRUE(fs::exists(a.dir / "taken.txt"));
}

// Set-up errors: unknown modus 44, input file 37, start date 38, a column beyond the file 38.
TEST(Abstraction, SetUpErrors) {
  const fs::path dir = TestDir("abstraction_errors");
  WriteFile(dir / "short.txt", "2021 1 1 1 0.5\n2021 1 1 2 0.5\n");
  WriteFile(dir / "late.txt", "2021 2 1 1 0.5\n");
  struct Case {
    std::string element;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"AL 3 = inter 1 1 1 mm", 44, "the modus \"inter\" is not supported for abstraction 3"},
      {"AL 3 = intern 1 x 1 mm", 44, "the fraction \"x\" is not a number"},
      {"AL 3 = from_file input_file = " + (dir / "none.txt").string() + " col = 0 out = o.txt", 37,
       "error opening " + (dir / "none.txt").string() + " for abstraction 3"},
      {"AL 3 = from_file input_file = " + (dir / "late.txt").string() + " col = 0 out = o.txt", 38,
       "starting date 1.1.2021, 1. h in " + (dir / "late.txt").string() + " not found."},
      {"AL 3 = from_file input_file = " + (dir / "short.txt").string() + " col = 1 out = o.txt", 38,
       "column 1 is not a value column of " + (dir / "short.txt").string()},
      {"AL 3 = from_file input_file = " + (dir / "short.txt").string() + " col = -1 out = o.txt", 38,
       "column -1 is not a value column"},
      // Beyond the range of int: refused as the number it is, never converted.
      {"AL 3 = from_file input_file = " + (dir / "short.txt").string() + " col = 1e10 out = o.txt", 38,
       "column 1e+10 is not a value column"},
      {"AL 3 = intern_with_rule", 34, "section [abstraction_rule_abstraction_3] not found in control file"},
  };
  for (const Case& c : cases) {
    Abstraction a;
    EXPECT_EQ(a.Build("err", c.element), c.code) << c.element;
    EXPECT_NE(a.capture.Text().find(c.message), std::string::npos) << a.capture.Text();
  }
}

// Modus 6, 7 and 8 through a rule table of discharge (or volume) -> abstraction in m3/s; above the
// top row the top value of the season's table; TargetCap against the receiving stretch's flow.
TEST(Abstraction, RuleModes) {
  const std::string rule = "2\n0 0\n100 10\n";
  struct Case {
    std::string modus;
    bool linked;
    std::string keys;
    double q_mm, take_mm;
  };
  // Routed flow at the receiving position: 4 mm over the linked 36 km2 = 40 m3/s.
  const std::vector<Case> cases{
      {"extern_with_rule ext.txt", false, "", 5, 0.5},         // 50 m3/s -> 5 m3/s
      {"extern_with_rule ext.txt", false, "", 20, 1.0},        // above the top: 10 m3/s
      {"extern_with_rule ext.txt", false, "", 0.3, 0.03},      // within the table
      {"intern_with_rule", true, "TargetCap = 48\n", 5, 0.5},  // 5 + 40 <= 48
      {"intern_with_rule", true, "TargetCap = 43\n", 5, 0.3},  // cut to 43 - 40
      {"intern_with_rule", true, "TargetCap = 30\n", 5, 0.0},  // the receiver carries more already
      {"intern_with_rule", true, "", 5, 0.0},                  // linked without a cap: nothing
      {"intern_with_rule", false, "WeekDays = 6\nstart_hour = 1\nstop_hour = 2\n", 5, 0.5},  // no window here
  };
  for (const Case& c : cases) {
    Abstraction a;
    ASSERT_EQ(a.Build("rule", "AL 6 = " + c.modus, "[abstraction_rule_abstraction_6]\n" + rule + c.keys), 0)
        << c.modus << a.capture.Text();
    if (c.linked) {
      a.al.LinkInflow(2, 3, 36);
      a.routed[0][3] = 4;
    }
    EXPECT_NEAR(a.Take(c.q_mm, 0), c.take_mm, 1e-6) << c.modus << " " << c.keys << " Q " << c.q_mm;
  }

  // Modus 8 from a reservoir volume [m3]: its window applies, month 0 gives nothing.
  Abstraction r;
  ASSERT_EQ(r.Build("reservoir", "AL 8 = intern_with_rule_from_reservoir",
                    "[abstraction_rule_abstraction_8]\n2\n0 0\n1000 2\nWeekDays = 12345\nstart_hour = 6\n"
                    "stop_hour = 20\n"),
            0)
      << r.capture.Text();
  const std::vector<std::vector<std::vector<double>>> none;
  struct Volume {
    int month, day, hour;
    double v, q;
  };
  for (const Volume& c : std::vector<Volume>{{1, 4, 12, 500, 1},    // Monday noon
                                             {1, 4, 12, 5000, 2},   // above the top
                                             {1, 4, 21, 500, 0},    // after the stop hour
                                             {1, 9, 12, 500, 0},    // Saturday
                                             {0, 0, 0, 500, 0}}) {  // initial routing
    EXPECT_NEAR(r.al.AbstractFromReservoir(none, 2021, c.month, c.day, c.hour, c.v), c.q, 1e-12)
        << c.month << "/" << c.day << " " << c.hour << " V " << c.v;
  }
}

}  // namespace

}  // namespace abstraction_test
