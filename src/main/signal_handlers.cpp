#include "main/signal_handlers.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "framework/signal_control.h"
#include "main/model_application.h"
#include "main/termination_watchdog.h"

ModellApplication* volatile CurrentApplication = nullptr;
volatile std::sig_atomic_t TerminationSignal = 0;

namespace {
// Only async-signal-safe output inside handlers.
void WriteConsole(const char* text) {
  ssize_t ignored = ::write(STDOUT_FILENO, text, std::strlen(text));
  (void)ignored;
}

void FpeAction(int /*sig*/, siginfo_t* info, void* /*context*/) {
  ModellApplication* app = CurrentApplication;
  const bool first = app ? app->FlagFloatingPointError() : true;
  if (first) WriteConsole("floating point error\n");
  // A fault raised by the instruction itself (not sent by kill or raise) would repeat at once.
  if (info && info->si_code > 0) {
    WriteConsole("FATAL: floating point fault in the computation, run stopped\n");
    ::_exit(kExitHardwareFpe);
  }
}
}  // namespace

const char* TerminationSignalName() {
  switch (TerminationSignal) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "SIGTERM";
  }
}

void RequestEndByCtrlC() {
  if (TerminationSignal != 0) return;
  TerminationSignal = SIGINT;
  TerminationWatchdog::Notify();
}

void OnCtrlC(int signal_number) {
  // After a termination signal, Ctrl-C is its repetition: the run ends at once.
  if (TerminationSignal != 0) {
    WriteConsole("\nCntr-C after the request to end: the run ends at once...\n\n");
    TerminationWatchdog::Notify();
    return;
  }
  ModellApplication* app = CurrentApplication;
  // No run steps (the set-up is in progress, or a run has ended): no menu can open, so the Ctrl-C
  // ends the program as SIGTERM does, the set-up at its next check. The handler stays armed: a
  // second one ends the program at once.
  if (app == nullptr) {
    TerminationSignal = signal_number;
    TerminationWatchdog::Notify();
    WriteConsole("\nCntr-C pressed! the set-up stops, please wait (a second signal ends it at once)...\n\n");
    return;
  }
  std::signal(signal_number, SIG_IGN);
  if (app->CtrlCState != 0) return;
  app->CtrlCState = 1;
  WriteConsole("\nCntr-C pressed! please wait...\n\n");
}

void OnTermination(int signal_number) {
  if (TerminationSignal != 0) {
    WriteConsole(signal_number == SIGHUP ? "\nSIGHUP received again! the run ends at once...\n\n"
                                         : "\nSIGTERM received again! the run ends at once...\n\n");
    TerminationWatchdog::Notify();
    return;
  }
  TerminationSignal = signal_number;
  TerminationWatchdog::Notify();
  // From now on a Ctrl-C repeats the request (sigaction is async-signal-safe). A reader that
  // holds SIGINT back for a moment restores this handler afterwards.
  struct sigaction interrupt {};
  interrupt.sa_handler = OnCtrlC;
  interrupt.sa_flags = SA_RESTART;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, nullptr);
  // Without a run object the set-up is in progress (or between runs): it stops at its next check.
  if (CurrentApplication == nullptr) {
    WriteConsole(signal_number == SIGHUP
                     ? "\nSIGHUP received! the set-up stops, please wait (a second signal ends it at once)...\n\n"
                     : "\nSIGTERM received! the set-up stops, please wait (a second signal ends it at once)...\n\n");
    return;
  }
  WriteConsole(signal_number == SIGHUP
                   ? "\nSIGHUP received! the run ends after this step, please wait (a second signal ends it at "
                     "once)...\n\n"
                   : "\nSIGTERM received! the run ends after this step, please wait (a second signal ends it at "
                     "once)...\n\n");
}

void OnFloatingPointError(int signal_number) {
  siginfo_t info{};
  info.si_code = SI_USER;
  FpeAction(signal_number, &info, nullptr);
}

void InstallTerminationHandler() {
  RegisterCtrlCHandler(OnCtrlC);
  std::signal(SIGINT, OnCtrlC);
  struct sigaction termination {};
  termination.sa_handler = OnTermination;
  termination.sa_flags = SA_RESTART;
  sigemptyset(&termination.sa_mask);
  sigaction(SIGTERM, &termination, nullptr);
  sigaction(SIGHUP, &termination, nullptr);
}

void InstallRunSignalHandlers() {
  struct sigaction action {};
  action.sa_sigaction = FpeAction;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, nullptr);
  InstallTerminationHandler();
}
