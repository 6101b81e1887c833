#include "framework/diagnostics_log.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <memory>
#include <sstream>

#include "diag_xml.h"
#include "temp_dir.h"

namespace diagnostics_log_test {

namespace {

using Lines = std::vector<DiagLine>;

// A log writing to a file in a fresh directory and to a string console.
class DiagnosticsLogTest : public ::testing::Test {
 protected:
  void Open(int max_level, const std::string& test_name) {
    dir_ = TestDir(test_name);
    path_ = dir_ / "diag.xml";
    log_ = std::make_unique<DiagnosticsLog>(path_.string(), max_level, console_);
  }
  // Destroys the log and returns the entries of its well-formed file.
  Lines Finish() {
    log_.reset();
    Lines lines;
    const std::string error = ParseDiagXml(ReadFile(path_), lines);
    EXPECT_EQ(error, "") << ReadFile(path_);
    return lines;
  }
  DiagnosticsLog& log() { return *log_; }

  std::ostringstream console_;
  std::filesystem::path dir_, path_;
  std::unique_ptr<DiagnosticsLog> log_;
};

TEST_F(DiagnosticsLogTest, LevelFilterKeepsConsoleWhole) {
  Open(DIAG_WARNING, "log_filter");
  log() << "INFO: " << "x" << "[end-entry]";
  log() << "WARNING: " << "y" << 3 << "[end-entry]";
  log() << "DEBUG: z" << "[end-entry]";
  log() << "ERROR: e[end-entry]";
  log() << "FATAL: f" << "[end-entry]";
  EXPECT_EQ(console_.str(), "x\ny3\nz\ne\nf\n");
  EXPECT_EQ(Finish(), (Lines{{2, "y3"}, {1, "e"}, {0, "f"}}));
}

TEST_F(DiagnosticsLogTest, EntryLineIsWrittenByteForByte) {
  Open(DIAG_DEBUG, "log_bytes");
  log() << "WARNING: " << "y" << 3 << "[end-entry]";
  log_.reset();
  const std::string xml = ReadFile(path_);
  EXPECT_NE(xml.find("\"/>\n\t<line level=\"2\" description= \"y3\"/>\n\t<line level=\"3\" description= \"Flumo finished"),
            std::string::npos)
      << xml;
}

TEST_F(DiagnosticsLogTest, EntryBeginningWithNumberIsDebug) {
  Open(DIAG_INFO, "log_number_info");
  log() << 5 << " cells" << "[end-entry]";
  EXPECT_EQ(Finish(), Lines{});
  EXPECT_EQ(console_.str(), "5 cells\n");

  Open(DIAG_DEBUG, "log_number_debug");
  log() << 5 << " cells" << "[end-entry]";
  EXPECT_EQ(Finish(), (Lines{{4, "5 cells"}}));
}

TEST_F(DiagnosticsLogTest, TextWithoutPrefixIsDebug) {
  Open(DIAG_INFO, "log_noprefix");
  log() << "plain" << "[end-entry]";
  log() << "INFO: shown" << "[end-entry]";
  EXPECT_EQ(Finish(), (Lines{{3, "shown"}}));
}

TEST_F(DiagnosticsLogTest, PrefixInsideEntryOpensNewLine) {
  Open(DIAG_DEBUG, "log_midprefix");
  log() << "FATAL: " << "a" << "ERROR: " << "b" << "[end-entry]";
  log() << "FATAL: c" << "INFO: d" << 7 << "[end-entry]";
  EXPECT_EQ(console_.str(), "ab\ncd7\n");
  EXPECT_EQ(Finish(), (Lines{{0, "a"}, {1, "b"}, {0, "c"}, {3, "d7"}}));
}

TEST_F(DiagnosticsLogTest, PrefixInsideEntryAcrossTheFilter) {
  // Suppressed part first, then a part that is written; and the other way round.
  Open(DIAG_FATAL, "log_midprefix_filter");
  log() << "INFO: a" << 1 << "FATAL: b" << "[end-entry]";
  log() << "FATAL: c" << "INFO: d" << 2 << "[end-entry]";
  log() << "FATAL: e" << "SKIP: menu" << "[end-entry]";
  EXPECT_EQ(console_.str(), "a1b\ncd2\nemenu\n");
  EXPECT_EQ(Finish(), (Lines{{0, "b"}, {0, "c"}, {0, "e"}}));
}

TEST_F(DiagnosticsLogTest, PrefixCountsOnlyAtStartOfChunk) {
  Open(DIAG_DEBUG, "log_prefix_start");
  log() << "x FATAL: y" << "[end-entry]";
  log() << "WARNING: a" << " ERROR: b" << "[end-entry]";
  EXPECT_EQ(console_.str(), "x FATAL: y\na ERROR: b\n");
  EXPECT_EQ(Finish(), (Lines{{4, "x FATAL: y"}, {2, "a ERROR: b"}}));
}

TEST(DiagnosticsLogEscape, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a<b>&'c'", "a&lt;b&gt;&amp;&apos;c&apos;"},
      {"\"d\"", "&quot;d&quot;"},
      {"&lt;", "&amp;lt;"},  // each ampersand replaced once, the result not scanned again
      {"&&", "&amp;&amp;"},
      {"a\nb\n", "a;b;"},
      {"-----", "--"},
      {"---", "--"},
      {"--", "--"},
      {"a---b--c----d", "a--b--c--d"},
      {"", ""},
      {"a\tb\x01" "c\rd", "a\tb?c?d"},  // control characters cannot stand in XML; the tab can
  };
  for (const Case& c : cases) EXPECT_EQ(DiagnosticsLog::EscapeXml(c.in), c.out) << c.in;
}

TEST_F(DiagnosticsLogTest, EscapingDashesAndLineBreaksInFile) {
  Open(DIAG_DEBUG, "log_escape");
  log() << "a<b>&'c'" << "\"d\"" << "[end-entry]";
  log() << "ERROR: -----\nnext line" << "[end-entry]";
  EXPECT_EQ(console_.str(), "a<b>&'c'\"d\"\n-----\nnext line\n");
  EXPECT_EQ(Finish(), (Lines{{4, "a&lt;b&gt;&amp;&apos;c&apos;&quot;d&quot;"}, {1, "--;next line"}}));
}

TEST_F(DiagnosticsLogTest, EndMarkerAloneClosesEntry) {
  Open(DIAG_DEBUG, "log_end_alone");
  log() << "FATAL: x";
  const std::string before = console_.str();
  log() << "[end-entry]";
  EXPECT_EQ(before, "");  // an entry reaches the console whole, when it ends
  EXPECT_EQ(console_.str(), "x\n");
  log_.reset();
  EXPECT_NE(ReadFile(path_).find("\t<line level=\"0\" description= \"x\"/>\n"), std::string::npos);
}

TEST_F(DiagnosticsLogTest, SkipReachesOnlyConsole) {
  Open(DIAG_DEBUG, "log_skip");
  log() << "SKIP: \n\nmenu: " << "[end-entry]";
  log() << "SKIP: a" << 3 << 2.5 << "b" << "[end-entry]";
  EXPECT_EQ(console_.str(), "\n\nmenu: \na32.5b\n");
  EXPECT_EQ(Finish(), Lines{});
}

TEST_F(DiagnosticsLogTest, NumbersAndWidthsOnBothStreams) {
  Open(DIAG_DEBUG, "log_numbers");
  log() << "INFO: " << 0.1 << " " << 1e-7 << " " << 1234567.0 << " " << 50.0 << " " << -3 << " " << 42L
        << std::setw(5) << 7 << "|" << "[end-entry]";
  EXPECT_EQ(console_.str(), "0.1 1e-07 1.23457e+06 50 -3 42    7|\n");
  EXPECT_EQ(Finish(), (Lines{{3, "0.1 1e-07 1.23457e+06 50 -3 42    7|"}}));
}

TEST_F(DiagnosticsLogTest, StringsAreTextChunks) {
  Open(DIAG_DEBUG, "log_strings");
  log() << "WARNING: file " << std::string("a&b.asc") << " missing" << "[end-entry]";
  EXPECT_EQ(Finish(), (Lines{{2, "file a&amp;b.asc missing"}}));
}

TEST_F(DiagnosticsLogTest, NeverWrittenFileIsWellFormed) {
  Open(DIAG_DEBUG, "log_empty");
  EXPECT_EQ(Finish(), Lines{});
  EXPECT_EQ(console_.str(), "");
}

TEST_F(DiagnosticsLogTest, OpenEntryIsClosedAtDestruction) {
  Open(DIAG_DEBUG, "log_open_entry");
  log() << "FATAL: unfinished " << 3;
  EXPECT_EQ(Finish(), (Lines{{0, "unfinished 3"}}));
}

TEST_F(DiagnosticsLogTest, SuppressedOpenEntryLeavesFileWellFormed) {
  Open(DIAG_ERROR, "log_open_suppressed");
  log() << "FATAL: done" << "[end-entry]";
  log() << "INFO: unfinished";
  EXPECT_EQ(Finish(), (Lines{{0, "done"}}));
}

TEST_F(DiagnosticsLogTest, CloseTwiceAndWritingAfterClose) {
  Open(DIAG_DEBUG, "log_close_twice");
  log() << "a" << "[end-entry]";
  log().Close();
  log().Close();
  log() << "FATAL: after" << 1 << "[end-entry]";
  EXPECT_EQ(console_.str(), "a\nafter1\n");
  EXPECT_EQ(Finish(), (Lines{{4, "a"}}));
}

TEST(DiagnosticsLogFile, EmptyNameGivesDefaultFileInWorkingDirectory) {
  ScopedTestCwd cwd("log_default_name");
  std::ostringstream console;
  {
    DiagnosticsLog log("", DIAG_DEBUG, console);
    EXPECT_EQ(log.FileName(), "Flumo_Diag.xml");
    log << "INFO: hello" << "[end-entry]";
  }
  Lines lines;
  EXPECT_EQ(ParseDiagXml(ReadFile(cwd.Dir() / "Flumo_Diag.xml"), lines), "");
  EXPECT_EQ(lines, (Lines{{3, "hello"}}));
  EXPECT_EQ(console.str(), "hello\n");
}

TEST(DiagnosticsLogFile, UnopenablePathFallsBackToDefaultName) {
  ScopedTestCwd cwd("log_fallback");
  std::ostringstream console;
  {
    DiagnosticsLog log("no_such_dir/run.xml", DIAG_DEBUG, console);
    EXPECT_EQ(log.FileName(), "Flumo_Diag.xml");
  }
  EXPECT_EQ(console.str(),
            "(mpi-rank  0) \n ----- Warning -----\n error opening diagnostics output file no_such_dir/run.xml\n"
            "(mpi-rank  0) \nusing default name Flumo_Diag.xml in actual working directory\n -------------------\n\n\n");
  Lines lines;
  EXPECT_EQ(ParseDiagXml(ReadFile(cwd.Dir() / "Flumo_Diag.xml"), lines), "");
}

TEST(DiagnosticsLogFile, NoFileAtAllThrows320) {
  ScopedTestCwd cwd("log_320");
  std::filesystem::create_directory(cwd.Dir() / "Flumo_Diag.xml");  // the default name cannot be a file
  std::ostringstream console;
  try {
    DiagnosticsLog log("no_such_dir/run.xml", DIAG_DEBUG, console);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 320);
  }
  const std::string text = console.str();
  EXPECT_NE(text.find("error opening diagnostics output file no_such_dir/run.xml\n"), std::string::npos);
  EXPECT_NE(text.find("(mpi-rank  0) Error opening diagnostics output file Flumo_Diag.xml: a folder stands at its name"),
            std::string::npos)
      << text;
}

