#include "main/output_folder_lock.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "code_of.h"
#include "framework/diagnostics_log.h"
#include "temp_dir.h"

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

// Runs claim in a child process as a user that may not write this user's files (nobody, when this
// is root; else this user, with the lock file made read-only by prepare). Returns the code thrown
// (0: none) and the console text.
std::pair<int, std::string> ClaimAsOtherUser(const std::function<void()>& prepare) {
  prepare();
  if (::geteuid() != 0 && fs::exists("out/flumo.lock")) fs::permissions("out/flumo.lock", fs::perms::owner_read);
  int channel[2];
  if (::pipe(channel) != 0) return {-1, "no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    int code = 0;
    std::string text;
    {
      std::ostringstream console;
      DiagnosticsLog log("/dev/null", DIAG_DEBUG, console);
      OutputFolderLock lock;
      try {
        lock.Acquire("out/", "other.ini", log);
      } catch (int thrown) {
        code = thrown;
      }
      text = console.str();
    }
    (void)!::write(channel[1], text.data(), text.size());
    ::_exit(code);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

struct OtherUserCase {
  const char* label;
  bool held;       // a run of this user holds the folder
  bool lock_file;  // a lock file stands (else the folder is read-only and holds none)
  int code;
  const char* message;
};

class LockFileOfAnotherUser : public testing::TestWithParam<OtherUserCase> {};

// A lock file the claimant may not write: held by another user's run, the folder is in use (not
// "Permission denied"); not held, a permission problem that names the file's user; a folder that
// cannot be written keeps the system's reason.
TEST_P(LockFileOfAnotherUser, FolderInUseIsToldApartFromAPermissionProblem) {
  const OtherUserCase& c = GetParam();
  ScopedTestCwd cwd(std::string("folder_lock_other_") + c.label);
  fs::create_directory("out");
  fs::permissions(cwd.Dir(), fs::perms::all);
  fs::permissions("out", c.lock_file ? fs::perms::all
                                     : fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
  Log log;
  OutputFolderLock holder;
  const auto [code, console] = ClaimAsOtherUser([&] {
    if (c.held) holder.Acquire("out/", "holder.ini", log.log);
    if (!c.held && c.lock_file) WriteFile("out/flumo.lock", "process 1\ncontrol file killed.ini\n");
  });
  const struct passwd* me = ::getpwuid(::geteuid());
  ASSERT_NE(me, nullptr);
  std::string expected = c.message;
  if (const std::size_t at = expected.find("<user>"); at != std::string::npos) expected.replace(at, 6, me->pw_name);
  EXPECT_EQ(code, c.code) << console;
  EXPECT_NE(console.find(expected), std::string::npos) << console;
  if (c.held) {
    EXPECT_NE(console.find("control file holder.ini"), std::string::npos) << console;
  }
  if (fs::exists("out/flumo.lock")) fs::permissions("out/flumo.lock", fs::perms::owner_read | fs::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockFileOfAnotherUser,
    testing::Values(OtherUserCase{"held", true, true, OutputFolderLock::kFolderInUse,
                                  "the output folder out/ is in use by another run of user <user> (process "},
                    OtherUserCase{"left", false, true, 26,
                                  "cannot take the lock file out/flumo.lock of the output folder out/: it belongs to "
                                  "user <user> and this user may not write it (no run holds it now"},
                    OtherUserCase{
                        "folder_read_only", false, false, 26,
                        "cannot create the lock file out/flumo.lock of the output folder out/: Permission denied"}),
    [](const testing::TestParamInfo<OtherUserCase>& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace output_folder_lock_test
