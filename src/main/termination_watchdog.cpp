#include "main/termination_watchdog.h"

#include <semaphore.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/output_transaction.h"

namespace {

// Posted once per termination signal. sem_post is async-signal-safe; the flag keeps a handler from
// posting to a semaphore no watchdog has set up (a lock-free atomic is safe in a handler).
sem_t g_requests;
std::atomic<bool> g_watching{false};

// Waits for the next post; until the deadline when one is given. False on time-out.
bool WaitForRequest(const timespec* deadline) {
  for (;;) {
    const int r = deadline ? sem_timedwait(&g_requests, deadline) : sem_wait(&g_requests);
    if (r == 0) return true;
    if (errno == EINTR) continue;
    return false;
  }
}

void WriteError(const char* text) {
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

}  // namespace

TerminationWatchdog::TerminationWatchdog(DiagnosticsLog& log, std::chrono::milliseconds bound)
    : log_(log), bound_(bound) {
  sem_init(&g_requests, 0, 0);
  thread_ = std::thread([this] { Watch(); });
  g_watching.store(true);
}

TerminationWatchdog::~TerminationWatchdog() {
  g_watching.store(false);
  stopping_.store(true);
  sem_post(&g_requests);
  thread_.join();
  sem_destroy(&g_requests);
}

void TerminationWatchdog::Notify() {
  if (g_watching.load()) sem_post(&g_requests);
}

void TerminationWatchdog::Watch() {
  if (!WaitForRequest(nullptr) || stopping_.load()) return;
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  const auto bound_ns = std::chrono::nanoseconds(bound_).count();
  deadline.tv_sec += static_cast<time_t>(bound_ns / 1000000000);
  deadline.tv_nsec += static_cast<long>(bound_ns % 1000000000);
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_nsec -= 1000000000;
    ++deadline.tv_sec;
  }
  const bool repeated = WaitForRequest(&deadline);
  if (stopping_.load()) return;
  // The renames of the run's outputs are never cut: a kill in their middle would leave a mix for the
  // next run to complete. They take a moment per file, so the end waits for them.
  while (OutputTransaction::CommitInProgress() && !stopping_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (stopping_.load()) return;
  const std::string after_kill =
      OutputTransaction::Committed()
          ? "; every output of this run had been put in place before"
          : "; the outputs stay as after a kill (the rows up to the last monthly flush, no storage content file of "
            "this run)";
  const double seconds = std::chrono::duration<double>(bound_).count();
  char bound_text[32];
  std::snprintf(bound_text, sizeof bound_text, "%g", seconds);
  EndAtOnce(repeated ? "FATAL: a second request to end the program (SIGTERM, SIGHUP or SIGINT): the run ends at once" +
                           after_kill
                     : "FATAL: the run did not end within " + std::string(bound_text) +
                           " s of the request to end the program (SIGTERM, SIGHUP or SIGINT): it ends at once" + after_kill);
}

void TerminationWatchdog::EndAtOnce(const std::string& text) {
  // The main thread holds the log only for one insertion at a time; a log it cannot give up (a
  // console that blocks) is left open rather than keeping the process alive.
  if (!log_.CloseFromOtherThread(text, std::chrono::seconds(5))) {
    WriteError("FATAL: the run ends at once; the diagnostics file could not be closed\n");
  }
  ::_exit(kExitEndedAtOnce);
}
