#include "main/model_application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include "diag_xml.h"
#include "framework/diagnostics_log.h"
#include "framework/signal_control.h"
#include "main/signal_handlers.h"
#include "temp_dir.h"

namespace model_application_test {

namespace {

// The staged file of an output of the working folder (the run's number in front of its name).
std::string StagedFileOf(const std::string& name) {
  for (const auto& e : std::filesystem::directory_iterator(".flumo-staging")) {
    const std::string file = e.path().filename().string();
    if (file.ends_with("." + name) && file.find('.') == file.size() - name.size() - 1) return e.path().string();
  }
  return {};
}

using Lines = std::vector<DiagLine>;

SignalHandler CurrentSigintHandler() {
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

// A run object with a log the test can read, working in a fresh directory.
class RunFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    cwd_ = std::make_unique<ScopedTestCwd>("app_" + name);
    log_ = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console_);
    RegisterCtrlCHandler(OnCtrlC);
  }
  void TearDown() override {
    std::signal(SIGINT, SIG_DFL);
    RegisterCtrlCHandler(nullptr);
    TerminationSignal = 0;
  }
  // Builds the frame of a run for "control.ini".
  void Init(ModellApplication& app) {
    std::filesystem::copy_file(std::filesystem::path(FLUMO_FIXTURES) / "main/minimal.ini", "control.ini",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy(std::filesystem::path(FLUMO_FIXTURES) / "domain/grids", "grids",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::string prog = "flumo", file = "control.ini";
    char* argv[] = {prog.data(), file.data(), nullptr};
    app.init(log_.get(), 2, argv, 1);
  }
  // Entries logged since the log was opened (closes the log).
  Lines Entries() {
    log_.reset();
    Lines lines;
    EXPECT_EQ(ParseDiagXml(ReadFile(cwd_->Dir() / "diag.xml"), lines), "");
    return lines;
  }

  std::ostringstream console_;
  std::unique_ptr<ScopedTestCwd> cwd_;
  std::unique_ptr<DiagnosticsLog> log_;
};

TEST_F(RunFrameTest, InitLogsItsFrameEntriesAndRunMakesOneStep) {
  ModellApplication app;
  Init(app);
  EXPECT_EQ(app.ready, 1);
  EXPECT_EQ(app.ControlFilePath, "control.ini");
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(app.ActDate, (ModelDate{-9999, -9999, -9999, -9999}));
  EXPECT_EQ(app.StepFinished, 1);
  app.ClearMemory();
  const Lines lines = Entries();
  // The frame opens with the build entry and closes init with its own entry; the set-up
  // object logs its entries in between.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 4);
  EXPECT_TRUE(std::regex_match(lines[0].description,
                               std::regex("file modapuzr, compiled at [A-Z][a-z]{2} [ 0-9]\\d \\d{4}, \\d\\d:\\d\\d:\\d\\d")))
      << lines[0].description;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), DiagLine{4, "end of initialization reached..."}), 1);
}

TEST_F(RunFrameTest, CtrlCMenuChoicesInTheTimeLoop) {
  const std::string long_one = "1" + std::string(100000, 'x');
  const std::string long_junk = std::string(100000, 'y') + "1";
  const struct {
    std::string answer;
    int result;
  } cases[] = {
      {"0\n", 0},  {"1\n", 99},  // option 1 in the last step: the run ends with 99
      {"3\n", 0},  {"4\n", 0},    {"9\n", 0},  {"x\n", 0},  // junk counts as 0
      {"  \n\t 1", 99},  {"15\n", 99},  // only the first character counts
      {long_one, 99}, {long_junk, 0},
  };
  for (const auto& c : cases) {
    ModellApplication app;
    Init(app);
    std::istringstream in(c.answer);
    app.SetMenuInput(&in);
    app.CtrlCState = 1;
    std::signal(SIGINT, SIG_IGN);  // as the handler leaves it
    console_.str("");
    EXPECT_EQ(app.run(), c.result) << c.answer.substr(0, 10);
    EXPECT_NE(console_.str().find("Ctrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval"),
              std::string::npos);
    EXPECT_EQ(CurrentSigintHandler(), OnCtrlC) << "the handler is armed again";
  }
  // The menu is console-only.
  for (const DiagLine& l : Entries()) EXPECT_EQ(l.description.find("Ctrl-C"), std::string::npos);
}

