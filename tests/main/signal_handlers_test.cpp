#include "main/signal_handlers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/signal_control.h"
#include "main/model_application.h"
#include "temp_dir.h"

namespace signal_handlers_test {

namespace {

SignalHandler CurrentSigintHandler() {
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

// The run object of a run in progress, reached by the handlers through CurrentApplication.
class SignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The run takes its output folder (the working directory here): one of its own per test.
    cwd_ = std::make_unique<ScopedTestCwd>("sig_" + name);
    dir_ = cwd_->Dir();
    log_ = std::make_unique<DiagnosticsLog>((dir_ / "diag.xml").string(), DIAG_DEBUG, console_);
    // The run reads its grids relative to the working directory: name them with full paths, in a
    // copy beside which the derived grids are written.
    std::string control = ReadFile(std::filesystem::path(FLUMO_FIXTURES) / "main/minimal.ini");
    std::filesystem::copy(std::filesystem::path(FLUMO_FIXTURES) / "domain/grids", dir_ / "grids");
    const std::string grids = (dir_ / "grids/").string();
    for (std::size_t at = 0; (at = control.find("\ngrids/", at)) != std::string::npos; at += grids.size()) {
      control.replace(at + 1, 6, grids);
    }
    WriteFile(dir_ / "control.ini", control);
    std::string prog = "flumo", file = (dir_ / "control.ini").string();
    char* argv[] = {prog.data(), file.data(), nullptr};
    app_.init(log_.get(), 2, argv, 1);
    CurrentApplication = &app_;
    InstallRunSignalHandlers();
  }
  void TearDown() override {
    CurrentApplication = nullptr;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGFPE, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    TerminationSignal = 0;
    RegisterCtrlCHandler(nullptr);
  }

  std::unique_ptr<ScopedTestCwd> cwd_;
  std::ostringstream console_;
  std::filesystem::path dir_;
  std::unique_ptr<DiagnosticsLog> log_;
  ModellApplication app_;
};

TEST_F(SignalTest, CtrlCSetsStateOnceAndDisarms) {
  ::testing::internal::CaptureStdout();
  std::raise(SIGINT);
  EXPECT_EQ(app_.CtrlCState, 1);
  EXPECT_EQ(CurrentSigintHandler(), SIG_IGN);  // disarmed until the menu arms it again
  ArmCtrlC();
  EXPECT_EQ(CurrentSigintHandler(), OnCtrlC);
  std::raise(SIGINT);  // still pending: nothing more
  EXPECT_EQ(app_.CtrlCState, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nCntr-C pressed! please wait...\n\n");
}

TEST_F(SignalTest, CtrlCKeepsTheEndOfRunState) {
  app_.CtrlCState = 99;
  ::testing::internal::CaptureStdout();
  std::raise(SIGINT);
  EXPECT_EQ(app_.CtrlCState, 99);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Without a run that steps (during the set-up, between runs) no menu can open: the Ctrl-C is a
// request to end, as SIGTERM, which the set-up takes at its next check. It touches no run object,
// and the handler stays armed, so that a second Ctrl-C ends the program at once.
TEST_F(SignalTest, CtrlCWithoutARunThatStepsIsARequestToEnd) {
  CurrentApplication = nullptr;
  ::testing::internal::CaptureStdout();
  std::raise(SIGINT);  // the process goes on
  std::raise(SIGINT);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nCntr-C pressed! the set-up stops, please wait (a second signal ends it at once)...\n\n"
            "\nCntr-C after the request to end: the run ends at once...\n\n");
  EXPECT_EQ(TerminationSignal, SIGINT);
  EXPECT_EQ(app_.CtrlCState, 0);
  EXPECT_EQ(CurrentSigintHandler(), OnCtrlC);
}

TEST_F(SignalTest, CtrlCOpensTheMenuAtTheNextStep) {
  std::raise(SIGINT);
  std::istringstream in("1");
  app_.SetMenuInput(&in);
  EXPECT_EQ(app_.run(), 99);
  EXPECT_EQ(CurrentSigintHandler(), OnCtrlC);
}

// SIGTERM (or SIGHUP) is the menu answer 1 without the menu: the run ends after the next step with
// status 99 and reads no answer. A second signal goes to the termination watchdog (none runs here,
// tests/main/termination_e2e_test.cpp runs the program): it keeps the first signal.
TEST_F(SignalTest, TerminationSignalEndsTheRunWithoutAsking) {
  ::testing::internal::CaptureStdout();
  std::raise(SIGTERM);
  std::raise(SIGHUP);
  std::raise(SIGINT);  // the Ctrl-C handler takes it as a repetition too, not as a menu request
  EXPECT_EQ(TerminationSignal, SIGTERM);
  EXPECT_EQ(app_.CtrlCState, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nSIGTERM received! the run ends after this step, please wait (a second signal ends it at once)...\n\n"
            "\nSIGHUP received again! the run ends at once...\n\n"
            "\nCntr-C after the request to end: the run ends at once...\n\n");
  std::istringstream in("0");
  app_.SetMenuInput(&in);
  EXPECT_EQ(app_.run(), 99);
  EXPECT_EQ(in.tellg(), 0);  // no menu was shown
  EXPECT_NE(console_.str().find("SIGTERM received: the run ends after this step as with Ctrl-C answer 1"),
            std::string::npos);
}

TEST_F(SignalTest, FloatingPointErrorIsReportedOnce) {
  ::testing::internal::CaptureStdout();
  std::raise(SIGFPE);
  std::raise(SIGFPE);
  OnFloatingPointError(SIGFPE);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "floating point error\n");
  // The flags of the submodels are set; the unsaturated zone's stops every later report.
  EXPECT_EQ(app_.Unsatzon->FpeFlag, 1);
  EXPECT_EQ(app_.Routing->FpeFlag, 1);
  EXPECT_EQ(app_.SurfaceRouting->FpeFlag, 0);
  EXPECT_FALSE(app_.FlagFloatingPointError());
}

#if defined(__x86_64__)
TEST_F(SignalTest, HardwareFloatingPointFaultStopsWith107) {
  // An integer division by zero raised by the instruction itself must not repeat for ever.
  // Done in assembly so that no sanitizer intercepts it first.
  EXPECT_EXIT(
      {
        int dividend = 1;
        const int divisor = 0;
        asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(divisor) : "edx");
      },
      ::testing::ExitedWithCode(kExitHardwareFpe), "");
}
#endif

}  // namespace

}  // namespace signal_handlers_test
