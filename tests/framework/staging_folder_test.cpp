// A staging folder as a run holds it: the path between two held folders as the record names it,
// the owner mark of a cut commit (honoured while the record stands), and the identity of a staged
// file (a file made after one removed is another, even on the same inode number).
#include "framework/staging_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"

namespace staging_folder_test {

namespace {

namespace fs = std::filesystem;

int OpenFolder(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// The path from one folder to another, as a record entry's base or an owner mark names it.
TEST(StagingFolder, PathBetweenFolders) {
  const ScopedTestCwd cwd("staging_between");
  for (const char* folder : {"output/grids", "out1", "out2/deep"}) fs::create_directories(folder);
  fs::create_directory_symlink("output", "link_to_output");
  struct Case {
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"output", ".", ".."},
      {"output/grids", "output", ".."},
      {"output", "output/grids", "grids"},
      {"out1", "out2/deep", "../out2/deep"},
      {".", ".", "."},
      {"link_to_output/grids", ".", "../.."},  // as the system resolves the folders, not the names
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const int from = OpenFolder(c.from);
    const int to = OpenFolder(c.to);
    EXPECT_EQ(StagingFolder::PathBetween(from, to), c.expected);
    ::close(from);
    ::close(to);
  }
}

// A sub-folder's staging folder marked by the output folder's commit names that output folder as
// its owner while the record stands; once the record is gone the mark means nothing. The mark
// holds the lock of neither folder: a second take of the marked folder by another holder fails
// only while the first holds it.
TEST(StagingFolder, OwnerMarkHoldsWhileTheRecordStands) {
  const ScopedTestCwd cwd("staging_owner");
  fs::create_directories("output/grids");
  StagingFolder own;
  StagingFolder sub;
  std::string fault;
  ASSERT_TRUE(own.Take("output/", StagingFolder::kName, true, fault)) << fault;
  ASSERT_TRUE(sub.Take("output/grids/", StagingFolder::kName, true, fault)) << fault;
  EXPECT_EQ(sub.Owner(), "");
  ASSERT_TRUE(sub.MarkOwner(own));
  EXPECT_EQ(sub.Owner(), "");  // no record yet: a commit killed before it is no commit
  std::ofstream("output/.flumo-staging/commit") << "flumo commit record 2\nend\n";
  EXPECT_EQ(sub.Owner(), "output/");
  // A mark naming a file that is no commit record (the lock file, a record's name holding anything
  // else) is no commit's.
  const std::string mark = "output/grids/.flumo-staging/" + std::string(StagingFolder::kOwnerMark);
  const std::string kept = ReadFile(mark);
  std::ofstream("output/flumo.lock") << "process 1\n";
  std::ofstream(mark) << "../../flumo.lock\n";
  EXPECT_EQ(sub.Owner(), "");
  std::ofstream("output/grids/.flumo-staging/commit") << "process 1\n";
  std::ofstream(mark) << ".flumo-staging/commit\n";
  EXPECT_EQ(sub.Owner(), "");
  fs::remove("output/grids/.flumo-staging/commit");
  std::ofstream(mark) << kept;
  EXPECT_EQ(sub.Owner(), "output/");

  StagingFolder second;
  EXPECT_FALSE(second.Take("output/grids/", StagingFolder::kName, false, fault));
  EXPECT_NE(fault.find("is in use by another run"), std::string::npos) << fault;
  sub.Close();
  ASSERT_TRUE(second.Take("output/grids/", StagingFolder::kName, false, fault)) << fault;
  EXPECT_EQ(second.Owner(), "output/");

  fs::remove("output/.flumo-staging/commit");
  EXPECT_EQ(second.Owner(), "");
  second.RemoveOwnerMark();
  second.RemoveIfEmpty();
  EXPECT_FALSE(fs::exists("output/grids/.flumo-staging"));
}

// The identity of a file follows the file, not its name: a file made at the name of a removed
// one is another file; a link is no staged file at all.
TEST(StagingFolder, IdentityTellsANewFileFromTheOldOne) {
  const ScopedTestCwd cwd("staging_identity");
  const int here = OpenFolder(".");
  std::ofstream("staged") << "rows\n";
  StagingFolder::Identity first;
  ASSERT_TRUE(StagingFolder::IdentityOf(here, "staged", first));
  StagingFolder::Identity again;
  std::ofstream("staged", std::ios::app) << "more rows\n";
  ASSERT_TRUE(StagingFolder::IdentityOf(here, "staged", again));
  EXPECT_TRUE(again == first);
  fs::remove("staged");
  std::ofstream("staged") << "someone else's\n";
  StagingFolder::Identity replaced;
  ASSERT_TRUE(StagingFolder::IdentityOf(here, "staged", replaced));
  EXPECT_FALSE(replaced == first);
  fs::remove("staged");
  fs::create_symlink("elsewhere", "staged");
  EXPECT_FALSE(StagingFolder::IdentityOf(here, "staged", replaced));
  ::close(here);
}

}  // namespace

}  // namespace staging_folder_test
