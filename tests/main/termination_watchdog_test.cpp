// The termination watchdog in a child process of its own (it ends the process): a repeated request
// and a first one that waited beyond the bound both close the diagnostics file, well-formed with the
// FATAL entry last, and end the process with 109; a watchdog that is never asked ends quietly.
#include "main/termination_watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "diag_xml.h"
#include "framework/diagnostics_log.h"
#include "framework/output_file.h"
#include "framework/output_transaction.h"
#include "peak_memory.h"
#include "temp_dir.h"

namespace termination_watchdog_test {

namespace {

using std::chrono::milliseconds;

struct Case {
  const char* name;
  int requests;
  milliseconds bound;
  bool open_entry;  // an entry of the main thread is open when the watchdog ends the run
  const char* fatal;
};

class TerminationWatchdogTest : public ::testing::TestWithParam<Case> {};

TEST_P(TerminationWatchdogTest, EndsAtOnceWithTheLogClosed) {
  const Case& c = GetParam();
  const std::filesystem::path dir = TestDir(std::string("watchdog_") + c.name);
  const std::string file = (dir / "diag.xml").string();
  const ChildMemory child = RunInChild([&] {
    std::ostringstream console;
    DiagnosticsLog log(file, DIAG_DEBUG, console);
    log << "WARNING: an entry before" << "[end-entry]";
    // A run in progress whose outputs are not committed yet (another test of this process may
    // have committed its own).
    OutputTransaction outputs;
    outputs.Begin((dir / "").string());
    const TerminationWatchdog watchdog(log, c.bound);
    if (c.open_entry) log << "INFO: a step in progress, " << 42;
    for (int k = 0; k < c.requests; ++k) TerminationWatchdog::Notify();
    // The main thread goes on computing for as long as a step may last: only the watchdog ends the
    // process, and its FATAL entry says which of its two reasons it was.
    for (int k = 0; k < 6000; ++k) ::usleep(100000);
    return 0;
  });
  EXPECT_EQ(child.code, kExitEndedAtOnce);
  std::vector<DiagLine> lines;
  ASSERT_EQ(ParseDiagXml(ReadFile(file), lines), "");
  const std::vector<std::string> entries = DiagDescriptions(lines);
  ASSERT_FALSE(entries.empty());
  EXPECT_NE(entries.back().find(c.fatal), std::string::npos) << entries.back();
  if (c.open_entry) {
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2], "a step in progress, 42");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TerminationWatchdogTest,
    ::testing::Values(Case{"second_request", 2, milliseconds(60000), false,
                           "a second request to end the program (SIGTERM, SIGHUP or SIGINT): the run ends at once; the "
                           "outputs stay as after a kill"},
                      Case{"second_request_in_an_entry", 2, milliseconds(60000), true,
                           "a second request to end the program"},
                      Case{"first_request_beyond_the_bound", 1, milliseconds(300), false,
                           "the run did not end within 0.3 s of the request to end the program (SIGTERM, SIGHUP or "
                           "SIGINT): it "
                           "ends at once"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(TerminationWatchdog, AWatchdogNeverAskedStopsWithTheProgram) {
  const std::filesystem::path dir = TestDir("watchdog_never_asked");
  const std::string file = (dir / "diag.xml").string();
  const ChildMemory child = RunInChild([&] {
    std::ostringstream console;
    DiagnosticsLog log(file, DIAG_DEBUG, console);
    { const TerminationWatchdog watchdog(log, milliseconds(100)); }
    ::usleep(300000);  // beyond its bound: nothing happens once it is gone
    TerminationWatchdog::Notify();
    log << "the end" << "[end-entry]";
    return 0;
  });
  EXPECT_EQ(child.code, 0);
  std::vector<DiagLine> lines;
  ASSERT_EQ(ParseDiagXml(ReadFile(file), lines), "");
  EXPECT_EQ(DiagDescriptions(lines).back(), "the end");
}

// The request waits beyond the bound while the run's outputs are being renamed into place (each
// rename followed by a pause of the commit's test hook): the watchdog lets the commit finish, so
// every output stands under its name and no commit record is left, and then ends the run.
TEST(TerminationWatchdog, ACommitInProgressIsLetFinishFirst) {
  const std::filesystem::path dir = TestDir("watchdog_commit");
  const std::string file = (dir / "diag.xml").string();
  const std::string folder = (dir / "output").string() + "/";
  std::filesystem::create_directories(folder);
  const ChildMemory child = RunInChild([&] {
    std::ostringstream console;
    DiagnosticsLog log(file, DIAG_DEBUG, console);
    OutputTransaction outputs;
    outputs.Begin(folder);
    for (int k = 1; k <= 4; ++k) {
      std::string reason;
      std::FILE* out = OutputFile::Open(folder + "table_" + std::to_string(k) + ".tab", "w", reason);
      if (!out) return 1;
      std::fprintf(out, "rows of table %d\n", k);
      std::fclose(out);
    }
    setenv("FLUMO_TEST_HOOK_COMMIT", "pause:300", 1);
    const TerminationWatchdog watchdog(log, milliseconds(100));
    TerminationWatchdog::Notify();
    OutputTransaction::Failure failure;
    if (!outputs.Commit(failure)) return 2;
    for (int k = 0; k < 300; ++k) ::usleep(100000);
    return 0;
  });
  EXPECT_EQ(child.code, kExitEndedAtOnce);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(ReadFile(folder + "table_" + std::to_string(k) + ".tab"), "rows of table " + std::to_string(k) + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(folder + OutputTransaction::kStagingFolder));
  std::vector<DiagLine> lines;
  ASSERT_EQ(ParseDiagXml(ReadFile(file), lines), "");
  EXPECT_NE(DiagDescriptions(lines).back().find("it ends at once; every output of this run had been put in place"),
            std::string::npos)
      << DiagDescriptions(lines).back();
}

}  // namespace

}  // namespace termination_watchdog_test
