// Signals in a run of the program as a child process on a copy of the demo, held inside its first
// step (a pause point) while they come. After SIGTERM the step in progress is left to end; a
// second SIGTERM, SIGHUP or a Ctrl-C ends the run at once with 109 although the step never ends,
// the diagnostics file well-formed with the reason as its last entry, and the outputs as after a
// kill (the tables of the set-up staged, no storage content file of this run). A Ctrl-C with
// standard input at its end (no terminal to answer the menu) ends the run as SIGTERM does.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "diag_xml.h"
#include "flumo_child.h"
#include "main/termination_watchdog.h"
#include "split_run_support.h"

namespace termination_e2e_test {

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

struct SecondSignal {
  const char* name;
  int signal_number;
};

class TerminationEndToEnd : public ::testing::TestWithParam<SecondSignal> {};

TEST_P(TerminationEndToEnd, ASecondSignalEndsAStepInProgressAtOnce) {
  const SecondSignal& s = GetParam();
  const std::string control = split_run::DemoOver({1, 1, 2000}, {3, 1, 2000});
  const fs::path dir = split_run::DemoFolder(std::string("termination_") + s.name, control);
  const fs::path diag = dir / "Flumo_Diag.xml";
  const fs::path release = dir / "release";
  std::vector<std::string> env = PauseEnv("step", release);
  env.insert(env.end(), {"OMP_NUM_THREADS=1", "OMP_WAIT_POLICY=passive"});
  FlumoChild flumo(dir, {"control.ini"}, env);
  ASSERT_TRUE(flumo.Started());
  // Held in the first step; it is never let go.
  ASSERT_TRUE(flumo.WaitForText(dir / "release.held", "\n", seconds(600))) << flumo.Console();
  // The tables are made at the end of the set-up, staged until the run ends (the run's number in
  // front of the name).
  const fs::path staging = dir / "output/.flumo-staging";
  const auto staged = [&](const std::string& name) {
    fs::path found;
    if (fs::is_directory(staging)) {
      for (const auto& e : fs::directory_iterator(staging)) {
        if (e.path().filename().string().ends_with("." + name)) found = e.path();
      }
    }
    return found;
  };
  const fs::path table = staged("qg.tab");
  ASSERT_FALSE(table.empty()) << flumo.Console();
  flumo.Signal(SIGTERM);
  ASSERT_TRUE(flumo.WaitForText(dir / "console.txt", "the run ends after this step", seconds(600)));
  flumo.Signal(s.signal_number);
  const FlumoChild::End end = flumo.Wait(seconds(600));
  const std::string console = flumo.Console();
  EXPECT_EQ(end.exit_status, kExitEndedAtOnce) << console;
  EXPECT_FALSE(flumo.WaitForText(diag, "step 1 of 3", seconds(0))) << "the step in progress did not end";
  EXPECT_NE(console.find("FATAL: a second request to end the program (SIGTERM, SIGHUP or SIGINT): the run ends at once"),
            std::string::npos)
      << console;
  std::vector<DiagLine> lines;
  ASSERT_EQ(ParseDiagXml(ReadFile(diag), lines), "");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().level, 0);
  EXPECT_NE(lines.back().description.find("the run ends at once; the outputs stay as after a kill"),
            std::string::npos);
  // As after a kill: the tables made at the end of the set-up staged, none put in place, no
  // storage content file.
  EXPECT_TRUE(fs::exists(table));
  EXPECT_FALSE(fs::exists(dir / "output/qg.tab"));
  EXPECT_FALSE(fs::exists(dir / "output/state.txt_0"));
  EXPECT_TRUE(staged("state.txt_0").empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationEndToEnd,
                         ::testing::Values(SecondSignal{"sigterm", SIGTERM}, SecondSignal{"sighup", SIGHUP},
                                           SecondSignal{"sigint", SIGINT}),
                         [](const ::testing::TestParamInfo<SecondSignal>& info) { return std::string(info.param.name); });

// Ctrl-C in the first step with standard input at its end (/dev/null, as under a service manager or
// in a batch job): the menu at the start of the second step can read no answer, so the run ends
// after that step as after SIGTERM, with every output put in place and status 99, where it used to
// read "continue" and run on to 0.
TEST(CtrlCWithoutATerminal, EndsTheRunAsSigtermDoes) {
  const std::string control = split_run::DemoOver({1, 1, 2000}, {5, 1, 2000});
  const fs::path dir = split_run::DemoFolder("ctrl_c_no_terminal", control);
  const fs::path release = dir / "release";
  std::vector<std::string> env = PauseEnv("step", release);
  env.insert(env.end(), {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"});
  FlumoChild flumo(dir, {"control.ini"}, env);
  ASSERT_TRUE(flumo.Started());
  ASSERT_TRUE(flumo.WaitForText(dir / "release.held", "\n", seconds(600))) << flumo.Console();
  flumo.Signal(SIGINT);
  ASSERT_TRUE(SignalTaken(flumo.Pid(), SIGINT));
  WriteFile(release, "");
  const FlumoChild::End end = flumo.Wait(seconds(600));
  const std::string console = flumo.Console();
  EXPECT_EQ(end.exit_status, 99) << console;
  for (const char* text :
       {"Cntr-C pressed! please wait...", "Ctrl-C: cancel the model?",
        "Ctrl-C and no answer to its menu: standard input is at its end (no terminal)",
        "SIGINT received: the run ends after this step as with Ctrl-C answer 1, writing all grids, tables and the state",
        "run ended: simulated 1.1.2000 24. h to 2.1.2000 24. h (2 steps)", "exitcode 99"}) {
    EXPECT_NE(console.find(text), std::string::npos) << text << "\n" << console;
  }
  EXPECT_EQ(console.find("step 3 of"), std::string::npos) << console;
  // Everything is written and put in place, the state too.
  EXPECT_TRUE(fs::exists(dir / "output/qg.tab")) << console;
  // Nothing of the run is left staged.
  const fs::path staging = dir / "output/.flumo-staging";
  if (fs::is_directory(staging)) {
    for (const auto& e : fs::directory_iterator(staging)) ADD_FAILURE() << "still staged: " << e.path();
  }
  EXPECT_NE(ReadFile(dir / "output/state.txt_0").find("[unsatzon_model]"), std::string::npos);
  std::vector<DiagLine> lines;
  EXPECT_EQ(ParseDiagXml(ReadFile(dir / "Flumo_Diag.xml"), lines), "");
}

}  // namespace

}  // namespace termination_e2e_test
