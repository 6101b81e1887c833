// Faults of a whole run on copies of the demo basin: a run ended by SIGTERM or SIGHUP keeps every
// finished step and writes its state; a storage content file that cannot be written is FATAL and
// leaves the earlier file as it was; two runs on one output folder; a set-up failure leaves the
// outputs of the earlier run; a point file that cannot be opened is named. After each of them the
// diagnostics file is well-formed UTF-8, FATAL entries stand on standard error, and the console
// says how far the run got.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "diag_xml.h"
#include "e2e_support.h"
#include "flumo_child.h"
#include "split_run_support.h"

namespace run_faults_e2e_test {

namespace {

namespace fs = std::filesystem;

// The demo's control text ending on day.month (24 h) of 2000.
std::string DemoControl(int day, int month) { return split_run::DemoOver({1, 1, 2000}, {day, month, 2000}); }

// A copy of the demo's inputs in a fresh folder, with control.ini from text.
fs::path DemoCopy(const std::string& name, const std::string& control) {
  return split_run::DemoFolder("run_faults_" + name, control);
}

// Two threads that sleep while they wait: the machine running the tests is shared.

// flumo started in the background in dir, its standard output and error in files; env holds
// "NAME=value" entries added to its environment.
struct BackgroundRun {
  pid_t pid = -1;
  fs::path dir;
  std::string tag;

