// Two outputs that name one file (the same name, another spelling of it, or a path through a
// linked folder; statistics tables, special output files, grids and point files; two lines of one
// section) stop the run at set-up with both sections and lines named, before anything is written:
// a table would be lost or one header end up over the other's rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace shared_output_file_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kMinimal = fs::path(FLUMO_FIXTURES) / "../../examples/minimal";

// [precipitation] writes "precipitation.tab"; the case puts what another output names in place of
// the name [temperature] gives its table, or turns special output on with one file.
struct SharedCase {
  const char* label;
  const char* temperature_table;  // empty: the special output file is special_file
  const char* special_file;
  int code;
  const char* fatal;
  const char* from = "";  // a further edit of the control file: from becomes to
  const char* to = "";
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.label; }

class SharedOutputFile : public testing::TestWithParam<SharedCase> {};

TEST_P(SharedOutputFile, StopsAtSetUpNamingBothOutputs) {
  const SharedCase& c = GetParam();
  const ScopedEnv env = QuietThreads();
  const fs::path dir = FreshDir(std::string("shared_output_") + c.label);
  for (const char* part : {"grids", "stations"}) fs::copy(kMinimal / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output");
  fs::create_directory_symlink(".", dir / "output" / "same");  // the user's own linked folder
  std::string text = ReadFile(kMinimal / "control.ini");
  Replace(text, "30          # end day", "5           # end day");
  Replace(text, "4           # end month", "1           # end month");
  if (*c.temperature_table) {
    Replace(text, "temperature.tab 2001", std::string(c.temperature_table) + " 2001");
  } else {
    Replace(text, "[special_output]\n0           # off\n1440",
            "[special_output]\n1\n1440\nnumfiles = 1;\n{\nheader = points;\nfilename = " + std::string(c.special_file) +
                ";\nentity {ID = temperature; Symbol = T; Xcoords = 3500550; Ycoords = 5601050;}\n}");
  }
  if (*c.from) Replace(text, c.from, c.to);
  WriteFile(dir / "control.ini", text);
  const FlumoRun run = RunFlumo(dir, "control.ini");
  EXPECT_EQ(run.exit_status, c.code) << run.console;
  EXPECT_NE(run.console.find(c.fatal), std::string::npos) << run.console;
  if (c.code != 0) {
    EXPECT_FALSE(fs::exists(dir / "output" / "precipitation.tab"));
  } else {
    EXPECT_TRUE(fs::exists(dir / "output" / "precipitation.tab"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SharedOutputFile,
    testing::Values(
        SharedCase{"same_name", "precipitation.tab", "", 17,
                   "FATAL: the output \"precipitation.tab\" of [precipitation] (line 71 of control.ini) and the "
                   "output \"precipitation.tab\" of [temperature] (line 51 of control.ini) name one file, "
                   "output/precipitation.tab: one file cannot hold two outputs"},
        SharedCase{"dot_folder", "././precipitation.tab", "", 17,
                   "and the output \"././precipitation.tab\" of [temperature] (line 51 of control.ini) name one file"},
        SharedCase{"linked_folder", "same/precipitation.tab", "", 17,
                   "and the output \"same/precipitation.tab\" of [temperature] (line 51 of control.ini) name one "
                   "file"},
        SharedCase{"special_output_file", "", "./precipitation.tab", 17,
                   "FATAL: the output \"./precipitation.tab\" of [special_output] (line 349 of control.ini) and the "
                   "output \"precipitation.tab\" of [precipitation] (line 71 of control.ini) name one file"},
        SharedCase{"names_of_their_own", "tables/temperature.tab", "", 0, "exitcode 0"},
        // A table named like a name a grid's monthly sum takes, and like the storage content file.
        SharedCase{"table_named_like_a_monthly_sum", "precipitation_0001.sum", "", 17,
                   "name one file, output/precipitation_0001.sum (output/precipitation_YYMM.sum): one file cannot "
                   "hold two outputs"},
        SharedCase{"table_named_like_the_storage_content_file", "state.txt_0", "", 17,
                   "FATAL: the output \"state.txt\" of [unsatzon_model] (line 316 of control.ini) and the output "
                   "\"state.txt_0\" of [temperature] (line 51 of control.ini) name one file, output/state.txt_0"},
        // Grids: the grid itself, and a monthly sum under a name derived from another grid's.
        SharedCase{"grid_itself", "temperature.tab", "", 17, "FATAL: the output \"precipitation.asc\" of [precipitation] (line 68 of control.ini) and the output "
                   "\"./precipitation.asc\" of [temperature] (line 48 of control.ini) name one file, "
                   "output/precipitation.asc: one file cannot hold two outputs",
                   "temperature.asc         # result grid\n0 ", "./precipitation.asc\n3 "},
        SharedCase{"grid_monthly_sum", "temperature.tab", "", 17, "the output \"precipitation.dat\" of [temperature] (line 48 of control.ini) name one file, "
                   "output/precipitation_YYMM.sum:",
                   "temperature.asc         # result grid\n0 ", "precipitation.dat\n30"},
        // A point file of the soil's control cell, named like a table.
        SharedCase{"control_point_file", "temperature.tab", "", 17, "FATAL: the output \"precipitation.tab\" of [unsatzon_model] (line 302 of control.ini) and the output "
                   "\"precipitation.tab\" of [precipitation] (line 71 of control.ini) name one file",
                   "0 0         # no control cell\nqbottom.txt", "10 10\nprecipitation.tab"},
        // One name on two lines of one section: two tables, and two point files.
        SharedCase{"table_twice_in_one_section", "temperature.tab", "", 17, "FATAL: the output \"qd.tab\" of [unsatzon_model] (line 246 of control.ini) and the output \"qd.tab\" "
                   "of [unsatzon_model] (line 245 of control.ini) name one file, output/qd.tab", "qi.tab 2001", "qd.tab 2001"},
        SharedCase{"point_file_twice_in_one_section", "temperature.tab", "", 17, "FATAL: the output \"qbottom.txt\" of [unsatzon_model] (line 303 of control.ini) and the output "
                   "\"qbottom.txt\" of [unsatzon_model] (line 302 of control.ini) name one file",
                   "0 0         # no control cell\nqbottom.txt\ntheta.txt", "10 10\nqbottom.txt\nqbottom.txt"}),
    [](const testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.label); });

}  // namespace

}  // namespace shared_output_file_e2e_test
