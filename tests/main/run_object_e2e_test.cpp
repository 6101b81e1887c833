// End-to-end runs of whole control files: the construction, step and release order in the log,
// the failure codes of construction, the dump options, the spin-up passes, and Ctrl-C with real
// signals while the run waits for the synchronisation file of the external coupling.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace run_object_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kRunFixtures = fs::path(FLUMO_FIXTURES) / "run";

std::string Fixture(const std::string& name) { return ReadFile(kRunFixtures / name); }

// The control text with the first value of section replaced by value.
std::string WithFirstValue(std::string text, const std::string& section, const std::string& value) {
  const std::string head = "[" + section + "]\n";
  const std::size_t at = text.find(head);
  EXPECT_NE(at, std::string::npos) << section;
  if (at == std::string::npos) return text;
  const std::size_t begin = at + head.size();
  text.replace(begin, text.find('\n', begin) - begin, value);
  return text;
}

// The control text without the header of section, so that the section is missing.
std::string WithoutSection(std::string text, const std::string& section) {
  const std::string head = "[" + section + "]\n";
  const std::size_t at = text.find(head);
  EXPECT_NE(at, std::string::npos) << section;
  if (at != std::string::npos) text.replace(at, head.size(), "# no section here\n");
  return text;
}

// [SpinUp] with the response units classified from the elevation model.
std::string WithSpinUp(const std::string& text, int spin_up, int pre_spin_up, int repeat) {
  return text + "\n[SpinUp]\n" + std::to_string(spin_up) + "\n" + std::to_string(pre_spin_up) + "\n" +
         std::to_string(repeat) + "\n1\nelevation_model 100 linear\n";
}

// Runs control text as control.ini with the domain grids in a fresh directory.
FlumoRun RunControl(const std::string& name, const std::string& control, const std::string& args = "") {
  const fs::path dir = FreshDir("run_" + name);
  CopyFixture("domain/grids", dir);
  WriteFile(dir / "control.ini", control);
  return RunFlumo(dir, "control.ini" + (args.empty() ? "" : " " + args));
}

// Texts of the console lines that begin with prefix (leading blanks ignored), with the prefix cut.
std::vector<std::string> LinesAfter(const std::string& console, const std::string& prefix) {
  std::vector<std::string> found;
  std::size_t begin = 0;
  while (begin < console.size()) {
    std::size_t end = console.find('\n', begin);
    if (end == std::string::npos) end = console.size();
    std::string line = console.substr(begin, end - begin);
    line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    begin = end + 1;
  }
  return found;
}

