// Messages that point at the cause, run by the program on copies of the demo: each case is a
// command line or a change of the demo's control text with the exit code and the first message it
// must give (the first FATAL entry of a failing run; for a run that must succeed, a message it
// must show while it logs no error at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "diag_entries.h"
#include "e2e_support.h"
#include "split_run_support.h"

namespace cause_messages_e2e_test {

namespace {

namespace fs = std::filesystem;
using split_run::DemoFiveDays;
using split_run::DemoFolder;

struct CauseCase {
  const char* name;
  std::string args;  // "control.ini" runs the changed demo
  std::function<std::string(const fs::path& dir)> control;  // the control text, given the folder
  int exit_code;
  // The first FATAL entry on the console starts with this (the folder's path replaces "<dir>", the
  // line of the changed coefficients "<line>");
  // for exit code 0: the console holds it, and no FATAL or ERROR entry stands there.
  std::string first;
};

std::string Demo(const fs::path&) { return DemoFiveDays(); }

std::string Expanded(std::string text, const fs::path& dir) {
  for (std::size_t at; (at = text.find("<dir>")) != std::string::npos;) text.replace(at, 5, dir.string());
  return text;
}

const std::string kUsage = "\n\nusage: " FLUMO_EXE " <1-st cntrl-file> ";
const std::string kRadiationLine = "0.23 0.5 0.27 0.0             # relative sunshine to relative global radiation";

// Hamon (method 2) in place of Penman-Monteith, with the radiation coefficients of a user who
// knows that Hamon takes no sunshine.
std::string HamonWithoutCoefficients(const fs::path& dir) {
  std::string text = Demo(dir);
  text = Replaced(text, "1           # method: Penman-Monteith", "2           # method: Hamon");
  return Replaced(text, kRadiationLine, "0 0 0 0");
}

// The line of the control file that holds part (from 1).

const CauseCase kCases[] = {
    {"UnknownShortOption", "-v", nullptr, 2,
     "FATAL: unknown option -v (a control file whose name begins with '-' is given as ./<name>)" + kUsage},
    // The option stops the program before the run of the control file before it starts.
    {"UnknownLongOptionAfterControlFile", "control.ini --foo", Demo, 2,
     "FATAL: unknown option --foo (a control file whose name begins with '-' is given as ./<name>)" + kUsage},
    {"NoArgument", "", nullptr, 2, "FATAL: " + kUsage.substr(1)},
    {"FolderForControlFile", "grids", Demo, 28,
     "FATAL: error opening grids: it is a folder, not a control file (name the control file in it, e.g. "
     "grids/control.ini)\n"},
    {"MissingControlFile", "contrl.ini", Demo, 28,
     "FATAL: error opening contrl.ini (No such file or directory); relative names are taken from the working "
     "folder <dir>, not from the folder of the control file: the path tried was <dir>/contrl.ini\n"},
    {"SpecialOutputLeftOut", "control.ini",
     [](const fs::path& dir) { return Replaced(Demo(dir), "[special_output]\n0\n1440", ""); }, 0,
     "no section [special_output] in the control file: special_output is off\n"},
    {"ObservedDischargeNone", "control.ini",
     [](const fs::path& dir) {
       return Replaced(Demo(dir), "observed_discharge.txt        # observed", "none                          # observed");
     },
     0, "no observed discharge file (none in [routing_model]): routing without comparison to observed discharge\n"},
    {"HamonIgnoresRadiationCoefficients", "control.ini", HamonWithoutCoefficients, 0, "0 errors"},
    {"PenmanMonteithNamesTheCoefficientLine", "control.ini",
     [](const fs::path& dir) { return Replaced(Demo(dir), kRadiationLine, "0 0 0 0  # my coefficients"); }, 10,
     "FATAL: error in control file, [evapotranspiration]: fraction of diffuse radiation = 0 lies below 0.05 (the "
     "first coefficient of relative sunshine to relative global radiation, the share of the radiation that reaches "
     "the ground under a closed cloud cover, lies within 0.05 .. 0.5)\n(at line <line> of control.ini: \"0 0 0 "
     "0\")\n"},
};

// The case's name in test output, instead of its bytes.
void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class CauseMessages : public ::testing::TestWithParam<CauseCase> {};

TEST_P(CauseMessages, ExitCodeAndFirstMessage) {
  const CauseCase& c = GetParam();
  const fs::path dir = FreshDir(std::string("cause_") + c.name);
  if (c.control) {
    for (const char* part : {"grids", "stations"}) fs::copy(split_run::kDemo / part, dir / part, fs::copy_options::recursive);
    fs::copy(split_run::kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
    WriteFile(dir / "control.ini", c.control(dir));
  }
  const ScopedEnv env{{"OMP_NUM_THREADS", "2"}};
  const FlumoRun r = RunFlumo(dir, c.args);
  EXPECT_EQ(r.exit_status, c.exit_code) << r.console;
  std::string first = Expanded(c.first, dir);
  if (const std::size_t line = first.find("<line>"); line != std::string::npos)
    first.replace(line, 6, std::to_string(LineOf(ReadFile(dir / "control.ini"), "0 0 0 0  # my coefficients")));
  if (c.exit_code == 0) {
    EXPECT_NE(r.console.find(first), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("FATAL"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(" 0 errors: see "), std::string::npos) << r.console;
    return;
  }
  const std::size_t at = r.console.find("FATAL: ");
  ASSERT_NE(at, std::string::npos) << r.console;
  EXPECT_EQ(r.console.substr(at, first.size()), first) << r.console;
  // A usage error starts no run.
  if (c.exit_code == 2) {
    EXPECT_EQ(r.console.find("compiling symbols"), std::string::npos) << r.console;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CauseMessages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CauseCase>& info) { return std::string(info.param.name); });

// A continued run whose storage content file is not there: the reason, the folder it was looked
// for in and where the file of the earlier run stands. The first run wrote every state grid, so
// the storage content file is the only thing missing.
TEST(CauseMessagesWarmStart, MissingStorageContentFileNamesReasonAndFolder) {
  using namespace split_run;
  const fs::path first = DemoFolder("cause_first_part", WithStateWritten(DemoOver({1, 1, 2000}, {3, 1, 2000})));
  const FlumoRun a = RunIn(first, "2");
  ASSERT_EQ(a.exit_status, 0) << a.console;
  ASSERT_TRUE(fs::exists(first / "output" / "state.txt_0"));
  fs::remove(first / "output" / "state.txt_0");
  const fs::path dir =
      DemoFolder("cause_continued", ContinuingFromState(WithStateWritten(DemoOver({4, 1, 2000}, {5, 1, 2000}))),
                 first / "output");
  const FlumoRun r = RunIn(dir, "2");
  EXPECT_EQ(r.exit_status, 64) << r.console;
  const std::string expected = "FATAL: error opening storage content file state.txt_0 (No such file or directory); "
                               "relative names are taken from the working folder " +
                               dir.string() + ", not from the folder of the control file: the path tried was " +
                               (dir / "state.txt_0").string() +
                               "; a continued run (read mode 1 of [unsatzon_model]) reads the file an earlier run "
                               "wrote at its end, in that run's output folder";
  const std::size_t at = r.console.find("FATAL: ");
  ASSERT_NE(at, std::string::npos) << r.console;
  EXPECT_EQ(r.console.substr(at, expected.size()), expected) << r.console;
}

}  // namespace

}  // namespace cause_messages_e2e_test
