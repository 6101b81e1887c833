#include "framework/link_safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <mutex>

#include "framework/diagnostics_log.h"

namespace {

std::atomic<DiagnosticsLog*> report_log{nullptr};

int Fail(std::string& reason, int error) {
  reason = std::strerror(error);
  errno = error;
  return -1;
}

// Copies what from holds, from its start, to the descriptor to; false with errno on failure.
bool CopyFrom(int from, int to) {
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0) return false;
    if (n == 0) return true;
    at += n;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) return false;
      done += w;
    }
  }
}

// Copies the content of the file old (at path, perhaps opened for writing only) to the descriptor
// to, through a descriptor of its own on the same file; false with errno on failure.
bool CopyContent(const std::string& path, const struct stat& old, int to) {
  const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (from < 0) return false;
  struct stat read_one {};
  bool ok = ::fstat(from, &read_one) == 0 && read_one.st_dev == old.st_dev && read_one.st_ino == old.st_ino;
  if (!ok) errno = EAGAIN;  // the name leads elsewhere by now
  ok = ok && CopyFrom(from, to);
  const int error = errno;
  ::close(from);
  errno = error;
  return ok;
}

// ReplaceByNewFile: the name leads elsewhere by now (another thread replaced it first).
constexpr int kLookAgain = -2;

// A new file for path, renamed over it: the name then leads to a file of this run alone while
// every other name of the old file keeps it unchanged. -1 with errno on failure (path untouched),
// kLookAgain when path no longer names old.
int ReplaceByNewFile(const std::string& path, int flags, const struct stat& old, bool keep_content) {
  // Two threads replacing the same name would take each other's new file away.
  static std::mutex replacing;
  const std::lock_guard<std::mutex> one_at_a_time(replacing);
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino) return kLookAgain;
  const std::string fresh = path + ".replacing";
  ::unlink(fresh.c_str());  // left by a run that was killed here: only a name of ours
  const int fd = ::open(fresh.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, old.st_mode & 07777);
  if (fd < 0) return -1;
  const bool ok = ::fchmod(fd, old.st_mode & 07777) == 0 && (!keep_content || CopyContent(path, old, fd)) &&
                  ::rename(fresh.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    ::unlink(fresh.c_str());
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// A stream that owns the buffer over its descriptor.
class DescriptorStream : public std::ostream {
 public:
  explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer_(fd, std::ios::out) { rdbuf(&buffer_); }

 private:
  __gnu_cxx::stdio_filebuf<char> buffer_;
};

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

int LinkSafeFile::Open(const std::string& path, int access, Content content, AtSymbolicLink at_link,
                       std::string& replaced, std::string& reason) {
  replaced.clear();
  const int flags = access | O_CLOEXEC;
  // A few rounds when another process creates or removes the name between the look and the open.
  for (int round = 0; round < 8; ++round) {
    struct stat there {};
    if (::lstat(path.c_str(), &there) != 0) {
      if (errno != ENOENT) return Fail(reason, errno);
      const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
      if (fd >= 0 || errno != EEXIST) return fd >= 0 ? fd : Fail(reason, errno);
      continue;
    }
    if (S_ISLNK(there.st_mode)) {
      if (at_link == AtSymbolicLink::kRefuse) {
        reason = "a symbolic link stands at its name, which the run does not follow";
        errno = ELOOP;
        return -1;
      }
      char target[4096];
      const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
      const std::string points_to = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(reason, errno);
      const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return Fail(reason, errno);
      }
      replaced = "the symbolic link " + Quoted(path) + " (to " + Quoted(points_to) +
                 ") was replaced by a file of its own; the file it points to is not written";
      return fd;
    }
    if (!S_ISREG(there.st_mode)) {
      if (S_ISDIR(there.st_mode)) return Fail(reason, EISDIR);
      Fail(reason, EINVAL);
      reason = SpecialFileAt(path) + " stands at its name, where the run writes only a regular file; remove it";
      return -1;
    }
    // Opened without O_TRUNC: a file with other names is not emptied before it is known to have none.
    // Without waiting: a FIFO put at the name since the look would hold the open until a reader came.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT || errno == ELOOP || errno == ENXIO) continue;
      return Fail(reason, errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      continue;
    }
    if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (opened.st_nlink > 1) {
      const int fresh = ReplaceByNewFile(path, flags, opened, content == Content::kKept);
      const int error = errno;
      ::close(fd);
      if (fresh == kLookAgain) continue;
      if (fresh < 0) return Fail(reason, error);
      replaced = "the file " + Quoted(path) + " had " + std::to_string(opened.st_nlink) +
                 " names (hard links) and was replaced by a file of its own" +
                 (content == Content::kKept ? " holding a copy of its content" : "") +
                 "; its other names keep their content unchanged";
      return fresh;
    }
    if (content == Content::kEmpty && ::ftruncate(fd, 0) != 0) {
      const int error = errno;
      ::close(fd);
      return Fail(reason, error);
    }
    return fd;
  }
  return Fail(reason, EAGAIN);
}

std::FILE* LinkSafeFile::OpenStream(const std::string& path, const char* mode, std::string& reason) {
  const bool appends = mode[0] == 'a';
  const bool reads = std::strchr(mode, '+') != nullptr;
  const int access = (reads ? O_RDWR : O_WRONLY) | (appends ? O_APPEND : 0);
  std::string replaced;
  const int fd =
      Open(path, access, appends ? Content::kKept : Content::kEmpty, AtSymbolicLink::kReplace, replaced, reason);
  if (fd < 0) return nullptr;
  const char* stream_mode = appends ? (reads ? "a+" : "a") : (reads ? "r+" : "w");
  std::FILE* file = ::fdopen(fd, stream_mode);
  if (!file) {
    const int error = errno;
    ::close(fd);
    Fail(reason, error);
    return nullptr;
  }
  Report(replaced);
  return file;
}

std::FILE* LinkSafeFile::OpenStream(const std::string& path, const char* mode) {
  std::string reason;
  return OpenStream(path, mode, reason);
}

std::unique_ptr<std::ostream> LinkSafeFile::OpenOutput(const std::string& path, std::string& reason) {
  std::string replaced;
  const int fd = Open(path, O_WRONLY, Content::kEmpty, AtSymbolicLink::kReplace, replaced, reason);
  if (fd < 0) return nullptr;
  Report(replaced);
  return std::make_unique<DescriptorStream>(fd);
}

std::string LinkSafeFile::SpecialFileAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
  if (S_ISFIFO(st.st_mode)) return "a FIFO (named pipe)";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

void LinkSafeFile::ReportTo(DiagnosticsLog* log) { report_log.store(log); }

void LinkSafeFile::Report(const std::string& replaced) {
  DiagnosticsLog* log = report_log.load();
  if (log && !replaced.empty()) *log << "INFO: " << replaced << "[end-entry]";
}
