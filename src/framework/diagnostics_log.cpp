#include "framework/diagnostics_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "framework/link_safe_file.h"

namespace {

constexpr const char* kDefaultName = "Flumo_Diag.xml";
constexpr const char* kEndMarker = "[end-entry]";
constexpr std::size_t kEndMarkerLength = 11;
constexpr const char* kPiNamespace = "http://www.wldelft.nl/fews/PI";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kSchemaFile = "http://fews.wldelft.nl/schemas/version1.0/pi-schemas/pi_diag.xsd";

struct Prefix {
  const char* text;
  int level;
};
// Order in which the console copy strips a prefix.
constexpr Prefix kConsoleOrder[] = {{"SKIP: ", DIAG_SKIP},     {"DEBUG: ", DIAG_DEBUG}, {"INFO: ", DIAG_INFO},
                                    {"WARNING: ", DIAG_WARNING}, {"ERROR: ", DIAG_ERROR}, {"FATAL: ", DIAG_FATAL}};
// Order in which the level is recognised.
constexpr Prefix kLevelOrder[] = {{"FATAL: ", DIAG_FATAL}, {"ERROR: ", DIAG_ERROR}, {"WARNING: ", DIAG_WARNING},
                                  {"INFO: ", DIAG_INFO},   {"DEBUG: ", DIAG_DEBUG}, {"SKIP: ", DIAG_SKIP}};

// The devices a user may name as the diagnostics file (-diagfile:), written as they are.
bool NamedDevice(const std::string& name) { return name == "/dev/null" || name == "/dev/stdout"; }

// Why the file at name is refused without being opened (a FIFO would hold the run until a reader
// came, a device is no place for the XML file): ": <what> stands at its name ...", or empty.
std::string Refusal(const std::string& name) {
  if (NamedDevice(name)) return {};
  const std::string what = LinkSafeFile::SpecialFileAt(name);
  if (what.empty()) return {};
  return ": " + what + " stands at its name, where the run writes only a regular file (or /dev/null or " +
         "/dev/stdout, named with -diagfile:); remove it or name another file with -diagfile:";
}

// The process that holds the open file fd locked, as /proc/locks and its command line tell:
// "process 1234: flumo a.ini", or "another process" when they do not.
std::string HolderOf(int fd) {
  struct stat st {};
  std::ifstream locks("/proc/locks");
  if (::fstat(fd, &st) != 0 || !locks) return "another process";
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, place;
    if (!(fields >> number >> kind) || kind != "FLOCK" || !(fields >> advisory >> mode >> pid >> place)) continue;
    const std::size_t colon = place.rfind(':');
    if (colon == std::string::npos || place.substr(colon + 1) != std::to_string(static_cast<unsigned long long>(st.st_ino)))
      continue;
    std::ifstream command("/proc/" + pid + "/cmdline");
    std::string text;
    std::getline(command, text, '\0');
    for (std::string word; std::getline(command, word, '\0');) text += " " + word;
    return "process " + pid + (text.empty() ? std::string() : ": " + text);
  }
  return "another process";
}

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm_local{};
  localtime_r(&now, &tm_local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm_local.tm_year + 1900, tm_local.tm_mon + 1,
                tm_local.tm_mday, tm_local.tm_hour, tm_local.tm_min, tm_local.tm_sec);
  return buf;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(s, pos, hit - pos);
    out += to;
  }
  out.append(s, pos, std::string::npos);
  s.swap(out);
}

}  // namespace

DiagnosticsLog::DiagnosticsLog() : DiagnosticsLog("", DIAG_DEBUG) {}

DiagnosticsLog::DiagnosticsLog(const std::string& file_name, int max_level)
    : DiagnosticsLog(file_name, max_level, std::cout, std::cerr) {}

DiagnosticsLog::DiagnosticsLog(const std::string& file_name, int max_level, bool hold_file)
    : console_(&std::cout), errors_(&std::cerr), max_level_(max_level) {
  holding_ = hold_file;
  Open(file_name.empty() ? std::string(kDefaultName) : file_name);
}

DiagnosticsLog::DiagnosticsLog(const std::string& file_name, int max_level, std::ostream& console,
                               std::ostream& errors)
    : DiagnosticsLog(file_name, max_level, console) {
  errors_ = &errors;
}

DiagnosticsLog::DiagnosticsLog(const std::string& file_name, int max_level, std::ostream& console)
    : console_(&console), max_level_(max_level) {
  Open(file_name.empty() ? std::string(kDefaultName) : file_name);
}

