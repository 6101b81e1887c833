#pragma once

#include <string>

#include "framework/output_file.h"

class DiagnosticsLog;

// The claim of one run on its output folder: the lock file "flumo.lock" in the folder, held open
// with an exclusive advisory lock for the whole run and removed at its end. Two runs writing into
// one folder would interleave every table and the run log; the second one stops instead, before it
// writes anything there. The lock dies with its process, so a killed run leaves at most a file that
// the next run takes over.
class OutputFolderLock {
 public:
  static constexpr int kFolderInUse = 108;
  static constexpr const char* kFileName = OutputFile::kLockFileName;

  OutputFolderLock() = default;
  ~OutputFolderLock() { Release(); }
  OutputFolderLock(const OutputFolderLock&) = delete;
  OutputFolderLock& operator=(const OutputFolderLock&) = delete;

  // Takes the folder of the output prefix (what stands up to its last '/'; the working directory
  // when there is none) for the run of control_file. When another process holds it: a FATAL entry
  // naming the folder and that process (its id, control file and start as written in the lock
  // file, and its user when the lock file is another user's), code 108. A lock file that cannot
  // be created or written: code 26. A hard-linked lock file is replaced; a symbolic link is refused.
  void Acquire(const std::string& prefix, const std::string& control_file, DiagnosticsLog& log);
  // Removes the lock file held (where its folder stands now: a new folder made at the name of one
  // renamed away keeps what it holds) and lets the folder go; nothing when not held.
  void Release();
  // The absolute path of the folder the held lock file stands in now: another than the one taken
  // when the folder was renamed or moved during the run (its outputs went with it). Empty when not
  // held or not known.
  std::string WhereNow() const;
  bool Held() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // The folder of the lock file as the output names start ("output/"; "" for the working folder).
  std::string Folder() const { return path_.substr(0, path_.size() - std::string(kFileName).size()); }

 private:
  int fd_ = -1;
  std::string path_;
};
