// Files a run writes outside its staged outputs (the diagnostics file, the run log, the lock file,
// the expanded control file) and its outputs, each found as a link to a file elsewhere: the run
// writes a file of its own at the name and says so, and nothing elsewhere changes, byte for byte.
// Each case runs the minimal example for five days.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace written_file_links_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kMinimal = fs::path(FLUMO_FIXTURES) / "../../examples/minimal";

// Every regular file below folder with its content (relative path -> content).
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && !e.is_symlink()) files[fs::relative(e.path(), folder).string()] = ReadFile(e.path());
  }
  return files;
}

fs::path MinimalBasin(const fs::path& basin) {
  fs::create_directories(basin / "output" / "grids");
  for (const char* part : {"grids", "stations"}) fs::copy(kMinimal / part, basin / part, fs::copy_options::recursive);
  std::string text = ReadFile(kMinimal / "control.ini");
  Replace(text, "30          # end day", "5           # end day");
  Replace(text, "4           # end month", "1           # end month");
  WriteFile(basin / "control.ini", text);
  return basin;
}

enum class Link { kSymbolic, kHard };

struct LinkCase {
  const char* label;
  Link link;
  // Names in the working folder where a link to a file elsewhere is put, and those of them the
  // run names in an INFO entry (the others it writes as a new file renamed over the name).
  std::vector<std::string> linked;
  std::vector<std::string> named;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }

class LinkedWrittenFiles : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkedWrittenFiles, NothingElsewhereChangesAndTheReplacementIsNamed) {
  const LinkCase& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const fs::path root = FreshDir(std::string("written_links_") + c.label);
  const fs::path basin = MinimalBasin(root / "basin");
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  for (std::size_t k = 0; k < c.linked.size(); ++k) {
    const fs::path target = outside / ("file" + std::to_string(k));
    WriteFile(target, "someone else's " + c.linked[k] + "\n");
    if (c.link == Link::kSymbolic) {
      fs::create_symlink(target, basin / c.linked[k]);
    } else {
      fs::create_hard_link(target, basin / c.linked[k]);
    }
  }
  const auto before = Files(outside);
  const FlumoRun run = RunFlumo(basin, "control.ini");
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(Files(outside) == before);
  for (const std::string& name : c.linked) {
    struct stat written {};
    if (::lstat((basin / name).c_str(), &written) != 0) continue;  // the lock file goes at the end
    EXPECT_TRUE(S_ISREG(written.st_mode)) << name;
    EXPECT_EQ(written.st_nlink, 1u) << name;
  }
  const std::string kind = c.link == Link::kSymbolic ? "the symbolic link \"" : "the file \"";
  for (const std::string& name : c.named) {
    EXPECT_NE(run.console.find(kind + name + "\""), std::string::npos) << name << "\n" << run.console;
  }
  // The run's own files were written all the same.
  EXPECT_NE(ReadFile(basin / "Flumo_Diag.xml").find("</Diag>"), std::string::npos);
  EXPECT_NE(ReadFile(basin / "modell_0.log").find("at model-end"), std::string::npos);
}

const std::vector<std::string> kWritten = {"Flumo_Diag.xml",          "modell_0.log",       "control.ini.$$$",
                                           "output/temperature.tab",  "output/state.txt_0", "output/grids/dem.$sl",
                                           "output/precipitation.asc"};

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedWrittenFiles,
    testing::Values(LinkCase{"symbolic", Link::kSymbolic, kWritten, {"Flumo_Diag.xml", "modell_0.log"}},
                    LinkCase{"hard",
                             Link::kHard,
                             [] {
                               std::vector<std::string> names = kWritten;
                               names.push_back("output/flumo.lock");
                               return names;
                             }(),
                             {"Flumo_Diag.xml", "modell_0.log", "output/flumo.lock"}}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.label); });

// A working copy made with `cp -al` shares every file with its original: a run in the copy leaves
// the original as it was, and the copy's run log goes on from the original's lines.
TEST(LinkedWrittenFiles, RunInAHardLinkedWorkingCopyLeavesTheOriginalAsItWas) {
  const ScopedEnv env = QuietThreads();
  const fs::path root = FreshDir("written_links_copy");
  const fs::path original = MinimalBasin(root / "original");
  ASSERT_EQ(RunFlumo(original, "control.ini").exit_status, 0);
  fs::copy(original, root / "copy", fs::copy_options::recursive | fs::copy_options::create_hard_links);
  const auto before = Files(original);
  const FlumoRun run = RunFlumo(root / "copy", "control.ini");
  EXPECT_EQ(run.exit_status, 0) << run.console;
  EXPECT_TRUE(Files(original) == before);
  const std::string log = ReadFile(root / "copy" / "modell_0.log");
  EXPECT_EQ(log.rfind(before.at("modell_0.log"), 0), 0u);
  EXPECT_GT(log.size(), before.at("modell_0.log").size());
}

}  // namespace

}  // namespace written_file_links_e2e_test
