#include "framework/output_transaction.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "framework/diagnostics_log.h"

namespace {

OutputTransaction* active_transaction = nullptr;
thread_local int direct_scopes = 0;
std::atomic<int> commit_phase{0};  // 0 none, 1 renaming, 2 every output in place

constexpr int kCommitError = 26;
// The staged name keeps at most this much of the output's own name: with the counter and the
// storage content file's ".writing" it stays far below the 255 bytes a name may have.
constexpr std::size_t kKeptNameLength = 200;
constexpr const char* kRecordHeader = "flumo commit record 1";

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path as seen from any working folder: the commit record may be completed by a run started
// elsewhere.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return path;
  return std::string(buffer) + "/" + path;
}

std::string StagingFolderOf(const std::string& folder) { return folder + OutputTransaction::kStagingFolder; }
std::string RecordPath(const std::string& folder) {
  return StagingFolderOf(folder) + "/" + OutputTransaction::kRecordName;
}

// Removes every entry of a staging folder (files a killed run left there).
void EmptyFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
  }
  ::closedir(dir);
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

struct RecordEntry {
  std::string staged;
  std::string target;
};

// The entries of a complete record; false when it is damaged (it is written whole, synced and
// renamed into place, so only a damaged disk gives one).
bool ReadRecord(const std::string& path, std::vector<RecordEntry>& entries) {
  std::ifstream in(path, std::ios::binary);
  std::string header;
  if (!std::getline(in, header) || header != kRecordHeader) return false;
  for (;;) {
    if (in.peek() == 'e') {
      std::string end;
      return std::getline(in, end) && end == "end";
    }
    RecordEntry e;
    if (!ReadField(in, e.staged) || !ReadField(in, e.target)) return false;
    entries.push_back(std::move(e));
  }
}

bool StagedExists(const std::string& staged) {
  struct stat st {};
  return ::lstat(staged.c_str(), &st) == 0;
}

// Renames from index first on; the index of the first failure (entries.size() when none), errno
// in error.
std::size_t RenameAll(const std::vector<RecordEntry>& entries, std::size_t first, const CommitHook& hook, int& error) {
  for (std::size_t k = first; k < entries.size(); ++k) {
    // A staged file missing here was renamed already (a commit completed again) or never written.
    if (!StagedExists(entries[k].staged)) continue;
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
}

void OutputTransaction::RemoveStaged() {
  for (const auto& [target, staged] : staged_) ::unlink(staged.c_str());
  for (const std::string& folder : staging_folders_) {
    EmptyFolder(folder);
    ::rmdir(folder.c_str());
  }
  staged_.clear();
  staging_folders_.clear();
  known_folders_.clear();
  known_folder_ids_.clear();
}

void OutputTransaction::Begin(const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folder_ = folder;
  targets_.clear();
  staged_.clear();
  staging_folders_.clear();
  known_folders_.clear();
  known_folder_ids_.clear();
  counter_ = 0;
  keep_staged_ = false;
  active_transaction = this;
  commit_phase.store(0);
}

std::string OutputTransaction::StagedNameOf(const std::string& path) {
  const std::string staging = StagingFolderOf(FolderOf(path));
  if (known_folders_.insert(staging).second) {
    // The first file of this run in that folder: what a killed run left there goes. A folder this
    // run already stages in under another name keeps what it holds: this run's own files.
    const bool made = ::mkdir(staging.c_str(), 0777) == 0;
    const bool existed = !made && errno == EEXIST;
    struct stat st {};
    const bool first_name =
        ::stat(staging.c_str(), &st) != 0 ||
        known_folder_ids_.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}).second;
    if (existed && first_name) EmptyFolder(staging);
    staging_folders_.push_back(staging);
  }
  return staging + "/" + std::to_string(++counter_) + "." + NameOf(path).substr(0, kKeptNameLength);
}

bool OutputTransaction::Commit(Failure& failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (active_transaction == this) active_transaction = nullptr;
  std::vector<RecordEntry> entries;
  for (const std::string& target : targets_) {
    const std::string& staged = staged_.at(target);
    // A file whose first open failed was never staged (its writer gave up on it, or failed).
    if (StagedExists(staged)) entries.push_back({Absolute(staged), Absolute(target)});
  }
  const std::string record = Absolute(RecordPath(folder_));
  commit_phase.store(1);
  if (!entries.empty()) {
    // The record first, whole and on the disk, so that a kill at any later moment can be completed.
    ::mkdir(StagingFolderOf(folder_).c_str(), 0777);
    const std::string writing = record + ".writing";
    {
      std::ofstream out(writing, std::ios::binary | std::ios::trunc);
      out << kRecordHeader << '\n';
      for (const RecordEntry& e : entries) {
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
  targets_.clear();
  staged_.clear();
  staging_folders_.clear();
  known_folders_.clear();
  known_folder_ids_.clear();
  commit_phase.store(2);
  return true;
}

void OutputTransaction::Recover(const std::string& folder, DiagnosticsLog& log) {
  const std::string record = RecordPath(folder);
  struct stat st {};
  if (::stat(record.c_str(), &st) != 0) return;
  std::vector<RecordEntry> entries;
  if (!ReadRecord(record, entries)) {
    log << "FATAL: the commit record " << ShownPath(record)
        << " of an earlier run in this output folder is damaged: which of its outputs were put in place cannot "
           "be told. Its staged outputs stand in the \""
        << kStagingFolder << "\" folders; remove " << record << " to start anew" << "[end-entry]";
    throw kCommitError;
  }
  int error = 0;
  const std::size_t failed = RenameAll(entries, 0, CommitHook(), error);
  if (failed < entries.size()) {
    log << "FATAL: the outputs of an earlier run in this output folder, whose commit was cut short, cannot all be "
           "put in place (renaming "
        << ShownPath(entries[failed].staged) << " over " << ShownPath(entries[failed].target)
        << " failed: " << std::strerror(error) << "): " << Describe(entries, failed, record) << "[end-entry]";
    throw kCommitError;
  }
  FinishRecord(record, entries);
  log << "INFO: the commit of an earlier run in this output folder had been cut short: its " << entries.size()
      << " outputs are now in place (commit record " << ShownPath(record) << ")" << "[end-entry]";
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

std::string OutputTransaction::WrittenName(const std::string& path, bool* so_far) {
  if (so_far) *so_far = true;
  OutputTransaction* t = active_transaction;
  if (!t || direct_scopes > 0) return path;
  std::lock_guard<std::mutex> lock(t->mutex_);
  auto it = t->staged_.find(path);
  if (it != t->staged_.end()) return it->second;
  t->targets_.push_back(path);
  if (so_far) *so_far = false;
  return t->staged_.emplace(path, t->StagedNameOf(path)).first->second;
}

OutputTransaction::DirectWrites::DirectWrites() { ++direct_scopes; }

OutputTransaction::DirectWrites::~DirectWrites() { --direct_scopes; }

std::string OutputTransaction::Shown(const std::string& path) { return ShownPath(path); }
