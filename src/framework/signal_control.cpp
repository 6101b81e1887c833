#include "framework/signal_control.h"

#include <csignal>

namespace {
SignalHandler g_ctrl_c_handler = nullptr;
// Disposition in force when a reader or writer started to hold SIGINT back.
SignalHandler g_saved = SIG_DFL;
// A SIGINT came while it was held back.
volatile std::sig_atomic_t g_held = 0;

void HoldBack(int /*signal_number*/) { g_held = 1; }

// Puts handler in place and hands it a SIGINT that came while it was held back (an ignored
// disposition drops it, as it would have then).
void Install(SignalHandler handler) {
  std::signal(SIGINT, handler);
  if (g_held != 0) {
    g_held = 0;
    std::raise(SIGINT);
  }
}
}  // namespace

void RegisterCtrlCHandler(SignalHandler handler) { g_ctrl_c_handler = handler; }

void ArmCtrlC() { Install(g_ctrl_c_handler ? g_ctrl_c_handler : g_saved); }

// Readers restore what was in force before they held SIGINT back: the Ctrl-C handler (so a
// re-read periodic grid does not turn a later Ctrl-C into an abort that loses every buffered
// output), or SIG_IGN after a Ctrl-C that no menu has answered yet.
void RestoreCtrlC() { Install(g_saved); }

void IgnoreCtrlC() {
  const SignalHandler previous = std::signal(SIGINT, HoldBack);
  // Nested in another reader or writer: the disposition to go back to is the outer one's.
  if (previous == HoldBack) return;
  g_saved = previous == SIG_ERR ? SIG_DFL : previous;
}