DiagnosticsLog::~DiagnosticsLog() { Close(); }

bool DiagnosticsLog::OpenFile(const std::string& file_name, std::string* in_use) {
  std::string reason;
  const bool device = NamedDevice(file_name);
  const bool locked = in_use && !device;
  // A link at the name is replaced, never written through: a diagnostics file hard-linked into a
  // working copy (`cp -al`) or linked to a file elsewhere keeps its content. A locked one is emptied
  // only once it is this run's.
  const int fd = device ? ::open(file_name.c_str(), O_WRONLY | O_CLOEXEC)
                        : LinkSafeFile::Open(file_name, O_WRONLY,
                                             locked ? LinkSafeFile::Content::kKept : LinkSafeFile::Content::kEmpty,
                                             LinkSafeFile::AtSymbolicLink::kReplace, replaced_, reason);
  if (fd < 0) return false;
  if (locked && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *in_use = HolderOf(fd);
    ::close(fd);
    return false;
  }
  if (locked && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  // Kept only until it was locked: the file of its own starts empty all the same.
  if (const std::string copy = " holding a copy of its content"; locked && replaced_.find(copy) != std::string::npos) {
    replaced_.erase(replaced_.find(copy), copy.size());
  }
  file_buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out);
  file_.rdbuf(file_buffer_.get());
  file_.clear();
  return true;
}

void DiagnosticsLog::ReportReplaced() {
  if (replaced_.empty()) return;
  const std::string text = "INFO: diagnostics file: " + replaced_;
  replaced_.clear();
  *this << text << "[end-entry]";
}

bool DiagnosticsLog::TryOpen(const std::string& file_name) {
  if (!Refusal(file_name).empty()) return false;
  if (!holding_) return OpenFile(file_name);
  // A held file is not touched before StartFile (it may be another run's): only tried.
  std::error_code error;
  if (std::filesystem::exists(file_name, error)) return ::access(file_name.c_str(), W_OK) == 0;
  std::filesystem::path folder = std::filesystem::path(file_name).parent_path();
  if (folder.empty()) folder = ".";
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void DiagnosticsLog::Open(const std::string& file_name) {
  file_name_ = file_name;
  if (!TryOpen(file_name_)) {
    *console_ << "(mpi-rank " << std::setw(2) << process_number_ << ") "
              << "\n ----- Warning -----\n error opening diagnostics output file " << file_name_
              << Refusal(file_name_) << '\n';
    *console_ << "(mpi-rank " << std::setw(2) << process_number_ << ") "
              << "\nusing default name Flumo_Diag.xml in actual working directory\n -------------------\n\n"
              << '\n';
    file_name_ = kDefaultName;
    if (!TryOpen(file_name_)) {
      *console_ << "(mpi-rank " << std::setw(2) << process_number_ << ") "
                << "Error opening diagnostics output file " << file_name_ << Refusal(file_name_) << '\n';
      console_->flush();
      throw 320;
    }
  }
  std::ostream& xml = Xml();
  xml << "<?xml version='1.0' encoding='UTF-8'?>\n";
  xml << "<Diag version=\"1.2\" xmlns=\"" << kPiNamespace << "\" \n";
  xml << "xmlns:xsi=\"" << kXsiNamespace << "\" \n";
  xml << "xsi:schemaLocation=\"" << kPiNamespace << ' ' << kSchemaFile << "\">\n";
  xml << "\t<line level=\"3\" description= \"Flumo start at " << TimeStamp() << "\"/>\n";
  xml.flush();
  ReportReplaced();
}

std::string DiagnosticsLog::StartFile() {
  const std::lock_guard<std::recursive_timed_mutex> lock(guard_);
  if (!holding_ || closed_) return {};
  std::string in_use;
  if (!OpenFile(file_name_, &in_use)) {
    if (!in_use.empty()) return in_use;
    holding_ = false;
    return {};
  }
  holding_ = false;
  file_ << held_.str();
  file_.flush();
  held_.str("");
  ReportReplaced();
  return {};
}

void DiagnosticsLog::DiscardFile() {
  const std::lock_guard<std::recursive_timed_mutex> lock(guard_);
  if (!holding_ || closed_) return;
  EmitSegment(false);
  closed_ = true;
  holding_ = false;
  held_.str("");
}

void DiagnosticsLog::Close() {
  const std::lock_guard<std::recursive_timed_mutex> lock(guard_);
  if (closed_) return;
  EmitSegment(false);
  if (!StartFile().empty()) {
    // Another run's file: left as it is.
    holding_ = false;
    held_.str("");
  }
  closed_ = true;
  if (!FileOk()) return;
  // A suppressed open entry never began its line, so there is nothing to close then.
  if (!entry_start_ && !suppressed_) Xml() << "\"/>\n";
  Xml() << "\t<line level=\"3\" description= \"Flumo finished at " << TimeStamp() << "\"/>\n";
  Xml() << "</Diag>\n";
  file_.flush();
  file_.rdbuf(nullptr);
  file_buffer_.reset();
}

void DiagnosticsLog::Flush() {
  const std::lock_guard<std::recursive_timed_mutex> lock(guard_);
  // The open message so far goes out, so that a prompt shows before the program waits for input.
  EmitSegment(false);
  console_->flush();
  if (errors_) errors_->flush();
  if (FileOk() && !closed_) Xml().flush();
}

bool DiagnosticsLog::CloseFromOtherThread(const std::string& text, std::chrono::milliseconds wait) {
  if (!guard_.try_lock_for(wait)) return false;
  // Never unlocked: the caller ends the process next.
  if (!entry_start_) *this << "[end-entry]";
  *this << text << "[end-entry]";
  Close();
  console_->flush();
  if (errors_) errors_->flush();
  return true;
}

std::string DiagnosticsLog::EscapeXml(const std::string& text) {
  std::string s = text;
  ReplaceAll(s, "&", "&amp;");
  ReplaceAll(s, "\n", ";");
  ReplaceAll(s, "<", "&lt;");
  ReplaceAll(s, ">", "&gt;");
  ReplaceAll(s, "'", "&apos;");
  ReplaceAll(s, "\"", "&quot;");
  // XML comments forbid "--" runs inside; shorten every run of dashes to two.
  for (std::size_t pos; (pos = s.find("---")) != std::string::npos;) s.erase(pos, 1);
  // Control characters other than the tab may not stand in an XML document at all.
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = '?';
  }
  return s;
}