TEST_F(RunFrameTest, MenuChoice3FlushesTheGridStatisticsAndTheRunGoesOn) {
  // A domain whose standard grid "values" keeps a statistics table (values.tab).
  std::filesystem::copy(std::filesystem::path(FLUMO_FIXTURES) / "domain", ".",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  ModellApplication app;
  std::string prog = "flumo", file = "domain.ini";
  char* argv[] = {prog.data(), file.data(), nullptr};
  app.init(log_.get(), 2, argv, 1);
  // A run writes its outputs staged (the run's number in front of the name) and puts them in place
  // at its end.
  const std::string staged = StagedFileOf("values.tab");
  const std::string header = ReadFile(staged);
  EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 3);

  // The step buffers its row; the flush choice at the start of the next step writes it.
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(ReadFile(staged), header);
  std::istringstream in("3\n");
  app.CtrlCMenu(in);
  EXPECT_EQ(app.CtrlCState, 0);
  const std::string row = "-9999\t-9999\t-9999\t-9999\t25.00000\t100.00000\t2.50000\t23.33333\n";
  EXPECT_EQ(ReadFile(staged), header + row);
  // Nothing is left to write at the end.
  app.ClearMemory();
  EXPECT_EQ(ReadFile("values.tab"), header + row);
}

TEST_F(RunFrameTest, MenuReadsOneWordAndLeavesTheRest) {
  ModellApplication app;
  Init(app);
  std::istringstream in("3" + std::string(5000, '7') + " next");
  app.CtrlCMenu(in);
  EXPECT_EQ(app.CtrlCState, 0);
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "next");
}

TEST_F(RunFrameTest, NoMenuWithoutCtrlC) {
  ModellApplication app;
  Init(app);
  std::istringstream in("1\n");
  app.SetMenuInput(&in);
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(console_.str().find("Ctrl-C"), std::string::npos);
}

TEST_F(RunFrameTest, MenuChoice2ExitsAt98WithTheLogClosed) {
  ModellApplication app;
  Init(app);
  std::istringstream in("2\n");
  EXPECT_EXIT(app.CtrlCMenu(in), ::testing::ExitedWithCode(98), "");
  Lines lines;
  ASSERT_EQ(ParseDiagXml(ReadFile(cwd_->Dir() / "diag.xml"), lines), "");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (DiagLine{2, "program manually killed by pressing Ctrl-C and selecting 2!"}));
}

TEST_F(RunFrameTest, WaitingMenuTable) {
  const struct {
    const char* answer;
    int state;
    bool throws98;
  } cases[] = {
      {"0", 0, false},  {"5", 0, false},  // above 3 counts as 0
      {"-1", 0, false}, {"1", 1, false}, {"3", 3, false}, {"abc", 0, false},
      {"99999999999999999999999", 0, false}, {"2", 2, true}, {"02", 2, true}, {"2x", 2, true},
  };
  for (const auto& c : cases) {
    ModellApplication app;
    Init(app);
    std::istringstream in(c.answer);
    bool threw = false;
    try {
      app.WaitCtrlCMenu("sync.txt", in);
    } catch (int code) {
      EXPECT_EQ(code, 98);
      threw = true;
    }
    EXPECT_EQ(threw, c.throws98) << c.answer;
    EXPECT_EQ(app.CtrlCState, c.state) << c.answer;
  }
}

