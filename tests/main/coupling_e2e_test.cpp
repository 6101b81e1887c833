// End-to-end run of the external coupling: flumo on the basin of e2e_meteo with hourly steps over
// three days, coupled day by day (letter D) with an external program that
// tests/fixtures/e2e_coupling/partner.py plays in a process of its own. The partner writes its
// grids and the synchronisation file, waits for the inform file and checks every exchange file
// against values it computes itself; its exit code is its verdict. Both processes are killed
// when they do not finish in time.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

extern char** environ;

namespace coupling_e2e_test {

namespace {

namespace fs = std::filesystem;

constexpr int kDays = 3;
// The partner gives up waiting for a file after this many seconds (exit code 2); the test kills
// whatever still runs some time later.
constexpr int kPartnerTimeoutSeconds = 60;
constexpr auto kDeadline = std::chrono::seconds(90);

// A child process in dir running argv, its output into output_file, stdin from /dev/null.
class ChildProcess {
 public:
  ChildProcess(const fs::path& dir, std::vector<std::string> argv, const std::string& output_file) {
    // Everything the child needs is prepared before the fork: it only changes directory,
    // redirects and executes.
    const std::string dir_text = dir.string();
    const std::string output = (dir / output_file).string();
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // Two threads for the cell loops; idle threads sleep instead of spinning away the time of
    // the other process on a small machine.
    std::vector<std::string> env_text = {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY=passive"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("OMP_NUM_THREADS=", 0) != 0 && entry.rfind("OMP_WAIT_POLICY=", 0) != 0) env_text.push_back(entry);
    }
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int in = open("/dev/null", O_RDONLY);
      if (chdir(dir_text.c_str()) != 0 || out < 0 || in < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      execve(args[0], args.data(), env.data());
      _exit(127);
    }
  }
  ~ChildProcess() { Kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running() const { return pid_ > 0 && !ended_; }
  // Looks whether the process has ended, without waiting.
  void Poll() {
    if (!Running()) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  void Kill() {
    if (!Running()) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
  }
  void Signal(int signal_number) {
    if (Running()) kill(pid_, signal_number);
  }
  // The exit code; -1 after a signal or a kill.
  int ExitStatus() const { return exit_status_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_status_ = -1;
};

std::string Python3() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const fs::path candidate = fs::path(dir) / "python3";
    if (fs::exists(candidate)) return candidate.string();
  }
  return "";
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The basin of e2e_meteo in a fresh folder: grids read from state/, results written to out/.
fs::path CoupledBasin(const std::string& name) {
  const fs::path dir = FreshDir(name);
  fs::create_directories(dir / "state");
  fs::create_directories(dir / "out/grids");  // derived grids go beside the zone grid's name
  fs::create_directories(dir / "stations");
  const fs::path meteo = fs::path(FLUMO_FIXTURES) / "e2e_meteo";
  const fs::path coupling = fs::path(FLUMO_FIXTURES) / "e2e_coupling";
  fs::copy(meteo / "grids", dir / "state/grids", fs::copy_options::recursive);
  fs::copy_file(meteo / "stations/temperature.txt", dir / "stations/temperature.txt");
  fs::copy_file(meteo / "expected_temperature.tab", dir / "expected_temperature.tab");
  fs::copy_file(coupling / "control.ini", dir / "control.ini");
  fs::copy_file(coupling / "partner.py", dir / "partner.py");
  return dir;
}

}  // namespace

TEST(CouplingEndToEnd, DailyExchangeWithAnExternalProgram) {
  const std::string python = Python3();
  ASSERT_FALSE(python.empty()) << "the partner of the coupled run needs python3";

  const fs::path dir = CoupledBasin("e2e_coupling");

  // The partner first: the run waits for its synchronisation file at the first step.
  ChildProcess partner(dir, {python, "partner.py", std::to_string(kDays), std::to_string(kPartnerTimeoutSeconds)},
                       "partner.txt");
  ASSERT_TRUE(partner.Started());
  ChildProcess flumo(dir, {FLUMO_EXE, "control.ini"}, "console.txt");
  ASSERT_TRUE(flumo.Started());

  const auto until = std::chrono::steady_clock::now() + kDeadline;
  bool timed_out = false;
  while (flumo.Running() || partner.Running()) {
    flumo.Poll();
    partner.Poll();
    // A run that failed sends no further inform file: the partner would wait for nothing. A
    // partner that failed sends no further synchronisation file: the run would wait for ever.
    if (!flumo.Running() && flumo.ExitStatus() != 0) partner.Kill();
    if (!partner.Running() && partner.ExitStatus() != 0) flumo.Kill();
    if (std::chrono::steady_clock::now() > until) {
      timed_out = true;
      flumo.Kill();
      partner.Kill();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string console = ReadFile(dir / "console.txt");
  const std::string verdict = ReadFile(dir / "partner.txt");
  ASSERT_FALSE(timed_out) << "killed after " << kDeadline.count() << " s\n" << console << "\n" << verdict;
  EXPECT_EQ(partner.ExitStatus(), 0) << verdict;
  ASSERT_EQ(flumo.ExitStatus(), 0) << console << "\n" << verdict;
  EXPECT_NE(verdict.find("partner: 3 days exchanged, 0 mismatches"), std::string::npos) << verdict;

  // One wait at the first step of each day.
  EXPECT_EQ(Count(console, "waiting for external synchronisation file sync.flag...found it! "), 3u) << console;
  EXPECT_NE(console.find("reached end of simulation sucessfully"), std::string::npos);

  // The renamed external grids stay where the run read them, each stamped with the hour its
  // interval began; the deleted one is gone, the kept one is there.
  const std::vector<std::string> state = FileNames(dir / "state");
  ASSERT_EQ(state.size(), 5u);
  EXPECT_EQ(state[0], "ext_keep.asc");
  for (int d = 0; d < kDays; ++d) {
    const std::string pattern = "ext_rename\\.asc_1999_06_" + std::to_string(28 + d) + "_01_[0-9]+";
    EXPECT_TRUE(std::regex_match(state[static_cast<std::size_t>(d) + 1], std::regex(pattern))) << state[static_cast<std::size_t>(d) + 1];
  }
  EXPECT_EQ(state[4], "grids");

  // Nothing of the handshake is left in the working directory: the run deleted the
  // synchronisation file, moved its temporary inform file, and the partner took the inform file.
  for (const char* name : {"sync.flag", "inform.flag", "Flumo_ZEV_temporary_semaphore.file", "ext_rename.asc",
                           "ext_delete.asc", "ext_keep.asc"}) {
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  for (const char* name : {"inflow_sum.txt", "inflow_total.txt", "temperature_mean.txt", "out/inflow_sum.asc",
                           "out/SumTotal_EndOf_Year_1999_inflow_total.asc"}) {
    EXPECT_TRUE(fs::exists(dir / name)) << name;
  }
}

// The external program serves the first day and then stops: the run waits for the synchronisation
// file of the second day (the partner's own verdict on the files of that one day does not apply
// here). SIGTERM (or SIGHUP) ends that wait: the step in progress is computed with
// the grids of the day before and is the last one, as with the Ctrl-C answer 1 (status 99); every
// table holds its rows up to that step and the diagnostics are closed.
TEST(CouplingEndToEnd, TerminationSignalEndsTheWaitForTheSynchronisationFile) {
  const std::string python = Python3();
  ASSERT_FALSE(python.empty()) << "the partner of the coupled run needs python3";
  for (const int sig : {SIGTERM, SIGHUP}) {
    const std::string name = sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    SCOPED_TRACE(name);
    const fs::path dir = CoupledBasin("e2e_coupling_" + name);
    ChildProcess partner(dir, {python, "partner.py", "1", std::to_string(kPartnerTimeoutSeconds)}, "partner.txt");
    ASSERT_TRUE(partner.Started());
    ChildProcess flumo(dir, {FLUMO_EXE, "control.ini"}, "console.txt");
    ASSERT_TRUE(flumo.Started());

    const std::string waiting = "waiting for external synchronisation file sync.flag...";
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    bool signalled = false;
    while (flumo.Running() && std::chrono::steady_clock::now() < until) {
      flumo.Poll();
      partner.Poll();
      // The partner has left after its day; the run waits for a second day that never comes, so
      // the signal finds it waiting whenever it arrives.
      if (!signalled && !partner.Running() && Count(ReadFile(dir / "console.txt"), waiting) == 2) {
        flumo.Signal(sig);
        signalled = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    flumo.Kill();
    partner.Kill();
    const std::string console = ReadFile(dir / "console.txt");
    ASSERT_TRUE(signalled) << console << "\n" << ReadFile(dir / "partner.txt");
    ASSERT_EQ(flumo.ExitStatus(), 99) << console;
    EXPECT_NE(console.find("not found before " + name + "\n"), std::string::npos) << console;
    EXPECT_NE(console.find("the run ends without the external grids of sync.flag; its last step keeps those "
                           "of the previous coupling interval"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find(name + " received: the run ends after this step as with Ctrl-C answer 1"),
              std::string::npos)
        << console;
    // Hourly steps from 28 June hour 1: the first day and the first step of the second.
    EXPECT_NE(console.find("run ended: simulated 28.6.1999 1. h to 29.6.1999 1. h (25 steps)"), std::string::npos)
        << console;
    for (const char* table : {"out/temperature.tab", "out/inflow.tab"}) {
      const std::string text = ReadFile(dir / table);
      EXPECT_EQ(Count(text, "\n1999\t 6\t"), 25u) << table;
      const std::size_t last = text.rfind("\n1999\t 6\t29\t 1\t");
      ASSERT_NE(last, std::string::npos) << table;
      EXPECT_EQ(text.find('\n', last + 1), text.size() - 1) << table;
    }
    EXPECT_TRUE(ReadFile(dir / "Flumo_Diag.xml").ends_with("</Diag>\n"));
  }
}

}  // namespace coupling_e2e_test