std::string DiagnosticsLog::AsUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = byte(i);
    // Length of a well-formed sequence starting here (0: none): no overlong forms, no surrogates,
    // nothing above U+10FFFF.
    std::size_t length = 0;
    if (b < 0x80) {
      length = 1;
    } else if (b >= 0xC2 && b <= 0xF4) {
      const std::size_t need = b < 0xE0 ? 2 : (b < 0xF0 ? 3 : 4);
      if (i + need <= text.size()) {
        bool ok = true;
        for (std::size_t k = 1; k < need; ++k) ok = ok && (byte(i + k) & 0xC0) == 0x80;
        const unsigned char second = byte(i + 1);
        if (b == 0xE0 && second < 0xA0) ok = false;
        if (b == 0xED && second > 0x9F) ok = false;
        if (b == 0xF0 && second < 0x90) ok = false;
        if (b == 0xF4 && second > 0x8F) ok = false;
        if (ok) length = need;
      }
    }
    if (length > 0) {
      out.append(text, i, length);
      i += length;
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
      ++i;
    }
  }
  return out;
}

void DiagnosticsLog::BeginLine() {
  if (!suppressed_ && FileOk() && !closed_) Xml() << "\t<line level=\"" << current_level_ << "\" description= \"";
  entry_start_ = false;
}

bool DiagnosticsLog::ToErrors() const {
  return errors_ != nullptr && current_level_ <= DIAG_WARNING;
}

void DiagnosticsLog::BeginSegment(bool prefixed) {
  segment_open_ = true;
  prefix_written_ = false;
  if (!prefixed) return;
  if (current_level_ == DIAG_WARNING) ++warning_count_;
  if (current_level_ <= DIAG_ERROR) ++error_count_;
}

void DiagnosticsLog::EmitSegment(bool ends) {
  if (!segment_open_) return;
  std::string text = segment_.str();
  segment_.str("");
  segment_.clear();
  if (ToErrors()) {
    // Whatever stands on standard output goes first, and the message goes out in one write, so
    // that both streams on one terminal or pipe show it once, whole and in order.
    if (console_line_open_) {
      *console_ << '\n';
      console_line_open_ = false;
    }
    console_->flush();
    std::string out;
    if (!prefix_written_) out = PrefixText(current_level_);
    out += text;
    if (ends) out += '\n';
    *errors_ << out;
    errors_->flush();
    prefix_written_ = !ends;
  } else {
    if (ends) text += '\n';
    if (!text.empty()) {
      *console_ << text;
      console_line_open_ = text.back() != '\n';
    }
    console_->flush();
  }
  if (ends) segment_open_ = false;
}

