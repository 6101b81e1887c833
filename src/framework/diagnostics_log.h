#pragma once

#include <fstream>
#include <iomanip>
#include <iosfwd>
#include <string>

// Levels of a diagnostics entry, given by the prefix of its first text chunk.
enum DiagLevel { DIAG_FATAL = 0, DIAG_ERROR = 1, DIAG_WARNING = 2, DIAG_INFO = 3, DIAG_DEBUG = 4, DIAG_SKIP = 5 };

// The single logger of the program. Every entry goes to the console in full (without level
// prefix and end marker) and, up to the maximum level, as one <line> element to an XML file
// in the FEWS PI "Diag" 1.2 layout. FATAL and ERROR entries also go to the error stream (standard
// error), there with their level prefix, so that a failed run says why where scripts look for it.
// Every text is written as UTF-8: a byte that does not belong to a valid UTF-8 sequence is taken
// as a Latin-1 character. An entry is a chain of insertions ended by a chunk that ends with
// "[end-entry]". Not thread-safe: callers inside parallel loops serialise whole entries.
class DiagnosticsLog {
 public:
  // Default file name "Flumo_Diag.xml", maximum level DEBUG.
  DiagnosticsLog();
  // An empty file name means "Flumo_Diag.xml". Throws 320 when no file can be created.
  DiagnosticsLog(const std::string& file_name, int max_level);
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
  // Pushes what has been written so far, an open entry included, to the console and the file.
  void Flush();

  const std::string& FileName() const { return file_name_; }
  int MaxLevel() const { return max_level_; }

  // The escaped form of a text chunk as it goes into the XML file.
  static std::string EscapeXml(const std::string& text);
  // text with every byte outside a valid UTF-8 sequence turned into the UTF-8 form of that byte
  // taken as Latin-1 (0xB4, the acute accent, becomes 0xC2 0xB4).
  static std::string AsUtf8(const std::string& text);

 private:
  void Open(const std::string& file_name);
  void BeginLine();
  template <typename T>
  DiagnosticsLog& InsertValue(const T& value);
  bool FileOk() const { return file_.is_open() && file_.good(); }

  int process_number_ = 0;
  std::ofstream file_;
  std::ostream* console_;
  std::ostream* errors_ = nullptr;  // FATAL and ERROR entries, with their prefix
  bool to_errors_ = false;          // the entry's current level goes to the error stream
  bool entry_start_ = true;
  bool suppressed_ = false;
  int current_level_ = 0;
  std::string pending_;
  std::string file_name_;
  int max_level_ = DIAG_DEBUG;
  bool closed_ = false;
};
