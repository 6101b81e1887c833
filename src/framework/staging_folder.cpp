#include "framework/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The components of an absolute path: "/a/b" -> a, b.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t begin = 0; begin <= path.size();) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// Where the open folder fd lies, as the system resolves it; empty when it cannot be told.
std::string WhereOpen(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return {};
  return std::string(target, static_cast<std::size_t>(n));
}

std::string ShownPath(const std::string& path) {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return path;
  const std::string cwd = std::string(buffer) + "/";
  if (path + "/" == cwd) return ".";
  return path.compare(0, cwd.size(), cwd) == 0 ? path.substr(cwd.size()) : path;
}

}  // namespace

bool StagingFolder::IdentityOf(int dir_fd, const std::string& name, Identity& identity) {
  // Opened (never through a link) for the generation number, which only a descriptor gives.
  const int fd = name.empty() ? dir_fd
                              : ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct statx st {};
  const bool seen = ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &st) == 0;
  unsigned generation = 0;
  const bool generated = seen && S_ISREG(st.stx_mode) && ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0;
  if (!name.empty()) ::close(fd);
  if (!seen || !S_ISREG(st.stx_mode)) return false;
  identity.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  identity.inode = st.stx_ino;
  const bool born = (st.stx_mask & STATX_BTIME) != 0;
  identity.born_s = born ? st.stx_btime.tv_sec : 0;
  identity.born_ns = born ? st.stx_btime.tv_nsec : 0;
  identity.generation = generated ? generation : 0;
  return true;
}

std::string StagingFolder::Shown(const std::string& path) { return ShownPath(path); }

std::string StagingFolder::NotAFolderOfItsOwn(const std::string& staging) {
  struct stat st {};
  if (::lstat(staging.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
  return "the staging folder " + ShownPath(staging) +
         (S_ISLNK(st.st_mode) ? " is a symbolic link, which the run does not follow"
                              : " is not a folder (a file stands at its name)") +
         ": the run keeps its outputs there until it has ended well; remove it (the run never writes "
         "outside its output folders)";
}

bool StagingFolder::IsStagingName(const std::string& name) {
  const std::string base = kName;
  return name == base || (name.size() > base.size() + 1 && name.compare(0, base.size() + 1, base + "-") == 0);
}

bool StagingFolder::Take(const std::string& folder, const std::string& name, bool create, std::string& fault,
                         int folder_fd) {
  Close();
  name_ = name;
  path_ = folder + name;
  struct Given {
    int fd;
    ~Given() {
      if (fd >= 0) ::close(fd);
    }
  } given{folder_fd};
  // A run that ends may remove the folder between our mkdir and our open: then again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int parent = given.fd >= 0 ? ::fcntl(given.fd, F_DUPFD_CLOEXEC, 0)
                                     : ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
      fault = "cannot open the folder " + ShownPath(folder.empty() ? "." : folder) + ": " + std::strerror(errno);
      return false;
    }
    if (create && ::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) {
      fault = "cannot create the staging folder " + ShownPath(path_) + ": " + std::strerror(errno);
      ::close(parent);
      return false;
    }
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      ::close(parent);
      fault = NotAFolderOfItsOwn(path_);
      if (fault.empty())
        fault = "cannot open the staging folder " + ShownPath(path_) + ": " + std::strerror(error);
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      ::close(parent);
      fault = "the staging folder " + ShownPath(path_) +
              " is in use by another run that writes into the same folder (its output folder lies inside this "
              "run's, or this run's inside its own); two runs must not write into one folder";
      return false;
    }
    // Held only while it is still the folder at the name (not one removed meanwhile).
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = fd;
      parent_fd_ = parent;
      device_ = held.st_dev;
      inode_ = held.st_ino;
      return true;
    }
    ::close(fd);
    ::close(parent);
  }
  fault = "the staging folder " + ShownPath(path_) + " kept vanishing while the run took it";
  return false;
}

void StagingFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  if (parent_fd_ >= 0) ::close(parent_fd_);
  fd_ = parent_fd_ = -1;
}

std::string StagingFolder::Owner() const {
  const int mark = ::openat(fd_, kOwnerMark, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (mark < 0) return {};
  char buffer[PATH_MAX];
  const ssize_t n = ::read(mark, buffer, sizeof buffer - 1);
  ::close(mark);
  if (n <= 0) return {};
  std::string record(buffer, static_cast<std::size_t>(n));
  if (record.back() == '\n') record.pop_back();
  // Believed only when it names a commit record that stands: "commit" in an output folder's own
  // staging folder, a regular file that begins as a record does (a mark naming any other file, a
  // lock file say, is no commit's).
  std::string tail("/");
  tail.append(kName).append("/commit");
  if (record != tail.substr(1) && !record.ends_with(tail)) return {};
  const int record_fd = ::openat(fd_, record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (record_fd < 0) return {};
  struct stat st {};
  char head[20] = {};
  const bool is_record = ::fstat(record_fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         ::read(record_fd, head, sizeof head - 1) == static_cast<ssize_t>(sizeof head - 1) &&
                         std::strncmp(head, "flumo commit record", sizeof head - 1) == 0;
  ::close(record_fd);
  if (!is_record) return {};
  // The record lies in the owner's staging folder: the owner is the folder above it.
  const std::size_t slash = record.rfind('/');
  const std::string holder = slash == std::string::npos ? std::string(".") : record.substr(0, slash);
  const int owner_staging = ::openat(fd_, holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string where;
  if (owner_staging >= 0) {
    const int owner = ::openat(owner_staging, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (owner >= 0) where = WhereOpen(owner);
    if (owner >= 0) ::close(owner);
    ::close(owner_staging);
  }
  const std::string shown = where.empty() ? record : ShownPath(where);
  return shown == "." ? shown : shown + "/";
}

bool StagingFolder::MarkOwner(const StagingFolder& owner) const {
  const std::string between = PathBetween(fd_, owner.Fd());
  if (between.empty()) return false;
  // The record's name relative to this folder; the folder above its own is the owner.
  const std::string text = between + "/commit\n";
  ::unlinkat(fd_, kOwnerMark, 0);
  const int mark = ::openat(fd_, kOwnerMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (mark < 0) return false;
  const bool ok = ::write(mark, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(mark) == 0;
  ::close(mark);
  return ok && ::fsync(fd_) == 0;
}

void StagingFolder::RemoveOwnerMark() const { ::unlinkat(fd_, kOwnerMark, 0); }

void StagingFolder::Empty() const {
  const int listing = ::dup(fd_);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") ::unlinkat(fd_, name.c_str(), 0);
  }
  ::closedir(dir);
}

void StagingFolder::RemoveIfEmpty() const {
  // Only the folder held: one put at the name meanwhile stays.
  struct stat named {};
  if (::fstatat(parent_fd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == device_ &&
      named.st_ino == inode_) {
    ::unlinkat(parent_fd_, name_.c_str(), AT_REMOVEDIR);
  }
}

std::string StagingFolder::PathBetween(int from_fd, int to_fd) {
  const std::vector<std::string> from = Parts(WhereOpen(from_fd));
  const std::vector<std::string> to = Parts(WhereOpen(to_fd));
  if (WhereOpen(from_fd).empty() || WhereOpen(to_fd).empty()) return {};
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string path;
  for (std::size_t k = common; k < from.size(); ++k) path += path.empty() ? ".." : "/..";
  for (std::size_t k = common; k < to.size(); ++k) path += (path.empty() ? "" : "/") + to[k];
  return path.empty() ? "." : path;
}