const char* DiagnosticsLog::PrefixText(int level) {
  for (const Prefix& p : kLevelOrder)
    if (p.level == level) return p.text;
  return "";
}

DiagnosticsLog& DiagnosticsLog::operator<<(const char* chunk_text) {
  const std::lock_guard<std::recursive_timed_mutex> lock(guard_);
  const std::string chunk = AsUtf8(chunk_text ? chunk_text : "");
  const bool ends = chunk.find(kEndMarker) != std::string::npos;

  // Console copy: without prefix and without the end marker.
  std::string console = chunk;
  for (const Prefix& p : kConsoleOrder) {
    if (StartsWith(console, p.text)) {
      console.erase(0, std::strlen(p.text));
      break;
    }
  }
  if (ends) console.erase(console.size() >= kEndMarkerLength ? console.size() - kEndMarkerLength : 0);

  // Level and XML line.
  std::string rest = chunk;
  const Prefix* found = nullptr;
  for (const Prefix& p : kLevelOrder) {
    if (StartsWith(rest, p.text)) {
      found = &p;
      break;
    }
  }
  if (found) {
    // A new level inside an entry ends the message so far when either of them goes to the error
    // stream; on the console alone the texts run on as one line.
    const bool next_to_errors = errors_ != nullptr && found->level <= DIAG_WARNING;
    if (ToErrors() || next_to_errors) EmitSegment(true);
    current_level_ = found->level;
    BeginSegment(true);
    rest.erase(0, std::strlen(found->text));
    if (!entry_start_ && !suppressed_ && FileOk() && !closed_) {
      Xml() << "\"/>\n";
      Xml().flush();
    }
    entry_start_ = true;
    suppressed_ = current_level_ == DIAG_SKIP || current_level_ > max_level_;
  } else {
    if (entry_start_) {
      current_level_ = DIAG_DEBUG;
      BeginSegment(false);
    }
    suppressed_ = current_level_ > max_level_;
  }
  if (entry_start_) BeginLine();
  segment_ << console;

  pending_ = EscapeXml(rest);
  if (ends && pending_.size() >= kEndMarkerLength) {
    pending_.replace(pending_.size() - kEndMarkerLength, kEndMarkerLength, "\"/>");
  }
  if (!suppressed_ && FileOk() && !closed_) Xml() << pending_;

  if (ends) {
    EmitSegment(true);
    if (!suppressed_ && FileOk() && !closed_) {
      Xml() << '\n';
      Xml().flush();
    }
    entry_start_ = true;
    suppressed_ = false;
  }
  return *this;
}

DiagnosticsLog& DiagnosticsLog::operator<<(const std::string& chunk) { return *this << chunk.c_str(); }

template <typename T>
DiagnosticsLog& DiagnosticsLog::InsertValue(const T& value) {
  const std::lock_guard<std::recursive_timed_mutex> lock(guard_);
  if (entry_start_) {
    current_level_ = DIAG_DEBUG;
    BeginSegment(false);
    suppressed_ = max_level_ < DIAG_DEBUG;
    BeginLine();
  } else {
    suppressed_ = current_level_ > max_level_;
  }
  segment_ << value;
  pending_.clear();
  if (!suppressed_ && FileOk() && !closed_) Xml() << value;
  return *this;
}

DiagnosticsLog& DiagnosticsLog::operator<<(int value) { return InsertValue(value); }
DiagnosticsLog& DiagnosticsLog::operator<<(long value) { return InsertValue(value); }
DiagnosticsLog& DiagnosticsLog::operator<<(long long value) { return InsertValue(value); }
DiagnosticsLog& DiagnosticsLog::operator<<(unsigned int value) { return InsertValue(value); }
DiagnosticsLog& DiagnosticsLog::operator<<(unsigned long value) { return InsertValue(value); }
DiagnosticsLog& DiagnosticsLog::operator<<(double value) { return InsertValue(value); }
DiagnosticsLog& DiagnosticsLog::operator<<(float value) { return InsertValue(value); }
DiagnosticsLog& DiagnosticsLog::operator<<(char value) {
  if (static_cast<unsigned char>(value) < 0x80) return InsertValue(value);
  return *this << AsUtf8(std::string(1, value));
}
DiagnosticsLog& DiagnosticsLog::operator<<(const void* value) { return InsertValue(value); }
DiagnosticsLog& DiagnosticsLog::operator<<(decltype(std::setw(0)) width) { return InsertValue(width); }
