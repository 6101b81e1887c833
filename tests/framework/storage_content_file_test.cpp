#include "framework/storage_content_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "log_capture.h"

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

}  // namespace