// A run object whose wait creates the synchronisation file after a given number of delays.
struct FileAppearsLater : ModellApplication {
  int delays_until_file = 1;
  int delays = 0;
  std::clock_t Delay(long) override {
    if (++delays == delays_until_file) WriteFile("sync.txt", "go");
    return 0;
  }
};

TEST_F(RunFrameTest, WaitForFileFindsFileCreatedMeanwhile) {
  FileAppearsLater app;
  Init(app);
  app.delays_until_file = 3;
  EXPECT_TRUE(app.WaitForFile("sync.txt", 1000));
  EXPECT_EQ(app.delays, 3);
  EXPECT_TRUE(console_.str().ends_with("waiting for external synchronisation file sync.txt...found it! \n"));
  EXPECT_EQ(CurrentSigintHandler(), OnCtrlC);
  const Lines lines = Entries();
  EXPECT_EQ(lines.back(), (DiagLine{4, "waiting for external synchronisation file sync.txt...found it! "}));
}

TEST_F(RunFrameTest, WaitForFileMenu5CountsAs0AndTheWaitGoesOn) {
  FileAppearsLater app;
  Init(app);
  app.delays_until_file = 3;
  std::istringstream in("5 1 1");
  app.SetMenuInput(&in);
  app.CtrlCState = 1;
  EXPECT_TRUE(app.WaitForFile("sync.txt", 1000));
  EXPECT_EQ(app.delays, 3);
  std::size_t menus = 0;
  for (std::size_t p = 0; (p = console_.str().find("Ctrl-C pressed while waiting for sync.txt", p)) != std::string::npos;
       ++p)
    ++menus;
  EXPECT_EQ(menus, 1u);  // shown once, the later attempts find nothing pending
  EXPECT_EQ(app.CtrlCState, 0);
}

TEST_F(RunFrameTest, WaitForFileMenuRepeatsWhile1) {
  FileAppearsLater app;
  Init(app);
  app.delays_until_file = 3;
  std::istringstream in("1 1 0");
  app.SetMenuInput(&in);
  app.CtrlCState = 1;
  EXPECT_TRUE(app.WaitForFile("sync.txt", 1000));
  std::size_t menus = 0;
  for (std::size_t p = 0; (p = console_.str().find("Ctrl-C pressed while waiting for", p)) != std::string::npos; ++p)
    ++menus;
  EXPECT_EQ(menus, 3u);
  EXPECT_EQ(app.CtrlCState, 0);
}

TEST_F(RunFrameTest, WaitForFileLeaves1ForTheTimeLoopMenu) {
  FileAppearsLater app;
  Init(app);
  std::istringstream in("1 0");
  app.SetMenuInput(&in);
  app.CtrlCState = 1;
  EXPECT_TRUE(app.WaitForFile("sync.txt", 1000));
  EXPECT_EQ(app.CtrlCState, 1);
  app.StepFinished = 0;
  EXPECT_EQ(app.run(), 0);  // the time-loop menu opens and reads 0
  EXPECT_NE(console_.str().find("Ctrl-C: cancel the model?"), std::string::npos);
}

TEST_F(RunFrameTest, WaitForFileKeepsTheEndOfRunChoice) {
  // Option 1 chosen at the start of the step: no menu while waiting, and the run still ends.
  FileAppearsLater app;
  Init(app);
  app.delays_until_file = 3;
  std::istringstream in("0");
  app.SetMenuInput(&in);
  app.CtrlCState = 99;
  EXPECT_TRUE(app.WaitForFile("sync.txt", 1000));
  EXPECT_EQ(app.delays, 3);
  EXPECT_EQ(app.CtrlCState, 99);
  EXPECT_EQ(console_.str().find("Ctrl-C pressed while waiting"), std::string::npos);
}

