#include "framework/output_transaction.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "framework/diagnostics_log.h"
#include "framework/output_file.h"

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

std::string StagingFolderOf(const std::string& folder) { return folder + OutputTransaction::kStagingFolder; }
std::string RecordPath(const std::string& folder) {
  return StagingFolderOf(folder) + "/" + OutputTransaction::kRecordName;
}

// Removes every entry of the staging folder open as dir_fd (files a killed run left there), never
// following a link: unlinkat removes a link itself.
void EmptyFolder(int dir_fd) {
  const int listing = ::dup(dir_fd);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  ::rewinddir(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") ::unlinkat(dir_fd, name.c_str(), 0);
  }
  ::closedir(dir);
}

// What stands at a staging folder's name when it is no folder of its own; empty when it is one (or
// nothing is there).
std::string NotAFolderOfItsOwn(const std::string& staging) {
  struct stat st {};
  if (::lstat(staging.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return {};
  return "the staging folder " + OutputTransaction::Shown(staging) +
         (S_ISLNK(st.st_mode) ? " is a symbolic link, which the run does not follow"
                              : " is not a folder (a file stands at its name)") +
         ": the run keeps its outputs there until it has ended well; remove it (the run never writes "
         "outside its output folders)";
}

// Opens the staging folder without following a link and takes its exclusive lock: -1 with the
// reason in fault when it is no folder of its own or another run holds it.
int LockStagingFolder(const std::string& staging, std::string& fault) {
  const int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    fault = NotAFolderOfItsOwn(staging);
    if (fault.empty())
      fault = "cannot open the staging folder " + OutputTransaction::Shown(staging) + ": " + std::strerror(error);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    fault = "the staging folder " + OutputTransaction::Shown(staging) +
            " is in use by another run that writes into the same folder (its output folder lies inside this "
            "run's, or this run's inside its own); two runs must not write into one folder";
    return -1;
  }
  return fd;
}

bool SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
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

// place: where a relative entry lies, "output" (the output folder) or "control" (the control
// file's folder).
struct RecordEntry {
  std::string staged;
  std::string target;
  std::string place = "output";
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
    if (!absolute && (!ReadField(in, e.place) || (e.place != "output" && e.place != "control"))) return false;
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
// on the way a folder of its own (no symbolic link). Else why not.
std::string Resolve(const std::string& folder, const RecordEntry& entry, RecordEntry& paths) {
  const std::string staging = OutputTransaction::kStagingFolder;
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
  if (s.size() < 2 || s[s.size() - 2] != staging || t.size() + 1 != s.size() ||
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
    if (part == staging) return "it names a file the program uses for itself";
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

// Renames from index first on; the index of the first failure (entries.size() when none), errno
// in error.
std::size_t RenameAll(const std::vector<RecordEntry>& entries, std::size_t first, const CommitHook& hook, int& error) {
  for (std::size_t k = first; k < entries.size(); ++k) {
    errno = 0;
    if (hook.FailsAt(k + 1)) {
      error = EIO;
      return k;
    }
    // rename replaces a symbolic link at the target by the file itself, never what it points to.
    if (std::rename(entries[k].staged.c_str(), entries[k].target.c_str()) != 0) {
      error = errno;
      return k;
    }
    hook.After(k + 1);
  }
  return entries.size();
}

// Syncs the folders of the targets (their renames), then removes the record and the emptied
// staging folders.
void FinishRecord(const std::string& record, const std::vector<RecordEntry>& entries) {
  std::vector<std::string> folders;
  for (const RecordEntry& e : entries) {
    const std::string folder = FolderOf(e.target);
    bool seen = false;
    for (const std::string& f : folders) seen = seen || f == folder;
    if (!seen) folders.push_back(folder);
  }
  for (const std::string& folder : folders) SyncPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
  ::unlink(record.c_str());
  for (const RecordEntry& e : entries) ::rmdir(FolderOf(e.staged).c_str());
  ::rmdir(FolderOf(record).c_str());
}

// A path of the record as the run names its outputs: relative to the working folder inside it.
std::string ShownPath(const std::string& path) {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return path;
  const std::string cwd = std::string(buffer) + "/";
  return path.compare(0, cwd.size(), cwd) == 0 ? path.substr(cwd.size()) : path;
}

std::string Describe(const std::vector<RecordEntry>& entries, std::size_t failed, const std::string& record) {
  std::ostringstream text;
  text << "the " << failed << " outputs of this run before it are in place; it and the " << entries.size() - failed - 1
       << " after it stand in the \"" << OutputTransaction::kStagingFolder
       << "\" folders of their folders, their names with the number of the output in front ("
       << ShownPath(entries[failed].staged) << " for it), and the outputs of the earlier run under their names; the "
       << "commit record " << ShownPath(record) << " lists them all. The next run in this output folder puts them in "
       << "place first, once " << ShownPath(entries[failed].target) << " can be replaced";
  return text.str();
}

}  // namespace

OutputTransaction::~OutputTransaction() {
  if (active_transaction == this) active_transaction = nullptr;
  if (!keep_staged_) RemoveStaged();
  LetStagingFoldersGo();
}

void OutputTransaction::RemoveStaged() {
  for (const auto& [target, staged] : staged_) ::unlink(staged.c_str());
  for (int fd : staging_locks_) EmptyFolder(fd);
  for (const std::string& folder : staging_folders_) ::rmdir(folder.c_str());
  staged_.clear();
  staging_folders_.clear();
  known_folders_.clear();
  created_.clear();
}

void OutputTransaction::LetStagingFoldersGo() {
  for (int fd : staging_locks_) ::close(fd);
  staging_locks_.clear();
}

void OutputTransaction::Begin(const std::string& folder, const std::string& control_folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  LetStagingFoldersGo();
  folder_ = folder;
  control_folder_ = control_folder;
  targets_.clear();
  staged_.clear();
  staging_folders_.clear();
  known_folders_.clear();
  created_.clear();
  counter_ = 0;
  keep_staged_ = false;
  active_transaction = this;
  commit_phase.store(0);
}

bool OutputTransaction::TakeStagingFolder(const std::string& staging, std::string& fault) {
  // A run that ends may remove the folder between our mkdir and our open: then again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::mkdir(staging.c_str(), 0777) != 0 && errno != EEXIST) {
      fault = "cannot create the staging folder " + ShownPath(staging) + ": " + std::strerror(errno);
      return false;
    }
    // The same folder under another name ("output/./.flumo-staging"): held already, and its
    // staged files are this run's own.
    {
      const int probe = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat seen {};
      const bool opened = probe >= 0 && ::fstat(probe, &seen) == 0;
      if (probe >= 0) ::close(probe);
      for (int held : staging_locks_) {
        struct stat other {};
        if (opened && ::fstat(held, &other) == 0 && other.st_dev == seen.st_dev && other.st_ino == seen.st_ino) {
          return true;
        }
      }
    }
    const int fd = LockStagingFolder(staging, fault);
    if (fd < 0) return false;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(staging.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    // The record of a cut commit belongs to a run whose output folder this folder is: only that
    // folder's next run may complete it.
    struct stat record {};
    if (::fstatat(fd, kRecordName, &record, AT_SYMLINK_NOFOLLOW) == 0 && staging != StagingFolderOf(folder_)) {
      ::close(fd);
      fault = "the staging folder " + ShownPath(staging) + " holds the commit record of an earlier run whose output " +
              "folder is " + ShownPath(FolderOf(staging).empty() ? "." : FolderOf(staging)) +
              " and whose commit was cut short: start a run with that output folder first, which completes it";
      return false;
    }
    // What a killed run left there goes.
    EmptyFolder(fd);
    staging_locks_.push_back(fd);
    return true;
  }
  fault = "the staging folder " + ShownPath(staging) + " kept vanishing while the run took it";
  return false;
}

std::string OutputTransaction::StagedNameOf(const std::string& path, std::string& fault) {
  const std::string staging = StagingFolderOf(FolderOf(path));
  if (!known_folders_.count(staging)) {
    if (!TakeStagingFolder(staging, fault)) return {};
    known_folders_.insert(staging);
    staging_folders_.push_back(staging);
  }
  return staging + "/" + std::to_string(++counter_) + "." + NameOf(path).substr(0, kKeptNameLength);
}

bool OutputTransaction::Commit(Failure& failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (active_transaction == this) active_transaction = nullptr;
  // entries: the paths the run uses; record: the same relative to the output folder.
  std::vector<RecordEntry> entries;
  std::vector<RecordEntry> record_entries;
  for (const std::string& target : targets_) {
    const std::string& staged = staged_.at(target);
    // A file whose first open failed was never staged (its writer gave up on it, or failed).
    if (!created_.count(target)) continue;
    if (!StagedExists(staged)) {
      // Removed by someone else while the run went on: no output of the run is put in place.
      failure = {target, staged, "the staged file is missing", 0, 0, RecordPath(folder_), false, true};
      commit_phase.store(0);
      return false;
    }
    entries.push_back({staged, target});
    RecordEntry named{RelativeBelow(folder_, staged), RelativeBelow(folder_, target), "output"};
    if (named.staged.empty() || named.target.empty()) {
      // The tables beside the control file are named relative to its folder.
      named = {RelativeBelow(control_folder_, staged), RelativeBelow(control_folder_, target), "control"};
    }
    // An output the user named elsewhere (an absolute name where no output directory is set) is
    // named absolute; the recovery of a cut commit refuses it unless it lies in the output folder.
    if (named.staged.empty() || named.target.empty()) {
      named = {staged[0] == '/' ? staged : WorkingFolder() + "/" + staged,
               target[0] == '/' ? target : WorkingFolder() + "/" + target, "output"};
    }
    record_entries.push_back(named);
  }
  const std::string record = RecordPath(folder_);
  commit_phase.store(1);
  if (!entries.empty()) {
    // The record first, whole and on the disk, so that a kill at any later moment can be completed.
    std::string fault;
    if (!known_folders_.count(StagingFolderOf(folder_))) {
      if (TakeStagingFolder(StagingFolderOf(folder_), fault)) {
        known_folders_.insert(StagingFolderOf(folder_));
        staging_folders_.push_back(StagingFolderOf(folder_));
      } else {
        failure = {entries.front().target, entries.front().staged, fault, 0, entries.size(), record, false};
        keep_staged_ = true;
        commit_phase.store(0);
        return false;
      }
    }
    const std::string writing = record + ".writing";
    {
      std::ofstream out(writing, std::ios::binary | std::ios::trunc);
      out << kRecordHeader << '\n';
      for (const RecordEntry& e : record_entries) {
        WriteField(out, e.place);
        WriteField(out, e.staged);
        WriteField(out, e.target);
      }
      out << "end\n";
      out.close();
      if (!out) {
        const int error = errno;
        ::unlink(writing.c_str());
        failure = {entries.front().target, entries.front().staged, std::strerror(error ? error : EIO), 0,
                   entries.size(), record, false};
        keep_staged_ = true;
        commit_phase.store(0);
        return false;
      }
    }
    if (!SyncPath(writing, O_RDONLY) || std::rename(writing.c_str(), record.c_str()) != 0) {
      const int error = errno;
      ::unlink(writing.c_str());
      failure = {entries.front().target, entries.front().staged, std::strerror(error), 0, entries.size(), record,
                 false};
      keep_staged_ = true;
      commit_phase.store(0);
      return false;
    }
    SyncPath(FolderOf(record), O_RDONLY | O_DIRECTORY);
    int error = 0;
    const std::size_t failed = RenameAll(entries, 0, CommitHook(), error);
    if (failed < entries.size()) {
      failure = {entries[failed].target, entries[failed].staged, std::strerror(error), failed,
                 entries.size() - failed, record};
      keep_staged_ = true;
      commit_phase.store(0);
      return false;
    }
    FinishRecord(record, entries);
  }
  for (const std::string& folder : staging_folders_) ::rmdir(folder.c_str());
  LetStagingFoldersGo();
  targets_.clear();
  staged_.clear();
  staging_folders_.clear();
  known_folders_.clear();
  created_.clear();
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
  if (const std::string fault = NotAFolderOfItsOwn(staging); !fault.empty()) RefuseRecord(log, fault);
  const std::string record = RecordPath(folder);
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) return;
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
      RefuseRecord(log, intro + "names an output it cannot put in place: entry " + std::to_string(k + 1) + " (\"" +
                            written[k].staged + "\" over \"" + written[k].target + "\"): " + why + nothing_renamed);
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
  // Held while renaming, so that no run of an output folder inside this one empties them meanwhile.
  std::vector<int> locks;
  std::vector<std::string> folders;
  for (const RecordEntry& e : entries) {
    const std::string holder = FolderOf(e.staged);
    if (std::find(folders.begin(), folders.end(), holder) != folders.end()) continue;
    folders.push_back(holder);
    std::string fault;
    const int fd = LockStagingFolder(holder.substr(0, holder.size() - 1), fault);
    if (fd < 0) {
      for (int held : locks) ::close(held);
      RefuseRecord(log, intro + "cannot be completed now: " + fault + "; nothing was renamed");
    }
    locks.push_back(fd);
  }
  int error = 0;
  const std::size_t failed = RenameAll(entries, first, CommitHook(), error);
  for (int held : locks) ::close(held);
  if (failed < entries.size()) {
    log << "FATAL: the outputs of an earlier run in this output folder, whose commit was cut short, cannot all be "
           "put in place (renaming "
        << ShownPath(entries[failed].staged) << " over " << ShownPath(entries[failed].target)
        << " failed: " << std::strerror(error) << "): " << Describe(entries, failed, record) << "[end-entry]";
    throw kCommitError;
  }
  FinishRecord(record, entries);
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
  std::vector<RecordEntry> entries(failure.in_place + failure.staged_left);
  entries[failure.in_place] = {failure.staged, failure.target};
  return Describe(entries, failure.in_place, failure.record);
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
  if (it != t->staged_.end()) return it->second;
  std::string why;
  std::string staged = t->StagedNameOf(path, why);
  if (staged.empty()) {
    if (fault) *fault = why;
    return {};
  }
  t->targets_.push_back(path);
  if (so_far) *so_far = false;
  return t->staged_.emplace(path, std::move(staged)).first->second;
}

void OutputTransaction::Created(const std::string& path) {
  OutputTransaction* t = active_transaction;
  if (!t) return;
  std::lock_guard<std::mutex> lock(t->mutex_);
  if (t->staged_.count(path)) t->created_.insert(path);
}

bool OutputTransaction::WasCreated(const std::string& path) {
  OutputTransaction* t = active_transaction;
  if (!t) return false;
  std::lock_guard<std::mutex> lock(t->mutex_);
  return t->created_.count(path) > 0;
}

OutputTransaction::DirectWrites::DirectWrites() { ++direct_scopes; }

OutputTransaction::DirectWrites::~DirectWrites() { --direct_scopes; }

std::string OutputTransaction::Shown(const std::string& path) { return ShownPath(path); }
