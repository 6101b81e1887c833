// Where a run writes, on copies of the demo basin: an output name that climbs out of the output
// folder ("..", an absolute path) is refused before anything is written; a symbolic link at an
// output is replaced by the file, never written through; a run that fails part-way leaves the
// outputs of the earlier run exactly as they were and names the reason of the failed open; a killed
// run leaves its outputs so far staged (in ".flumo-staging") beside the earlier ones.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "split_run_support.h"

namespace output_places_e2e_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStaged = ".flumo-staging";

// Every file below folder (relative path) with its content; symbolic links are not followed.
std::map<std::string, std::string> AllFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && !e.is_symlink()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
  }
  return files;
}

// ---- Names that climb out of the output folder ----

struct EscapingName {
  const char* name;
  const char* from;  // demo control text
  const char* to;    // with "@" for an absolute folder outside the run folder
  const char* shown;  // the name as the message shows it ("@" as in to)
  const char* section;
};

class OutputNamesEndToEnd : public testing::TestWithParam<EscapingName> {};

// The name is refused at set-up with code 17, naming the section (and for names read from the
// control file the line), and no file appears outside the run folder (two levels up from output/,
// or the absolute folder).
TEST_P(OutputNamesEndToEnd, NameOutsideTheOutputFolderIsFatalAndWritesNothingThere) {
  const EscapingName& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const fs::path dir = split_run::DemoFolder(std::string("names_") + c.name, split_run::DemoFiveDays());
  const fs::path outside = FreshDir(std::string("names_outside_") + c.name);
  // output/../../ is the folder that holds the run folder.
  const fs::path above = dir.parent_path();
  auto with_outside = [&](std::string text) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, outside.string());
    return text;
  };
  std::string control = split_run::DemoFiveDays();
  Replace(control, c.from, with_outside(c.to));
  WriteFile(dir / "control.ini", control);
  const std::string escaped = fs::path(with_outside(c.shown)).filename().string();
  fs::remove(above / escaped);

  const FlumoRun run = RunFlumo(dir, "control.ini -diagfile:diag.xml");
  EXPECT_EQ(run.exit_status, 17) << run.console;
  EXPECT_NE(run.console.find("FATAL: "), std::string::npos) << run.console;
  EXPECT_NE(run.console.find(with_outside(c.shown)), std::string::npos) << run.console;
  EXPECT_NE(run.console.find(c.section), std::string::npos) << run.console;
  EXPECT_NE(run.console.find("every output of a run stays inside its output folder"), std::string::npos)
      << run.console;
  EXPECT_FALSE(fs::exists(above / escaped)) << above / escaped;
  EXPECT_TRUE(fs::is_empty(outside)) << outside;
  // Nothing of the run stands in its output folder either.
  for (const auto& [file, text] : AllFiles(dir / "output")) {
    EXPECT_EQ(file.find(kStaged), std::string::npos) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputNamesEndToEnd,
    testing::Values(
        EscapingName{"grid", "etp.asc                       # potential transpiration",
                     "../../escaped_etp.asc         # potential transpiration", "../../escaped_etp.asc",
                     "[evapotranspiration]"},
        EscapingName{"table", "etp.tab 4366", "../../escaped_etp.tab 4366", "../../escaped_etp.tab",
                     "escaped_etp.tab"},
        EscapingName{"absolute_table", "etp.tab 4366", "@/absolute_etp.tab 4366", "@/absolute_etp.tab",
                     "is an absolute path"},
        EscapingName{"dotdot_inside", "qg.tab 2001", "grids/../../../escaped_qg.tab 2001",
                     "grids/../../../escaped_qg.tab", "climbs out of the output folder"},
        EscapingName{"point_file", "theta.txt\n", "../../escaped_theta.txt\n", "../../escaped_theta.txt",
                     "[unsatzon_model]"}),
    [](const testing::TestParamInfo<EscapingName>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// A name of [standard_grids] or [variable_grids] is refused naming that section and the line the
// user wrote (it named "[defaults]", which no control file holds, and no line): the grid's own
// name under its write code, its "outname" and its statistics file.
TEST(OutputPlacesEndToEnd, GridNameOutsideTheOutputFolderNamesItsSectionAndLine) {
  const ScopedEnv env = QuietThreads();
  const std::string lai = "lai.asc            leaf_area_index1  fillcode = 0  readcode = 0  defaultValue = 0  writecode = 3";
  const std::string dem =
      "grids/dem.asc      elevation    fillcode = 0  writecode = 1  outname = elevation.asc  statfile = elevation.tab";
  const struct {
    const char* name;
    std::string from, to;
    const char* shown;    // the name refused
    const char* section;  // as the message names it
  } cases[] = {
      {"outname", lai + "  outname = lai_end.asc", lai + "  outname = ../../escaped_lai.asc", "../../escaped_lai.asc",
       "[standard_grids]"},
      {"aggregated_file_name", lai + "  outname = lai_end.asc",
       "../../escaped_lai.asc  leaf_area_index1  fillcode = 0  readcode = 0  defaultValue = 0  writecode = 20",
       "../../escaped_lai.asc", "[standard_grids]"},
      {"statfile", dem + "  statcode = 2001",
       "grids/dem.asc      elevation    fillcode = 0  writecode = 0  statfile = ../../escaped_dem.tab  statcode = 2001",
       "../../escaped_dem.tab", "[standard_grids]"},
      {"variable_grid", "[variable_grids]\n0           # no variable grids\n",
       "[variable_grids]\n1\n../../escaped_var.asc  var_grid  0  1\n1\n0\n", "../../escaped_var.asc",
       "[variable_grids]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string control = split_run::DemoFiveDays();
    Replace(control, c.from, c.to);
    const fs::path dir = split_run::DemoFolder(std::string("grid_names_") + c.name, control);
    // The line of the refused name, from 1.
    const std::size_t at = control.find(c.shown);
    const long line = 1 + std::count(control.begin(), control.begin() + static_cast<long>(at), '\n');
    const std::size_t begin = control.rfind('\n', at) + 1;
    const std::string written = control.substr(begin, control.find('\n', at) - begin);
    const FlumoRun run = RunFlumo(dir, "control.ini");
    EXPECT_EQ(run.exit_status, 17) << run.console;
    const std::string fatal = std::string("FATAL: the output name \"") + c.shown + "\" of " + c.section +
                              " climbs out of the output folder (a \"..\" component): every output of a run stays "
                              "inside its output folder \"output/\" (line " +
                              std::to_string(line) + " of control.ini: \"" + written + "\")\n";
    EXPECT_NE(run.console.find(fatal), std::string::npos) << fatal << "\n" << run.console;
    EXPECT_EQ(run.console.find("[defaults]"), std::string::npos) << run.console;
  }
}

// ---- Symbolic links at outputs ----

// A link at a table and at a grid, each pointing to a file outside the run folder: the targets keep
// their text, and the outputs become regular files of the run.
TEST(OutputPlacesEndToEnd, SymbolicLinkAtAnOutputIsReplacedNotFollowed) {
  const ScopedEnv env = QuietThreads();
  const fs::path dir = split_run::DemoFolder("links", split_run::DemoFiveDays());
  const fs::path outside = FreshDir("links_outside");
  const std::string untouched = "a file of someone else\n";
  for (const char* output : {"qg.tab", "soil_types.asc", "lai_end.asc"}) {
    WriteFile(outside / output, untouched);
    fs::create_symlink(outside / output, dir / "output" / output);
  }
  const FlumoRun run = RunFlumo(dir, "control.ini -diagfile:diag.xml");
  ASSERT_EQ(run.exit_status, 0) << run.console;
  for (const char* output : {"qg.tab", "soil_types.asc", "lai_end.asc"}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(ReadFile(outside / output), untouched);
    EXPECT_FALSE(fs::is_symlink(dir / "output" / output));
    EXPECT_TRUE(fs::is_regular_file(dir / "output" / output));
    EXPECT_GT(ReadFile(dir / "output" / output).size(), 100u);
  }
}

// ---- A run that fails part-way ----

// The earlier good run covers January to July. The next run (with more precipitation, so that every
// file it rewrote would differ) finds a folder at output/etp_0006.sum and fails at the end of June
// with code 26 naming the file and "Is a directory": every file of the earlier run is as it was, no
// staged file and no lock is left.
TEST(OutputPlacesEndToEnd, RunFailingInJuneLeavesTheEarlierRunWhole) {
  const ScopedEnv env = QuietThreads();
  const std::string control = split_run::DemoOver({1, 1, 2000}, {31, 7, 2000});
  const fs::path dir = split_run::DemoFolder("failed_june", control);
  const FlumoRun good = RunFlumo(dir, "control.ini -diagfile:good.xml");
  ASSERT_EQ(good.exit_status, 0) << good.console;
  ASSERT_TRUE(fs::is_regular_file(dir / "output" / "etp_0006.sum"));
  ASSERT_TRUE(fs::is_regular_file(dir / "output" / "etp_0007.sum"));
  fs::remove(dir / "output" / "etp_0006.sum");
  fs::create_directory(dir / "output" / "etp_0006.sum");
  const auto before = AllFiles(dir / "output");
  ASSERT_GE(before.size(), 100u);

  WriteFile(dir / "control.ini", split_run::WithMoreRain(control));
  const FlumoRun failed = RunFlumo(dir, "control.ini -diagfile:failed.xml");
  EXPECT_EQ(failed.exit_status, 26) << failed.console;
  EXPECT_NE(failed.console.find("FATAL: error creating output/etp_0006.sum for writing in text mode: Is a directory"),
            std::string::npos)
      << failed.console;
  // It fails in the step of 30 June, the 182nd: the 181st is the last one done.
  EXPECT_NE(failed.console.find("step 181 of 213"), std::string::npos) << failed.console;
  EXPECT_EQ(failed.console.find("step 182 of 213"), std::string::npos) << failed.console;

  const auto after = AllFiles(dir / "output");
  for (const auto& [file, text] : after) EXPECT_TRUE(before.count(file)) << "new file " << file;
  for (const auto& [file, text] : before) {
    ASSERT_TRUE(after.count(file)) << file;
    EXPECT_EQ(after.at(file), text) << file;
  }
  EXPECT_TRUE(fs::is_directory(dir / "output" / "etp_0006.sum"));
  EXPECT_FALSE(fs::exists(dir / "output" / "flumo.lock"));

  // Once the folder is gone, the wetter run replaces every output of the earlier one.
  fs::remove(dir / "output" / "etp_0006.sum");
  const FlumoRun again = RunFlumo(dir, "control.ini -diagfile:again.xml");
  ASSERT_EQ(again.exit_status, 0) << again.console;
  EXPECT_NE(ReadFile(dir / "output" / "precipitation.tab"), before.at("precipitation.tab"));
  for (const auto& [file, text] : AllFiles(dir / "output")) EXPECT_EQ(file.find(kStaged), std::string::npos) << file;
}

// A killed run (SIGKILL: no chance to clean up) leaves the earlier run's outputs as they were and
// its own tables so far under staged names, with every finished month in them. It is killed while
// held at the first step of February (a pause point), once January is written.
TEST(OutputPlacesEndToEnd, KilledRunLeavesTheEarlierOutputsAndItsOwnUnderStagedNames) {
  const ScopedEnv env = QuietThreads();
  const std::string control = split_run::DemoOver({1, 1, 2000}, {3, 1, 2000});
  const fs::path dir = split_run::DemoFolder("killed", control);
  const FlumoRun good = RunFlumo(dir, "control.ini -diagfile:good.xml");
  ASSERT_EQ(good.exit_status, 0) << good.console;
  const auto before = AllFiles(dir / "output");

  WriteFile(dir / "control.ini", split_run::DemoOver({1, 1, 2000}, {31, 12, 2000}));
  const fs::path release = dir / "release";
  const std::string command = "cd '" + dir.string() + "' && exec env FLUMO_TEST_HOOK_PAUSE_AT=new-month "
                              "'FLUMO_TEST_HOOK_PAUSE_FILE=" + release.string() + "' '" FLUMO_EXE
                              "' control.ini > killed.out 2>&1";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  bool reached = false;
  for (int k = 0; k < 60000 && !reached; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reached = fs::exists(release.string() + ".held");
    if (!reached && waitpid(pid, nullptr, WNOHANG) == pid) break;
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(reached) << ReadFile(dir / "killed.out");

  const auto after = AllFiles(dir / "output");
  for (const auto& [file, text] : before) {
    ASSERT_TRUE(after.count(file)) << file;
    EXPECT_EQ(after.at(file), text) << file;
  }
  // Staged under the run's number in front of the name.
  std::string staged;
  for (const auto& [file, text] : after) {
    if (file.starts_with(std::string(kStaged) + "/") && file.ends_with(".qg.tab")) staged = file;
  }
  ASSERT_FALSE(staged.empty());
  std::istringstream rows(after.at(staged));
  int january = 0;
  for (std::string line; std::getline(rows, line);) january += line.starts_with("2000\t 1\t") ? 1 : 0;
  EXPECT_EQ(january, 31);
}

}  // namespace

}  // namespace output_places_e2e_test