  BackgroundRun(const fs::path& run_dir, const std::string& args, const std::string& name, const std::string& env = "")
      : dir(run_dir), tag(name) {
    const std::string command = "exec " + (env.empty() ? std::string() : "env " + env + " ") + "'" FLUMO_EXE "' " + args;
    pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      const int out = open((name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = open("/dev/null", O_RDONLY);
      dup2(out, 1);
      dup2(err, 2);
      dup2(in, 0);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  std::string Out() const { return ReadFile(dir / (tag + ".out")); }
  std::string Err() const { return ReadFile(dir / (tag + ".err")); }
  // Both streams: FATAL, ERROR and WARNING entries stand on standard error.
  std::string Both() const { return Out() + Err(); }
  // Waits until the console holds text (true) or the run has ended (false).
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 60000; ++i) {
      if (Out().find(text) != std::string::npos) return true;
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return Out().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Exit status (-1 when killed by a signal).
  int Wait() {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Whether the program has ended (it stays to be waited for).
  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
};

// A pause point of the program (src/framework/test_pause_point.h): the environment entries that
// hold a run at point until the file release exists.
std::string PauseAt(const std::string& point, const fs::path& release) {
  return "FLUMO_TEST_HOOK_PAUSE_AT=" + point + " 'FLUMO_TEST_HOOK_PAUSE_FILE=" + release.string() + "'";
}

// Waits until the run is held at its pause point (true) or has ended (false).
bool WaitUntilHeld(const BackgroundRun& run, const fs::path& release) {
  const fs::path held = release.string() + ".held";
  for (int i = 0; i < 60000; ++i) {
    if (fs::exists(held)) return true;
    if (run.Ended()) return fs::exists(held);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void Release(const fs::path& release) { WriteFile(release, ""); }

// The rows of a table: date fields and values, up to the first line that is no data row.
std::vector<std::string> DataLines(const std::string& table) {
  std::vector<std::string> rows;
  std::istringstream in(table);
  std::string line;
  for (int i = 0; i < 3 && std::getline(in, line); ++i) {
  }
  while (std::getline(in, line) && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
    rows.push_back(line);
  return rows;
}

// Every statistics table of a folder by name (the files whose names end in ending).
std::map<std::string, std::string> Tables(const fs::path& folder, const std::string& ending = ".tab") {
  std::map<std::string, std::string> tables;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().ends_with(ending)) tables[e.path().filename().string()] = ReadFile(e.path());
  return tables;
}

// Every file below a folder (its path relative to the folder) with its content.
std::map<std::string, std::string> AllFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
  return files;
}

// Every file of dir/output as it was before a run that failed, and no lock left behind.
void ExpectOutputsAsBefore(const fs::path& dir, const std::map<std::string, std::string>& before) {
  const auto after = AllFiles(dir / "output");
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [file, text] : before) {
    ASSERT_TRUE(after.count(file)) << file;
    EXPECT_EQ(after.at(file), text) << file;
  }
  EXPECT_FALSE(fs::exists(dir / "output" / "flumo.lock"));
}

void ExpectWellFormedDiag(const fs::path& file) {
  std::vector<DiagLine> lines;
  EXPECT_EQ(ParseDiagXml(ReadFile(file), lines), "") << file;
}

// SIGTERM (or SIGHUP) in the middle of the run: the run ends after the step in progress and the
// one that follows, as with the Ctrl-C answer 1 (status 99); every table holds every step up to the
// last one computed, and they and the storage content file are those of a run that was to end on
// that day. The diagnostics file is closed. The signal comes while the run is held in its first
// step.
TEST(RunFaultsEndToEnd, TerminationSignalEndsTheRunAfterAStepWithEverythingWritten) {
  const ScopedEnv env = QuietThreads();
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    const std::string name = sig == SIGTERM ? "term" : "hup";
    const fs::path dir = DemoCopy(name, DemoControl(31, 12));
    const fs::path release = dir / "release";
    BackgroundRun run(dir, "control.ini -diagfile:diag.xml", "run", PauseAt("step", release));
    ASSERT_TRUE(WaitUntilHeld(run, release)) << run.Both();
    kill(run.pid, sig);
    ASSERT_TRUE(SignalTaken(run.pid, sig));
    Release(release);
    ASSERT_EQ(run.Wait(), 99) << run.Out();
    const std::string out = run.Both();
    EXPECT_NE(out.find(std::string(sig == SIGTERM ? "SIGTERM" : "SIGHUP") +
                       " received: the run ends after this step as with Ctrl-C answer 1"),
              std::string::npos)
        << out;
    ExpectWellFormedDiag(dir / "diag.xml");
    EXPECT_FALSE(fs::exists(dir / "output" / "flumo.lock"));

    // Rows of the first two days (the one in progress and the one after it), in every table.
    const std::vector<std::string> routed = DataLines(ReadFile(dir / "output" / "routed_discharge.tab"));
    ASSERT_EQ(routed.size(), 2u);
    const int last_day = static_cast<int>(routed.size());
    for (int d = 0; d < last_day; ++d)
      EXPECT_TRUE(routed[d].starts_with("2000\t 1\t" + std::string(d + 1 < 10 ? " " : "") + std::to_string(d + 1)))
          << routed[d];
    // Daily tables hold every step; a table of yearly rows has none yet.
    const auto tables = Tables(dir / "output");
    int daily = 0;
    for (const auto& [file, text] : tables) {
      const std::size_t rows = DataLines(text).size();
      if (rows > 0) ++daily;
      EXPECT_TRUE(rows == 0 || rows == routed.size()) << file << ": " << rows;
    }
    EXPECT_GE(daily, 20);
    EXPECT_NE(out.find("run ended: simulated 1.1.2000 24. h to " + std::to_string(last_day) + ".1.2000 24. h (" +
                       std::to_string(last_day) + " steps)"),
              std::string::npos)
        << out;

    // A run that was to end on that day writes the same tables and the same state.
    const fs::path same = DemoCopy(name + "_planned", DemoControl(last_day, 1));
    const FlumoRun planned = RunFlumo(same, "control.ini -diagfile:diag.xml");
    ASSERT_EQ(planned.exit_status, 0) << planned.console;
    EXPECT_EQ(ReadFile(dir / "output" / "state.txt_0"), ReadFile(same / "output" / "state.txt_0"));
    EXPECT_NE(ReadFile(dir / "output" / "state.txt_0").find("[unsatzon_model]"), std::string::npos);
    const auto planned_tables = Tables(same / "output");
    for (const auto& [file, text] : tables) {
      ASSERT_TRUE(planned_tables.count(file)) << file;
      EXPECT_EQ(text, planned_tables.at(file)) << file;
    }
    for (const char* grid : {"grids/snowstorage_solid.asc", "grids/interception_storage.asc"}) {
      if (fs::exists(same / "output" / grid)) {
        EXPECT_EQ(ReadFile(dir / "output" / grid), ReadFile(same / "output" / grid)) << grid;
      }
    }
  }
}

// A killed run (SIGKILL, no chance to flush) keeps the rows of every finished month: the tables
// are appended to at the first step of each new month, under their staged names (the run never
// ended, so they are not put in place). It is killed while held at the first step of February.
TEST(RunFaultsEndToEnd, KilledRunKeepsTheRowsOfEveryFinishedMonth) {
  const ScopedEnv env = QuietThreads();
  const fs::path dir = DemoCopy("kill", DemoControl(31, 12));
  const fs::path release = dir / "release";
  BackgroundRun run(dir, "control.ini -diagfile:diag.xml", "run", PauseAt("new-month", release));
  ASSERT_TRUE(WaitUntilHeld(run, release)) << run.Both();
  kill(run.pid, SIGKILL);
  run.Wait();
  int daily = 0;
  EXPECT_TRUE(Tables(dir / "output").empty());
  for (const auto& [file, text] : Tables(dir / "output" / ".flumo-staging", ".tab")) {
    const std::vector<std::string> rows = DataLines(text);
    if (rows.empty()) continue;  // a table of yearly rows
    ++daily;
    ASSERT_EQ(rows.size(), 31u) << file;
    EXPECT_TRUE(rows[30].starts_with("2000\t 1\t31")) << file << ": " << rows[30];
  }
  EXPECT_GE(daily, 20);
}

// The storage content file that cannot be written: a FATAL entry naming it (also on standard
// error), a status other than 0, no temporary file left, and the file of the earlier run exactly
// as it was. Variants: the temporary name taken by a folder (always), a full filesystem and a
// read-only one (where the test may mount a small tmpfs in a namespace of its own).
TEST(RunFaultsEndToEnd, StateFileThatCannotBeWrittenIsFatalAndKeepsTheEarlierOne) {
  const ScopedEnv env = QuietThreads();
  std::string control = DemoControl(3, 1);
  Replace(control, "state.txt              # storage content file", "state/state.txt        # storage content file");
  const std::string earlier = "[routing_model]\nthe state of an earlier run\n";
  const bool namespaces = std::system("unshare -rm true >/dev/null 2>&1") == 0;

  struct Variant {
    const char* name;
    const char* prepare;  // shell commands run in output/ before flumo, in the run's own namespace
    bool needs_namespace;
  } variants[] = {
      {"blocked", "touch state/.flumo-staging", false},  // a file where the staging folder goes
      {"full",
       "mount -t tmpfs -o size=16k tmpfs state && cp ../earlier.txt state/state.txt_0 && "
       "(cat /dev/zero > state/filler 2>/dev/null; true)",
       true},
      {"readonly", "mount -t tmpfs -o size=64k tmpfs state && cp ../earlier.txt state/state.txt_0 && mount -o remount,ro state",
       true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    if (v.needs_namespace && !namespaces) {
      std::cout << "[  SKIPPED ] variant " << v.name << ": no user and mount namespace here\n";
      continue;
    }
    const fs::path dir = DemoCopy(std::string("state_") + v.name, control);
    fs::create_directories(dir / "output" / "state");
    WriteFile(dir / "earlier.txt", earlier);
    WriteFile(dir / "output" / "state" / "state.txt_0", earlier);
    const std::string script = std::string("cd output && ") + v.prepare +
                               " && cd .. && '" FLUMO_EXE "' control.ini -diagfile:diag.xml > run.out 2> run.err; "
                               "status=$?; cat output/state/state.txt_0 > state.after 2>/dev/null; "
                               "ls -aR output/state > listing.after; exit $status";
    WriteFile(dir / "run.sh", script);
    const std::string command =
        "cd '" + dir.string() + "' && " + (v.needs_namespace ? "unshare -rm sh run.sh" : "sh run.sh");
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The warnings stand on standard error.
    const std::string out = ReadFile(dir / "run.out") + ReadFile(dir / "run.err");
    EXPECT_TRUE(code == 18 || code == 26) << code << "\n" << out;
    const std::string fatal = "FATAL: the storage content file output/state/state.txt_0 could not be written";
    EXPECT_NE(ReadFile(dir / "run.err").find(fatal), std::string::npos) << ReadFile(dir / "run.err");
    EXPECT_NE(out.find("it still holds the state of an earlier run"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(dir / "state.after"), earlier);
    EXPECT_EQ(ReadFile(dir / "listing.after").find(".writing"), std::string::npos);
    // The routing's warning carries an acute accent: the file must stay UTF-8.
    EXPECT_NE(out.find("couldn\u00b4t open file"), std::string::npos) << out;
    ExpectWellFormedDiag(dir / "diag.xml");
  }
}

// A second run on the output folder of a run in progress stops at once, naming the folder and the
// process that holds it, and writes nothing there: the first run's tables come out whole. Once the
// first run has ended the folder is free again.
TEST(RunFaultsEndToEnd, SecondRunOnAFolderInUseStopsBeforeWritingAnything) {
  const ScopedEnv env = QuietThreads();
  const fs::path dir = DemoCopy("two_runs", DemoControl(31, 12));
  const fs::path release = dir / "release";
  // The first run is held in its first step, its folder taken.
  BackgroundRun first(dir, "control.ini -diagfile:first.xml", "first", PauseAt("step", release));
  ASSERT_TRUE(WaitUntilHeld(first, release)) << first.Both();
  BackgroundRun second(dir, "control.ini -diagfile:second.xml", "second");
  EXPECT_EQ(second.Wait(), 108) << second.Out();
  EXPECT_NE(second.Err().find("FATAL: the output folder output/ is in use by another run (process " +
                              std::to_string(first.pid) + ";control file control.ini;started "),
            std::string::npos)
      << second.Err();
  // It wrote nothing, not even its diagnostics file.
  EXPECT_FALSE(fs::exists(dir / "second.xml"));
  kill(first.pid, SIGTERM);
  ASSERT_TRUE(SignalTaken(first.pid, SIGTERM));
  Release(release);
  ASSERT_EQ(first.Wait(), 99) << first.Out();
  const std::vector<std::string> routed = DataLines(ReadFile(dir / "output" / "routed_discharge.tab"));
  ASSERT_EQ(routed.size(), 2u);
  EXPECT_TRUE(routed[0].starts_with("2000\t 1\t 1\t")) << routed[0];
  for (const auto& [file, text] : Tables(dir / "output")) {
    const std::size_t rows = DataLines(text).size();
    EXPECT_TRUE(rows == 0 || rows == routed.size()) << file << ": " << rows;
  }
  EXPECT_FALSE(fs::exists(dir / "output" / "flumo.lock"));

  WriteFile(dir / "control.ini", DemoControl(2, 1));
  const FlumoRun third = RunFlumo(dir, "control.ini -diagfile:third.xml");
  EXPECT_EQ(third.exit_status, 0) << third.console;
}

// Runs that fail at set-up leave every output of the earlier good run byte for byte, say why on
// standard error with the level prefix, and keep the diagnostics file well-formed; a point file that
// cannot be opened is named.
TEST(RunFaultsEndToEnd, SetUpFailureLeavesTheEarlierOutputsAndSaysWhyOnStandardError) {
  const ScopedEnv env = QuietThreads();
  const fs::path dir = DemoCopy("setup_failure", DemoControl(3, 1));
  const FlumoRun good = RunFlumo(dir, "control.ini -diagfile:good.xml");
  ASSERT_EQ(good.exit_status, 0) << good.console;
  EXPECT_NE(good.console.find("step 1 of 3 (33 %) done, 1.1.2000\n"), std::string::npos) << good.console;
  EXPECT_NE(good.console.find("step 2 of 3 (67 %) done, 2.1.2000, about "), std::string::npos) << good.console;
  EXPECT_NE(good.console.find("run ended: simulated 1.1.2000 24. h to 3.1.2000 24. h (3 steps) in "),
            std::string::npos)
      << good.console;
  EXPECT_NE(good.console.find(" wall time; outputs in " + (dir / "output").string() + "\n"), std::string::npos)
      << good.console;
  // Tables, point files, grids and the storage content file of the good run.
  const auto before = AllFiles(dir / "output");
  ASSERT_GE(Tables(dir / "output").size(), 10u);
  ASSERT_TRUE(before.count("theta.txt") && before.count("state.txt_0"));
  ASSERT_GT(before.at("theta.txt").size(), 100u);

  struct Case {
    const char* name;
    const char* from;
    const char* to;
    int code;
    const char* fatal;  // on standard error
  } cases[] = {
      {"point file", "theta.txt\n", "no_such_folder/theta.txt\n", 62,
       "FATAL: error opening file for soil theta (single point) \n-> check disk space or user rights: "
       "output/no_such_folder/theta.txt"},
      // The routing is built late in the set-up, after every other table writer.
      {"routing description", "  OL 3 kh = 8", "  OL 99 kh = 8", -1, "FATAL: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string control = DemoControl(3, 1);
    Replace(control, c.from, c.to);
    WriteFile(dir / "control.ini", control);
    const std::string command = "cd '" + dir.string() + "' && '" FLUMO_EXE
                                "' control.ini -diagfile:failed.xml > failed.out 2> failed.err";
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_NE(code, 0);
    if (c.code > 0) { EXPECT_EQ(code, c.code); }
    const std::string err = ReadFile(dir / "failed.err");
    EXPECT_NE(err.find(c.fatal), std::string::npos) << err;
    EXPECT_NE(err.find("FATAL: Program aborted with exit code " + std::to_string(code) + "\n"), std::string::npos)
        << err;
    ExpectWellFormedDiag(dir / "failed.xml");
    ExpectOutputsAsBefore(dir, before);
  }
}

// SIGTERM, SIGHUP or SIGINT during the set-up (before the first step) stops the run with a FATAL
// entry and code 99 instead of killing it without a word, or of being lost (a Ctrl-C let the run
// go on to exit 0), and every output of the earlier run stays as it was. The run is held at a
// pause point of its set-up while the signal comes: at its end, after the writers of the set-up
// (which armed the Ctrl-C handler there), or inside its first grid read, which holds SIGINT back.
TEST(RunFaultsEndToEnd, SignalDuringSetUpStopsWithFatalAndKeepsEarlierOutputs) {
  const ScopedEnv env = QuietThreads();
  const fs::path dir = DemoCopy("term_setup", DemoControl(2, 1));
  ASSERT_EQ(RunFlumo(dir, "control.ini -diagfile:good.xml").exit_status, 0);
  const auto before = AllFiles(dir / "output");
  ASSERT_GE(Tables(dir / "output").size(), 10u);
  const struct {
    const char* name;
    int signal_number;
    const char* point;
    const char* console;  // the handler's line
  } cases[] = {
      {"SIGTERM", SIGTERM, "set-up-end", "SIGTERM received! the set-up stops, please wait"},
      {"SIGHUP", SIGHUP, "set-up-end", "SIGHUP received! the set-up stops, please wait"},
      {"SIGINT", SIGINT, "set-up-end", "Cntr-C pressed! the set-up stops, please wait"},
      {"SIGINT", SIGINT, "grid-read", "Cntr-C pressed! the set-up stops, please wait"},
  };
  for (const auto& c : cases) {
    const std::string tag = std::string(c.name) + "_" + c.point;
    SCOPED_TRACE(tag);
    // A console file of its own: an earlier run's text must not be taken for this run's.
    const fs::path release = dir / ("release_" + tag);
    BackgroundRun run(dir, "control.ini -diagfile:setup.xml", "setup_" + tag, PauseAt(c.point, release));
    ASSERT_TRUE(WaitUntilHeld(run, release)) << run.Both();
    kill(run.pid, c.signal_number);
    ASSERT_TRUE(SignalTaken(run.pid, c.signal_number));
    Release(release);
    EXPECT_EQ(run.Wait(), 99) << run.Both();
    EXPECT_NE(run.Out().find(c.console), std::string::npos) << run.Both();
    EXPECT_NE(run.Err().find("FATAL: " + std::string(c.name) +
                             " received during the set-up: the run stops before its first step"),
              std::string::npos)
        << run.Both();
    EXPECT_NE(run.Err().find("FATAL: Program aborted with exit code 99\n"), std::string::npos) << run.Err();
    EXPECT_EQ(run.Out().find("step 1 of"), std::string::npos) << run.Out();
    ExpectWellFormedDiag(dir / "setup.xml");
    fs::remove(release);
    fs::remove(release.string() + ".held");
    ExpectOutputsAsBefore(dir, before);
  }
}

// A Ctrl-C in the last step of a run finds no menu to open there: the run ends as it would have,
// and the set-up of the next control file takes the Ctrl-C at its first check (FATAL, 99), so that
// the program does not go on with further runs as if nothing had been pressed.
TEST(RunFaultsEndToEnd, CtrlCInTheLastStepStopsTheNextRunsSetUp) {
  const ScopedEnv env = QuietThreads();
  const fs::path dir = DemoCopy("ctrl_c_last_step", DemoControl(1, 1));
  WriteFile(dir / "second.ini", DemoControl(1, 1));
  const fs::path release = dir / "release";
  BackgroundRun run(dir, "control.ini second.ini -diagfile:diag.xml", "run", PauseAt("step", release));
  ASSERT_TRUE(WaitUntilHeld(run, release)) << run.Both();
  kill(run.pid, SIGINT);
  ASSERT_TRUE(SignalTaken(run.pid, SIGINT));
  Release(release);
  EXPECT_EQ(run.Wait(), 99) << run.Both();
  const std::string out = run.Both();
  EXPECT_NE(out.find("run ended: simulated 1.1.2000 24. h to 1.1.2000 24. h (1 steps)"), std::string::npos) << out;
  EXPECT_NE(run.Err().find("FATAL: SIGINT received during the set-up: the run stops before its first step"),
            std::string::npos)
      << out;
  EXPECT_NE(run.Err().find("FATAL: Program aborted with exit code 99\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / "output" / "routed_discharge.tab"));
  ExpectWellFormedDiag(dir / "diag.xml");
}

// Two runs on one folder (a small basin of 48 x 48 cells for two days): never do both fail; where
// they overlap, exactly one runs and the other stops with 108 and its message on the console and
// writes nothing, neither the expanded control file nor the diagnostics file (both use the default
// "Flumo_Diag.xml"): the first run's files are whole. The overlaps are made, not hoped for: a run
// is held at a pause point until the other has got where the case needs it, in both orders, and
// in the last case both are held before the folder and let go at the same moment, where either
// may win (and on a busy machine one may even end before the other starts: both then run).
TEST(RunFaultsEndToEnd, TwoRunsReleasedTogetherOnOneFolderOneRunsTheOtherStopsCleanly) {
  const ScopedEnv env = QuietThreads();
  const fs::path basin = fs::path(FLUMO_FIXTURES) / "e2e_whole_run";
  std::string control = ReadFile(basin / "control.ini");
  Replace(control, "24\n30\n5\n2001", "24\n2\n1\n2001");
  enum class Order { kFirstHoldsTheFolder, kSecondTakesItMeanwhile, kReleasedTogether };
  const struct {
    const char* name;
    Order order;
  } cases[] = {
      {"first holds the folder", Order::kFirstHoldsTheFolder},
      {"second takes it meanwhile", Order::kSecondTakesItMeanwhile},
      {"released together", Order::kReleasedTogether},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDir("run_faults_pair");
    for (const char* part : {"grids", "stations"}) fs::copy(basin / part, dir / part, fs::copy_options::recursive);
    fs::create_directories(dir / "output" / "grids");
    WriteFile(dir / "control.ini", control);
    const fs::path release_a = dir / "release_a";
    const fs::path release_b = dir / "release_b";
    int status_a = -2;
    int status_b = -2;
    std::string both_a;
    std::string both_b;
    switch (c.order) {
      case Order::kFirstHoldsTheFolder: {
        // a has taken the folder when b starts: b stops, then a runs.
        BackgroundRun a(dir, "control.ini", "a", PauseAt("output-folder-taken", release_a));
        ASSERT_TRUE(WaitUntilHeld(a, release_a)) << a.Both();
        BackgroundRun b(dir, "control.ini", "b");
        status_b = b.Wait();
        Release(release_a);
        status_a = a.Wait();
        both_a = a.Both(), both_b = b.Both();
        break;
      }
      case Order::kSecondTakesItMeanwhile: {
        // a is about to take the folder when b takes it: a stops, then b runs.
        BackgroundRun a(dir, "control.ini", "a", PauseAt("output-folder", release_a));
        ASSERT_TRUE(WaitUntilHeld(a, release_a)) << a.Both();
        BackgroundRun b(dir, "control.ini", "b", PauseAt("output-folder-taken", release_b));
        ASSERT_TRUE(WaitUntilHeld(b, release_b)) << b.Both();
        Release(release_a);
        status_a = a.Wait();
        Release(release_b);
        status_b = b.Wait();
        both_a = a.Both(), both_b = b.Both();
        break;
      }
      case Order::kReleasedTogether: {
        BackgroundRun a(dir, "control.ini", "a", PauseAt("output-folder", release_a));
        BackgroundRun b(dir, "control.ini", "b", PauseAt("output-folder", release_b));
        ASSERT_TRUE(WaitUntilHeld(a, release_a)) << a.Both();
        ASSERT_TRUE(WaitUntilHeld(b, release_b)) << b.Both();
        Release(release_a);
        Release(release_b);
        status_a = a.Wait();
        status_b = b.Wait();
        both_a = a.Both(), both_b = b.Both();
        break;
      }
    }
    const bool a_ran = status_a == 0 && status_b == 108;
    const bool b_ran = status_a == 108 && status_b == 0;
    if (c.order == Order::kFirstHoldsTheFolder) {
      EXPECT_TRUE(a_ran) << status_a << " " << status_b;
    }
    if (c.order == Order::kSecondTakesItMeanwhile) {
      EXPECT_TRUE(b_ran) << status_a << " " << status_b;
    }
    const bool one_stopped = a_ran || b_ran;
    // Released together, both ran when the first had ended before the second took the folder.
    ASSERT_TRUE(one_stopped || (c.order == Order::kReleasedTogether && status_a == 0 && status_b == 0))
        << status_a << " " << status_b << "\n" << both_a << "\n" << both_b;
    const std::string xml = ReadFile(dir / "Flumo_Diag.xml");
    std::vector<DiagLine> lines;
    EXPECT_EQ(ParseDiagXml(xml, lines), "") << xml;
    EXPECT_EQ(ReadFile(dir / "control.ini.$$$").find("[model_time]") != std::string::npos, true);
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().string().find(".writing"), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(dir / "output" / "flumo.lock"));
    if (!one_stopped) continue;
    const std::string ran_out = ReadFile(dir / (a_ran ? "a.out" : "b.out"));
    const std::string stopped_err = ReadFile(dir / (a_ran ? "b.err" : "a.err"));
    // The holder may not have written its id into the lock file yet: the message then says so.
    EXPECT_NE(stopped_err.find("FATAL: the output folder output/ is in use by another run ("), std::string::npos)
        << stopped_err;
    EXPECT_NE(stopped_err.find("FATAL: Program aborted with exit code 108\n"), std::string::npos) << stopped_err;
    EXPECT_NE(ran_out.find("run ended: simulated"), std::string::npos) << ran_out;
    // The diagnostics file is the first run's, whole, and holds nothing of the stopped run.
    EXPECT_EQ(xml.find("is in use by another run"), std::string::npos);
    std::size_t starts = 0;
    for (std::size_t p = 0; (p = xml.find("Flumo start at", p)) != std::string::npos; ++p) ++starts;
    EXPECT_EQ(starts, 1u);
    EXPECT_NE(xml.find("run ended: simulated"), std::string::npos);
  }
}

}  // namespace

}  // namespace run_faults_e2e_test
