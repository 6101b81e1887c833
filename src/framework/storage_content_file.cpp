#include "framework/storage_content_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/output_file.h"
#include "framework/output_transaction.h"
#include "framework/text_file_reading.h"

namespace {

// One target of the transaction: whether its temporary file is complete so far, and why not.
struct PendingTarget {
  bool created = false;  // the temporary file is ours (never remove what someone else put there)
  bool failed = false;
  std::string reason;
};

struct WriteTransaction {
  bool active = false;
  std::map<std::string, PendingTarget> targets;  // by target path, in a fixed order
};

WriteTransaction& Transaction() {
  static WriteTransaction transaction;
  return transaction;
}

std::string ErrorText(int error) { return error != 0 ? std::string(std::strerror(error)) : "unknown error"; }

// Copies the whole file from into the open stream to; true on success.
bool CopyFile(const std::string& from, std::FILE* to) {
  FilePtr in(std::fopen(from.c_str(), "rb"));
  if (!in) return false;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
    if (std::fwrite(buffer, 1, n, to) != n) return false;
  }
  return std::ferror(in.get()) == 0 && std::fflush(to) == 0;
}

// The temporary file of path: the folder it lies in (a descriptor: the held staging folder inside
// a run's transaction) and its name there.
int TemporaryAt(const std::string& path, std::string& name) {
  const int folder = OutputTransaction::StagedAt(path, name);
  name += StorageContentFile::kTemporarySuffix;
  return folder;
}

// Opens the temporary file of path without following a link at its name: made anew when fresh
// (what stands at the name goes), else continued (append) or rewritten. Null with errno.
std::FILE* OpenTemporary(const std::string& path, bool fresh, bool append) {
  std::string name;
  const int folder = TemporaryAt(path, name);
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  if (fresh) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return nullptr;
    }
    ::unlinkat(folder, name.c_str(), 0);
    flags |= O_EXCL;
  }
  const int fd = ::openat(folder, name.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, append ? "a" : "w");
  if (!file) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

