#include "framework/output_transaction.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "framework/diagnostics_log.h"
#include "framework/output_file.h"
#include "framework/staging_folder.h"
#include "framework/test_pause_point.h"

namespace {

OutputTransaction* active_transaction = nullptr;
thread_local int direct_scopes = 0;
std::atomic<int> commit_phase{0};  // 0 none, 1 renaming, 2 every output in place

constexpr int kCommitError = 26;
// The staged name keeps at most this much of the output's own name: with the counter and the
// storage content file's ".writing" it stays far below the 255 bytes a name may have.
constexpr std::size_t kKeptNameLength = 200;
// The record's first line. Form 2 names every entry by its place ("output": relative to the output
// folder the record lies in; "control": relative to the control file's folder, for the tables
// written there), its staged file and its target; form 1 (earlier versions) named both by absolute
// paths.
constexpr const char* kRecordHeader = "flumo commit record 2";
constexpr const char* kAbsoluteRecordHeader = "flumo commit record 1";

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The components of a path without empty ones and ".": "output//grids/./x" -> output, grids, x.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t begin = 0; begin <= path.size();) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(begin, end - begin);
    if (!part.empty() && part != ".") parts.push_back(part);
    begin = end + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, std::size_t first = 0) {
  std::string text;
  for (std::size_t k = first; k < parts.size(); ++k) text += (k > first ? "/" : "") + parts[k];
  return text;
}

std::string WorkingFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// path relative to base when it lies below it (component by component, both relative to the
// working folder or both absolute); empty when it does not.
std::string RelativeBelow(const std::string& base, const std::string& path) {
  const bool absolute = !path.empty() && path[0] == '/';
  const bool base_absolute = !base.empty() && base[0] == '/';
  if (absolute != base_absolute) return {};
  const std::vector<std::string> outer = Components(base);
  const std::vector<std::string> parts = Components(path);
  if (parts.size() <= outer.size() || !std::equal(outer.begin(), outer.end(), parts.begin())) return {};
  return Joined(parts, outer.size());
}

// The absolute path below the output folder folder as an entry relative to it: below the folder as
// the working folder names it, or as the system resolves it. Empty when it lies elsewhere.
std::string AbsoluteInside(const std::string& folder, const std::string& path) {
  const std::string named = !folder.empty() && folder[0] == '/' ? folder : WorkingFolder() + "/" + folder;
  std::string inside = RelativeBelow(named, path);
  char real[PATH_MAX];
  if (inside.empty() && ::realpath(folder.empty() ? "." : folder.c_str(), real)) inside = RelativeBelow(real, path);
  return inside;
}

// The name of the staging folder an output folder keeps in folders outside itself (the working
// folder, for its water level-discharge tables): of its own for each output folder, so that runs
// with sibling output folders stage their tables in the one working folder side by side.
std::string ForeignStagingName(const std::string& folder) {
  struct stat own {};
  std::string name = std::string(OutputTransaction::kStagingFolder) + "-";
  if (::stat(folder.empty() ? "." : folder.c_str(), &own) != 0) return name + std::to_string(static_cast<long long>(::getpid()));
  return name + std::to_string(static_cast<unsigned long long>(own.st_dev)) + "-" +
         std::to_string(static_cast<unsigned long long>(own.st_ino));
}

