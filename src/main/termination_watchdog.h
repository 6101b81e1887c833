#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class DiagnosticsLog;

// Exit status of a run ended at once: a second SIGTERM, SIGHUP or SIGINT after the first
// termination signal, or a first one that waited longer than the watchdog's bound.
constexpr int kExitEndedAtOnce = 109;

// Ends the program at once when a request to end it is repeated, or has waited too long: the first
// SIGTERM or SIGHUP only ends the run after the step in progress, and a step can last for hours.
// The signal handlers only call Notify (sem_post, async-signal-safe); this object's thread does
// the rest outside any handler: it closes the diagnostics log (a FATAL entry and the end of the XML
// file, DiagnosticsLog::CloseFromOtherThread) and calls _exit. Nothing else is flushed: the outputs
// stay as after a kill (the rows up to the last monthly flush). A commit of the run's outputs in
// progress (OutputTransaction::CommitInProgress) is let finish first, however long it takes.
class TerminationWatchdog {
 public:
  // Bound of the program's own: a first signal is followed within this time, well inside the
  // 90 s a service manager waits before it kills.
  static constexpr std::chrono::seconds kDefaultBound{60};

  TerminationWatchdog(DiagnosticsLog& log, std::chrono::milliseconds bound);
  // Stops the thread (the program ends normally) and waits for it.
  ~TerminationWatchdog();
  TerminationWatchdog(const TerminationWatchdog&) = delete;
  TerminationWatchdog& operator=(const TerminationWatchdog&) = delete;

  // A termination signal arrived. Async-signal-safe; nothing when no watchdog runs.
  static void Notify();

 private:
  void Watch();
  // Closes the log with text and ends the process with kExitEndedAtOnce.
  [[noreturn]] void EndAtOnce(const std::string& text);

  DiagnosticsLog& log_;
  std::chrono::milliseconds bound_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
