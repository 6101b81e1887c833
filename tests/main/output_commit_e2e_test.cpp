// How a run puts its outputs in place, on copies of the demo basin (five days): an output name of
// 250 characters runs; names that look like the run's own staging do not collide, and the names the
// program uses for itself are refused at set-up; a rename that fails in the commit deletes nothing
// and says where everything stands; a kill in the middle of the renames is completed by the next
// start in the folder; a write that the system refuses names the file and the system's reason.
// The failures and kills inside the commit come from its test hook (FLUMO_TEST_HOOK_COMMIT), as a
// real signal or fault cannot be placed between two renames.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "e2e_support.h"
#include "split_run_support.h"

namespace output_commit_e2e_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStaging = kStagingFolderName;

std::map<std::string, std::string> Outputs(const fs::path& folder) { return OutputsBelow(folder); }

// The staged files below folder (relative path -> content).
std::map<std::string, std::string> StagedFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const fs::path relative = fs::relative(e.path(), folder);
    if (e.is_regular_file() && InStagingFolder(relative)) files[relative.string()] = ReadFile(e.path());
  }
  return files;
}

std::string DryControl() { return split_run::DemoFiveDays(); }

// The demo with more rain: every table and sum it writes differs from the dry run's.
std::string WetControl() { return split_run::WithMoreRain(DryControl()); }

// A control file that fails at set-up once it holds the output folder: a start that only completes
// what an earlier run left.
std::string FailingStart() {
  std::string text = WetControl();
  Replace(text, "qg.tab 2001", "grids/../../../escaped_qg.tab 2001");
  return text;
}

// The wet run's outputs, made in a folder of their own.
const std::map<std::string, std::string>& WetOutputs() {
  static const std::map<std::string, std::string> outputs = [] {
    const fs::path dir = split_run::DemoFolder("commit_wet_reference", WetControl());
    const FlumoRun run = RunFlumo(dir, "control.ini");
    EXPECT_EQ(run.exit_status, 0) << run.console;
    return Outputs(dir / "output");
  }();
  return outputs;
}

// A folder where the dry run has ended well, and the wet control file in place.
fs::path AfterDryRun(const std::string& name) {
  const fs::path dir = split_run::DemoFolder(name, DryControl());
  const FlumoRun dry = RunFlumo(dir, "control.ini -diagfile:dry.xml");
  EXPECT_EQ(dry.exit_status, 0) << dry.console;
  WriteFile(dir / "control.ini", WetControl());
  WriteFile(dir / "start.ini", FailingStart());
  return dir;
}

void ExpectOutputsOf(const fs::path& output, const std::map<std::string, std::string>& expected) {
  const auto now = Outputs(output);
  for (const auto& [file, text] : expected) {
    ASSERT_TRUE(now.count(file)) << file;
    EXPECT_TRUE(now.at(file) == text) << file;
  }
}

// ---- Names ----

// A table name of 250 characters and a storage content file whose name becomes 250 characters
// ("_0" appended): every name the file system takes runs, whatever the staging adds.
TEST(OutputCommitEndToEnd, OutputNamesOf250CharactersRun) {
  const ScopedEnv env = QuietThreads();
  const std::string table = std::string(246, 'q') + ".tab";
  const std::string state = std::string(248, 's');
  std::string control = DryControl();
  Replace(control, "qg.tab 2001", table + " 2001");
  Replace(control, "state.txt              # storage content file", state + "              # storage content file");
  const fs::path dir = split_run::DemoFolder("long_names", control);
  const FlumoRun run = RunFlumo(dir, "control.ini");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(TableValues(ReadFile(dir / "output" / table)).size(), 5u);
  EXPECT_NE(ReadFile(dir / "output" / (state + "_0")).find("[unsatzon_model]"), std::string::npos);
  EXPECT_TRUE(StagedFiles(dir / "output").empty());
  EXPECT_FALSE(fs::exists(dir / "output" / kStaging));
}

// A table named like a staged grid and the grid itself: two outputs, each under its own name.
TEST(OutputCommitEndToEnd, NamesThatLookStagedAreOutputsLikeAnyOther) {
  const ScopedEnv env = QuietThreads();
  std::string control = DryControl();
  Replace(control, "qg.tab 2001", "qg.tab.unfinished 2001");
  Replace(control, "outname = soil_types.asc", "outname = qg.tab");
  const fs::path dir = split_run::DemoFolder("look_alike", control);
  const FlumoRun run = RunFlumo(dir, "control.ini");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(TableValues(ReadFile(dir / "output" / "qg.tab.unfinished")).size(), 5u);
  EXPECT_TRUE(ReadFile(dir / "output" / "qg.tab").starts_with("ncols"));
}

struct ReservedName {
  const char* name;
  const char* from;
  const char* to;
  const char* fatal;
};

