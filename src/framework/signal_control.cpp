#include "framework/signal_control.h"

#include <csignal>

namespace {
SignalHandler g_ctrl_c_handler = nullptr;
// Disposition in force when a reader or writer started to ignore SIGINT.
SignalHandler g_saved = SIG_DFL;
}  // namespace

void RegisterCtrlCHandler(SignalHandler handler) { g_ctrl_c_handler = handler; }

void ArmCtrlC() {
  if (g_ctrl_c_handler) std::signal(SIGINT, g_ctrl_c_handler);
}

// Readers restore what was in force before they ignored SIGINT: the default action during
// set-up, the Ctrl-C handler during the time loop (so a re-read periodic grid does not turn a
// later Ctrl-C into an abort that loses every buffered output).
void RestoreCtrlC() { std::signal(SIGINT, g_saved); }

void IgnoreCtrlC() {
  SignalHandler previous = std::signal(SIGINT, SIG_IGN);
  g_saved = previous == SIG_ERR ? SIG_DFL : previous;
}
