#pragma once

// Whether the writers of tables and point files log their "write <file>" lines when they append
// their buffered rows. The run appends every buffer at the end of each simulated month, so that a
// killed run loses at most one month; those routine flushes happen inside a QuietFlushScope and
// the run logs one line for all of them instead of one per file.
bool FlushAnnounced();

class QuietFlushScope {
 public:
  QuietFlushScope();
  ~QuietFlushScope();
  QuietFlushScope(const QuietFlushScope&) = delete;
  QuietFlushScope& operator=(const QuietFlushScope&) = delete;

 private:
  bool previous_;
};
