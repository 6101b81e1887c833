#include "framework/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "framework/link_safe_file.h"
#include "framework/output_transaction.h"

namespace {

bool Appends(const char* mode) { return mode[0] == 'a'; }
bool Reads(const char* mode) { return std::strchr(mode, '+') != nullptr; }

std::FILE* AsStream(int fd, const char* mode, std::string& reason) {
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  const char* stream_mode = Appends(mode) ? (Reads(mode) ? "a+" : "a") : (Reads(mode) ? "w+" : "w");
  std::FILE* file = ::fdopen(fd, stream_mode);
  if (!file) {
    reason = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

// Copies the regular file from into the open descriptor to; false with errno on failure.
bool CopyInto(const std::string& from, int to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  const int saved = errno;
  ::close(in);
  errno = saved;
  return ok;
}

}  // namespace

std::string OutputFile::NameFault(const std::string& name, bool absolute_allowed) {
  if (!absolute_allowed && !name.empty() && (name[0] == '/' || name[0] == '~')) {
    return "is an absolute path, where a name inside the output folder is expected";
  }
  for (std::size_t begin = 0; begin <= name.size();) {
    std::size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    if (name.compare(begin, end - begin, "..") == 0 && end - begin == 2) {
      return "climbs out of the output folder (a \"..\" component)";
    }
    begin = end + 1;
  }
  return {};
}

std::string OutputFile::ReservedNameFault(const std::string& name, const std::string& prefix) {
  for (std::size_t begin = 0; begin <= name.size();) {
    std::size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    if (name.compare(begin, end - begin, OutputTransaction::kStagingFolder) == 0 &&
        end - begin == std::strlen(OutputTransaction::kStagingFolder)) {
      std::ostringstream text;
      text << "names the folder \"" << OutputTransaction::kStagingFolder
           << "\" where the run keeps its outputs until it has ended well";
      return text.str();
    }
    begin = end + 1;
  }
  // The output prefix ends in a folder (a '/' or nothing): then a name without a folder of its own
  // lands beside the lock file. Compared after the path is normalised ("./flumo.lock", ".//flumo.lock").
  std::string normal;
  for (std::size_t begin = 0; begin <= name.size();) {
    std::size_t end = name.find('/', begin);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(begin, end - begin);
    if (!part.empty() && part != ".") normal += (normal.empty() ? "" : "/") + part;
    begin = end + 1;
  }
  // Where no output directory is set, an absolute name may point into the working folder.
  if (prefix.empty() && !name.empty() && name[0] == '/') {
    char buffer[4096];
    const std::string cwd = ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
    if (!cwd.empty() && ("/" + normal).compare(0, cwd.size() + 1, cwd + "/") == 0)
      normal = ("/" + normal).substr(cwd.size() + 1);
  }
  const bool in_lock_folder = (prefix.empty() || prefix.back() == '/') && normal.find('/') == std::string::npos;
  if (in_lock_folder && normal == kLockFileName) {
    std::ostringstream text;
    text << "is the name of the lock file \"" << kLockFileName << "\" by which a run holds its output folder";
    return text.str();
  }
  return {};
}

bool OutputFile::Probe(const std::string& path, std::string& reason) {
  struct stat target {};
  int result = 0;
  if (::lstat(path.c_str(), &target) == 0) {
    if (S_ISDIR(target.st_mode)) {
      reason = std::strerror(EISDIR);
      return false;
    }
    if (!S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
      reason = LinkSafeFile::SpecialFileAt(path) + " stands at its name, where the run writes only a regular file";
      return false;
    }
    // A symbolic link is replaced, so only its folder counts.
    result = S_ISLNK(target.st_mode) ? 1 : ::access(path.c_str(), W_OK);
  } else {
    result = 1;
  }
  if (result == 1) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    result = ::access(folder.c_str(), W_OK | X_OK);
  }
  if (result != 0) reason = std::strerror(errno);
  return result == 0;
}

bool OutputFile::Close(std::FILE* file, std::string& reason) {
  errno = 0;
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const int flush_error = errno;
  if (flushed) OutputTransaction::Wrote(::fileno(file));
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  if (flushed && closed) return true;
  const int error = !flushed ? flush_error : errno;
  // A write that failed before has set the stream's error flag without an errno to show now.
  reason = std::strerror(error != 0 ? error : EIO);
  return false;
}

std::FILE* OutputFile::OpenDirect(const std::string& path, const char* mode, std::string& reason) {
  // Neither a symbolic link nor a hard link at path is written through (a working copy made with
  // `cp -al` shares its files with the original).
  return LinkSafeFile::OpenStream(path, mode, reason);
}

std::FILE* OutputFile::Open(const std::string& path, const char* mode, std::string& reason) {
  struct stat target {};
  const bool exists = ::lstat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) {
    reason = std::strerror(EISDIR);
    return nullptr;
  }
  // A FIFO would hold the run until a reader came, and a device is no place for an output: never
  // opened.
  if (exists && !S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) {
    reason = LinkSafeFile::SpecialFileAt(path) + " stands at its name, where the run writes only a regular file";
    return nullptr;
  }
  // A file the user made read-only stays as it is, also when it would only be replaced.
  if (exists && S_ISREG(target.st_mode) && ::access(path.c_str(), W_OK) != 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  const std::string written = OutputTransaction::WrittenName(path, nullptr, &reason);
  if (written.empty()) return nullptr;
  if (written == path) return OpenDirect(path, mode, reason);
  // The staged file, inside the staging folder as the run holds it. Appending continues the staged
  // file this run made: one gone or replaced meanwhile (by another run or program) is not made
  // again with the later rows alone, nor written through.
  const bool first = !OutputTransaction::WasCreated(path);
  const int flags = (Reads(mode) ? O_RDWR : O_WRONLY) | (Appends(mode) ? O_APPEND : 0);
  const int fd = OutputTransaction::OpenStaged(path, flags, !Appends(mode), reason);
  if (fd < 0) return nullptr;
  // The first write of this run under the staged name: a first append continues what the file of
  // the earlier run holds.
  if (first && Appends(mode) && exists && S_ISREG(target.st_mode) && !CopyInto(path, fd)) {
    reason = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return AsStream(fd, mode, reason);
}
