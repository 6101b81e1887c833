#include "framework/storage_content_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "log_capture.h"
#include "temp_dir.h"

namespace storage_content_file_test {

namespace {

std::string WriteTemp(const std::string& name, const std::string& text) {
  const auto path = (std::filesystem::temp_directory_path() / ("flumo_scf_" + name)).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(StorageContentFile, AgreementRuleOfStoredAndControlValues) {
  struct Case {
    double stored, control;
    bool disagrees;
  } cases[] = {
      {100.0, 100.0, false},     {100.0009, 100.0, false},  // relative 9e-6
      {100.002, 100.0, true},    {1.0, 1.000005, false},    // relative 5e-6
      {0.0, 0.0, false},         {0.0, 1e-7, true},         // a stored 0 agrees only with 0
      {1e-7, 0.0, true},         {-2.0, -2.00001, false},
      {123.45678, 123.456781, false},  // six significant digits written, eight held
      {std::nan(""), 1.0, true},       // nan would agree with every value
      {HUGE_VAL, HUGE_VAL, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StorageContentFile::Disagrees(c.stored, c.control), c.disagrees) << c.stored << " vs " << c.control;
}

TEST(StorageContentFile, SectionSearchFindsTheWordAnywhereAndReadsOnAfterIt) {
  const auto path = WriteTemp("search.txt",
                              "[routing_model]\n1 (a)\n\n[unsatzon_model]\n2 (number of subasins)\n"
                              "7\t3\t(code)\n");
  StorageContentFile file;
  ASSERT_TRUE(file.OpenForReading(path));
  ASSERT_TRUE(file.FindSection("unsatzon_model"));
  int n = 0;
  ASSERT_TRUE(file.ReadInteger(n));
  EXPECT_EQ(n, 2);
  file.SkipRestOfLine();
  double code = 0;
  ASSERT_TRUE(file.ReadNumber(code));
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(file.FindSection("snow_model"));
}

TEST(StorageContentFile, HeaderOnALastLineWithoutLineBreakIsNotFound) {
  const auto path = WriteTemp("last_line.txt", "[unsatzon_model]\n3 (x)\n\n[snow_model]");
  StorageContentFile file;
  ASSERT_TRUE(file.OpenForReading(path));
  EXPECT_FALSE(file.FindSection("snow_model"));
}

TEST(StorageContentFile, MissingFileCannotBeOpened) {
  StorageContentFile file;
  EXPECT_FALSE(file.OpenForReading("/nonexistent/flumo/storage_0"));
  EXPECT_FALSE(file.FindSection("x"));
}

TEST(StorageContentFile, FirstWriterCreatesAndLaterWritersAppend) {
  const auto path = WriteTemp("writers.txt", "old content of an earlier run\n");
  {
    StorageContentFile file;
    ASSERT_TRUE(file.OpenForWriting(path, false));
    std::fputs("[routing_model]\n\n", file.Handle());
  }
  {
    StorageContentFile file;
    ASSERT_TRUE(file.OpenForWriting(path, true));
    std::fputs("[snow_model]\n\n", file.Handle());
  }
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "[routing_model]\n\n[snow_model]\n\n");
}

TEST(StorageContentFile, MismatchIsFatalWithBothValuesAndCode71) {
  LogCapture capture;
  const int code = CodeThrown(
      [&] { StorageContentFile::ReportMismatch(*capture.log, "(snow model) ", "number of subbasins", 4, 3); });
  EXPECT_EQ(code, 71);
  EXPECT_NE(capture.Text().find("(snow model) error in storage file content reading number of subbasins:\n"
                                "value in actual control is:   4\nbut value in storage file is: 3\nFlumo throws..."),
            std::string::npos)
      << capture.Text();
}

// A state value must be a finite number, and 0 or more where it is an amount; otherwise the FATAL
// entry names the item, the section last found and the file, with the code asked for.
TEST(StorageContentFile, StateValuesAreFiniteAndAmountsNotNegative) {
  using Kind = StorageContentFile::StateValue;
  const struct {
    const char* text;
    Kind kind;
    int code;  // 0: read
    const char* fatal;
  } cases[] = {
      {"-2.5", Kind::kFinite, 0, ""},
      {"0", Kind::kNotNegative, 0, ""},
      {"-0", Kind::kNotNegative, 0, ""},
      {"1e300", Kind::kNotNegative, 0, ""},
      {"-1e6", Kind::kNotNegative, 71, "the value -1e+06 is negative, which no storage can hold"},
      // A round-off below 0 (a few ulps of 1000) is no negative storage; a billionth is.
      {"-2e-13", Kind::kNotNegative, 0, ""},
      {"-1e-9", Kind::kNotNegative, 71, "the value -1e-09 is negative, which no storage can hold"},
      {"nan", Kind::kFinite, 71, "the value nan is no finite number"},
      {"inf", Kind::kNotNegative, 71, "the value inf is no finite number"},
      {"1e999", Kind::kFinite, 71, "the value inf is no finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto path = WriteTemp("state_value.txt", std::string("[snow_model]\n") + c.text + " (QDd[0][1])\n");
    StorageContentFile file;
    ASSERT_TRUE(file.OpenForReading(path));
    ASSERT_TRUE(file.FindSection("snow_model"));
    LogCapture capture;
    double value = 0;
    EXPECT_EQ(CodeThrown([&] { EXPECT_TRUE(file.ReadStateValue(value, *capture.log, "QDd[0][1]", c.kind, c.code)); }),
              c.code);
    if (c.code != 0) {
      EXPECT_NE(capture.Text().find("error in storage file content reading QDd[0][1] in the section [snow_model] of " +
                                    path + ": " + c.fatal),
                std::string::npos)
          << capture.Text();
    }
  }
  // No number at all: false, for the caller's own message.
  const auto path = WriteTemp("state_value.txt", "[snow_model]\nabc\n");
  StorageContentFile file;
  ASSERT_TRUE(file.OpenForReading(path));
  ASSERT_TRUE(file.FindSection("snow_model"));
  LogCapture capture;
  double value = 0;
  EXPECT_FALSE(file.ReadStateValue(value, *capture.log, "QDd[0][1]", Kind::kFinite));
}

// Sections written at the end of a run: the target is replaced only when every section is complete.
// Writers create or append as they would without the transaction, so the file reads the same.
TEST(StorageContentFileTransaction, TargetIsReplacedWholeOnlyAtTheCommit) {
  ScopedTestCwd cwd("scf_commit");
  WriteFile("state.txt_0", "old state\n");
  LogCapture capture;
  StorageContentFile::BeginWrites();
  const auto section = [](const char* text, bool append) {
    StorageContentFile file;
    ASSERT_TRUE(file.OpenForWriting("state.txt_0", append));
    std::fputs(text, file.Handle());
  };
  section("[routing_model]\n1 (a)\n\n", false);
  section("[unsatzon_model]\n2 (b)\n\n", true);
  EXPECT_EQ(ReadFile("state.txt_0"), "old state\n");  // untouched until every section is written
  StorageContentFile::CommitWrites(*capture.log);
  EXPECT_EQ(ReadFile("state.txt_0"), "[routing_model]\n1 (a)\n\n[unsatzon_model]\n2 (b)\n\n");
  EXPECT_FALSE(std::filesystem::exists("state.txt_0.writing"));

  // A first section that appends starts from what the target holds, as appending to it would.
  StorageContentFile::BeginWrites();
  section("[snow_model]\n3 (c)\n\n", true);
  StorageContentFile::CommitWrites(*capture.log);
  EXPECT_EQ(ReadFile("state.txt_0"), "[routing_model]\n1 (a)\n\n[unsatzon_model]\n2 (b)\n\n[snow_model]\n3 (c)\n\n");
  EXPECT_EQ(capture.Text().find("FATAL"), std::string::npos) << capture.Text();
}

// A target whose temporary file cannot be created, or whose writing fails (a full disk: /dev/full
// in place of the temporary file), is FATAL naming it at the commit; the earlier file stays as it
// was and no other writer of the run reaches it.
TEST(StorageContentFileTransaction, FailedTargetIsFatalAndKeepsTheEarlierFile) {
  struct Case {
    const char* name;
    std::function<void()> block;  // makes the temporary file of state.txt_0 unusable
    int code;
    const char* reason;
    bool left;  // the thing in the way is still there: it was never opened as the temporary file
  } cases[] = {
      {"folder in the way", [] { std::filesystem::create_directory("state.txt_0.writing"); }, 26,
       "cannot create state.txt_0.writing: Is a directory", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTestCwd cwd("scf_failed");
    WriteFile("state.txt_0", "old state\n");
    c.block();
    LogCapture capture;
    StorageContentFile::BeginWrites();
    {
      StorageContentFile file;
      if (file.OpenForWriting("state.txt_0", false)) std::fputs("[routing_model]\n", file.Handle());
    }
    {
      StorageContentFile file;
      EXPECT_FALSE(file.OpenForWriting("state.txt_0", true));
    }
    EXPECT_EQ(CodeThrown([&] { StorageContentFile::CommitWrites(*capture.log); }), c.code);
    EXPECT_EQ(ReadFile("state.txt_0"), "old state\n");
    EXPECT_NE(capture.Text().find(std::string("the storage content file state.txt_0 could not be written (") +
                                  c.reason + "); it still holds the state of an earlier run"),
              std::string::npos)
        << capture.Text();
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status("state.txt_0.writing")), c.left);
  }
}

// A symbolic link at the temporary file is replaced, never written through (a full disk is
// shown by the end-to-end test on a small file system).
TEST(StorageContentFileTransaction, LinkAtTheTemporaryFileIsReplacedNotFollowed) {
  ScopedTestCwd cwd("scf_link");
  WriteFile("elsewhere.txt", "someone else's\n");
  std::filesystem::create_symlink("elsewhere.txt", "state.txt_0.writing");
  LogCapture capture;
  StorageContentFile::BeginWrites();
  {
    StorageContentFile file;
    ASSERT_TRUE(file.OpenForWriting("state.txt_0", false));
    std::fputs("[routing_model]\n", file.Handle());
  }
  EXPECT_EQ(CodeThrown([&] { StorageContentFile::CommitWrites(*capture.log); }), 0);
  EXPECT_EQ(ReadFile("state.txt_0"), "[routing_model]\n");
  EXPECT_EQ(ReadFile("elsewhere.txt"), "someone else's\n");
}

// A failure elsewhere at the end of the run discards the transaction: the earlier file stays and the
// temporary file goes.
TEST(StorageContentFileTransaction, DiscardLeavesTheEarlierFile) {
  ScopedTestCwd cwd("scf_discard");
  WriteFile("state.txt_0", "old state\n");
  StorageContentFile::BeginWrites();
  {
    StorageContentFile file;
    ASSERT_TRUE(file.OpenForWriting("state.txt_0", false));
    std::fputs("[routing_model]\n", file.Handle());
  }
  StorageContentFile::DiscardWrites();
  EXPECT_EQ(ReadFile("state.txt_0"), "old state\n");
  EXPECT_FALSE(std::filesystem::exists("state.txt_0.writing"));
  // Outside a transaction a section goes to its target at once.
  {
    StorageContentFile file;
    ASSERT_TRUE(file.OpenForWriting("state.txt_0", false));
    std::fputs("new\n", file.Handle());
  }
  EXPECT_EQ(ReadFile("state.txt_0"), "new\n");
}

}  // namespace

}  // namespace storage_content_file_test
