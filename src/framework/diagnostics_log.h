#pragma once

#include <chrono>
#include <fstream>
#include <iomanip>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

// Levels of a diagnostics entry, given by the prefix of its first text chunk.
enum DiagLevel { DIAG_FATAL = 0, DIAG_ERROR = 1, DIAG_WARNING = 2, DIAG_INFO = 3, DIAG_DEBUG = 4, DIAG_SKIP = 5 };

// The single logger of the program. Every entry goes, up to the maximum level, as one <line>
// element to an XML file in the FEWS PI "Diag" 1.2 layout, and in full to one console stream:
// FATAL, ERROR and WARNING entries to the error stream (standard error) with their level prefix,
// every other entry to standard output without it. An entry is collected and written in one
// piece when it ends (standard output flushed before anything goes to standard error), so that
// with both streams on one terminal or pipe every message shows once, whole and in order. With no
// error stream (tests) every entry goes to the console without prefix.
// Every text is written as UTF-8: a byte that does not belong to a valid UTF-8 sequence is taken
// as a Latin-1 character. An entry is a chain of insertions ended by a chunk that ends with
// "[end-entry]". Callers inside parallel loops serialise whole entries; each insertion holds the
// log's lock, so that another thread can end the log between two of them (CloseFromOtherThread).
class DiagnosticsLog {
 public:
  // Default file name "Flumo_Diag.xml", maximum level DEBUG.
  DiagnosticsLog();
  // An empty file name means "Flumo_Diag.xml". Throws 320 when no file can be created.
  DiagnosticsLog(const std::string& file_name, int max_level);
  // Same, and with hold_file the file is only tried (its folder writable) and left as it is until
  // StartFile: its lines wait in memory, so that a run that may not start leaves another run's
  // file whole.
  DiagnosticsLog(const std::string& file_name, int max_level, bool hold_file);
  // Same, with another stream as the console and no error stream (used by tests).
  DiagnosticsLog(const std::string& file_name, int max_level, std::ostream& console);
  // Same, with other streams as the console and the error stream (used by tests).
  DiagnosticsLog(const std::string& file_name, int max_level, std::ostream& console, std::ostream& errors);
  ~DiagnosticsLog();
  DiagnosticsLog(const DiagnosticsLog&) = delete;
  DiagnosticsLog& operator=(const DiagnosticsLog&) = delete;

  DiagnosticsLog& operator<<(const char* chunk);
  DiagnosticsLog& operator<<(const std::string& chunk);
  DiagnosticsLog& operator<<(int value);
  DiagnosticsLog& operator<<(long value);
  DiagnosticsLog& operator<<(long long value);
  DiagnosticsLog& operator<<(unsigned int value);
  DiagnosticsLog& operator<<(unsigned long value);
  DiagnosticsLog& operator<<(double value);
  DiagnosticsLog& operator<<(float value);
  DiagnosticsLog& operator<<(char value);
  DiagnosticsLog& operator<<(const void* value);
  DiagnosticsLog& operator<<(decltype(std::setw(0)) width);

  // Writes the end of the XML file (closing an open line, the finish line and "</Diag>") and
  // closes it. Called by the destructor; safe to call more than once.
  void Close();
  // A held file is emptied and receives every line so far; from then on lines go straight to it,
  // and it stays locked (flock) until the log closes it. Close starts a held file too. Nothing when
  // the file is not held. When another process holds the file locked (a run started in the same
  // working folder with another output folder), the file is left as it is and still held, and the
  // text naming that process ("process 1234: flumo a.ini") is returned; else empty.
  std::string StartFile();
  // A held file is given up: it is never written. Nothing when the file is not held.
  void DiscardFile();
  // Pushes what has been written so far, an open entry included, to the console and the file.
  void Flush();
  // For a thread that ends the process at once while the program goes on (a second termination
  // signal): waits up to wait for the insertion in progress, ends an open entry, logs text (a
  // "FATAL: " entry) and closes the file (Close). The lock is kept, so nothing more reaches the log
  // or the file before the caller ends the process. False, with nothing done, when the lock could
  // not be had in time.
  bool CloseFromOtherThread(const std::string& text, std::chrono::milliseconds wait);
  // Entries with the prefix "WARNING: ", and with "ERROR: " or "FATAL: ", logged so far.
  int WarningCount() const { return warning_count_; }
  int ErrorCount() const { return error_count_; }

  const std::string& FileName() const { return file_name_; }
  int MaxLevel() const { return max_level_; }

  // The escaped form of a text chunk as it goes into the XML file.
  static std::string EscapeXml(const std::string& text);
  // text with every byte outside a valid UTF-8 sequence turned into the UTF-8 form of that byte
  // taken as Latin-1 (0xB4, the acute accent, becomes 0xC2 0xB4).
  static std::string AsUtf8(const std::string& text);

 private:
  void Open(const std::string& file_name);
  // Opens the file (truncating it), or with a held file only checks that it could be written.
  bool TryOpen(const std::string& file_name);
  void BeginLine();
  template <typename T>
  DiagnosticsLog& InsertValue(const T& value);
  // The open entry's text goes to the stream of its level; ends: the message is complete.
  void EmitSegment(bool ends);
  void BeginSegment(bool prefixed);
  bool ToErrors() const;
  static const char* PrefixText(int level);
  bool FileOk() const { return holding_ || (file_buffer_ && file_.good()); }
  // Opens the file itself, empty, through LinkSafeFile. With in_use, the file is locked first: when
  // another process holds it, false with that process named in *in_use and the file untouched.
  bool OpenFile(const std::string& file_name, std::string* in_use = nullptr);
  // The INFO entry about a replaced link at the file's name, once the file is open.
  void ReportReplaced();
  std::ostream& Xml() { return holding_ ? static_cast<std::ostream&>(held_) : file_; }

  int process_number_ = 0;
  // The file, written through its descriptor as LinkSafeFile opened it (never through a link).
  std::unique_ptr<std::streambuf> file_buffer_;
  std::ostream file_{nullptr};
  std::string replaced_;        // how LinkSafeFile replaced a link at the file's name, for an INFO entry
  bool holding_ = false;        // the file's lines wait in held_ until StartFile
  std::ostringstream held_;
  std::ostream* console_;
  std::ostream* errors_ = nullptr;  // FATAL, ERROR and WARNING entries, with their prefix
  std::ostringstream segment_;      // console text of the open entry (since its last level change)
  bool segment_open_ = false;
  bool prefix_written_ = false;      // a Flush already wrote the open entry's prefix
  bool console_line_open_ = false;   // standard output's last line has no line end yet
  int warning_count_ = 0;
  int error_count_ = 0;
  bool entry_start_ = true;
  bool suppressed_ = false;
  int current_level_ = 0;
  std::string pending_;
  std::string file_name_;
  int max_level_ = DIAG_DEBUG;
  bool closed_ = false;
  // Held by every public member that writes; recursive, as they call each other.
  std::recursive_timed_mutex guard_;
};
