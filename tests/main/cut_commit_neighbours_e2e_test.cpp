// A commit cut short stays recoverable whatever runs beside it. The demo basin (five days) ends a
// dry run, then the wet run is killed after the first rename of its commit (the commit's test hook),
// leaving staged outputs in the output folder, in output/grids/ and, for the water level-discharge
// tables, in the working folder (in a staging folder of that output folder's own). Then, as each
// case says, a neighbour runs: one whose output folder is a sub-folder of the killed one's (it
// stops), or a sibling of it (it runs, its tables staged beside the cut commit's); or the killed
// run was started with an absolute control path. The neighbour empties nothing of the cut commit,
// and the next start in the killed run's output folder completes it: the wet run's outputs whole,
// no staging folder left anywhere.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "flumo_child.h"
#include "split_run_support.h"

namespace cut_commit_neighbours_e2e_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStaging = kStagingFolderName;

std::map<std::string, std::string> Outputs(const fs::path& folder) { return OutputsBelow(folder); }

// The staging folders in folder (".flumo-staging", and those of other output folders' own).
int StagingFoldersIn(const fs::path& folder) {
  int count = 0;
  for (const auto& e : fs::directory_iterator(folder)) count += e.path().filename().string().starts_with(kStaging);
  return count;
}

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
  ASSERT_EQ(StagingFoldersIn(dir), 1);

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
  for (const fs::path& folder : {output, output / "grids", dir}) EXPECT_EQ(StagingFoldersIn(folder), 0) << folder;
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
        Neighbour{"sibling", "out1/", false, "out2/", 0, "output files of this run put in place"},
        Neighbour{"absolute_control_path", "output/", true, nullptr, 0, ""}),
    [](const testing::TestParamInfo<Neighbour>& info) { return std::string(info.param.name); });

// Two runs at once with sibling output folders in one working folder: the first is held in its
// first step with its tables staged; the second runs to its end meanwhile, its tables in place
// without a warning, and the first then ends well too.
TEST(SiblingRunsAtOnce, BothPutTheirTablesInPlace) {
  const ScopedEnv env = QuietThreads();
  const fs::path dir = split_run::DemoFolder("neighbours_at_once", Control("out1/", false));
  WriteFile(dir / "sibling.ini", Control("out2/", true));
  const fs::path release = dir / "release";
  FlumoChild first(dir, {"control.ini", "-diagfile:first.xml"}, PauseEnv("step", release));
  for (int k = 0; k < 1200 && !fs::exists(dir / "release.held"); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(dir / "release.held")) << first.Console();
  fs::remove(dir / "wq_table.001");
  const FlumoRun second = RunFlumo(dir, "sibling.ini -diagfile:second.xml");
  EXPECT_EQ(second.exit_status, 0) << second.console;
  EXPECT_EQ(second.console.find("wq_table"), std::string::npos) << second.console;
  EXPECT_TRUE(fs::exists(dir / "wq_table.001"));
  WriteFile(release, "");
  const FlumoChild::End end = first.Wait(std::chrono::seconds(120));
  EXPECT_EQ(end.exit_status, 0) << first.Console();
  EXPECT_EQ(StagingFoldersIn(dir), 0);
}

}  // namespace

}  // namespace cut_commit_neighbours_e2e_test
