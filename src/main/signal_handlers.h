#pragma once

class ModellApplication;

// The run in progress; null between runs so that a signal never reaches a discarded object.
extern ModellApplication* volatile CurrentApplication;

// Exit status when a floating-point fault comes from the faulting instruction itself: returning
// from the handler would repeat the fault for ever, so the run stops.
constexpr int kExitHardwareFpe = 107;

void OnCtrlC(int signal_number);
void OnFloatingPointError(int signal_number);
// Installs OnCtrlC for SIGINT and OnFloatingPointError for SIGFPE.
void InstallRunSignalHandlers();
