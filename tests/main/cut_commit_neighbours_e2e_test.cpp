// A commit cut short stays recoverable whatever runs beside it. The demo basin (five days) ends a
// dry run, then the wet run is killed after the first rename of its commit (the commit's test hook),
// leaving staged outputs in the output folder, in output/grids/ and, for the water level-discharge
// tables, in the working folder. Then, as each case says, a neighbour runs: one whose output folder
// is a sub-folder of the killed one's, or a sibling of it; or the killed run was started with an
// absolute control path. The neighbour empties nothing of the cut commit (it stops, or goes on
// without the staging folder it would share), and the next start in the killed run's output folder
// completes the commit: the wet run's outputs whole, no staging folder left anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e_support.h"
#include "split_run_support.h"

namespace cut_commit_neighbours_e2e_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStaging = kStagingFolderName;

std::map<std::string, std::string> Outputs(const fs::path& folder) { return OutputsBelow(folder); }

// The demo over five days writing into the output folder out; wet: with more rain, so that every
// table and sum differs from the dry run's.
std::string Control(const std::string& out, bool wet) {
  std::string text = split_run::DemoFiveDays();
  if (wet) text = split_run::WithMoreRain(text);
  Replace(text, "$set $out = output/", "$set $out = " + out);
  return text;
}

// The wet control file that fails at set-up once it holds the output folder: a start that only
// completes what an earlier run left.
std::string FailingStart(const std::string& out) {
  std::string text = Control(out, true);
  Replace(text, "qg.tab 2001", "grids/../../../escaped_qg.tab 2001");
  return text;
}

// The wet run's outputs (output folder and working-folder tables), made in a folder of their own.
const std::map<std::string, std::string>& WetOutputs() {
  static const std::map<std::string, std::string> outputs = [] {
    const fs::path dir = split_run::DemoFolder("neighbours_wet_reference", Control("output/", true));
    const FlumoRun run = RunFlumo(dir, "control.ini");
    EXPECT_EQ(run.exit_status, 0) << run.console;
    return Outputs(dir / "output");
  }();
  return outputs;
}

struct Neighbour {
  const char* name;
  const char* out;              // output folder of the killed run
  bool absolute_control;        // the killed run started with the control file's absolute path
  const char* neighbour_out;    // output folder of the run after the kill; null: none
  int neighbour_code;           // its exit code
  const char* neighbour_says;   // and what it says
};

void PrintTo(const Neighbour& c, std::ostream* os) { *os << c.name; }

class CutCommitNeighbours : public testing::TestWithParam<Neighbour> {};

TEST_P(CutCommitNeighbours, NeighbourEmptiesNothingAndTheNextStartCompletesTheCommit) {
  const Neighbour& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const auto& wet = WetOutputs();
  const fs::path dir = split_run::DemoFolder(std::string("neighbours_") + c.name, Control(c.out, false));
  const FlumoRun dry = RunFlumo(dir, "control.ini -diagfile:dry.xml");
  ASSERT_EQ(dry.exit_status, 0) << dry.console;
  WriteFile(dir / "control.ini", Control(c.out, true));
  WriteFile(dir / "start.ini", FailingStart(c.out));
  {
    const ScopedEnv hook{{"FLUMO_TEST_HOOK_COMMIT", "kill:1"}};
    const std::string control = c.absolute_control ? (dir / "control.ini").string() : "control.ini";
    const FlumoRun killed = RunFlumo(dir, control + " -diagfile:killed.xml");
    ASSERT_EQ(killed.exit_status, 128 + 9) << killed.console;  // the shell's status of a SIGKILL
  }
  const fs::path output = dir / c.out;
  ASSERT_TRUE(fs::exists(output / kStaging / "commit"));
  // Outputs of the cut commit wait in the other staging folders too.
  ASSERT_TRUE(fs::exists(output / "grids" / kStaging));
  ASSERT_TRUE(fs::exists(dir / kStaging));

  if (c.neighbour_out) {
    WriteFile(dir / "neighbour.ini", Control(c.neighbour_out, false));
    const auto staged_before = ReadFile(output / kStaging / "commit");
    const FlumoRun neighbour = RunFlumo(dir, "neighbour.ini -diagfile:neighbour.xml");
    EXPECT_EQ(neighbour.exit_status, c.neighbour_code) << neighbour.console;
    EXPECT_NE(neighbour.console.find(c.neighbour_says), std::string::npos) << neighbour.console;
    EXPECT_EQ(ReadFile(output / kStaging / "commit"), staged_before);
  }

  const FlumoRun start = RunFlumo(dir, "start.ini -diagfile:start.xml");
  EXPECT_EQ(start.exit_status, 17) << start.console;
  EXPECT_NE(start.console.find("of them renamed now (commit record " + std::string(c.out) + ".flumo-staging/commit)"),
            std::string::npos)
      << start.console;
  const auto now = Outputs(output);
  for (const auto& [file, text] : wet) {
    ASSERT_TRUE(now.count(file)) << file;
    // The tables name the control file as it was given.
    std::string got = now.at(file);
    const std::string named = (dir / "").string();
    for (std::size_t at = got.find(named); at != std::string::npos; at = got.find(named, at)) got.erase(at, named.size());
    EXPECT_TRUE(got == text) << file;
  }
  for (const fs::path& folder : {output, output / "grids", dir}) EXPECT_FALSE(fs::exists(folder / kStaging)) << folder;
  EXPECT_TRUE(fs::exists(dir / "wq_table.001"));

  // With the commit complete, the neighbour runs as any other run.
  if (c.neighbour_out) {
    const FlumoRun again = RunFlumo(dir, "neighbour.ini -diagfile:again.xml");
    EXPECT_EQ(again.exit_status, 0) << again.console;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutCommitNeighbours,
    testing::Values(
        Neighbour{"nested", "output/", false, "output/grids/", 26,
                  "FATAL: the staging folder output/grids/.flumo-staging holds outputs of an earlier run whose output "
                  "folder is output/ and whose commit was cut short: start a run with that output folder first"},
        Neighbour{"sibling", "out1/", false, "out2/", 0,
                  "WARNING: error opening file wq_table.001: the staging folder .flumo-staging holds outputs of an "
                  "earlier run whose output folder is out1/ and whose commit was cut short"},
        Neighbour{"absolute_control_path", "output/", true, nullptr, 0, ""}),
    [](const testing::TestParamInfo<Neighbour>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace cut_commit_neighbours_e2e_test
