// Statistics tables named below a folder of the output folder ("tables/qg.tab"), on copies of the
// demo basin: the missing folders are made inside the output folder; nothing is made through a
// symbolic link there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "split_run_support.h"

namespace output_subfolders_e2e_test {

namespace fs = std::filesystem;

TEST(OutputSubfoldersEndToEnd, FoldersOfATableNameAreMadeInsideTheOutputFolderOnly) {
  const auto threads = QuietThreads();
  const struct {
    const char* name;
    const char* table;  // the name of the subbasin runoff table "qg.tab"
    bool linked;        // output/tables is a symbolic link to a folder outside the output folder
    int exit_status;
  } cases[] = {
      {"one_folder", "tables/qg.tab", false, 0},
      {"two_folders", "tables/daily/qg.tab", false, 0},
      {"through_a_link", "tables/daily/qg.tab", true, 15},
  };
  for (const auto& c : cases) {
    const std::string control = Replaced(split_run::DemoFiveDays(), "\nqg.tab 2001", std::string("\n") + c.table + " 2001");
    const fs::path dir = split_run::DemoFolder(std::string("subfolders_") + c.name, control);
    if (c.linked) {
      fs::create_directories(dir / "outside");
      fs::create_directory_symlink("../outside", dir / "output" / "tables");
    }
    const FlumoRun run = RunFlumo(dir, "control.ini");
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name << "\n" << run.console;
    if (c.linked) {
      EXPECT_TRUE(fs::is_empty(dir / "outside")) << c.name;
      continue;
    }
    const std::string table = ReadFile(dir / "output" / c.table);
    EXPECT_EQ(table.rfind("YY", 0), 0u) << c.name << "\n" << table;
    EXPECT_EQ(TableValues(table).size(), 5u) << c.name;
  }
}

}  // namespace output_subfolders_e2e_test
