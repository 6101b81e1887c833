#include "framework/flush_announcement.h"

namespace {
bool g_quiet = false;
}  // namespace

bool FlushAnnounced() { return !g_quiet; }

QuietFlushScope::QuietFlushScope() : previous_(g_quiet) { g_quiet = true; }

QuietFlushScope::~QuietFlushScope() { g_quiet = previous_; }