void RemoveTemporary(const std::string& path) {
  std::string name;
  const int folder = TemporaryAt(path, name);
  ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

bool StorageContentFile::OpenForReading(const std::string& path) {
  Close();
  errno = 0;
  file_.reset(std::fopen(path.c_str(), "r"));
  open_error_ = file_ ? 0 : errno;
  last_open_for_reading_ = true;
  path_ = path;
  section_.clear();
  return file_ != nullptr;
}

std::string StorageContentFile::OpenFailure() const {
  if (!last_open_for_reading_) return open_failure_;
  return OpenFailureReason(path_, open_error_) +
         "; a continued run (read mode 1 of [unsatzon_model]) reads the file an earlier run wrote at its end, "
         "in that run's output folder: copy it to this path, or give its folder as InitialStateDirectory in "
         "[output_interval]";
}

bool StorageContentFile::OpenForWriting(const std::string& path, bool append) {
  Close();
  last_open_for_reading_ = false;
  open_failure_.clear();
  WriteTransaction& t = Transaction();
  if (!t.active) {
    file_.reset(OutputFile::Open(path, append ? "a" : "w", open_failure_));
    return file_ != nullptr;
  }
  const bool known = t.targets.count(path) > 0;
  PendingTarget& target = t.targets[path];
  if (target.failed) {
    open_failure_ = target.reason;
    return false;
  }
  std::string staging_fault;
  if (OutputTransaction::WrittenName(path, nullptr, &staging_fault).empty()) {
    target.failed = true;
    target.reason = "cannot create it: " + staging_fault;
    open_failure_ = target.reason;
    return false;
  }
  const std::string temporary = TemporaryPath(path);
  errno = 0;
  file_.reset(OpenTemporary(path, !target.created, append));
  if (!file_) {
    target.failed = true;
    target.reason = "cannot create " + temporary + ": " + ErrorText(errno);
    open_failure_ = target.reason;
    return false;
  }
  if (append && !known) {
    // The first section written to this target appends to what it holds: start from a copy.
    std::FILE* existing = std::fopen(path.c_str(), "rb");
    if (existing) {
      std::fclose(existing);
      if (!CopyFile(path, file_.get())) {
        target.created = true;
        target.failed = true;
        target.reason = "copying it to " + temporary + " failed: " + ErrorText(errno);
        open_failure_ = target.reason;
        return false;
      }
    }
  }
  target.created = true;
  writing_target_ = path;
  return true;
}

void StorageContentFile::Close() {
  if (writing_target_.empty()) {
    file_.reset();
    return;
  }
  std::FILE* f = file_.release();
  errno = 0;
  const bool written = f && std::ferror(f) == 0;
  const int write_error = errno;
  errno = 0;
  const bool closed = f && std::fclose(f) == 0;
  const int close_error = errno;
  WriteTransaction& t = Transaction();
  auto it = t.targets.find(writing_target_);
  if (it != t.targets.end() && !it->second.failed && (!written || !closed)) {
    it->second.failed = true;
    it->second.reason = "writing " + TemporaryPath(writing_target_) +
                        " failed: " + ErrorText(!written ? write_error : close_error);
  }
  writing_target_.clear();
}

std::string StorageContentFile::TemporaryPath(const std::string& target) {
  return OutputTransaction::WrittenName(target) + kTemporarySuffix;
}

void StorageContentFile::BeginWrites() {
  WriteTransaction& t = Transaction();
  t.active = true;
  t.targets.clear();
}

void StorageContentFile::CommitWrites(DiagnosticsLog& log) {
  WriteTransaction& t = Transaction();
  int code = 0;
  for (auto& [path, target] : t.targets) {
    const std::string temporary = TemporaryPath(path);
    if (!target.failed) {
      errno = 0;
      // Inside a run's output transaction the state waits under its staged name with the other
      // outputs of the run.
      std::string name;
      const int folder = TemporaryAt(path, name);
      std::string staged;
      OutputTransaction::StagedAt(path, staged);
      if (::renameat(folder, name.c_str(), folder, staged.c_str()) == 0) {
        OutputTransaction::Created(path);
        continue;
      }
      target.failed = true;
      target.reason = "renaming " + temporary + " to it failed: " + ErrorText(errno);
    }
    if (target.created) RemoveTemporary(path);
    std::FILE* old = std::fopen(path.c_str(), "r");
    const bool has_old = old != nullptr;
    if (old) std::fclose(old);
    log << "FATAL: the storage content file " << path << " could not be written (" << target.reason << "); "
        << (has_old ? "it still holds the state of an earlier run, not the state at the end of this run"
                    : "no state of this run was written")
        << "[end-entry]";
    if (code == 0) code = target.reason.rfind("cannot create", 0) == 0 ? kCreateError : kWriteError;
  }
  t.targets.clear();
  t.active = false;
  if (code != 0) throw code;
}

void StorageContentFile::DiscardWrites() {
  WriteTransaction& t = Transaction();
  for (const auto& [path, target] : t.targets) {
    if (target.created) RemoveTemporary(path);
  }
  t.targets.clear();
  t.active = false;
}

bool StorageContentFile::FindSection(const std::string& word) {
  if (!file_) return false;
  section_ = word;
  std::string line;
  while (ReadLine(file_.get(), line, kLineLength)) {
    // ReadLine consumes the rest of an overlong line; a line cut by the end of the file has set
    // the end-of-file flag.
    if (std::feof(file_.get())) return false;
    if (line.find(word) != std::string::npos) return true;
  }
  return false;
}

bool StorageContentFile::ReadNumber(double& value) {
  return file_ && std::fscanf(file_.get(), "%lf", &value) == 1;
}

bool StorageContentFile::ReadStateValue(double& value, DiagnosticsLog& log, const std::string& item, StateValue kind,
                                        int code) {
  if (!ReadNumber(value)) return false;
  CheckStateValue(value, log, item, kind, code);
  return true;
}

double StorageContentFile::RoundOffBelowZero(double largest_magnitude) {
  constexpr double kUlps = 4;
  constexpr double kStorageScale = 1000;
  return kUlps * std::numeric_limits<double>::epsilon() * std::max(largest_magnitude, kStorageScale);
}

void StorageContentFile::CheckStateValue(double value, DiagnosticsLog& log, const std::string& item, StateValue kind,
                                         int code) const {
  const bool finite = std::isfinite(value);
  if (finite && (kind == StateValue::kFinite || value >= -RoundOffBelowZero())) return;
  std::string section = section_;
  if (!section.empty() && section.front() != '[') section = "[" + section + "]";
  log << "FATAL: error in storage file content reading " << item << " in the section " << section << " of "
      << path_ << ": the value " << value << (finite ? " is negative, which no storage can hold" : " is no finite number")
      << "\nFlumo throws...[end-entry]";
  throw code;
}

void StorageContentFile::CheckFlowTimeZone(const ZoneFZT& record, DiagnosticsLog& log, const std::string& name,
                                           int tracer, int subbasin, int zone) const {
  using Kind = StateValue;
  const std::string where =
      "[" + std::to_string(tracer) + "][" + std::to_string(subbasin) + "] zone " + std::to_string(zone);
  const std::tuple<double, const char*, Kind> fields[] = {{record.n, ".n", Kind::kNotNegative},
                                                          {record.sx, ".sx", Kind::kFinite},
                                                          {record.zonenwert, ".zonenwert", Kind::kFinite},
                                                          {record.rel, ".rel", Kind::kNotNegative},
                                                          {record.RelCellSum, ".RelCellSum", Kind::kNotNegative}};
  for (const auto& [value, field, kind] : fields) CheckStateValue(value, log, name + field + where, kind);
}

bool StorageContentFile::ReadInteger(int& value) {
  return file_ && std::fscanf(file_.get(), "%d", &value) == 1;
}

void StorageContentFile::SkipRestOfLine() {
  if (file_) ::SkipRestOfLine(file_.get());
}

bool StorageContentFile::Disagrees(double stored, double control) {
  if (!std::isfinite(stored)) return true;  // nan would agree with every value
  if (stored != 0) return std::fabs((stored - control) / stored) > 1e-5;
  return control != 0;
}

void StorageContentFile::ReportMismatch(DiagnosticsLog& log, const std::string& prefix, const std::string& label,
                                        double control, double stored) {
  log << "FATAL: " << prefix << "error in storage file content reading " << label
      << ":\nvalue in actual control is:   " << control << "\nbut value in storage file is: " << stored
      << "\nFlumo throws...[end-entry]";
  throw kMismatchCode;
}