TEST_F(RunFrameTest, WaitForFileMenu2Throws98) {
  FileAppearsLater app;
  Init(app);
  app.delays_until_file = 100;
  std::istringstream in("2");
  app.SetMenuInput(&in);
  app.CtrlCState = 1;
  try {
    app.WaitForFile("sync.txt", 1000);
    ADD_FAILURE() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 98);
  }
  const Lines lines = Entries();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], (DiagLine{4, "waiting for external synchronisation file sync.txt..."}));
  EXPECT_EQ(lines.back(), (DiagLine{0, "Exception in Modellapplication::WaitForFile() caught!"}));
}

// Standard input at its end (no terminal) cannot answer a menu: the Ctrl-C ends the run as SIGTERM
// does, after the step with 99 from the time loop, and ends the wait for the synchronisation file.
TEST_F(RunFrameTest, AMenuWithoutAnAnswerEndsTheRunAsSigterm) {
  const std::string ended = "SIGINT received: the run ends after this step as with Ctrl-C answer 1";
  const std::string no_answer = "Ctrl-C and no answer to its menu: standard input is at its end (no terminal)";
  for (const char* input : {"", "  \n\t"}) {
    SCOPED_TRACE(std::string("input \"") + input + "\"");
    ModellApplication app;
    Init(app);
    std::istringstream in(input);
    app.SetMenuInput(&in);
    app.CtrlCState = 1;
    console_.str("");
    EXPECT_EQ(app.run(), 99);
    EXPECT_EQ(TerminationSignal, SIGINT);
    EXPECT_NE(console_.str().find(no_answer), std::string::npos) << console_.str();
    EXPECT_NE(console_.str().find(ended), std::string::npos) << console_.str();
    EXPECT_EQ(CurrentSigintHandler(), OnCtrlC);  // a second Ctrl-C ends the program at once
    TerminationSignal = 0;
  }
  FileAppearsLater app;
  Init(app);
  app.delays_until_file = 100;
  std::istringstream in("");
  app.SetMenuInput(&in);
  app.CtrlCState = 1;
  EXPECT_FALSE(app.WaitForFile("sync.txt", 1000));
  EXPECT_EQ(app.delays, 1);
  EXPECT_EQ(TerminationSignal, SIGINT);
  EXPECT_NE(console_.str().find("Ctrl-C pressed while waiting for sync.txt"), std::string::npos);
  EXPECT_NE(console_.str().find("not found before SIGINT\n"), std::string::npos) << console_.str();
}

TEST_F(RunFrameTest, WriteSemaphoreFileWritesAndMoves) {
  ModellApplication app;
  Init(app);
  app.WriteSemaphoreFile("inform.txt", "step 12\n");
  EXPECT_EQ(ReadFile(cwd_->Dir() / "inform.txt"), "step 12\n");
  EXPECT_FALSE(std::filesystem::exists(cwd_->Dir() / "Flumo_ZEV_temporary_semaphore.file"));
  EXPECT_EQ(CurrentSigintHandler(), OnCtrlC);

  app.WriteSemaphoreFile("inform.txt", "step 13\n");  // replaces the earlier file
  EXPECT_EQ(ReadFile(cwd_->Dir() / "inform.txt"), "step 13\n");

  app.WriteSemaphoreFile("other.txt", nullptr);  // no text: nothing written
  EXPECT_FALSE(std::filesystem::exists(cwd_->Dir() / "other.txt"));
  EXPECT_FALSE(std::filesystem::exists(cwd_->Dir() / "Flumo_ZEV_temporary_semaphore.file"));
}

TEST_F(RunFrameTest, WriteSemaphoreFileFailureIsCode106) {
  ModellApplication app;
  Init(app);
  try {
    app.WriteSemaphoreFile("no_such_dir/inform.txt", "x");
    ADD_FAILURE() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 106);
  }
  EXPECT_EQ(CurrentSigintHandler(), OnCtrlC);
  const Lines lines = Entries();
  EXPECT_EQ(lines.back().level, 0);
  EXPECT_NE(lines.back().description.find("no_such_dir/inform.txt"), std::string::npos);
}

}  // namespace

}  // namespace model_application_test
