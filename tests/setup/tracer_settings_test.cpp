#include "setup/tracer_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documented_examples.h"
#include "setup_test_support.h"

namespace tracer_settings_test {

namespace {

const std::string kGoodLine =
    "NO3 non_radioactive evaporating min_conc = 0.5 max_conc = 3 mg/l soilini = 1.5 gwini = 2 statcode = 5 "
    "gridcode = 21 path = out/ statext = .tab gridext = .grd";

struct TracerRun {
  TracerRun(const std::string& name, const std::string& section_body) : bench(name) {
    const std::string path = bench.Write("control.ini", "[other]\n1\n[substance_transport]\n" + section_body);
    tracers = std::make_unique<tracer_ini_class>(code, bench.Log(), path, count, records);
  }
  bool Logged(const std::string& text) const { return bench.Console().find(text) != std::string::npos; }

  SetupTestBench bench;
  std::unique_ptr<tracer_ini_class> tracers;
  int code = -1;
  int count = -1;
  TracerRecord* records = nullptr;
};

}  // namespace

TEST(TracerSettings, ReadsEveryFieldOfATracerLine) {
  TracerRun run("fields", "2\n" + kGoodLine +
                              "\nN radioactive half_time = 12.5 d non_evaporating gridcode = 3 statcode = 4 "
                              "gwini = 0 soilini = 0 min_conc = 0 gridext = g statext = s path = p max_conc = 5\n");
  ASSERT_EQ(run.code, 0) << run.bench.Console();
  ASSERT_EQ(run.count, 2);
  ASSERT_EQ(run.records, run.tracers->Tracers().data());
  const TracerRecord& a = run.records[1];
  EXPECT_EQ(a.name, "no3");
  EXPECT_EQ(a.radioactive, 0);
  EXPECT_DOUBLE_EQ(a.half_time, -9999);
  EXPECT_EQ(a.evaporating, 1);
  EXPECT_DOUBLE_EQ(a.min_conc, 0.5);
  EXPECT_DOUBLE_EQ(a.max_conc, 3);
  EXPECT_DOUBLE_EQ(a.soilini, 1.5);
  EXPECT_DOUBLE_EQ(a.gwini, 2);
  EXPECT_EQ(a.statcode, 5);
  EXPECT_EQ(a.gridcode, 21);
  EXPECT_EQ(a.path, "out/");
  EXPECT_EQ(a.statext, ".tab");
  EXPECT_EQ(a.gridext, ".grd");
  EXPECT_DOUBLE_EQ(a.DecayFactor, 0);

  const TracerRecord& b = run.records[2];  // keys in another order, unit-less maximum at the end
  EXPECT_EQ(b.name, "n__");
  EXPECT_EQ(b.radioactive, 1);
  EXPECT_DOUBLE_EQ(b.half_time, 12.5);
  EXPECT_EQ(b.evaporating, 0);
  EXPECT_DOUBLE_EQ(b.max_conc, 5);
  EXPECT_EQ(b.statcode, 4);
  EXPECT_EQ(b.gridcode, 3);
  EXPECT_EQ(b.path, "p");
  EXPECT_TRUE(run.Logged("reading parameters for tracer 2 ...\ndone.\n"));

  run.tracers->Release();
  EXPECT_TRUE(run.Logged("deleting module tracer_ini"));
}

// The example of docs/control-file.md is read as it stands there.
TEST(TracerSettings, TheDocumentedExampleIsRead) {
  const std::vector<std::string> examples = DocumentedExamples("[substance_transport]");
  ASSERT_EQ(examples.size(), 1u);
  const std::string body = examples[0].substr(examples[0].find('\n') + 1);
  TracerRun run("documented", body);
  ASSERT_EQ(run.code, 0) << run.bench.Console();
  ASSERT_EQ(run.count, 1);
  const TracerRecord& t = run.records[1];
  EXPECT_EQ(t.name, "chl");
  EXPECT_EQ(t.radioactive, 0);
  EXPECT_EQ(t.evaporating, 0);
  EXPECT_DOUBLE_EQ(t.max_conc, 50);
  EXPECT_DOUBLE_EQ(t.soilini, 5);
  EXPECT_EQ(t.statcode, 2001);
  EXPECT_EQ(t.path, "tracers/");
  run.tracers->Release();
}

TEST(TracerSettings, Counts) {
  struct Case {
    const char* body;
    int code;
    int count;
  };
  const std::vector<Case> cases = {
      {"0\n", 0, 0},  {"-1\n", 58, -1}, {"10\n", 58, -1}, {"011\n", 0, 9},  // "%i": a leading 0 reads octal
      {"\n", 17, -1},
  };
  for (const Case& c : cases) {
    std::string body = c.body;
    if (c.count == 9) {
      for (int i = 0; i < 9; ++i) body += std::string(1, static_cast<char>('a' + i)) + kGoodLine.substr(3) + "\n";
    }
    TracerRun run("counts", body);
    EXPECT_EQ(run.code, c.code) << c.body;
    EXPECT_EQ(run.count, c.count) << c.body;  // untouched on failure
    if (c.code == 0) {
      ASSERT_EQ(run.tracers->Tracers().size(), static_cast<std::size_t>(c.count) + 1);
    }
  }
  TracerRun ten("ten", "10\n");
  EXPECT_TRUE(ten.Logged("not more than 9 tracer species are allowed at one time (they need a very lot of memory!)"));
  TracerRun missing("missing", "");
  EXPECT_TRUE(missing.Logged("error in control file,  number of tracers in ; tracer_ininot found!"));
}

TEST(TracerSettings, BadLinesStopWithTheirCodeAndEntry) {
  auto replace = [](std::string line, const std::string& from, const std::string& to) {
    return line.replace(line.find(from), from.size(), to);
  };
  struct Case {
    std::string lines;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {kGoodLine + "\n" + replace(kGoodLine, "NO3", "no3x"), 59,
       "substance #2 and substance #1 have the same\nfirst 3 chars (lowercase) in its name (no3 <-> no3)"},
      {replace(kGoodLine, "non_radioactive", "stable"), 56,
       "error reading parameters for tracer 1:\n need a key word \"radioactive\" or \"non_radioactive\"\n(may be, "
       "the number of tracers (1) is wrong?\n"},
      {replace(kGoodLine, "non_radioactive", "radioactive"), 56,
       "error in tracer_info_table tracer 1: need a \"half_time = xxxx d\" sequence!"},
      {"abc evaporating radioactive half_time 3 d", 56,
       "error reading half_time for tracer 1: no \"half_time =\" found!"},
      {replace(kGoodLine, "non_radioactive", "radioactive half_time = 12.5 days"), 56,
       "error reading half_time for tracer 1: no \"d\" for measure found!"},
      {replace(kGoodLine, "non_radioactive", "radioactive half_time = 0 d"), 56,
       "error in half_time for tracer 1: must be greater than 0!"},
      {replace(kGoodLine, "non_radioactive", "radioactive half_time = soon d"), 56,
       "error reading half_time for tracer 1\n"},
      {replace(kGoodLine, " evaporating", ""), 56, "need a key word \"evaporating\" or \"non_evaporating\""},
      {replace(kGoodLine, "min_conc = 0.5", ""), 56,
       "error reading parameters for tracer 1:\nneed a key word \"min_conc = xxxx\""},
      {"abc non_radioactive evaporating min_conc 0.5", 56,
       "error reading min_conc for tracer 1: no \"min_conc =\" found!"},
      {replace(kGoodLine, "min_conc = 0.5", "min_conc = low"), 56, "error reading min_conc for tracer 1\n"},
      {replace(kGoodLine, "mg/l", "mg/L"), 56,
       "error reading max_conc for tracer 1:\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are "
       "allowed!)\nread here: mg/L"},
      {replace(kGoodLine, "gwini = 2", "gwini = ?"), 56, "error reading gwini for tracer 1!"},
      {replace(kGoodLine, "statcode = 5", "statcode= 5"), 56,
       "error reading statcode for tracer 1:\nneed a key word \"statcode = xxxx\""},
      {replace(kGoodLine, "gridcode = 21", "gridcode = x"), 56, "error reading gridcode for tracer 1!"},
      {replace(kGoodLine, " gridext = .grd", " gridext ="), 56, "error reading gridext for tracer 1!"},
      // Several keys missing: the first in reading order is named, wherever the keys stand.
      {"xyz radioactive half_time = 1 d evaporating max_conc = 1", 56, "need a key word \"min_conc = xxxx\""},
  };
  for (const Case& c : cases) {
    const int n = c.code == 59 ? 2 : 1;
    TracerRun run("bad_lines", std::to_string(n) + "\n" + c.lines + "\n");
    EXPECT_EQ(run.code, c.code) << c.lines;
    EXPECT_TRUE(run.Logged(c.message)) << c.message << "\n---- console:\n" << run.bench.Console();
    EXPECT_EQ(run.records, nullptr);
  }
}

TEST(TracerSettings, MaximumWithoutNumberOrUnitIsKilogramsPerKilogram) {
  struct Case {
    const char* max_text;
    int code;
    double max_conc;
  };
  const std::vector<Case> cases = {
      {"max_conc = 5", 0, 5},         {"max_conc = 5 kg/kg", 0, 5}, {"max_conc = 5 Kg/Kg", 0, 5},
      {"max_conc = 0.2 g/l", 0, 0.2}, {"max_conc =", 0, 0},         {"max_conc = 5 tons", 56, 0},
  };
  for (const Case& c : cases) {
    TracerRun run("max_conc",
                  "1\nabc non_radioactive evaporating min_conc = 0 soilini = 0 gwini = 0 statcode = 1 "
                  "gridcode = 1 path = p statext = s gridext = g " +
                      std::string(c.max_text) + "\n");
    EXPECT_EQ(run.code, c.code) << c.max_text << run.bench.Console();
    if (c.code == 0) {
      EXPECT_DOUBLE_EQ(run.records[1].max_conc, c.max_conc) << c.max_text;
    }
  }
}

TEST(TracerSettings, MissingControlFileIsCode28) {
  SetupTestBench bench("tracer_no_file");
  int code = -1, count = -1;
  TracerRecord* records = nullptr;
  tracer_ini_class tracers(code, bench.Log(), bench.Path("absent.ini"), count, records);
  EXPECT_EQ(code, 28);
  EXPECT_NE(bench.Console().find("error opening " + bench.Path("absent.ini")), std::string::npos);
}

}  // namespace tracer_settings_test
