#include "main/output_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "framework/diagnostics_log.h"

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
    // Never through a symbolic link: the lock's lines would overwrite the file it points to.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      const int error = errno;
      struct stat there {};
      const bool link = ::lstat(path.c_str(), &there) == 0 && S_ISLNK(there.st_mode);
      const bool other = fd >= 0;
      if (fd >= 0) ::close(fd);
      log << "FATAL: cannot create the lock file " << path << " of the output folder " << shown << ": "
          << (link    ? "a symbolic link stands at its name, which the run does not follow; remove it"
              : other ? "something other than a regular file stands at its name; remove it"
                      : std::strerror(error))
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

void OutputFolderLock::Release() {
  if (fd_ < 0) return;
  // Removed while still locked, so that no other run can take the file that is about to go.
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}
