// Output names that stay inside the output folder, opening without following symbolic links, and
// the run's transaction of staged files.
#include "framework/output_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/output_transaction.h"
#include "temp_dir.h"

namespace output_file_test {

namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Writes text to path through OutputFile::Open; false with the reason when it cannot be opened.
bool Write(const fs::path& path, const char* mode, const std::string& text, std::string& reason) {
  std::FILE* file = OutputFile::Open(path.string(), mode, reason);
  if (!file) return false;
  std::fputs(text.c_str(), file);
  return std::fclose(file) == 0;
}

struct NameCase {
  const char* name;
  bool inside;
};

class OutputNameFaults : public testing::TestWithParam<NameCase> {};

TEST_P(OutputNameFaults, DotDotComponentsAndAbsolutePathsLeaveTheFolder) {
  EXPECT_EQ(OutputFile::NameFault(GetParam().name).empty(), GetParam().inside) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, OutputNameFaults,
                         testing::Values(NameCase{"qg.tab", true}, NameCase{"grids/zones.$cx", true},
                                         NameCase{"..hidden/x..tab", true}, NameCase{"a/./b.asc", true},
                                         NameCase{"../qg.tab", false}, NameCase{"../../qg.tab", false},
                                         NameCase{"grids/../../qg.tab", false}, NameCase{"grids/..", false},
                                         NameCase{"/tmp/qg.tab", false}, NameCase{"~/qg.tab", false}));

TEST(OutputFile, SymbolicLinkIsReplacedAndFolderNamesItsReason) {
  const fs::path dir = TestDir("output_file_links");
  Put(dir / "target.txt", "someone else's\n");
  fs::create_symlink(dir / "target.txt", dir / "qg.tab");
  fs::create_symlink(dir / "nowhere.txt", dir / "dangling.tab");
  std::string reason;
  for (const char* mode : {"w", "a+"}) {
    SCOPED_TRACE(mode);
    fs::remove(dir / "qg.tab");
    fs::create_symlink(dir / "target.txt", dir / "qg.tab");
    ASSERT_TRUE(Write(dir / "qg.tab", mode, "rows\n", reason)) << reason;
    EXPECT_FALSE(fs::is_symlink(dir / "qg.tab"));
    EXPECT_EQ(Text(dir / "qg.tab"), "rows\n");
    EXPECT_EQ(Text(dir / "target.txt"), "someone else's\n");
  }
  ASSERT_TRUE(Write(dir / "dangling.tab", "w", "rows\n", reason)) << reason;
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));

  fs::create_directory(dir / "etp_0006.sum");
  EXPECT_FALSE(Write(dir / "etp_0006.sum", "w", "grid\n", reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_FALSE(OutputFile::Probe((dir / "etp_0006.sum").string(), reason));
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_FALSE(OutputFile::Probe((dir / "no_folder" / "x.tab").string(), reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_TRUE(OutputFile::Probe((dir / "new.tab").string(), reason));
  EXPECT_FALSE(fs::exists(dir / "new.tab"));
}

// Inside a transaction files are written into the staging folder under the run's numbers; Commit
// puts them in place (a link at the target replaced) and leaves no staging folder, an uncommitted
// transaction removes them, and a first append continues the earlier file.
TEST(OutputTransaction, StagedUntilCommittedAndRemovedWhenTheRunFails) {
  const fs::path dir = TestDir("output_transaction");
  const std::string folder = dir.string() + "/";
  const fs::path staging = dir / OutputTransaction::kStagingFolder;
  Put(dir / "qg.tab", "earlier run\n");
  Put(dir / "log.txt", "earlier lines\n");
  Put(dir / "target.txt", "someone else's\n");
  fs::create_symlink(dir / "target.txt", dir / "linked.asc");
  std::string reason;
  {
    OutputTransaction failed;
    failed.Begin(folder);
    ASSERT_TRUE(Write(dir / "qg.tab", "w", "failed run\n", reason)) << reason;
    ASSERT_TRUE(Write(dir / "new.asc", "w", "grid\n", reason)) << reason;
    EXPECT_EQ(Text(dir / "qg.tab"), "earlier run\n");
    EXPECT_EQ(Text(staging / "1.qg.tab"), "failed run\n");
    EXPECT_EQ(Text(staging / "2.new.asc"), "grid\n");
    EXPECT_FALSE(fs::exists(dir / "new.asc"));
  }
  EXPECT_EQ(Text(dir / "qg.tab"), "earlier run\n");
  EXPECT_FALSE(fs::exists(staging));

  OutputTransaction good;
  good.Begin(folder);
  ASSERT_TRUE(Write(dir / "qg.tab", "w", "header\n", reason)) << reason;
  ASSERT_TRUE(Write(dir / "qg.tab", "a+", "row\n", reason)) << reason;
  ASSERT_TRUE(Write(dir / "log.txt", "a", "new line\n", reason)) << reason;
  ASSERT_TRUE(Write(dir / "linked.asc", "w", "grid\n", reason)) << reason;
  {
    const OutputTransaction::DirectWrites direct;
    ASSERT_TRUE(Write(dir / "exchange.asc", "w", "now\n", reason)) << reason;
  }
  EXPECT_EQ(Text(dir / "exchange.asc"), "now\n");
  EXPECT_EQ(good.Files(), 3u);
  OutputTransaction::Failure failure;
  ASSERT_TRUE(good.Commit(failure)) << failure.target << ": " << failure.reason;
  EXPECT_EQ(Text(dir / "qg.tab"), "header\nrow\n");
  EXPECT_EQ(Text(dir / "log.txt"), "earlier lines\nnew line\n");
  EXPECT_FALSE(fs::is_symlink(dir / "linked.asc"));
  EXPECT_EQ(Text(dir / "linked.asc"), "grid\n");
  EXPECT_EQ(Text(dir / "target.txt"), "someone else's\n");
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(OutputTransaction::Active(), nullptr);
}

// A file written afresh again and again (a grid of every step) is made anew in the staging folder
// each time: the commit puts the last text in place, whole, also where it is shorter than the
// one before. A staged file that another program put in the run's place before the next write is
// still refused, not replaced.
TEST(OutputTransaction, FileWrittenAfreshEveryStepIsTheLastOneAndStillChecked) {
  const fs::path dir = TestDir("output_transaction_afresh");
  const fs::path staging = dir / OutputTransaction::kStagingFolder;
  std::string reason;
  {
    OutputTransaction run;
    run.Begin(dir.string() + "/");
    for (const char* text : {"step 1\n", "step 2, a longer text\n", "3\n"}) {
      ASSERT_TRUE(Write(dir / "grid.asc", "w", text, reason)) << reason;
      EXPECT_EQ(Text(staging / "1.grid.asc"), text);
    }
    OutputTransaction::Failure failure;
    ASSERT_TRUE(run.Commit(failure)) << failure.target << ": " << failure.reason;
    EXPECT_EQ(Text(dir / "grid.asc"), "3\n");
  }
  OutputTransaction run;
  run.Begin(dir.string() + "/");
  ASSERT_TRUE(Write(dir / "grid.asc", "w", "step 1\n", reason)) << reason;
  fs::remove(staging / "1.grid.asc");
  Put(staging / "1.grid.asc", "another program's\n");
  EXPECT_FALSE(Write(dir / "grid.asc", "w", "step 2\n", reason));
  EXPECT_NE(reason.find("was replaced by another file"), std::string::npos) << reason;
  EXPECT_EQ(Text(staging / "1.grid.asc"), "another program's\n");
  EXPECT_EQ(Text(dir / "grid.asc"), "3\n");
}

// A staging folder is held by one transaction: under another name of the same folder ("./") the
// holder stages on, and a second transaction (another run) cannot take it, with a reason naming
// it; a staging folder that is a symbolic link is never written through.
TEST(OutputTransaction, StagingFolderIsHeldByOneRunAndNeverALink) {
  const fs::path dir = TestDir("output_transaction_held");
  const std::string folder = dir.string() + "/";
  std::string reason;
  OutputTransaction first;
  first.Begin(folder);
  ASSERT_TRUE(Write(dir / "a.tab", "w", "a\n", reason)) << reason;
  ASSERT_TRUE(Write(dir / "./b.tab", "w", "b\n", reason)) << reason;
  {
    OutputTransaction second;
    second.Begin(folder);
    EXPECT_FALSE(Write(dir / "c.tab", "w", "c\n", reason));
    EXPECT_NE(reason.find(".flumo-staging is in use by another run"), std::string::npos) << reason;
  }
  OutputTransaction::Failure failure;
  ASSERT_TRUE(first.Commit(failure)) << failure.target << ": " << failure.reason;
  EXPECT_EQ(Text(dir / "a.tab"), "a\n");
  EXPECT_EQ(Text(dir / "b.tab"), "b\n");

  const fs::path elsewhere = TestDir("output_transaction_elsewhere");
  Put(elsewhere / "x.txt", "someone else's\n");
  fs::create_directory(dir / "linked");
  fs::create_directory_symlink(elsewhere, dir / "linked" / OutputTransaction::kStagingFolder);
  OutputTransaction third;
  third.Begin(folder);
  EXPECT_FALSE(Write(dir / "linked" / "y.tab", "w", "y\n", reason));
  EXPECT_NE(reason.find("linked/.flumo-staging is a symbolic link"), std::string::npos) << reason;
  EXPECT_EQ(Text(elsewhere / "x.txt"), "someone else's\n");
  EXPECT_FALSE(fs::exists(elsewhere / "1.y.tab"));
}

// One folder under several names (the output folder and a tracer's "./" below it, a link to it):
// the files staged under the first name stay when a second name first stages a file there, and
// what a killed run left is still cleared once.
TEST(OutputTransaction, FolderNamedTwoWaysKeepsTheFilesStagedUnderEither) {
  const fs::path dir = TestDir("output_transaction_two_names");
  const fs::path staging = dir / OutputTransaction::kStagingFolder;
  fs::create_directories(staging);
  Put(staging / "7.left_by_a_killed_run.tab", "old\n");
  const fs::path link = dir.parent_path() / "output_transaction_two_names_link";
  fs::remove(link);
  fs::create_directory_symlink(dir, link);
  std::string reason;
  OutputTransaction run;
  run.Begin(dir.string() + "/");
  ASSERT_TRUE(Write(dir / "qg.tab", "w", "header\n", reason)) << reason;
  EXPECT_FALSE(fs::exists(staging / "7.left_by_a_killed_run.tab"));
  for (const fs::path& other : {fs::path(dir.string() + "/./cl_unsat.tab"), link / "cl_routi.tab"}) {
    ASSERT_TRUE(Write(other, "w", "tracer\n", reason)) << reason;
  }
  ASSERT_TRUE(Write(dir / "qg.tab", "a+", "row\n", reason)) << reason;
  OutputTransaction::Failure failure;
  ASSERT_TRUE(run.Commit(failure)) << failure.target << ": " << failure.reason;
  EXPECT_EQ(Text(dir / "qg.tab"), "header\nrow\n");
  EXPECT_EQ(Text(dir / "cl_unsat.tab"), "tracer\n");
  EXPECT_EQ(Text(dir / "cl_routi.tab"), "tracer\n");
  fs::remove(link);
}

// Names the program uses for itself: the lock file beside the lock (not in a folder below it, nor
// after a prefix that is no folder), and the staging folder at any depth.
TEST(OutputFile, ReservedNames) {
  struct Case {
    const char* name;
    const char* prefix;
    bool reserved;
  } cases[] = {
      {"flumo.lock", "output/", true},
      {"flumo.lock", "", true},
      {"grids/flumo.lock", "output/", false},
      {"flumo.lock", "output/run1_", false},
      {".flumo-staging", "output/", true},
      {"grids/.flumo-staging/1.x.asc", "output/", true},
      {"qg.tab.unfinished", "output/", false},
      {".flumo-staging.tab", "output/", false},
      // Compared after normalising the path.
      {"./flumo.lock", "output/", true},
      {".//./flumo.lock", "", true},
      {"grids/./flumo.lock", "output/", false},
      {"./.flumo-staging/1.x", "output/", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputFile::ReservedNameFault(c.name, c.prefix).empty(), !c.reserved) << c.name << " after " << c.prefix;
  }
}

}  // namespace

}  // namespace output_file_test
