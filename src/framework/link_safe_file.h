#pragma once

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

class DiagnosticsLog;

// Opening a file for writing so that the write cannot reach another file through a link at its
// name. A symbolic link at the name is replaced by a file of its own (or refused, as the caller
// chooses); a regular file with more than one name (hard links, e.g. a working copy made with
// `cp -al`) is replaced by a new file renamed over that name, so the other names keep their
// content. Anything else at the name (a FIFO, a device, a socket) is refused without being opened:
// a FIFO without a reader would hold the run for ever, and a device is no place for a file.
class LinkSafeFile {
 public:
  // What the file opened starts with: nothing (a rewrite) or what stood under the name (an
  // append, or a file rewritten in place such as a lock file). A replaced hard-linked file is a
  // copy of the content then; a replaced symbolic link always starts empty (what it points to may
  // be anything anywhere).
  enum class Content { kEmpty, kKept };
  enum class AtSymbolicLink { kReplace, kRefuse };

  // Opens path with access (O_WRONLY or O_RDWR, with O_APPEND or O_NONBLOCK if wanted) and
  // returns the descriptor (close-on-exec). When the name was replaced, replaced says so in a
  // sentence naming the file (for an INFO entry); else it is emptied. On failure -1, with the
  // reason (naming no file) in reason.
  static int Open(const std::string& path, int access, Content content, AtSymbolicLink at_link, std::string& replaced,
                  std::string& reason);
  // Open as a stream with an fopen mode ("w", "wb", "wt", "w+", "a", "a+"; 'w' starts empty, 'a'
  // keeps the content), a symbolic link replaced; a replacement is reported as an INFO entry to
  // the log set by ReportTo. Null with the reason on failure.
  static std::FILE* OpenStream(const std::string& path, const char* mode, std::string& reason);
  // Same, for callers that take the reason from errno.
  static std::FILE* OpenStream(const std::string& path, const char* mode);
  // An output stream on the file, emptied (as with "w"); null with the reason (and errno) on failure.
  static std::unique_ptr<std::ostream> OpenOutput(const std::string& path, std::string& reason);
  // What stands at path when it is neither a regular file, a symbolic link nor missing ("a FIFO
  // (named pipe)", "a device", "a folder", "a socket"); empty otherwise. Never opens path.
  static std::string SpecialFileAt(const std::string& path);
  // The log that receives the INFO entries of OpenStream (the program's log; null: none).
  static void ReportTo(DiagnosticsLog* log);
  // Logs replaced (when not empty) as an INFO entry to the log set by ReportTo.
  static void Report(const std::string& replaced);
};
