// A run touches nothing outside its own output folders, whatever it finds there: folders prepared
// by someone else (a symbolic link at the staging folder or the lock, a commit record naming files
// elsewhere, a record of a folder that was moved or copied since, a staged file gone, an output
// sub-folder that is a link), a second run whose output folder lies inside the first one's, and a
// second process that changes the staging folder or the output folder while the run goes on, and
// runs beside each other in one working folder. Each case runs the minimal example for five days
// in a folder prepared as described: the files outside the output folder stay byte for byte as
// they were, and the run stops with its FATAL entry or completes soundly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "flumo_child.h"

namespace output_confinement_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kMinimal = fs::path(FLUMO_FIXTURES) / "../../examples/minimal";
constexpr const char* kStaging = kStagingFolderName;

// The minimal example over five days; rainier when wet, so that every output differs.
std::string MinimalControl(bool wet = false) {
  std::string text = ReadFile(kMinimal / "control.ini");
  Replace(text, "30          # end day", "5           # end day");
  Replace(text, "4           # end month", "1           # end month");
  if (wet) {
    Replace(text, "33                      # monthly sums, and the last day's grid at the end\n1\n",
            "33                      # monthly sums, and the last day's grid at the end\n3\n");
  }
  return text;
}

// The wet control file that fails at set-up once it holds the output folder: a start that only
// completes what an earlier run left.
std::string FailingStart() {
  std::string text = MinimalControl(true);
  Replace(text, "temperature.tab 2001", "../escaped.tab 2001");
  return text;
}

// Waits until path exists (true) or a minute has passed.
bool WaitForFile(const fs::path& path) {
  for (int k = 0; k < 1200 && !fs::exists(path); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(path);
}

// A working folder "basin" beside a folder "outside" that holds three files of someone else's.
struct Prepared {
  fs::path root;
  fs::path basin;
  fs::path outside;
};

Prepared Folders(const std::string& name, const std::string& control) {
  Prepared p;
  p.root = FreshDir("confinement_" + name);
  p.basin = p.root / "basin";
  p.outside = p.root / "outside";
  fs::create_directories(p.basin / "output" / "grids");  // made by the set-up otherwise
  for (const char* part : {"grids", "stations"}) fs::copy(kMinimal / part, p.basin / part, fs::copy_options::recursive);
  WriteFile(p.basin / "control.ini", control);
  fs::create_directories(p.outside);
  WriteFile(p.outside / "a.txt", "someone else's a\n");
  WriteFile(p.outside / "b.txt", "someone else's b\n");
  WriteFile(p.outside / "c.txt", "someone else's c\n");
  return p;
}

// Every entry below folder, links as links (relative path -> kind and content or link target).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(fs::symlink_status(folder))) return files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), folder);
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      files[relative.string()] = "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      files[relative.string()] = "folder";
    } else {
      files[relative.string()] = "file " + ReadFile(it->path());
    }
  }
  return files;
}

// The outputs below folder, without the staging folders.
std::map<std::string, std::string> Outputs(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& [path, content] : Snapshot(folder)) {
    if (!InStagingFolder(path) && content.starts_with("file ")) files[path] = content;
  }
  return files;
}

std::string Field(const std::string& text) { return std::to_string(text.size()) + " " + text + "\n"; }

// A commit record of the given form holding the entries (staged, target).
std::string Record(const std::vector<std::pair<std::string, std::string>>& entries, int form = 2) {
  std::string text = "flumo commit record " + std::to_string(form) + "\n";
  for (const auto& [staged, target] : entries)
    text += (form == 2 ? Field("output") : "") + Field(staged) + Field(target);
  return text + "end\n";
}

// The entries (staged, target) of a record of form 2, all in the output folder.
std::vector<std::pair<std::string, std::string>> RecordEntries(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (in.peek() != 'e' && in) {
    std::pair<std::string, std::string> e;
    std::string place;
    for (std::string* field : {&place, &e.first, &e.second}) {
      std::size_t size = 0;
      in >> size;
      in.get();
      field->assign(size, '\0');
      in.read(field->data(), static_cast<std::streamsize>(size));
      in.get();
    }
    entries.push_back(e);
  }
  return entries;
}

