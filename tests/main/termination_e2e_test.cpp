// SIGTERM during a long step, in the program run as a child process on a copy of the demo whose
// days last seconds (1440 sub-steps): the first signal lets the step end; a second SIGTERM, SIGHUP
// or a Ctrl-C ends the run at once with 109, the diagnostics file well-formed with the reason as its
// last entry, and the outputs as after a kill (the tables of the set-up staged, no storage content
// file of this run).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "diag_xml.h"
#include "flumo_child.h"
#include "main/termination_watchdog.h"
#include "split_run_support.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

struct SecondSignal {
  const char* name;
  int signal_number;
};

class TerminationEndToEnd : public ::testing::TestWithParam<SecondSignal> {};

TEST_P(TerminationEndToEnd, ASecondSignalEndsALongStepAtOnce) {
  const SecondSignal& s = GetParam();
  const std::string control = Replaced(split_run::DemoOver({1, 1, 2000}, {3, 1, 2000}),
                                       "[soil_surface_groundwater_substeps]\n1", "[soil_surface_groundwater_substeps]\n1440");
  const fs::path dir = split_run::DemoFolder(std::string("termination_") + s.name, control);
  const fs::path diag = dir / "Flumo_Diag.xml";
  FlumoChild flumo(dir, {"control.ini"}, {"OMP_NUM_THREADS=1", "OMP_WAIT_POLICY=passive"});
  ASSERT_TRUE(flumo.Started());
  // The tables are made at the end of the set-up (staged until the run ends, the run's number in
  // front of the name): the first day is in progress then.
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
  const auto until = std::chrono::steady_clock::now() + seconds(120);
  while (staged("qg.tab").empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const fs::path table = staged("qg.tab");
  ASSERT_FALSE(table.empty()) << flumo.Console();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  flumo.Signal(SIGTERM);
  ASSERT_TRUE(flumo.WaitForText(dir / "console.txt", "the run ends after this step", seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto second = std::chrono::steady_clock::now();
  flumo.Signal(s.signal_number);
  const FlumoChild::End end = flumo.Wait(seconds(60));
  const double after_second = std::chrono::duration<double>(std::chrono::steady_clock::now() - second).count();

  const std::string console = flumo.Console();
  EXPECT_EQ(end.exit_status, kExitEndedAtOnce) << console;
  EXPECT_LT(after_second, 10.0);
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

}  // namespace
