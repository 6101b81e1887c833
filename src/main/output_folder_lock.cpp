#include "main/output_folder_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/diagnostics_log.h"
#include "framework/link_safe_file.h"

namespace {

constexpr int kCreateError = 26;

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  if (::lseek(fd, 0, SEEK_SET) < 0) return text;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096;) text.append(buffer, n);
  return text;
}

// The holder's description from the lock file's lines, on one line.
std::string Holder(const std::string& content) {
  std::string text;
  for (char c : content) text.push_back(c == '\n' ? ';' : c);
  while (!text.empty() && (text.back() == ';' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "a process that has not written its id yet" : text;
}

std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm_local{};
  localtime_r(&now, &tm_local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm_local);
  return buf;
}

// The name of the user with id uid, or the id as a number.
std::string UserName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return "with id " + std::to_string(static_cast<long>(uid));
}

// fd reads the lock file at path, which this user may not write (another user's, or made
// read-only). When a run holds it, the folder is in use (code 108), whoever that run belongs to;
// else the FATAL tells the permission problem apart from a folder in use (code 26).
[[noreturn]] void ReportHeldOrUnwritable(int fd, const std::string& path, const std::string& shown,
                                         DiagnosticsLog& log) {
  struct stat file {};
  const bool stated = ::fstat(fd, &file) == 0;
  const std::string owner = stated ? UserName(file.st_uid) : std::string("unknown");
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    const std::string holder = Holder(ReadAll(fd));
    ::close(fd);
    log << "FATAL: the output folder " << shown << " is in use by another run of user " << owner << " (" << holder
        << "); two runs must not write into one folder: wait for it to end or give this run another output "
           "folder (lock file "
        << path << ")"
        << "[end-entry]";
    throw OutputFolderLock::kFolderInUse;
  }
  ::close(fd);
  log << "FATAL: cannot take the lock file " << path << " of the output folder " << shown << ": it belongs to user "
      << owner
      << " and this user may not write it (no run holds it now: it was left by a run that was killed, or "
         "made read-only); remove it or give this run another output folder"
      << "[end-entry]";
  throw kCreateError;
}

// The lock file at path could not be opened for writing (EACCES): ReportHeldOrUnwritable when it
// can be read; else returns, and the caller reports the system's reason.
void ReportUnwritableLock(const std::string& path, const std::string& shown, DiagnosticsLog& log) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat file {};
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    ::close(fd);
    return;
  }
  ReportHeldOrUnwritable(fd, path, shown, log);
}

}  // namespace

void OutputFolderLock::Acquire(const std::string& prefix, const std::string& control_file, DiagnosticsLog& log) {
  Release();
  // The output directory is a prefix of the names written ("output/run1_" writes "output/run1_x"):
  // its folder is what stands up to the last '/'.
  const std::size_t slash = prefix.rfind('/');
  const std::string shown = slash == std::string::npos ? std::string(".") : prefix.substr(0, slash + 1);
  std::string path = shown;
  if (path.back() != '/') path += '/';
  path += kFileName;
  for (;;) {
    // Never through a link: the lock's lines would overwrite the file a symbolic link points to
    // (refused), and a hard-linked lock file (a working copy made with `cp -al`) is replaced by one
    // of this folder's own before anything is written into it.
    std::string replaced;
    std::string reason;
    const int fd = LinkSafeFile::Open(path, O_RDWR | O_NONBLOCK, LinkSafeFile::Content::kKept,
                                      LinkSafeFile::AtSymbolicLink::kRefuse, replaced, reason);
    if (!replaced.empty()) log << "INFO: lock file: " << replaced << "[end-entry]";
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      const int error = errno;
      struct stat there {};
      const bool link = ::lstat(path.c_str(), &there) == 0 && S_ISLNK(there.st_mode);
      const bool other = fd >= 0;
      if (fd >= 0) ::close(fd);
      if (error == EACCES && !other && !link) ReportUnwritableLock(path, shown, log);
      log << "FATAL: cannot create the lock file " << path << " of the output folder " << shown << ": "
          << (link    ? "a symbolic link stands at its name, which the run does not follow; remove it"
              : other ? "something other than a regular file stands at its name; remove it"
                      : (reason.empty() ? std::string(std::strerror(error)) : reason))
          << "[end-entry]";
      throw kCreateError;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const std::string holder = Holder(ReadAll(fd));
      ::close(fd);
      log << "FATAL: the output folder " << shown << " is in use by another run (" << holder
          << "); two runs must not write into one folder: wait for it to end or give this run another output "
             "folder (lock file "
          << path << ")" << "[end-entry]";
      throw kFolderInUse;
    }
    // The holder before may have removed the file between our open and our lock: then the lock is
    // on a file nobody else sees, and the claim starts again on the file now at the path.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      break;
    }
    ::close(fd);
  }
  path_ = path;
  const std::string content = "process " + std::to_string(static_cast<long>(::getpid())) + "\ncontrol file " +
                              control_file + "\nstarted " + Now() + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) {
    // The lock holds without its description; the other run then names no process.
    log << "WARNING: could not write the process id into the lock file " << path_ << "[end-entry]";
  }
}

std::string OutputFolderLock::WhereNow() const {
  if (fd_ < 0) return {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return {};
  const std::string file(target, static_cast<std::size_t>(n));
  const std::string tail = std::string("/") + kFileName;
  if (file.size() <= tail.size() || file.compare(file.size() - tail.size(), tail.size(), tail) != 0) return {};
  return file.substr(0, file.size() - tail.size());
}

void OutputFolderLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so that no other run can take the file that is about to go.
  // Only the file held: at its name, or where its folder was renamed to during the run.
  struct stat held {};
  const std::string moved = WhereNow();
  for (const std::string& name : {path_, moved.empty() ? std::string() : moved + "/" + kFileName}) {
    struct stat named {};
    if (!name.empty() && ::fstat(fd_, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(name.c_str());
      break;
    }
  }
  ::close(fd_);
  fd_ = -1;
}