// ---- 1. Nothing outside the output folder ----

struct PreparedCase {
  const char* name;
  std::function<void(const Prepared&)> prepare;
  int code;
  const char* fatal;
};

void PrintTo(const PreparedCase& c, std::ostream* os) { *os << c.name; }

class PreparedOutputFolder : public testing::TestWithParam<PreparedCase> {};

// The run stops at once with a FATAL entry naming what it refuses; nothing outside the output
// folder changes, and the output folder keeps what was prepared there.
TEST_P(PreparedOutputFolder, RunTouchesNothingOutsideAndNamesWhatItRefuses) {
  const PreparedCase& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const Prepared p = Folders(c.name, MinimalControl());
  c.prepare(p);
  const auto outside = Snapshot(p.outside);
  const auto output = Snapshot(p.basin / "output");
  const FlumoRun run = RunFlumo(p.basin, "control.ini");
  EXPECT_EQ(run.exit_status, c.code) << run.console;
  EXPECT_NE(run.console.find(c.fatal), std::string::npos) << run.console;
  EXPECT_TRUE(Snapshot(p.outside) == outside);
  EXPECT_TRUE(Snapshot(p.basin / "output") == output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreparedOutputFolder,
    testing::Values(
        PreparedCase{
            "staging_folder_linked_elsewhere",
            [](const Prepared& p) { fs::create_directory_symlink(p.outside, p.basin / "output" / kStaging); }, 26,
            "FATAL: the staging folder output/.flumo-staging is a symbolic link, which the run does not follow"},
        PreparedCase{"staging_folder_a_file",
                     [](const Prepared& p) { WriteFile(p.basin / "output" / kStaging, "a file\n"); }, 26,
                     "FATAL: the staging folder output/.flumo-staging is not a folder (a file stands at its name)"},
        PreparedCase{"record_with_absolute_entries",
                     [](const Prepared& p) {
                       fs::create_directories(p.basin / "output" / kStaging);
                       WriteFile(p.basin / "output" / kStaging / "commit",
                                 Record({{(p.outside / "a.txt").string(), (p.outside / "b.txt").string()}}));
                     },
                     26, "names an output it cannot put in place: entry 1 (\""},
        PreparedCase{"record_climbing_out",
                     [](const Prepared& p) {
                       fs::create_directories(p.basin / "output" / kStaging);
                       WriteFile(p.basin / "output" / kStaging / "1.qg.tab", "staged\n");
                       WriteFile(p.basin / "output" / kStaging / "commit",
                                 Record({{".flumo-staging/1.qg.tab", "qg.tab"},
                                         {"../../outside/.flumo-staging/2.a.txt", "../../outside/b.txt"}}));
                     },
                     26,
                     "entry 2 (\"../../outside/.flumo-staging/2.a.txt\" over \"../../outside/b.txt\"): it climbs out"},
        // The folder form, for the tables a run writes into its working folder, names a folder by its
        // path from the output folder: only the working folder counts, and only through the staging
        // folder of this output folder's own there.
        PreparedCase{"record_folder_entry_climbing_elsewhere",
                     [](const Prepared& p) {
                       fs::create_directories(p.basin / "output" / kStaging);
                       fs::create_directories(p.outside / (std::string(kStaging) + "-1-2"));
                       fs::copy_file(p.outside / "a.txt", p.outside / (std::string(kStaging) + "-1-2") / "1.b.txt");
                       WriteFile(p.basin / "output" / kStaging / "commit",
                                 "flumo commit record 2\n" + Field("folder") + Field("../../outside") +
                                     Field(std::string(kStaging) + "-1-2/1.b.txt") + Field("b.txt") + "end\n");
                     },
                     26, "is not the working folder, the only folder outside the output folder where a run writes"},
        PreparedCase{"record_folder_entry_of_another_staging_folder",
                     [](const Prepared& p) {
                       fs::create_directories(p.basin / "output" / kStaging);
                       fs::create_directories(p.basin / (std::string(kStaging) + "-1-2"));
                       WriteFile(p.basin / (std::string(kStaging) + "-1-2") / "1.control.ini", "[nothing]\n");
                       WriteFile(p.basin / "output" / kStaging / "commit",
                                 "flumo commit record 2\n" + Field("folder") + Field("..") +
                                     Field(std::string(kStaging) + "-1-2/1.control.ini") + Field("control.ini") +
                                     "end\n");
                     },
                     26, "does not lie in the staging folder \".flumo-staging-"},
        PreparedCase{"record_of_the_earlier_form_pointing_elsewhere",
                     [](const Prepared& p) {
                       fs::create_directories(p.basin / "output" / kStaging);
                       fs::create_directories(p.outside / kStaging);
                       fs::copy_file(p.outside / "a.txt", p.outside / kStaging / "1.b.txt");
                       WriteFile(
                           p.basin / "output" / kStaging / "commit",
                           Record({{(p.outside / kStaging / "1.b.txt").string(), (p.outside / "b.txt").string()}}, 1));
                     },
                     26, "it lies outside this output folder"},
        PreparedCase{"record_through_a_linked_folder",
                     [](const Prepared& p) {
                       fs::create_directories(p.outside / kStaging);
                       fs::copy_file(p.outside / "a.txt", p.outside / kStaging / "1.b.txt");
                       fs::create_directory_symlink(p.outside, p.basin / "output" / "elsewhere");
                       fs::create_directories(p.basin / "output" / kStaging);
                       WriteFile(p.basin / "output" / kStaging / "commit",
                                 Record({{"elsewhere/.flumo-staging/1.b.txt", "elsewhere/b.txt"}}));
                     },
                     26, "output/elsewhere on its way is a symbolic link, which the run does not follow"},
        // A record of the version that wrote through the user's own linked sub-folder: the advice
        // completes the commit rather than keeping the outputs of two runs side by side.
        PreparedCase{"record_through_the_users_linked_sub_folder",
                     [](const Prepared& p) {
                       fs::create_directories(p.outside / kStaging);
                       fs::copy_file(p.outside / "a.txt", p.outside / kStaging / "1.b.txt");
                       fs::remove(p.basin / "output" / "grids");
                       fs::create_directory_symlink(p.outside, p.basin / "output" / "grids");
                       fs::create_directories(p.basin / "output" / kStaging);
                       WriteFile(p.basin / "output" / kStaging / "commit",
                                 Record({{"grids/.flumo-staging/1.b.txt", "grids/b.txt"}}));
                     },
                     26, "Put the folder the link points to in its place (move it there) and start again to "
                         "complete the commit"},
        PreparedCase{"output_sub_folder_linked_elsewhere",
                     [](const Prepared& p) {
                       fs::remove(p.basin / "output" / "grids");
                       fs::create_directory_symlink(p.outside, p.basin / "output" / "grids");
                     },
                     26, "the folder output/grids below the output folder is a symbolic link, which the run does "
                     "not follow"},
        PreparedCase{
            "lock_file_linked_elsewhere",
            [](const Prepared& p) { fs::create_symlink(p.outside / "c.txt", p.basin / "output" / "flumo.lock"); }, 26,
            "FATAL: cannot create the lock file output/flumo.lock of the output folder output/: a symbolic "
            "link stands at its name, which the run does not follow; remove it"},
        PreparedCase{"table_named_like_the_lock",
                     [](const Prepared& p) {
                       std::string text = MinimalControl();
                       Replace(text, "temperature.tab 2001", "./flumo.lock 2001");
                       WriteFile(p.basin / "control.ini", text);
                     },
                     17, "FATAL: the output name \"./flumo.lock\" of [temperature] is the name of the lock file"}),
    [](const testing::TestParamInfo<PreparedCase>& info) { return std::string(info.param.name); });

// ---- 2. Records that outlive their folder ----

// A folder where the dry run has ended and the wet run was killed after its k-th rename: its
// record stands, relative to the output folder.
Prepared AfterKilledCommit(const std::string& name, int k) {
  const Prepared p = Folders(name, MinimalControl());
  const FlumoRun dry = RunFlumo(p.basin, "control.ini");
  EXPECT_EQ(dry.exit_status, 0) << dry.console;
  WriteFile(p.basin / "control.ini", MinimalControl(true));
  const ScopedEnv hook{{"FLUMO_TEST_HOOK_COMMIT", ("kill:" + std::to_string(k)).c_str()}};
  const FlumoRun killed = RunFlumo(p.basin, "control.ini");
  EXPECT_EQ(killed.exit_status, 128 + 9) << killed.console;  // the shell's status of a SIGKILL
  return p;
}

// What each output of the record must hold once the commit is complete: the staged file's bytes,
// or the output's own for those renamed before the kill.
std::map<std::string, std::string> Intended(const fs::path& output) {
  std::map<std::string, std::string> intended;
  for (const auto& [staged, target] : RecordEntries(ReadFile(output / kStaging / "commit"))) {
    EXPECT_FALSE(staged.starts_with("/")) << staged;
    intended[target] = "file " + ReadFile(fs::exists(output / staged) ? output / staged : output / target);
  }
  return intended;
}

void ExpectComplete(const fs::path& output, const std::map<std::string, std::string>& intended) {
  const auto now = Outputs(output);
  for (const auto& [target, content] : intended) {
    ASSERT_TRUE(now.count(target)) << target;
    EXPECT_TRUE(now.at(target) == content) << target;
  }
  EXPECT_FALSE(fs::exists(output / kStaging));
}

// Killed after 3 renames, then the folder moved: the start in the moved folder renames the others
// and says how many; the old place is empty.
TEST(OutlivedRecord, MovedFolderIsCompletedWhereItNowIs) {
  const ScopedEnv env = QuietThreads();
  const Prepared p = AfterKilledCommit("moved", 3);
  const auto intended = Intended(p.basin / "output");
  const fs::path moved = p.root / "moved_basin";
  fs::rename(p.basin, moved);
  WriteFile(moved / "start.ini", FailingStart());
  const FlumoRun start = RunFlumo(moved, "start.ini");
  EXPECT_EQ(start.exit_status, 17) << start.console;
  EXPECT_NE(start.console.find("its " + std::to_string(intended.size()) + " outputs are now in place, " +
                               std::to_string(intended.size() - 3) + " of them renamed now"),
            std::string::npos)
      << start.console;
  ExpectComplete(moved / "output", intended);
  EXPECT_FALSE(fs::exists(p.basin));
}

// Killed after 3 renames, then the folder copied: the start in the copy completes the copy and
// leaves the original byte for byte as it was (its record still waiting there).
TEST(OutlivedRecord, CopyIsCompletedAndTheOriginalUntouched) {
  const ScopedEnv env = QuietThreads();
  const Prepared p = AfterKilledCommit("copied", 3);
  const auto intended = Intended(p.basin / "output");
  const fs::path copy = p.root / "copy";
  fs::copy(p.basin, copy, fs::copy_options::recursive);
  const auto original = Snapshot(p.basin);
  WriteFile(copy / "start.ini", FailingStart());
  const FlumoRun start = RunFlumo(copy, "start.ini");
  EXPECT_EQ(start.exit_status, 17) << start.console;
  EXPECT_NE(start.console.find("its " + std::to_string(intended.size()) + " outputs are now in place, " +
                               std::to_string(intended.size() - 3) + " of them renamed now"),
            std::string::npos)
      << start.console;
  ExpectComplete(copy / "output", intended);
  EXPECT_TRUE(Snapshot(p.basin) == original);
}

// A staged file the commit had not come to is gone: the start stops naming the entry, renames
// nothing and keeps the record.
TEST(OutlivedRecord, MissingStagedFileStopsTheStartAndKeepsTheRecord) {
  const ScopedEnv env = QuietThreads();
  const Prepared p = AfterKilledCommit("missing_staged", 1);
  const fs::path output = p.basin / "output";
  const auto entries = RecordEntries(ReadFile(output / kStaging / "commit"));
  ASSERT_GE(entries.size(), 3u);
  fs::remove(output / entries[2].first);
  const auto before = Snapshot(output);
  WriteFile(p.basin / "start.ini", FailingStart());
  const FlumoRun start = RunFlumo(p.basin, "start.ini");
  EXPECT_EQ(start.exit_status, 26) << start.console;
  EXPECT_NE(start.console.find("cannot be completed: entry 3 (output/" + entries[2].first + " over output/" +
                               entries[2].second + "): its staged file is missing"),
            std::string::npos)
      << start.console;
  // The killed run's lock file (no obstacle) goes with this run's release.
  auto after = Snapshot(output);
  after.erase("flumo.lock");
  auto kept = before;
  kept.erase("flumo.lock");
  EXPECT_TRUE(after == kept);
}

// A record of the earlier form (absolute paths) that lies inside this output folder is completed:
// a folder killed in its commit by the program before this version recovers.
TEST(OutlivedRecord, EarlierFormInsideTheFolderIsCompleted) {
  const ScopedEnv env = QuietThreads();
  const Prepared p = AfterKilledCommit("earlier_form", 2);
  const fs::path output = p.basin / "output";
  const auto intended = Intended(output);
  std::vector<std::pair<std::string, std::string>> absolute;
  for (const auto& [staged, target] : RecordEntries(ReadFile(output / kStaging / "commit"))) {
    absolute.emplace_back((fs::canonical(output) / staged).string(), (fs::canonical(output) / target).string());
  }
  WriteFile(output / kStaging / "commit", Record(absolute, 1));
  WriteFile(p.basin / "start.ini", FailingStart());
  const FlumoRun start = RunFlumo(p.basin, "start.ini");
  EXPECT_EQ(start.exit_status, 17) << start.console;
  EXPECT_NE(
      start.console.find("outputs are now in place, " + std::to_string(intended.size() - 2) + " of them renamed now"),
      std::string::npos)
      << start.console;
  ExpectComplete(output, intended);
}

// ---- 3. Output folders that nest ----

// Run A writes a table into output/grids/ and is held in its first step; run B, whose output folder
// is output/grids/, cannot take the staging folder A holds there and stops before it writes. A then
// ends with every output in place. A staged file that vanishes during a run stops it (at the next
// write or at the commit), with the earlier outputs as they were.
TEST(NestedOutputFolders, SecondRunCannotTakeAStagingFolderTheFirstHolds) {
  const ScopedEnv env = QuietThreads();
  std::string control_a = MinimalControl();
  Replace(control_a, "temperature.tab 2001", "grids/temperature.tab 2001");
  const Prepared p = Folders("nested", control_a);
  std::string control_b = MinimalControl();
  Replace(control_b, "$set $out = output/", "$set $out = output/grids/");
  WriteFile(p.basin / "b.ini", control_b);

  const fs::path release = p.root / "release";
  FlumoChild a(p.basin, {"control.ini", "-diagfile:a.xml"}, PauseEnv("step", release));
  ASSERT_TRUE(WaitForFile(p.root / "release.held")) << a.Console();
  ASSERT_TRUE(fs::exists(p.basin / "output" / "grids" / kStaging));
  const FlumoRun b = RunFlumo(p.basin, "b.ini -diagfile:b.xml");
  EXPECT_NE(b.exit_status, 0) << b.console;
  EXPECT_NE(b.console.find("the staging folder output/grids/.flumo-staging is in use by another run"),
            std::string::npos)
      << b.console;
  WriteFile(release, "");
  const FlumoChild::End end_a = a.Wait(std::chrono::seconds(120));
  EXPECT_EQ(end_a.exit_status, 0) << a.Console();
  EXPECT_FALSE(ReadFile(p.basin / "output" / "grids" / "temperature.tab").empty());
  EXPECT_FALSE(fs::exists(p.basin / "output" / "grids" / kStaging));

  // Again, now with a staged file removed while the run is held.
  const auto earlier = Outputs(p.basin / "output");
  const fs::path release2 = p.root / "release2";
  FlumoChild again(p.basin, {"control.ini", "-diagfile:again.xml"}, PauseEnv("step", release2));
  ASSERT_TRUE(WaitForFile(p.root / "release2.held")) << again.Console();
  bool removed = false;
  for (const auto& e : fs::directory_iterator(p.basin / "output" / "grids" / kStaging)) {
    removed = removed || fs::remove(e.path());
  }
  ASSERT_TRUE(removed);
  WriteFile(release2, "");
  const FlumoChild::End end = again.Wait(std::chrono::seconds(120));
  EXPECT_NE(end.exit_status, 0) << again.Console();
  EXPECT_NE(again.Console().find("staged file output/grids/.flumo-staging/"), std::string::npos) << again.Console();
  EXPECT_NE(again.Console().find("is missing"), std::string::npos) << again.Console();
  EXPECT_TRUE(Outputs(p.basin / "output") == earlier);
}

// ---- 4. Changes while the run goes on ----

// A second process of the same user changes the staging folder while the run is held in its first
// step (the wet run, after a dry one has ended). What the run checked when it made a file is what
// it uses: it never writes through a link put there, never moves files from outside in, and a
// staged file replaced by another stops it with the earlier outputs as they were.
struct ChangeCase {
  const char* name;
  std::function<void(const fs::path& output, const fs::path& outside)> change;
  int code;
  const char* says;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

// The staged file of the table named name in the staging folder.
fs::path StagedTable(const fs::path& staging, const std::string& name) {
  for (const auto& e : fs::directory_iterator(staging)) {
    if (e.path().filename().string().ends_with("." + name)) return e.path();
  }
  ADD_FAILURE() << "no staged " << name;
  return staging / ("0." + name);
}

class ChangedWhileRunning : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedWhileRunning, RunUsesWhatItCheckedAndTouchesNothingOutside) {
  const ChangeCase& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const Prepared p = Folders(std::string("changed_") + c.name, MinimalControl());
  const FlumoRun dry = RunFlumo(p.basin, "control.ini -diagfile:dry.xml");
  ASSERT_EQ(dry.exit_status, 0) << dry.console;
  const auto earlier = Outputs(p.basin / "output");
  WriteFile(p.basin / "control.ini", MinimalControl(true));
  const auto outside = Snapshot(p.outside);

  const fs::path release = p.root / "release";
  FlumoChild run(p.basin, {"control.ini", "-diagfile:run.xml"}, PauseEnv("step", release));
  ASSERT_TRUE(WaitForFile(p.root / "release.held")) << run.Console();
  c.change(p.basin / "output", p.outside);
  WriteFile(release, "");
  const FlumoChild::End end = run.Wait(std::chrono::seconds(120));
  EXPECT_EQ(end.exit_status, c.code) << run.Console();
  EXPECT_NE(run.Console().find(c.says), std::string::npos) << run.Console();
  EXPECT_TRUE(Snapshot(p.outside) == outside);
  const auto now = Outputs(p.basin / "output");
  if (c.code == 0) {
    EXPECT_EQ(now.size(), earlier.size());
    EXPECT_NE(now.at("precipitation.tab"), earlier.at("precipitation.tab"));
  } else {
    EXPECT_TRUE(now == earlier);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedWhileRunning,
    testing::Values(
        ChangeCase{"link_at_the_records_temporary_name",
                   [](const fs::path& output, const fs::path& outside) {
                     fs::create_symlink(outside / "c.txt", output / kStaging / "commit.writing");
                   },
                   0, "output files of this run put in place"},
        ChangeCase{"staging_folder_swapped_for_a_link",
                   [](const fs::path& output, const fs::path& outside) {
                     fs::rename(output / kStaging, output / "moved_away");
                     fs::create_directory_symlink(outside, output / kStaging);
                   },
                   0, "output files of this run put in place"},
        // The same, and then the run fails: it removes its own staged files only.
        ChangeCase{"staging_folder_swapped_for_a_link_and_the_run_failing",
                   [](const fs::path& output, const fs::path& outside) {
                     fs::rename(output / kStaging, output / "moved_away");
                     fs::create_directory_symlink(outside, output / kStaging);
                     const fs::path staged = StagedTable(output / "moved_away", "temperature.tab");
                     fs::remove(staged);
                     WriteFile(staged, "a new file\n");
                   },
                   15, "was replaced by another file"},
        ChangeCase{"staged_table_replaced_by_a_new_file",
                   [](const fs::path& output, const fs::path&) {
                     const fs::path staged = StagedTable(output / kStaging, "temperature.tab");
                     fs::remove(staged);
                     WriteFile(staged, "a new file\n");
                   },
                   15, "was replaced by another file"},
        // Cut in place keeps the file's identity: the size its writer left tells.
        ChangeCase{"staged_table_cut_in_place",
                   [](const fs::path& output, const fs::path&) {
                     const fs::path staged = StagedTable(output / kStaging, "temperature.tab");
                     fs::resize_file(staged, fs::file_size(staged) / 2);
                   },
                   15, "was cut to"},
        ChangeCase{"staged_table_replaced_by_a_link",
                   [](const fs::path& output, const fs::path& outside) {
                     const fs::path staged = StagedTable(output / kStaging, "temperature.tab");
                     fs::remove(staged);
                     fs::create_symlink(outside / "a.txt", staged);
                   },
                   15, "was replaced by a symbolic link"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The first run into output/grids is held between its look at the path and its open; meanwhile the
// sub-folder is swapped for a link to a folder outside. The open, beneath the output folder as the
// run holds it, follows no link: the run stops naming the folder, and nothing outside is written.
TEST(ChangedWhileRunning, SubFolderSwappedForALinkAfterTheLookIsNotFollowed) {
  const ScopedEnv env = QuietThreads();
  std::string control = MinimalControl();
  Replace(control, "temperature.tab 2001", "grids/temperature.tab 2001");
  const Prepared p = Folders("sub_folder_swapped", control);
  const auto outside = Snapshot(p.outside);
  const fs::path release = p.root / "release";
  FlumoChild run(p.basin, {"control.ini"}, PauseEnv("sub-folder", release));
  ASSERT_TRUE(WaitForFile(p.root / "release.held")) << run.Console();
  fs::rename(p.basin / "output" / "grids", p.basin / "output" / "grids_away");
  fs::create_directory_symlink(p.outside, p.basin / "output" / "grids");
  WriteFile(release, "");
  const FlumoChild::End end = run.Wait(std::chrono::seconds(120));
  EXPECT_NE(end.exit_status, 0) << run.Console();
  EXPECT_NE(run.Console().find("the folder output/grids below the output folder is a symbolic link"), std::string::npos)
      << run.Console();
  EXPECT_TRUE(Snapshot(p.outside) == outside);
}

// ---- 5. Runs beside each other ----

// The output folder renamed away and a new one made at its name while the run is held in its first
// step: the outputs go with the folder the run holds, and the run says where they are; the new
// folder at the name is left as it was made.
TEST(RunsBesideEachOther, OutputFolderRenamedDuringTheRunIsNamedWhereItIs) {
  const ScopedEnv env = QuietThreads();
  const Prepared p = Folders("renamed_output_folder", MinimalControl());
  const fs::path release = p.root / "release";
  FlumoChild run(p.basin, {"control.ini"}, PauseEnv("step", release));
  ASSERT_TRUE(WaitForFile(p.root / "release.held")) << run.Console();
  fs::rename(p.basin / "output", p.basin / "moved");
  fs::create_directories(p.basin / "output");
  WriteFile(p.basin / "output" / "flumo.lock", "a lock of another run\n");
  WriteFile(release, "");
  const FlumoChild::End end = run.Wait(std::chrono::seconds(120));
  EXPECT_EQ(end.exit_status, 0) << run.Console();
  EXPECT_NE(run.Console().find("WARNING: the output folder output/ was renamed or moved during the run: its outputs "
                               "are in " + fs::canonical(p.basin / "moved").string()),
            std::string::npos)
      << run.Console();
  EXPECT_NE(run.Console().find("outputs in " + fs::canonical(p.basin / "moved").string()), std::string::npos)
      << run.Console();
  EXPECT_FALSE(ReadFile(p.basin / "moved" / "precipitation.tab").empty());
  EXPECT_FALSE(fs::exists(p.basin / "moved" / "flumo.lock"));
  const auto made = Snapshot(p.basin / "output");
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(ReadFile(p.basin / "output" / "flumo.lock"), "a lock of another run\n");
}

// Two runs with sibling output folders started at once in one working folder would write one
// diagnostics file: the second stops at once naming the first, whose file comes out whole.
TEST(RunsBesideEachOther, SecondRunStopsAtTheDiagnosticsFileTheFirstHolds) {
  const ScopedEnv env = QuietThreads();
  std::string first_control = MinimalControl();
  Replace(first_control, "$set $out = output/", "$set $out = out1/");
  const Prepared p = Folders("sibling_diagnostics", first_control);
  std::string second_control = MinimalControl();
  Replace(second_control, "$set $out = output/", "$set $out = out2/");
  WriteFile(p.basin / "second.ini", second_control);
  fs::create_directories(p.basin / "out1");
  fs::create_directories(p.basin / "out2");
  const fs::path release = p.root / "release";
  FlumoChild first(p.basin, {"control.ini"}, PauseEnv("step", release));
  ASSERT_TRUE(WaitForFile(p.root / "release.held")) << first.Console();
  const FlumoRun second = RunFlumo(p.basin, "second.ini");
  EXPECT_EQ(second.exit_status, 108) << second.console;
  EXPECT_NE(second.console.find("FATAL: the diagnostics file Flumo_Diag.xml is in use by another run (process " +
                                std::to_string(first.Pid())),
            std::string::npos)
      << second.console;
  EXPECT_FALSE(fs::exists(p.basin / "out2" / "precipitation.tab"));
  WriteFile(release, "");
  const FlumoChild::End end = first.Wait(std::chrono::seconds(120));
  EXPECT_EQ(end.exit_status, 0) << first.Console();
  const std::string diagnostics = ReadFile(p.basin / "Flumo_Diag.xml");
  EXPECT_NE(diagnostics.find("control.ini"), std::string::npos);
  EXPECT_EQ(diagnostics.find("second.ini"), std::string::npos);
  EXPECT_TRUE(diagnostics.ends_with("</Diag>\n"));
  // Once the first has ended, the file is free again.
  const FlumoRun again = RunFlumo(p.basin, "second.ini");
  EXPECT_EQ(again.exit_status, 0) << again.console;
}

// An owner mark that names a file which is no commit record (the output folder's own lock file) is
// no commit's: the run empties the staging folder as usual and ends well.
TEST(RunsBesideEachOther, OwnerMarkNamingNoCommitRecordIsNotBelieved) {
  const ScopedEnv env = QuietThreads();
  const Prepared p = Folders("owner_mark_of_a_lock", MinimalControl());
  fs::create_directories(p.basin / "output" / kStaging);
  WriteFile(p.basin / "output" / kStaging / "commit-of", "../flumo.lock\n");
  const FlumoRun run = RunFlumo(p.basin, "control.ini");
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_FALSE(fs::exists(p.basin / "output" / kStaging));
}

}  // namespace

}  // namespace output_confinement_e2e_test
