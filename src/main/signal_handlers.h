#pragma once

#include <csignal>

class ModellApplication;

// The run in progress; null between runs so that a signal never reaches a discarded object.
extern ModellApplication* volatile CurrentApplication;

// Exit status when a floating-point fault comes from the faulting instruction itself: returning
// from the handler would repeat the fault for ever, so the run stops.
constexpr int kExitHardwareFpe = 107;

// The signal (SIGTERM or SIGHUP; SIGINT when no menu could answer it) that asked the program to
// end, 0 while none did. The run in progress takes it as the Ctrl-C answer "end after this step" at
// the start of its next step, and the program starts no further run.
extern volatile std::sig_atomic_t TerminationSignal;

// "SIGTERM", "SIGHUP" or "SIGINT" for TerminationSignal.
const char* TerminationSignalName();
// Takes SIGINT as a request to end the program, as SIGTERM (from the main thread: no menu can
// answer the Ctrl-C because standard input is at its end).
void RequestEndByCtrlC();

// Handler of SIGINT. While a run steps it sets the run's CtrlCState (the menu opens at the next
// step); during the set-up and between runs, where no menu can open, it ends the program as
// SIGTERM does.
void OnCtrlC(int signal_number);
// Handler of SIGTERM and SIGHUP: records the first of them in TerminationSignal (the set-up stops
// at its next check with code 99, a run ends after the step in progress).
void OnTermination(int signal_number);
void OnFloatingPointError(int signal_number);
// Installs OnTermination for SIGTERM and SIGHUP and OnCtrlC for SIGINT: from the program's start
// on, so that a signal during the set-up stops it with a FATAL entry instead of killing the process
// or being lost.
void InstallTerminationHandler();
// Installs OnCtrlC for SIGINT, OnFloatingPointError for SIGFPE and OnTermination for SIGTERM and
// SIGHUP.
void InstallRunSignalHandlers();
