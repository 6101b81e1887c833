// Anything but a regular file (or a new name) at a name the run writes is refused with a message
// naming it, and never opened: a FIFO at an output name, at the diagnostics file or at the run log
// would hold the run until a reader came. /dev/null stays allowed as the diagnostics file where the
// user names it. Each case runs the minimal example for five days (a month where a monthly sum is
// written), under a time limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace special_files_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kMinimal = fs::path(FLUMO_FIXTURES) / "../../examples/minimal";

struct SpecialCase {
  const char* label;
  const char* fifo;  // the FIFO made in the working folder; empty: none
  const char* args;
  int code;
  const char* says;
  const char* end_day = "5 ";  // in January
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.label; }

class SpecialFileAtAWrittenName : public testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFileAtAWrittenName, IsRefusedWithoutWaiting) {
  const SpecialCase& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const fs::path dir = FreshDir(std::string("special_file_") + c.label);
  for (const char* part : {"grids", "stations"}) fs::copy(kMinimal / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output");
  std::string text = ReadFile(kMinimal / "control.ini");
  Replace(text, "30          # end day", std::string(c.end_day) + "          # end day");
  Replace(text, "4           # end month", "1           # end month");
  WriteFile(dir / "control.ini", text);
  if (*c.fifo) {
    ASSERT_EQ(::mkfifo((dir / c.fifo).c_str(), 0644), 0);
  }
  // A run held by the FIFO ends at the limit with 124.
  const FlumoRun run = RunFlumo(dir, c.args, "", "timeout 60 ");
  EXPECT_EQ(run.exit_status, c.code) << run.console;
  EXPECT_NE(run.console.find(c.says), std::string::npos) << run.console;
  if (*c.fifo) {
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / c.fifo)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SpecialFileAtAWrittenName,
    testing::Values(
        SpecialCase{"fifo_at_a_table", "output/precipitation.tab", "control.ini", 17,
                    "FATAL: the output \"precipitation.tab\" of [precipitation] (line 71 of control.ini) names "
                    "output/precipitation.tab, where a FIFO (named pipe) stands: the run writes its outputs as "
                    "regular files only"},
        // A dated or period name is known only when it is written: refused there.
        SpecialCase{"fifo_at_a_monthly_sum", "output/precipitation_0001.sum", "control.ini", 26,
                    "output/precipitation_0001.sum for writing in text mode: a FIFO (named pipe) stands at its name",
                    "31"},
        SpecialCase{"fifo_at_the_run_log", "modell_0.log", "control.ini", 26,
                    "FATAL: the run log modell_0.log cannot be written: a FIFO (named pipe) stands at its name"},
        // Code 320, which the shell sees as 255; only the console is left to say it.
        SpecialCase{"fifo_at_the_diagnostics_file", "Flumo_Diag.xml", "control.ini", 255,
                    "Error opening diagnostics output file Flumo_Diag.xml: a FIFO (named pipe) stands at its name"},
        // A diagnostics file named that cannot be written gives way to the default name, as always.
        SpecialCase{"fifo_at_a_diagnostics_file_named", "run.xml", "control.ini -diagfile:run.xml", 0,
                    "error opening diagnostics output file run.xml: a FIFO (named pipe) stands at its name"},
        SpecialCase{"dev_null_named_as_the_diagnostics_file", "", "control.ini -diagfile:/dev/null", 0,
                    "0 errors: see /dev/null"}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace special_files_e2e_test