class ReservedNamesEndToEnd : public testing::TestWithParam<ReservedName> {};

// The name is refused at set-up (code 17) naming the section and the line, and the outputs of the
// earlier run, and its lock, are as they were.
TEST_P(ReservedNamesEndToEnd, NameTheProgramUsesForItselfIsRefused) {
  const ReservedName& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const fs::path dir = split_run::DemoFolder(std::string("reserved_") + c.name, DryControl());
  ASSERT_EQ(RunFlumo(dir, "control.ini").exit_status, 0);
  const auto before = Outputs(dir / "output");
  std::string control = DryControl();
  Replace(control, c.from, c.to);
  WriteFile(dir / "control.ini", control);
  const FlumoRun run = RunFlumo(dir, "control.ini");
  EXPECT_EQ(run.exit_status, 17) << run.console;
  EXPECT_NE(run.console.find(c.fatal), std::string::npos) << run.console;
  const std::size_t at = control.find(c.to);
  const long line = 1 + std::count(control.begin(), control.begin() + static_cast<long>(at), '\n');
  EXPECT_NE(run.console.find("(line " + std::to_string(line) + " of control.ini)"), std::string::npos) << run.console;
  EXPECT_EQ(Outputs(dir / "output"), before);
  EXPECT_FALSE(fs::exists(dir / "output" / "flumo.lock"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReservedNamesEndToEnd,
    testing::Values(ReservedName{"lock", "qg.tab 2001", "flumo.lock 2001",
                                 "FATAL: the output name \"flumo.lock\" of [unsatzon_model] is the name of the lock "
                                 "file \"flumo.lock\" by which a run holds its output folder: the program uses that "
                                 "name for itself"},
                    ReservedName{"staging", "qg.tab 2001", ".flumo-staging/1.qg.tab 2001",
                                 "FATAL: the output name \".flumo-staging/1.qg.tab\" of [unsatzon_model] names the "
                                 "folder \".flumo-staging\""}),
    [](const testing::TestParamInfo<ReservedName>& info) { return std::string(info.param.name); });

// ---- The commit ----

// The 40th rename of the wet run fails (EIO): code 26, and the message says what stands where. Not
// a file of the wet run is deleted: the 39 renamed ones hold its outputs, the others stand staged.
// A folder at the failed output stops the next start again (26, "Is a directory") with nothing
// deleted; once it is gone, the next start puts the wet run's outputs in place, whole.
TEST(OutputCommitEndToEnd, FailedRenameDeletesNothingAndTheNextStartCompletesIt) {
  const ScopedEnv env = QuietThreads();
  const auto& wet = WetOutputs();
  const fs::path dir = AfterDryRun("failed_rename");
  const auto dry = Outputs(dir / "output");
  FlumoRun failed;
  {
    const ScopedEnv hook{{"FLUMO_TEST_HOOK_COMMIT", "fail:40"}};
    failed = RunFlumo(dir, "control.ini -diagfile:failed.xml");
  }
  EXPECT_EQ(failed.exit_status, 26) << failed.console;
  const std::size_t at = failed.console.find("FATAL: the output output/");
  ASSERT_NE(at, std::string::npos) << failed.console;
  const std::string fatal = failed.console.substr(at, failed.console.find('\n', at) - at);
  EXPECT_NE(fatal.find("could not be put in place (renaming output/.flumo-staging/40."), std::string::npos) << fatal;
  EXPECT_NE(fatal.find("Input/output error): the 39 outputs of this run before it are in place; it and the "),
            std::string::npos)
      << fatal;
  EXPECT_NE(fatal.find("the commit record output/.flumo-staging/commit lists them all"), std::string::npos) << fatal;

  // Every output of the wet run is either in place or staged under its number.
  const auto staged = StagedFiles(dir / "output");
  const auto now = Outputs(dir / "output");
  for (const auto& [file, text] : wet) {
    const bool placed = now.count(file) && now.at(file) == text && (!dry.count(file) || dry.at(file) != text);
    bool waiting = false;
    const fs::path name = fs::path(file).filename();
    const fs::path folder = fs::path(file).parent_path() / kStaging;
    for (const auto& [path, content] : staged) {
      const std::string staged_name = fs::path(path).filename().string();
      waiting = waiting || (fs::path(path).parent_path() == folder && content == text &&
                            staged_name.substr(staged_name.find('.') + 1) == name.string());
    }
    EXPECT_TRUE(placed || waiting || (dry.count(file) && dry.at(file) == text)) << file;
  }
  EXPECT_TRUE(staged.count(".flumo-staging/commit"));

  // A folder where the failed output goes: the start stops before anything, deleting nothing.
  const std::string target = fatal.substr(fatal.find("output/") + 7, fatal.find(" of this run") - fatal.find("output/") - 7);
  fs::remove(dir / "output" / target);
  fs::create_directory(dir / "output" / target);
  const FlumoRun blocked = RunFlumo(dir, "start.ini -diagfile:blocked.xml");
  EXPECT_EQ(blocked.exit_status, 26) << blocked.console;
  EXPECT_NE(blocked.console.find("FATAL: the outputs of an earlier run in this output folder, whose commit was cut "
                                 "short, cannot all be put in place (renaming output/.flumo-staging/40."),
            std::string::npos)
      << blocked.console;
  EXPECT_NE(blocked.console.find("failed: Is a directory): the 39 outputs"), std::string::npos) << blocked.console;
  EXPECT_EQ(StagedFiles(dir / "output"), staged);

  fs::remove(dir / "output" / target);
  const FlumoRun start = RunFlumo(dir, "start.ini -diagfile:start.xml");
  EXPECT_EQ(start.exit_status, 17) << start.console;
  EXPECT_NE(start.console.find("the commit of an earlier run in this output folder had been cut short"),
            std::string::npos)
      << start.console;
  ExpectOutputsOf(dir / "output", wet);
  EXPECT_FALSE(fs::exists(dir / "output" / kStaging));
}

class KilledCommitEndToEnd : public testing::TestWithParam<int> {};

// SIGKILL right after the k-th rename of the wet run's commit leaves a mix on the disk and the
// commit record; the next start in the folder (which itself fails at set-up) completes the record
// first: the folder holds the wet run's outputs, whole, and no staging folder.
TEST_P(KilledCommitEndToEnd, NextStartCompletesTheCommit) {
  const int k = GetParam();
  const ScopedEnv env = QuietThreads();
  const auto& wet = WetOutputs();
  const fs::path dir = AfterDryRun("killed_commit_" + std::to_string(k));
  {
    const ScopedEnv hook{{"FLUMO_TEST_HOOK_COMMIT", ("kill:" + std::to_string(k)).c_str()}};
    const FlumoRun killed = RunFlumo(dir, "control.ini -diagfile:killed.xml");
    EXPECT_EQ(killed.exit_status, 128 + 9) << killed.console;  // the shell's status of a SIGKILL
  }
  EXPECT_TRUE(fs::exists(dir / "output" / kStaging / "commit"));
  const FlumoRun start = RunFlumo(dir, "start.ini -diagfile:start.xml");
  EXPECT_EQ(start.exit_status, 17) << start.console;
  EXPECT_NE(start.console.find("of them renamed now (commit record output/.flumo-staging/commit)"),
            std::string::npos)
      << start.console;
  ExpectOutputsOf(dir / "output", wet);
  EXPECT_FALSE(fs::exists(dir / "output" / kStaging));
  EXPECT_FALSE(fs::exists(dir / "output" / "grids" / kStaging));
}

INSTANTIATE_TEST_SUITE_P(Renames, KilledCommitEndToEnd, testing::Values(1, 40));

// ---- Writes the system refuses ----

struct SizeLimit {
  const char* name;
  int blocks;  // of 512 bytes
  int code;
  const char* fatal;
};

class RefusedWritesEndToEnd : public testing::TestWithParam<SizeLimit> {};

// A file size limit (SIGXFSZ ignored, so that the write fails with EFBIG as it fails with ENOSPC on
// a full disk): the run stops with the file's name and the system's reason, and the outputs of the
// earlier run stay as they were. At 20 kB a derived grid of the set-up fails when it is closed; at
// 200 kB a state stack written at the end fails in its writes.
TEST_P(RefusedWritesEndToEnd, FatalNamesTheFileAndTheSystemsReason) {
  const SizeLimit& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const fs::path dir = AfterDryRun(std::string("refused_write_") + c.name);
  const auto dry = Outputs(dir / "output");
  const FlumoRun run = RunFlumo(dir, "control.ini -diagfile:limited.xml", "",
                                "trap '' XFSZ; ulimit -f " + std::to_string(c.blocks) + "; ");
  EXPECT_EQ(run.exit_status, c.code) << run.console;
  EXPECT_NE(run.console.find(c.fatal), std::string::npos) << run.console;
  EXPECT_EQ(Outputs(dir / "output"), dry);
  EXPECT_FALSE(fs::exists(dir / "output" / kStaging));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedWritesEndToEnd,
    testing::Values(SizeLimit{"closing_a_set_up_grid", 40, 27, "FATAL: error closing output/grids/zones.$cx: File too large"},
                    SizeLimit{"writing_a_stack", 400, 18, "FATAL: write error output/theta.stack ! (18): File too large"}),
    [](const testing::TestParamInfo<SizeLimit>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace output_commit_e2e_test
