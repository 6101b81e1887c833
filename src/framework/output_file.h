#pragma once

#include <cstdio>
#include <string>

// How a run opens its output files: names that stay inside the output folder, no writing through
// a symbolic link, and the run's transaction (OutputTransaction).
class OutputFile {
 public:
  // Empty when name, an output name as the control file gives it (before the output directory is
  // put in front), stays inside the output folder; else why it does not: it is an absolute path
  // (begins with '/' or '~') or has a ".." component.
  // With absolute_allowed (no output directory is given: names are taken as they stand) only a
  // ".." component is a fault.
  static std::string NameFault(const std::string& name, bool absolute_allowed = false);
  // Empty unless name, put after the output prefix ("output/", "output/run1_", "" for the working
  // folder), is a name the program uses for itself: the lock file of the output folder, or a staging
  // folder of the run's outputs (OutputTransaction); else what it is.
  static std::string ReservedNameFault(const std::string& name, const std::string& prefix);
  // The lock file of an output folder (OutputFolderLock).
  static constexpr const char* kLockFileName = "flumo.lock";

  // Opens path for writing with an fopen mode ("w", "wt", "wb", "a", "a+"). Inside a run's
  // transaction the file written is the staged one (a first append starts from a copy of what
  // path holds). A symbolic link at the name written is replaced by a file of its own, never
  // followed; a folder at path is refused (EISDIR) at once, not when the run ends, and so is a FIFO,
  // a device or a socket (never opened). On failure:
  // null, with the errno text in reason.
  static std::FILE* Open(const std::string& path, const char* mode, std::string& reason);
  // Whether path could be opened by Open without creating anything: no folder at path, a file
  // there writable, or else its folder writable. False with the errno text in reason.
  static bool Probe(const std::string& path, std::string& reason);
  // Writes out what the stream holds and closes it. False when a write since the open or the close
  // itself failed (a full disk shows here at the latest), with the system's reason in reason.
  static bool Close(std::FILE* file, std::string& reason);
  // Opens path itself without following a symbolic link at it, outside any transaction.
  static std::FILE* OpenDirect(const std::string& path, const char* mode, std::string& reason);
};
