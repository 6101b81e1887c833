#include "main/output_folder_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "framework/diagnostics_log.h"
#include "temp_dir.h"
#include "code_of.h"

namespace output_folder_lock_test {

namespace {

namespace fs = std::filesystem;

struct Log {
  std::ostringstream console;
  DiagnosticsLog log{"diag.xml", DIAG_DEBUG, console};
};

// The second claim on a folder in use fails naming the folder and the holder; after the holder lets
// go the lock file is gone and the folder can be taken again. A lock file left by a run that was
// killed (no process holds its lock) does not stand in the way.
TEST(OutputFolderLock, SecondClaimOnAFolderInUseNamesTheFolderAndTheHolder) {
  ScopedTestCwd cwd("folder_lock");
  fs::create_directory("out");
  Log log;
  OutputFolderLock first;
  first.Acquire("out/", "a.ini", log.log);
  ASSERT_TRUE(first.Held());
  EXPECT_EQ(first.Path(), "out/flumo.lock");
  EXPECT_TRUE(ReadFile("out/flumo.lock").starts_with("process " + std::to_string(getpid()) + "\ncontrol file a.ini\n"));

  // Another prefix in the same folder is the same folder.
  OutputFolderLock second;
  EXPECT_EQ(CodeOf([&] { second.Acquire("out/run2_", "b.ini", log.log); }), OutputFolderLock::kFolderInUse);
  EXPECT_FALSE(second.Held());
  EXPECT_NE(log.console.str().find("the output folder out/ is in use by another run (process " +
                                   std::to_string(getpid()) + ";control file a.ini;started "),
            std::string::npos)
      << log.console.str();

  first.Release();
  EXPECT_FALSE(fs::exists("out/flumo.lock"));
  second.Acquire("out/", "b.ini", log.log);
  EXPECT_TRUE(second.Held());
  second.Release();

  WriteFile("out/flumo.lock", "process 1\ncontrol file killed.ini\n");
  OutputFolderLock after_kill;
  after_kill.Acquire("out/", "c.ini", log.log);
  EXPECT_TRUE(after_kill.Held());
  EXPECT_NE(ReadFile("out/flumo.lock").find("control file c.ini\n"), std::string::npos);

  // The working directory when the prefix names no folder; a folder that does not exist.
  OutputFolderLock here;
  here.Acquire("", "d.ini", log.log);
  EXPECT_EQ(here.Path(), "./flumo.lock");
  OutputFolderLock also_here;
  EXPECT_EQ(CodeOf([&] { also_here.Acquire("run_", "d.ini", log.log); }), OutputFolderLock::kFolderInUse);
  OutputFolderLock nowhere;
  EXPECT_EQ(CodeOf([&] { nowhere.Acquire("no_such_folder/", "e.ini", log.log); }), 26);
}

}  // namespace

}  // namespace output_folder_lock_test