// Every text is written as UTF-8: valid sequences stay, any other byte is taken as Latin-1.
TEST(DiagnosticsLogUtf8, BytesOutsideUtf8AreTakenAsLatin1) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"couldn\xB4t", "couldn\xC2\xB4t"},          // the acute accent of a Latin-1 text
      {"couldn\xC2\xB4t", "couldn\xC2\xB4t"},      // already UTF-8
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},      // a three-byte sequence
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a four-byte sequence
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},          // an overlong form is two Latin-1 bytes
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // a surrogate
      {"end \xE2\x82", "end \xC3\xA2\xC2\x82"},  // a sequence cut by the end of the text
      {"\xFF", "\xC3\xBF"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(DiagnosticsLog::AsUtf8(c.in), c.out) << c.in;
}

TEST_F(DiagnosticsLogTest, LatinOneMessageLeavesTheFileUtf8) {
  Open(DIAG_DEBUG, "log_utf8");
  log() << "WARNING: couldn\xB4t open file \"" << std::string("st\xE4te.txt") << "\"" << "[end-entry]";
  log() << "char " << '\xB4' << "[end-entry]";
  EXPECT_EQ(console_.str(), "couldn\u00b4t open file \"st\u00e4te.txt\"\nchar \u00b4\n");
  EXPECT_EQ(Finish(), (Lines{{2, "couldn\u00b4t open file &quot;st\u00e4te.txt&quot;"}, {4, "char \u00b4"}}));
}