bool SameFolder(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.empty() ? "." : a.c_str(), &first) == 0 && ::stat(b.empty() ? "." : b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string StagingFolderOf(const std::string& folder) { return folder + OutputTransaction::kStagingFolder; }
std::string RecordPath(const std::string& folder) {
  return StagingFolderOf(folder) + "/" + OutputTransaction::kRecordName;
}

std::string ShownPath(const std::string& path) { return StagingFolder::Shown(path); }

// What a run says of a symbolic link among the folders below its output folder.
constexpr const char* kLinkBelowOutputFolder =
    " below the output folder is a symbolic link, which the run does not follow (outputs are put in place "
    "only in folders of their own below the output folder); make it a folder or name the outputs elsewhere";

// The first folder between the output folder and parent (a folder below it) that is a symbolic
// link, as shown; empty when there is none.
std::string LinkOnTheWay(const std::string& folder, const std::string& parent) {
  const std::vector<std::string> parts = Components(RelativeBelow(folder, parent));
  std::string on_the_way = folder;
  for (const std::string& part : parts) {
    on_the_way += (on_the_way.empty() || on_the_way.back() == '/' ? "" : "/") + part;
    struct stat st {};
    if (::lstat(on_the_way.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return ShownPath(on_the_way);
  }
  return {};
}

// The sub-folder below (relative, plain names) of the output folder folder (open as folder_fd, or
// -1 to open it by its name), opened without
// following a symbolic link at any of its components: through openat2 with RESOLVE_BENEATH where
// the kernel has it, else one component after the other with O_NOFOLLOW. -1 with the reason, which
// names the folder, in fault.
int OpenBelow(int folder_fd, const std::string& folder, const std::string& below, std::string& fault) {
  const int base = folder_fd >= 0 ? ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0)
                                  : ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    fault = "cannot open the output folder " + ShownPath(folder.empty() ? "." : folder) + ": " + std::strerror(errno);
    return -1;
  }
#ifdef SYS_openat2
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long opened = ::syscall(SYS_openat2, base, below.c_str(), &how, sizeof how);
  if (opened >= 0) {
    ::close(base);
    return static_cast<int>(opened);
  }
  // Without openat2 (an older kernel, a filter that forbids it), and to tell which component
  // failed, one component after the other.
#endif
  int at = base;
  std::string on_the_way = folder;
  for (const std::string& part : Components(below)) {
    on_the_way += (on_the_way.empty() || on_the_way.back() == '/' ? "" : "/") + part;
    const int next = part == ".." ? -1 : ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = part == ".." ? EXDEV : errno;
    ::close(at);
    if (next < 0) {
      struct stat st {};
      const bool link = error == ELOOP || error == ENOTDIR
                            ? ::lstat(on_the_way.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                            : false;
      fault = link ? "the folder " + ShownPath(on_the_way) + kLinkBelowOutputFolder
                   : "cannot open the folder " + ShownPath(on_the_way) + ": " + std::strerror(error);
      return -1;
    }
    at = next;
  }
  return at;
}

// The test hook of the commit: FLUMO_TEST_HOOK_COMMIT holds "kill:K" (SIGKILL right after the K-th
// rename), "fail:K" (the K-th rename fails with EIO) or "pause:MS" (each rename is followed by a
// pause of MS milliseconds). Only the tests of the commit set it.
struct CommitHook {
  char kind = 0;
  long value = 0;
  CommitHook() {
    const char* text = std::getenv("FLUMO_TEST_HOOK_COMMIT");
    if (!text) return;
    const char* colon = std::strchr(text, ':');
    if (!colon) return;
    kind = text[0];
    value = std::strtol(colon + 1, nullptr, 10);
  }
  bool FailsAt(std::size_t k) const { return kind == 'f' && static_cast<long>(k) == value; }
  void After(std::size_t k) const {
    if (kind == 'k' && static_cast<long>(k) == value) ::raise(SIGKILL);
    if (kind == 'p' && value > 0) ::usleep(static_cast<useconds_t>(value) * 1000);
  }
};

void WriteField(std::ostream& out, const std::string& text) { out << text.size() << ' ' << text << '\n'; }

bool ReadField(std::istream& in, std::string& text) {
  std::size_t size = 0;
  if (!(in >> size) || in.get() != ' ' || size > 65536) return false;
  text.assign(size, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) return false;
  return in.get() == '\n';
}

// place: where a relative entry lies, "output" (the output folder), "folder" (the folder base,
// named by its path from the output folder: the working folder's tables) or "control" (the control
// file's folder, in records of earlier versions).
struct RecordEntry {
  std::string staged;
  std::string target;
  std::string place = "output";
  std::string base;
};

// The entries of a complete record as written; false when it is damaged (it is written whole,
// synced and renamed into place, so only a damaged disk gives one). absolute: the earlier form.
bool ReadRecord(const std::string& text, std::vector<RecordEntry>& entries, bool& absolute) {
  std::istringstream in(text);
  std::string header;
  if (!std::getline(in, header) || (header != kRecordHeader && header != kAbsoluteRecordHeader)) return false;
  absolute = header == kAbsoluteRecordHeader;
  for (;;) {
    if (in.peek() == 'e') {
      std::string end;
      return std::getline(in, end) && end == "end";
    }
    RecordEntry e;
    if (!absolute &&
        (!ReadField(in, e.place) || (e.place != "output" && e.place != "control" && e.place != "folder"))) {
      return false;
    }
    if (e.place == "folder" && !ReadField(in, e.base)) return false;
    if (!ReadField(in, e.staged) || !ReadField(in, e.target)) return false;
    entries.push_back(std::move(e));
  }
}

// The file at path, read without following a link; false when it cannot be read.
bool ReadNoFollow(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return n == 0;
}

bool StagedExists(const std::string& staged) {
  struct stat st {};
  return ::lstat(staged.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A record entry (relative to the output folder, or absolute in the earlier form) as paths the
// run can use: folder + the entry. Empty fault when it is honoured: the staged file in the
// staging folder of a folder below the output folder, the target beside that staging folder,
// under the name the staged one was made from, no "..", "." or empty component, and every folder
// on the way a folder of its own (no symbolic link). Else why not. A "folder" entry lies in the
// folder its base names from the output folder ("..", "../../run": ".." components first, then
// plain names) and is checked there in the same way.
std::string Resolve(const std::string& folder, const RecordEntry& entry, RecordEntry& paths) {
  const std::string staging = OutputTransaction::kStagingFolder;
  if (entry.place == "folder") {
    const std::vector<std::string> parts = Components(entry.base);
    bool down = false;
    for (const std::string& part : parts) {
      if (part == ".." && down) return "its folder climbs back up (a \"..\" after a name)";
      down = down || part != "..";
      if (StagingFolder::IsStagingName(part)) return "its folder names a file the program uses for itself";
    }
    if (entry.base.empty() || entry.base[0] == '/' || parts.empty()) return "its folder is not named from the output folder";
    // The only folder outside the output folder that a run writes into is its working folder (the
    // water level-discharge tables), and there only through the staging folder of this output
    // folder's own: a base that leads anywhere else is no run's.
    const std::string base = folder + Joined(parts) + "/";
    if (!SameFolder(base, "")) {
      return "its folder " + OutputTransaction::Shown(base) +
             " is not the working folder, the only folder outside the output folder where a run writes (its water "
             "level-discharge tables); a record that a run wrote there is completed by a start from that folder";
    }
    if (const std::vector<std::string> staged = Components(entry.staged);
        staged.empty() || staged.front() != ForeignStagingName(folder)) {
      return "its staged file does not lie in the staging folder \"" + ForeignStagingName(folder) +
             "\" that this output folder keeps in the working folder";
    }
    RecordEntry inner = entry;
    inner.place = "output";
    return Resolve(folder + Joined(parts) + "/", inner, paths);
  }
  std::string staged = entry.staged;
  std::string target = entry.target;
  // An absolute entry (the earlier form, or an output the user named absolute) counts only inside
  // this output folder.
  for (std::string* path : {&staged, &target}) {
    if (path->empty() || (*path)[0] != '/') continue;
    *path = AbsoluteInside(folder, *path);
    if (path->empty()) {
      return "it lies outside this output folder (an absolute path: the folder was moved or copied, or the record "
             "made elsewhere)";
    }
  }
  for (const std::string& path : {staged, target}) {
    if (path.empty() || path[0] == '/') return "it lies outside this output folder (an absolute path)";
    for (std::size_t begin = 0; begin <= path.size();) {
      std::size_t end = path.find('/', begin);
      if (end == std::string::npos) end = path.size();
      const std::string part = path.substr(begin, end - begin);
      if (part == "..") return "it climbs out of its folder (a \"..\" component)";
      if (part.empty() || part == ".") return "it is not a plain name inside the output folder";
      begin = end + 1;
    }
  }
  const std::vector<std::string> s = Components(staged);
  const std::vector<std::string> t = Components(target);
  if (s.size() < 2 || !StagingFolder::IsStagingName(s[s.size() - 2]) || t.size() + 1 != s.size() ||
      !std::equal(t.begin(), t.end() - 1, s.begin())) {
    return "its staged file does not lie in the \"" + staging + "\" folder beside its output";
  }
  const std::string& name = s.back();
  const std::size_t dot = name.find('.');
  const bool numbered = dot != std::string::npos && dot > 0 && name.find_first_not_of("0123456789") == dot;
  if (!numbered || name.substr(dot + 1) != t.back().substr(0, kKeptNameLength)) {
    return "its staged name is not the number of an output and that output's name";
  }
  for (const std::string& part : t) {
    if (StagingFolder::IsStagingName(part)) return "it names a file the program uses for itself";
  }
  if (t.size() == 1 && t.front() == OutputFile::kLockFileName) return "it names the lock file of the output folder";
  std::string on_the_way = folder;
  for (std::size_t k = 0; k + 1 < s.size(); ++k) {
    on_the_way += (on_the_way.empty() || on_the_way.back() == '/' ? "" : "/") + s[k];
    struct stat st {};
    if (::lstat(on_the_way.c_str(), &st) != 0)
      return "its folder " + OutputTransaction::Shown(on_the_way) + " is missing";
    if (!S_ISDIR(st.st_mode)) {
      return OutputTransaction::Shown(on_the_way) +
             (S_ISLNK(st.st_mode) ? " on its way is a symbolic link, which the run does not follow"
                                  : " on its way is not a folder");
    }
  }
  paths.staged = folder + staged;
  paths.target = folder + target;
  return {};
}

// " was cut to N bytes after this run wrote M (...)" when a staged file of size bytes is shorter than
// the written bytes its writer left (-1: not known); empty otherwise. The run only ever appends to a
// staged file or makes it anew, so a shorter one was cut in place by someone else.
std::string CutText(long long size, long long written) {
  if (written < 0 || size >= written) return {};
  return " was cut to " + std::to_string(size) + " bytes after this run wrote " + std::to_string(written) +
         " (another run or program changed it)";
}

// One rename of a commit: the staged file name in the held staging folder from over the output
// target in to (the folder the staging folder stands in); staged and target as the run names them.
struct Move {
  int from = -1;
  std::string name;
  int to = -1;
  std::string target_name;
  std::string staged;
  std::string target;
};

// Renames from index first on; the index of the first failure (moves.size() when none), errno
// in error.
std::size_t RenameAll(const std::vector<Move>& moves, std::size_t first, const CommitHook& hook, int& error) {
  for (std::size_t k = first; k < moves.size(); ++k) {
    errno = 0;
    if (hook.FailsAt(k + 1)) {
      error = EIO;
      return k;
    }
    // renameat replaces a symbolic link at the target by the file itself, never what it points to.
    if (::renameat(moves[k].from, moves[k].name.c_str(), moves[k].to, moves[k].target_name.c_str()) != 0) {
      error = errno;
      return k;
    }
    hook.After(k + 1);
  }
  return moves.size();
}

// Syncs the folders of the outputs (their renames), then removes the record from the staging folder
// record_folder and the owner marks and the emptied staging folders of folders (the record's own
// last).
void FinishRecord(const StagingFolder& record_folder, const std::vector<const StagingFolder*>& folders) {
  for (const StagingFolder* f : folders) ::fsync(f->ParentFd());
  ::unlinkat(record_folder.Fd(), OutputTransaction::kRecordName, 0);
  for (const StagingFolder* f : folders) {
    if (f == &record_folder) continue;
    f->RemoveOwnerMark();
    f->RemoveIfEmpty();
  }
  record_folder.RemoveIfEmpty();
}

std::string Describe(const std::vector<Move>& moves, std::size_t failed, const std::string& record) {
  std::ostringstream text;
  text << "the " << failed << " outputs of this run before it are in place; it and the " << moves.size() - failed - 1
       << " after it stand in the \"" << OutputTransaction::kStagingFolder
       << "\" folders of their folders, their names with the number of the output in front ("
       << ShownPath(moves[failed].staged) << " for it), and the outputs of the earlier run under their names; the "
       << "commit record " << ShownPath(record) << " lists them all. The next run in this output folder puts them in "
       << "place first, once " << ShownPath(moves[failed].target) << " can be replaced";
  return text.str();
}

// The record's text for its entries.
std::string RecordText(const std::vector<RecordEntry>& entries) {
  std::ostringstream out;
  out << kRecordHeader << '\n';
  for (const RecordEntry& e : entries) {
    WriteField(out, e.place);
    if (e.place == "folder") WriteField(out, e.base);
    WriteField(out, e.staged);
    WriteField(out, e.target);
  }
  out << "end\n";
  return out.str();
}

// Writes the record into the held staging folder under a temporary name of its own (made anew:
// nothing that stands at that name is written through), syncs it and renames it into place. 0, or
// the errno of the failure.
int WriteRecord(const StagingFolder& folder, const std::string& text) {
  const std::string writing = std::string(OutputTransaction::kRecordName) + ".writing";
  ::unlinkat(folder.Fd(), writing.c_str(), 0);
  const int fd = ::openat(folder.Fd(), writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  for (std::size_t done = 0; done < text.size() && error == 0;) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) error = errno;
    done += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(folder.Fd(), writing.c_str(), folder.Fd(), OutputTransaction::kRecordName) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlinkat(folder.Fd(), writing.c_str(), 0);
    return error;
  }
  ::fsync(folder.Fd());
  return 0;
}

}  // namespace

OutputTransaction::~OutputTransaction() {
  if (active_transaction == this) active_transaction = nullptr;
  if (!keep_staged_) RemoveStaged();
  LetStagingFoldersGo();
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

void OutputTransaction::Forget() {
  targets_.clear();
  staged_.clear();
  known_folders_.clear();
}

void OutputTransaction::RemoveStaged() {
  // Relative to the held folders: a staging folder swapped for a link meanwhile loses nothing.
  for (const auto& [target, staged] : staged_) {
    if (staged.created) ::unlinkat(folders_[staged.folder]->Fd(), staged.name.c_str(), 0);
  }
  for (const auto& f : folders_) {
    f->Empty();
    f->RemoveIfEmpty();
  }
  Forget();
}

void OutputTransaction::LetStagingFoldersGo() { folders_.clear(); }

void OutputTransaction::Begin(const std::string& folder, const std::string& control_folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  LetStagingFoldersGo();
  folder_ = folder;
  control_folder_ = control_folder;
  foreign_name_ = ForeignStagingName(folder_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Forget();
  counter_ = 0;
  keep_staged_ = false;
  active_transaction = this;
  commit_phase.store(0);
}

std::string OutputTransaction::StagingNameIn(const std::string& parent) const {
  const bool own_tree = Components(parent) == Components(folder_) || !RelativeBelow(folder_, parent).empty();
  return own_tree ? std::string(kStagingFolder) : foreign_name_;
}

bool OutputTransaction::TakeStagingFolder(const std::string& parent, std::size_t& index, std::string& fault) {
  const std::string staging = parent + StagingNameIn(parent);
  if (auto known = known_folders_.find(staging); known != known_folders_.end()) {
    index = known->second;
    return true;
  }
  // The same folder under another name ("output/./.flumo-staging"): held already, and its staged
  // files are this run's own (a second lock of it would fail on the first).
  struct stat seen {};
  if (::stat(staging.c_str(), &seen) == 0) {
    for (std::size_t k = 0; k < folders_.size(); ++k) {
      if (folders_[k]->Device() == seen.st_dev && folders_[k]->Inode() == seen.st_ino) {
        known_folders_[staging] = index = k;
        return true;
      }
    }
  }
  // What the commit would follow, the recovery of a cut commit would refuse: neither follows a
  // link below the output folder.
  if (const std::string link = LinkOnTheWay(folder_, parent); !link.empty()) {
    fault = "the folder " + link + kLinkBelowOutputFolder;
    return false;
  }
  // The look above tells the user early; the open below is what holds: a sub-folder swapped for a
  // link after the look is not followed either.
  int parent_fd = -1;
  if (const std::string below = RelativeBelow(folder_, parent); !below.empty()) {
    TestPausePoint::Reach("sub-folder");
    parent_fd = OpenBelow(folder_fd_, folder_, below, fault);
    if (parent_fd < 0) return false;
  } else if (folder_fd_ >= 0 && Components(parent) == Components(folder_)) {
    parent_fd = ::fcntl(folder_fd_, F_DUPFD_CLOEXEC, 0);
  }
  auto f = std::make_unique<StagingFolder>();
  if (!f->Take(parent, StagingNameIn(parent), true, fault, parent_fd)) return false;
  struct stat own {};
  struct stat here {};
  const bool own_folder = (folder_fd_ >= 0 ? ::fstat(folder_fd_, &own)
                                           : ::stat(folder_.empty() ? "." : folder_.c_str(), &own)) == 0 &&
                          ::fstat(f->ParentFd(), &here) == 0 && own.st_dev == here.st_dev &&
                          own.st_ino == here.st_ino;
  // The record of a cut commit belongs to a run whose output folder this folder is: only that
  // folder's next run may complete it.
  struct stat record {};
  if (!own_folder && ::fstatat(f->Fd(), kRecordName, &record, AT_SYMLINK_NOFOLLOW) == 0) {
    fault = "the staging folder " + ShownPath(staging) + " holds the commit record of an earlier run whose output " +
            "folder is " + ShownPath(parent.empty() ? "." : parent) +
            " and whose commit was cut short: start a run with that output folder first, which completes it";
    return false;
  }
  // Staged files of another output folder's cut commit wait here: they are its, not leftovers.
  if (const std::string owner = f->Owner(); !owner.empty()) {
    fault = "the staging folder " + ShownPath(staging) + " holds outputs of an earlier run whose output folder is " +
            owner + " and whose commit was cut short: start a run with that output folder first, which completes it";
    return false;
  }
  // What a killed run left there goes.
  f->Empty();
  index = folders_.size();
  folders_.push_back(std::move(f));
  known_folders_[staging] = index;
  return true;
}

std::string OutputTransaction::StagedNameOf(const std::string& path, std::size_t& folder, std::string& fault) {
  if (!TakeStagingFolder(FolderOf(path), folder, fault)) return {};
  return std::to_string(++counter_) + "." + NameOf(path).substr(0, kKeptNameLength);
}

bool OutputTransaction::Commit(Failure& failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (active_transaction == this) active_transaction = nullptr;
  const std::string record = RecordPath(folder_);
  // The staged files as made: one gone or replaced (by another run or program) puts nothing in place.
  std::vector<const Staged*> order;
  std::string first_target;
  for (const std::string& target : targets_) {
    const Staged& staged = staged_.at(target);
    // A file whose first open failed was never staged (its writer gave up on it, or failed).
    if (!staged.created) continue;
    struct stat st {};
    const int folder = folders_[staged.folder]->Fd();
    const bool there = ::fstatat(folder, staged.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    StagingFolder::Identity now;
    if (!there || !StagingFolder::IdentityOf(folder, staged.name, now) || !(now == staged.identity)) {
      failure = {target, staged.path,
                 there ? "was replaced by another file or a link (another run or program put it there)"
                       : "is missing (another run or program removed it)",
                 0, 0, record, false, true};
      commit_phase.store(0);
      return false;
    }
    if (const std::string cut = CutText(st.st_size, staged.written); !cut.empty()) {
      failure = {target, staged.path, cut.substr(1), 0, 0, record, false, true};
      commit_phase.store(0);
      return false;
    }
    if (order.empty()) first_target = target;
    order.push_back(&staged);
  }
  commit_phase.store(1);
  if (!order.empty()) {
    const std::size_t count = order.size();
    auto refuse = [&](const std::string& reason) {
      failure = {first_target, order.front()->path, reason, 0, count, record, false};
      keep_staged_ = true;
      commit_phase.store(0);
      return false;
    };
    std::string fault;
    std::size_t own = 0;
    if (!TakeStagingFolder(folder_, own, fault)) return refuse(fault);
    const StagingFolder& own_folder = *folders_[own];
    // The record names every entry so that the next start finds it from wherever it is started:
    // relative to the output folder, or by the path from it to the entry's folder.
    std::vector<RecordEntry> entries;
    std::vector<Move> moves;
    std::vector<const StagingFolder*> used{&own_folder};
    for (std::size_t k = 0; k < targets_.size(); ++k) {
      const Staged& staged = staged_.at(targets_[k]);
      if (!staged.created) continue;
      const std::string& target = targets_[k];
      const StagingFolder& f = *folders_[staged.folder];
      RecordEntry e{RelativeBelow(folder_, staged.path), RelativeBelow(folder_, target), "output", ""};
      if (e.staged.empty() || e.target.empty()) {
        e = {f.Name() + "/" + staged.name, NameOf(target), "folder",
             StagingFolder::PathBetween(own_folder.ParentFd(), f.ParentFd())};
        if (e.base.empty()) return refuse("where " + ShownPath(target) + " lies cannot be told from the output folder");
        // The output folder itself under another name (an absolute output name into it).
        if (e.base == ".") e = {e.staged, e.target, "output", ""};
      }
      entries.push_back(std::move(e));
      moves.push_back({f.Fd(), staged.name, f.ParentFd(), NameOf(target), staged.path, target});
      if (std::find(used.begin(), used.end(), &f) == used.end()) used.push_back(&f);
    }
    // Every other staging folder is marked as this commit's before the record stands.
    for (const StagingFolder* f : used) {
      if (f != &own_folder && !f->MarkOwner(own_folder)) {
        return refuse("marking the staging folder " + ShownPath(f->Path()) + " failed: " +
                      std::strerror(errno ? errno : EIO));
      }
    }
    // The record first, whole and on the disk, so that a kill at any later moment can be completed.
    if (const int error = WriteRecord(own_folder, RecordText(entries)); error != 0) return refuse(std::strerror(error));
    int error = 0;
    const std::size_t failed = RenameAll(moves, 0, CommitHook(), error);
    if (failed < moves.size()) {
      failure = {moves[failed].target, moves[failed].staged, std::strerror(error), failed, moves.size() - failed,
                 record};
      keep_staged_ = true;
      commit_phase.store(0);
      return false;
    }
    FinishRecord(own_folder, used);
  }
  for (const auto& f : folders_) f->RemoveIfEmpty();
  LetStagingFoldersGo();
  Forget();
  commit_phase.store(2);
  return true;
}

namespace {

[[noreturn]] void RefuseRecord(DiagnosticsLog& log, const std::string& what) {
  log << "FATAL: " << what << "[end-entry]";
  throw kCommitError;
}

}  // namespace

void OutputTransaction::Recover(const std::string& folder, const std::string& control_folder, DiagnosticsLog& log) {
  const std::string staging = StagingFolderOf(folder);
  if (const std::string fault = StagingFolder::NotAFolderOfItsOwn(staging); !fault.empty()) RefuseRecord(log, fault);
  const std::string record = RecordPath(folder);
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) {
    // No record of this folder; outputs of an enclosing folder's cut commit may wait here.
    StagingFolder own;
    std::string fault;
    if (::lstat(staging.c_str(), &st) == 0 && own.Take(folder, kStagingFolder, false, fault)) {
      if (const std::string owner = own.Owner(); !owner.empty()) {
        RefuseRecord(log, "the staging folder " + ShownPath(staging) +
                              " holds outputs of an earlier run whose output folder is " + owner +
                              " and whose commit was cut short: start a run with that output folder first, which "
                              "completes it (or remove its folder \"" + kStagingFolder +
                              "\" to give those outputs up); nothing was written");
      }
    }
    return;
  }
  const std::string intro = "the commit record " + ShownPath(record) + " of an earlier run in this output folder ";
  const std::string nothing_renamed =
      ": nothing was renamed, and nothing outside this output folder is touched. If this folder was copied, "
      "moved or unpacked from elsewhere, remove the folder " +
      ShownPath(staging) + " (the outputs stand as they are)";
  if (!S_ISREG(st.st_mode)) {
    RefuseRecord(
        log, intro +
                 (S_ISLNK(st.st_mode) ? "is a symbolic link, which the run does not follow" : "is not a regular file") +
                 nothing_renamed);
  }
  std::string text;
  std::vector<RecordEntry> written;
  bool absolute = false;
  if (!ReadNoFollow(record, text) || !ReadRecord(text, written, absolute)) {
    log << "FATAL: the commit record " << ShownPath(record)
        << " of an earlier run in this output folder is damaged: which of its outputs were put in place cannot "
           "be told. Its staged outputs stand in the \""
        << kStagingFolder << "\" folders; remove " << record << " to start anew" << "[end-entry]";
    throw kCommitError;
  }
  // Every entry is checked before anything is renamed.
  std::vector<RecordEntry> entries(written.size());
  for (std::size_t k = 0; k < written.size(); ++k) {
    const std::string why = Resolve(written[k].place == "control" ? control_folder : folder, written[k], entries[k]);
    if (!why.empty()) {
      // A folder linked since, or by a version that followed links: put the folder in its place
      // and the commit completes; giving it up leaves the outputs of two runs side by side.
      const std::string advice =
          why.find("symbolic link") == std::string::npos
              ? nothing_renamed
              : ": nothing was renamed, and nothing outside this output folder is touched. Put the folder the link "
                "points to in its place (move it there) and start again to complete the commit, or remove the folder " +
                    ShownPath(staging) + " to keep the outputs as they stand (the earlier run's and the cut commit's "
                    "side by side)";
      RefuseRecord(log, intro + "names an output it cannot put in place: entry " + std::to_string(k + 1) + " (\"" +
                            written[k].staged + "\" over \"" + written[k].target + "\"): " + why + advice);
    }
  }
  // The commit renames in the record's order: the entries before the first staged file still there
  // were renamed before the cut (their outputs stand), the others wait, each staged file present.
  std::size_t first = 0;
  while (first < entries.size() && !Exists(entries[first].staged)) ++first;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const bool renamed_before = k < first;
    if (renamed_before ? Exists(entries[k].target) : StagedExists(entries[k].staged)) continue;
    RefuseRecord(log, intro + "cannot be completed: entry " + std::to_string(k + 1) + " (" +
                          ShownPath(entries[k].staged) + " over " + ShownPath(entries[k].target) + "): " +
                          (renamed_before ? "neither its staged file nor its output is there"
                                          : "its staged file is missing or not a regular file") +
                          "; nothing was renamed and the record stays. Remove the folder " + ShownPath(staging) +
                          " to keep the outputs as they stand");
  }
  // Held while renaming, so that no run of an output folder inside this one empties them meanwhile;
  // the renames go relative to the folders as held.
  std::vector<std::unique_ptr<StagingFolder>> held;
  std::vector<std::string> holders;
  std::vector<Move> moves;
  for (const RecordEntry& e : entries) {
    const std::string parent = FolderOf(e.target);
    const std::string holder = FolderOf(e.staged);
    std::size_t at = std::find(holders.begin(), holders.end(), holder) - holders.begin();
    if (at == holders.size()) {
      auto f = std::make_unique<StagingFolder>();
      std::string fault;
      if (!f->Take(parent, NameOf(holder.substr(0, holder.size() - 1)), false, fault)) {
        RefuseRecord(log, intro + "cannot be completed now: " + fault + "; nothing was renamed");
      }
      holders.push_back(holder);
      held.push_back(std::move(f));
    }
    moves.push_back({held[at]->Fd(), NameOf(e.staged), held[at]->ParentFd(), NameOf(e.target), e.staged, e.target});
  }
  int error = 0;
  const std::size_t failed = RenameAll(moves, first, CommitHook(), error);
  if (failed < moves.size()) {
    log << "FATAL: the outputs of an earlier run in this output folder, whose commit was cut short, cannot all be "
           "put in place (renaming "
        << ShownPath(moves[failed].staged) << " over " << ShownPath(moves[failed].target)
        << " failed: " << std::strerror(error) << "): " << Describe(moves, failed, record) << "[end-entry]";
    throw kCommitError;
  }
  // The record's own staging folder: held among the others when it staged outputs itself.
  StagingFolder record_folder;
  std::vector<const StagingFolder*> used;
  for (const auto& f : held) used.push_back(f.get());
  const StagingFolder* own = nullptr;
  for (const auto& f : held) {
    if (f->Path() == staging) own = f.get();
  }
  std::string fault;
  if (!own && record_folder.Take(folder, kStagingFolder, false, fault)) own = &record_folder;
  if (own) FinishRecord(*own, used);
  log << "INFO: the commit of an earlier run in this output folder had been cut short: its " << entries.size()
      << " outputs are now in place, " << entries.size() - first << " of them renamed now (commit record "
      << ShownPath(record) << ")"
      << "[end-entry]";
}

std::string OutputTransaction::DescribeFailure(const Failure& failure) {
  if (!failure.record_written) {
    return "no output of this run was put in place: the outputs of the earlier run stand as they were, and the " +
           std::to_string(failure.staged_left) + " outputs of this run in the \"" + kStagingFolder +
           "\" folders of their folders, their names with the number of the output in front (" +
           ShownPath(failure.staged) + " the first), until the next run in this output folder removes them";
  }
  std::vector<Move> moves(failure.in_place + failure.staged_left);
  moves[failure.in_place].staged = failure.staged;
  moves[failure.in_place].target = failure.target;
  return Describe(moves, failure.in_place, failure.record);
}

std::size_t OutputTransaction::Files() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_.size();
}

bool OutputTransaction::CommitInProgress() { return commit_phase.load() == 1; }

bool OutputTransaction::Committed() { return commit_phase.load() == 2; }

OutputTransaction* OutputTransaction::Active() { return active_transaction; }

std::string OutputTransaction::WrittenName(const std::string& path, bool* so_far, std::string* fault) {
  if (so_far) *so_far = true;
  OutputTransaction* t = active_transaction;
  if (!t || direct_scopes > 0) return path;
  std::lock_guard<std::mutex> lock(t->mutex_);
  auto it = t->staged_.find(path);
  if (it != t->staged_.end()) return it->second.path;
  std::string why;
  Staged staged;
  staged.name = t->StagedNameOf(path, staged.folder, why);
  if (staged.name.empty()) {
    if (fault) *fault = why;
    return {};
  }
  staged.path = FolderOf(path) + t->folders_[staged.folder]->Name() + "/" + staged.name;
  t->targets_.push_back(path);
  if (so_far) *so_far = false;
  return t->staged_.emplace(path, std::move(staged)).first->second.path;
}

void OutputTransaction::Created(const std::string& path) {
  OutputTransaction* t = active_transaction;
  if (!t) return;
  std::lock_guard<std::mutex> lock(t->mutex_);
  auto it = t->staged_.find(path);
  if (it == t->staged_.end()) return;
  Staged& staged = it->second;
  staged.written = -1;
  if (StagingFolder::IdentityOf(t->folders_[staged.folder]->Fd(), staged.name, staged.identity)) staged.created = true;
}

int OutputTransaction::OpenStaged(const std::string& path, int flags, bool truncate, std::string& reason) {
  OutputTransaction* t = active_transaction;
  if (!t) {
    reason = std::strerror(ENOENT);
    return -1;
  }
  std::lock_guard<std::mutex> lock(t->mutex_);
  auto it = t->staged_.find(path);
  if (it == t->staged_.end()) {
    reason = std::strerror(ENOENT);
    return -1;
  }
  Staged& staged = it->second;
  const int folder = t->folders_[staged.folder]->Fd();
  flags |= O_NOFOLLOW | O_CLOEXEC;
  int fd = -1;
  bool anew = !staged.created;
  if (staged.created) {
    fd = ::openat(folder, staged.name.c_str(), flags);
    if (fd < 0 && errno == ENOENT && !truncate) {
      reason = "its staged file " + ShownPath(staged.path) + " is missing (another run or program removed it)";
      return -1;
    }
    if (fd < 0 && errno == ELOOP) {
      reason = "its staged file " + ShownPath(staged.path) +
               " was replaced by a symbolic link (another run or program put it there)";
      return -1;
    }
    StagingFolder::Identity now;
    if (fd >= 0 && (!StagingFolder::IdentityOf(fd, "", now) || !(now == staged.identity))) {
      ::close(fd);
      reason = "its staged file " + ShownPath(staged.path) +
               " was replaced by another file (another run or program put it there)";
      return -1;
    }
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0) {
      if (const std::string cut = CutText(opened.st_size, staged.written); !cut.empty()) {
        ::close(fd);
        reason = "its staged file " + ShownPath(staged.path) + cut;
        return -1;
      }
    }
    anew = fd < 0 && errno == ENOENT;
    // A file written afresh is made anew rather than cut to nothing: the file system starts
    // writing a file cut to nothing back to the disk when it is closed (its guard for files
    // replaced by truncation), and cutting it at the next step then waits for that write. A grid
    // written every step cost the demo's year 0.2 s of serial time in the two system calls.
    if (fd >= 0 && truncate) {
      ::close(fd);
      fd = -1;
      anew = true;
    }
  }
  if (anew) {
    staged.written = -1;
    // Made anew: what a killed run left at the name does not count.
    ::unlinkat(folder, staged.name.c_str(), 0);
    fd = ::openat(folder, staged.name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 && StagingFolder::IdentityOf(fd, "", staged.identity)) staged.created = true;
  }
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  return fd;
}

int OutputTransaction::StagedAt(const std::string& path, std::string& name) {
  OutputTransaction* t = active_transaction;
  if (t && direct_scopes == 0) {
    std::lock_guard<std::mutex> lock(t->mutex_);
    if (auto it = t->staged_.find(path); it != t->staged_.end()) {
      name = it->second.name;
      return t->folders_[it->second.folder]->Fd();
    }
  }
  name = path;
  return AT_FDCWD;
}

void OutputTransaction::Wrote(int fd) {
  OutputTransaction* t = active_transaction;
  struct stat st {};
  if (!t || fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::lock_guard<std::mutex> lock(t->mutex_);
  for (auto& [target, staged] : t->staged_) {
    if (staged.created && staged.identity.device == st.st_dev && staged.identity.inode == st.st_ino) {
      staged.written = st.st_size;
      return;
    }
  }
}

bool OutputTransaction::WasCreated(const std::string& path) {
  OutputTransaction* t = active_transaction;
  if (!t) return false;
  std::lock_guard<std::mutex> lock(t->mutex_);
  auto it = t->staged_.find(path);
  return it != t->staged_.end() && it->second.created;
}

OutputTransaction::DirectWrites::DirectWrites() { ++direct_scopes; }

OutputTransaction::DirectWrites::~DirectWrites() { --direct_scopes; }

std::string OutputTransaction::Shown(const std::string& path) { return ShownPath(path); }