// Modules in the order of their progress lines.
std::vector<std::string> ProgressOrder(const std::string& console) {
  std::vector<std::string> modules;
  for (const std::string& line : LinesAfter(console, "")) {
    // The unsaturated zone appends its option tags ("+ir," with irrigation).
    if (line.find(" -9999.-9999.-9999 -9999. h (time of meteo data)") != std::string::npos) {
      modules.push_back(line.substr(0, line.find(' ')));
    }
  }
  return modules;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

const std::vector<std::string> kBuildOrder = {
    "RegionalSuperposition", "radiation_correction", "evapotranspiration", "snow_model",
    "interception_model",    "SiltingUpModel",       "unsatzon_model",     "SurfaceRoutingModel",
    "irrigation",            "groundwater_flow",     "routing_model",      "special_output"};

// Routing writes the storage content file first, then the unsaturated zone, surface routing and snow.
const std::vector<std::string> kReleaseOrder = {
    "routing_model", "unsatzon_model",         "SiltingUpModel",           "SurfaceRoutingModel",
    "interception_model", "irrigation",        "snow_model",               "evapotranspiration",
    "radiation_correction", "RegionalSuperposition", "precipitation_correction", "groundwater_flow",
    "tracer_ini",    "special_output",         "defaults"};

TEST(RunObjectEndToEnd, BuildStepAndReleaseOrder) {
  const std::string on = Fixture("all_on.ini");
  const struct {
    const char* name;
    std::string control;
    std::vector<std::string> steps;  // modules with a progress line, in step order
  } cases[] = {
      {"all_off", Fixture("all_off.ini"), {}},
      // Interception method 12: interception before snow.
      // Potential evapotranspiration reports as "pot. evaptranspir.", the real totals as "real
      // evapotranspir.".
      {"all_on",
       on,
       {"radiation_correction", "pot.", "irrigation", "snow_evaporation", "interception_model",
        "snow_model", "SiltingUpModel", "unsatzon_model", "SurfaceRoutingModel", "real", "groundwater_flow",
        "routing_model"}},
      // Method 2: snow first.
      {"snow_first",
       [&] {
         std::string text = on;
         const std::string method = "12            method: interception before snow";
         const std::size_t at = text.find(method);
         EXPECT_NE(at, std::string::npos);
         if (at != std::string::npos) text.replace(at, 2, " 2");
         return text;
       }(),
       {"radiation_correction", "pot.", "irrigation", "snow_evaporation", "snow_model",
        "interception_model", "SiltingUpModel", "unsatzon_model", "SurfaceRoutingModel", "real", "groundwater_flow",
        "routing_model"}},
  };
  for (const auto& c : cases) {
    const FlumoRun r = RunControl(c.name, c.control);
    ASSERT_EQ(r.exit_status, 0) << c.name << "\n" << r.console;
    EXPECT_EQ(LinesAfter(r.console, "initializing module "), kBuildOrder) << c.name;
    EXPECT_EQ(ProgressOrder(r.console), c.steps) << c.name;
    EXPECT_EQ(LinesAfter(r.console, "deleting module "), kReleaseOrder) << c.name;
    // The release entries come after the end of the simulation and before the deletion.
    const std::size_t end = r.console.find("reached end of simulation sucessfully\n");
    const std::size_t first_release = r.console.find("deleting module routing_model");
    const std::size_t deletion = r.console.find("o.k.\n\ndeleting modules...\n");
    EXPECT_LT(end, first_release) << c.name;
    EXPECT_LT(first_release, deletion) << c.name;
    EXPECT_NE(deletion, std::string::npos) << c.name;
  }
}

TEST(RunObjectEndToEnd, FailuresOfConstruction) {
  const std::string off = Fixture("all_off.ini");
  const struct {
    const char* name;
    std::string control;
    int code;
    std::string xml;  // a FATAL entry
  } cases[] = {
      {"irrigation_without_routing",
       WithFirstValue(Fixture("all_on.ini"), "routing_model", "0"), 60,
       "if irrigation is modelled, also routing has to be modelled!;(Adress of array maxirrig[] is NULL;"},
      {"no_snow_section", WithoutSection(off, "snow_model"), 17, "error in control file, "},
      {"no_routing_section", WithoutSection(off, "routing_model"), 17, "error in control file, "},
      {"no_precipitation_correction", WithoutSection(off, "precipitation_correction"), 17, "error in control file, "},
  };
  for (const auto& c : cases) {
    const FlumoRun r = RunControl(c.name, c.control);
    EXPECT_EQ(r.exit_status, c.code) << c.name << "\n" << r.console;
    const std::string xml = r.File("Flumo_Diag.xml");
    EXPECT_NE(xml.find("<line level=\"0\" description= \"" + c.xml), std::string::npos) << c.name << "\n" << xml;
    EXPECT_NE(xml.find("exceptions in ModellApplication::init() caught!"), std::string::npos) << c.name;
    EXPECT_EQ(r.console.find("end of initialization reached..."), std::string::npos) << c.name;
  }
}

TEST(RunObjectEndToEnd, MissingSpecialOutputSectionSwitchesItOff) {
  const FlumoRun r = RunControl("no_special_output", WithoutSection(Fixture("all_off.ini"), "special_output"));
  EXPECT_EQ(r.exit_status, 0) << r.console;
  // An optional section left out is no error: one INFO entry, no FATAL one.
  const std::string xml = r.File("Flumo_Diag.xml");
  EXPECT_NE(xml.find("<line level=\"3\" description= \"no section [special_output] in the control file: special_output "
                     "is off"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("<line level=\"0\""), std::string::npos) << xml;
  EXPECT_NE(r.console.find("end of initialization reached..."), std::string::npos);
}

TEST(RunObjectEndToEnd, DumpOptions) {
  const struct {
    const char* args;
    int code;
    const char* entry;  // expected in the diagnostics file; empty: no dump-file entry at all
  } cases[] = {
      {"-dumpmode", 0, ""},
      {"-dumpmode:", 0, ""},
      {"-dumpmode:5 -closeAfterDump", 0,
       "<line level=\"3\" description= \"max dumpfiles given in argument -dumpmode:5 read as 5(__cplusplus defined as "
       "199711)\"/>"},
      {"-dumpmode:x", 1061,
       "<line level=\"0\" description= \"Error (C-lib errno: 0) in argument list: invalid number of max dumpfiles "
       "given in argument -dumpmode:x, stopped at x LONG_MAX is defined as9223372036854775807\"/>"},
      {"-dumpmode:99999999999999999999", 1061,
       "<line level=\"0\" description= \"Error (C-lib errno: 34) in argument list: invalid number of max dumpfiles "
       "given in argument -dumpmode:99999999999999999999, stopped at  LONG_MAX is defined as9223372036854775807\"/>"},
  };
  for (const auto& c : cases) {
    const FlumoRun r = RunControl("dump", Fixture("all_off.ini"), c.args);
    // A code above 255 reaches the shell as 255.
    EXPECT_EQ(r.exit_status, c.code > 255 ? 255 : c.code) << c.args << "\n" << r.console;
    if (c.code != 0) {
      EXPECT_NE(r.console.find("Program aborted with exit code " + std::to_string(c.code)), std::string::npos) << c.args;
    }
    const std::string xml = r.File("Flumo_Diag.xml");
    if (*c.entry) {
      EXPECT_NE(xml.find(c.entry), std::string::npos) << c.args << "\n" << xml;
    } else {
      EXPECT_EQ(xml.find("max dumpfiles"), std::string::npos) << c.args;
    }
  }
}

TEST(RunObjectEndToEnd, SpinUpPasses) {
  // The radiation correction reports every step; the run has no interpolators, so one step per pass.
  const std::string control = WithFirstValue(Fixture("all_off.ini"), "radiation_correction", "1");
  const std::string info = "SpinUp reached end of defined time range for run #";
  const struct {
    int spin_up, repeat;
    std::size_t passes;
    std::vector<std::string> repetitions;
  } cases[] = {
      {1, 3, 3,
       {"1, resetting inputs and starting again now (repetition 2 of 3)",
        "2, resetting inputs and starting again now (repetition 3 of 3)"}},
      {2, 3, 1, {}},  // only switch 1 repeats
      {1, 1, 1, {}},
      {1, 0, 0, {}},  // no step, and still every component writes its state and is released
      {0, 3, 1, {}},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.spin_up) + " x " + std::to_string(c.repeat);
    const FlumoRun r = RunControl("spin_up", WithSpinUp(control, c.spin_up, 0, c.repeat));
    ASSERT_EQ(r.exit_status, 0) << what << "\n" << r.console;
    EXPECT_EQ(ProgressOrder(r.console), std::vector<std::string>(c.passes, "radiation_correction")) << what;
    EXPECT_EQ(LinesAfter(r.console, info), c.repetitions) << what;
    EXPECT_EQ(LinesAfter(r.console, "deleting module "), kReleaseOrder) << what;
  }
}

TEST(RunObjectEndToEnd, PreSpinUpNeedsTheTemperatureInterpolator) {
  const FlumoRun r = RunControl("pre_spin_up", WithSpinUp(Fixture("all_off.ini"), 1, 1, 2));
  EXPECT_EQ(r.exit_status, 255) << r.console;
  EXPECT_TRUE(r.console.ends_with("Program aborted with exit code 1035 (the shell sees exit status 255: an exit "
                                  "status holds 0 to 255, and every code above that gives 255)\n"))
      << r.console;
  const std::string xml = r.File("Flumo_Diag.xml");
  EXPECT_NE(xml.find("<line level=\"0\" description= \"temperature interpolation not found. This is required for "
                     "pre-SpinUp! (no regions should be used for pre-SpinUp)\"/>\n\t<line level=\"0\" description= "
                     "\"Exception in Modellapplication::run() caught!\"/>"),
            std::string::npos)
      << xml;
}

// flumo started with pipes for its standard input and its output, driven like a user at the console.
class ConsoleSession {
 public:
  ConsoleSession(const fs::path& dir, const std::string& control_file) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(to_child[0], STDIN_FILENO);
      // Both output streams into one pipe, as a terminal shows them (FATAL, ERROR and WARNING
      // entries stand on standard error).
      dup2(from_child[1], STDOUT_FILENO);
      dup2(from_child[1], STDERR_FILENO);
      for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
      signal(SIGINT, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execl(FLUMO_EXE, FLUMO_EXE, control_file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~ConsoleSession() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }

  // Reads the console until text has appeared count times. False when the program ends first, or
  // when nothing comes for half a minute (the program is then stopped: the test must not hang).
  bool WaitFor(const std::string& text, std::size_t count = 1) {
    while (Count(console_, text) < count) {
      if (ended_) return false;
      pollfd p{output_, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) {
        ADD_FAILURE() << "no console output for 30 s";
        kill(pid_, SIGKILL);
        ended_ = true;
        return false;
      }
      char buffer[4096];
      const ssize_t n = read(output_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = true;
        return false;
      }
      console_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Interrupt() { kill(pid_, SIGINT); }
  void Type(const std::string& answer) {
    const ssize_t n = write(input_, answer.data(), answer.size());
    EXPECT_EQ(n, static_cast<ssize_t>(answer.size()));
  }
  // Reads the console to its end and returns the exit status.
  int Finish() {
    close(input_);
    input_ = -1;
    WaitFor("\x01 never printed");
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
    return status_;
  }
  const std::string& Console() const { return console_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int status_ = -1;
  bool ended_ = false;
  std::string console_;
};

const std::string kWaiting = "waiting for external synchronisation file sync.flag...";
const std::string kPrompt = "choose one of the above options: ";
const std::string kWaitMenu = "Ctrl-C pressed while waiting for sync.flag\nCancel the model?";
const std::string kRunMenu = "Ctrl-C: cancel the model?";

class CtrlCWhileWaiting : public ::testing::Test {
 protected:
  void SetUp() override { previous_sigpipe_ = signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { signal(SIGPIPE, previous_sigpipe_); }
  fs::path Prepare(const std::string& name, const std::string& control) {
    const fs::path dir = FreshDir("ctrl_c_" + name);
    CopyFixture("domain/grids", dir);
    WriteFile(dir / "control.ini", control);
    return dir;
  }
  static void Announce(const fs::path& dir) { WriteFile(dir / "sync.flag", "go"); }

  void (*previous_sigpipe_)(int) = SIG_DFL;
};

TEST_F(CtrlCWhileWaiting, Option2Ends98) {
  const fs::path dir = Prepare("option2", Fixture("coupling.ini"));
  ConsoleSession run(dir, "control.ini");
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Console();
  run.Interrupt();
  ASSERT_TRUE(run.WaitFor(kPrompt)) << run.Console();
  EXPECT_NE(run.Console().find("\nCntr-C pressed! please wait...\n\n"), std::string::npos);
  EXPECT_NE(run.Console().find(kWaitMenu), std::string::npos);
  run.Type("2\n");
  EXPECT_EQ(run.Finish(), 98) << run.Console();
  EXPECT_NE(run.Console().find("Exception in Modellapplication::WaitForFile() caught!\n"), std::string::npos);
  EXPECT_TRUE(run.Console().ends_with("Program aborted with exit code 98\n")) << run.Console();
  EXPECT_FALSE(fs::exists(dir / "inform.flag"));
}

TEST_F(CtrlCWhileWaiting, Options3And1KeepTheMenuUntilTheFileComes) {
  const fs::path dir = Prepare("options31", Fixture("coupling.ini"));
  ConsoleSession run(dir, "control.ini");
  ASSERT_TRUE(run.WaitFor(kWaiting)) << run.Console();
  run.Interrupt();
  ASSERT_TRUE(run.WaitFor(kPrompt, 1)) << run.Console();
  run.Type("3\n");
  ASSERT_TRUE(run.WaitFor(kPrompt, 2)) << run.Console();  // shown again at the next look
  Announce(dir);
  run.Type("1\n");
  EXPECT_EQ(run.Finish(), 0) << run.Console();
  EXPECT_EQ(Count(run.Console(), kWaitMenu), 2u);
  EXPECT_NE(run.Console().find("found it! \n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "inform.flag"), "ready");
  EXPECT_FALSE(fs::exists(dir / "sync.flag"));
}

// Four spin-up passes, each waiting for the synchronisation file. A 1 chosen while waiting opens the
// menu of the time loop at the next pass; there 3 flushes and goes on, and 1 ends the run after the
// step with 99, without starting the fourth pass.
TEST_F(CtrlCWhileWaiting, TheTimeLoopMenuDuringSpinUp) {
  const fs::path dir = Prepare("spin_up", WithSpinUp(Fixture("coupling.ini"), 1, 0, 4));
  ConsoleSession run(dir, "control.ini");
  ASSERT_TRUE(run.WaitFor(kWaiting, 1)) << run.Console();
  run.Interrupt();
  ASSERT_TRUE(run.WaitFor(kPrompt, 1)) << run.Console();
  Announce(dir);
  run.Type("1\n");

  // Pass 2 opens with the menu of the time loop.
  ASSERT_TRUE(run.WaitFor(kPrompt, 2)) << run.Console();
  EXPECT_EQ(Count(run.Console(), kRunMenu), 1u);
  run.Type("3\n");
  ASSERT_TRUE(run.WaitFor(kWaiting, 2)) << run.Console();
  run.Interrupt();
  ASSERT_TRUE(run.WaitFor(kPrompt, 3)) << run.Console();
  Announce(dir);
  run.Type("1\n");

  // Pass 3: option 1 ends the run after this step.
  ASSERT_TRUE(run.WaitFor(kPrompt, 4)) << run.Console();
  EXPECT_EQ(Count(run.Console(), kRunMenu), 2u);
  run.Type("1\n");
  ASSERT_TRUE(run.WaitFor(kWaiting, 3)) << run.Console();
  Announce(dir);
  EXPECT_EQ(run.Finish(), 99) << run.Console();

  const std::string& console = run.Console();
  EXPECT_NE(console.find("(repetition 3 of 4)"), std::string::npos) << console;
  EXPECT_EQ(console.find("(repetition 4 of 4)"), std::string::npos) << console;
  EXPECT_EQ(Count(console, kWaiting), 3u);
  EXPECT_NE(console.find("reached end of simulation sucessfully"), std::string::npos);
  EXPECT_TRUE(console.ends_with("exitcode 99\no.k.\n\nthe end.\n")) << console;
}

}  // namespace

}  // namespace run_object_e2e_test