// FATAL, ERROR and WARNING entries go to the error stream alone, there with their prefix, whatever
// the level filter of the file; the others go to the console. A level change inside an entry ends
// the message so far when either level goes to the error stream.
TEST(DiagnosticsLogErrors, FailuresAndWarningsGoToTheErrorStreamAloneWithTheirPrefix) {
  ScopedTestCwd cwd("log_errors");
  std::ostringstream console, errors;
  int warnings = 0, failures = 0;
  {
    DiagnosticsLog log("diag.xml", DIAG_FATAL, console, errors);
    log << "FATAL: error opening " << std::string("a.txt") << " code " << 21 << "[end-entry]";
    log << "WARNING: w" << "[end-entry]";
    log << "ERROR: e" << 1.5 << "[end-entry]";
    log << "INFO: i" << "[end-entry]";
    log << "plain " << 3 << "[end-entry]";
    log << 7 << " number first" << "[end-entry]";
    log << "WARNING: w2 " << "FATAL: f2 " << "INFO: i2" << "[end-entry]";
    log << "INFO: a " << "DEBUG: b" << "[end-entry]";
    log << "FATAL: \nusage: x\n" << "[end-entry]";
    warnings = log.WarningCount();
    failures = log.ErrorCount();
  }
  EXPECT_EQ(errors.str(),
            "FATAL: error opening a.txt code 21\nWARNING: w\nERROR: e1.5\nWARNING: w2 \nFATAL: f2 \nFATAL: \nusage: "
            "x\n\n");
  EXPECT_EQ(console.str(), "i\nplain 3\n7 number first\ni2\na b\n");
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(failures, 4);
}

// Both streams into one: every message once, whole and in the order logged, also when an entry is
// pushed out half-way (a prompt) and when standard output had an open line.
TEST(DiagnosticsLogErrors, BothStreamsOnOneTargetShowEachMessageOnceInOrder) {
  ScopedTestCwd cwd("log_one_target");
  std::ostringstream both;
  {
    DiagnosticsLog log("diag.xml", DIAG_DEBUG, both, both);
    log << "step 1 " << "[end-entry]";
    log << "FATAL: in modul " << std::string("unsatzon_model") << ":\ninvalid method (" << 4 << ")" << "[end-entry]";
    log << "INFO: progress " << 50;
    log.Flush();
    log << " %" << "WARNING: no flow travel time grid" << "[end-entry]";
    log << "ERROR: half";
    log.Flush();
    log << " and half" << "[end-entry]";
    log << "the end" << "[end-entry]";
  }
  EXPECT_EQ(both.str(),
            "step 1 \nFATAL: in modul unsatzon_model:\ninvalid method (4)\nprogress 50 %\nWARNING: no flow travel time "
            "grid\nERROR: half and half\nthe end\n");
}

}  // namespace

}  // namespace diagnostics_log_test
