// Messages of the set-up that must name their cause, run by the program on copies of the demo: each
// case changes the control text or the zone grid and gives the exit code with the first FATAL entry
// of the stop, or, for a run that goes on, the WARNING it must show once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "e2e_support.h"
#include "split_run_support.h"

namespace set_up_messages_e2e_test {

namespace {

namespace fs = std::filesystem;
using split_run::DemoFiveDays;

struct MessageCase {
  const char* name;
  std::function<std::string(std::string)> control;  // the demo's five days, changed
  std::function<void(const fs::path& dir)> files;   // changes of the copied grids (may be empty)
  int exit_code;
  // Exit code not 0: the first FATAL entry on the console starts with it. Exit code 0: the console
  // holds it once, and no FATAL or ERROR entry.
  std::string message;
};

// The zone grid with 0 in place of its nodata value outside the basin.
void ZeroOutsideTheBasin(const fs::path& dir) {
  const fs::path zones = dir / "grids" / "zones.asc";
  const std::string text = ReadFile(zones);
  const std::size_t data = text.find("nodata_value");
  std::string body = text.substr(text.find('\n', data) + 1);
  for (std::size_t at; (at = body.find("-9999")) != std::string::npos;) body.replace(at, 5, "0");
  WriteFile(zones, text.substr(0, text.find('\n', data) + 1) + body);
}

const std::string kOutputList = "[output_list]\n3\n3\n5\n7\n";
const std::string kPrecipitationTable = "precipitation.tab 2001        # statistics table";
const std::string kOutletArea = "TG 5 (AE = 16.00, f = 1.0)";

const MessageCase kCases[] = {
    // A code of the list that the zone grid does not hold stopped with code 1 and only "exceptions in
    // ModellApplication::init() caught!" as its FATAL entry.
    {"OutputListCodeNotInTheZoneGrid",
     [](std::string t) { return Replaced(t, kOutputList, "[output_list]\n3\n3\n4\n7\n"); }, nullptr, 1,
     "FATAL: \n\n ------ error ------\n\n there is a code in the output list which no zone exists for (4): "
     "[output_list] names the subbasin 4, but the zone grid of the statistics table output/elevation.tab holds only "
     "the codes 3, 5, 7 (codes of the list in ascending order, each a subbasin of the zone grid)\n"},
    {"OutputListSubbasinBeyondTheZoneGrid",
     [](std::string t) { return Replaced(t, kOutputList, "[output_list]\n4\n3\n5\n7\n12\n"); }, nullptr, 1,
     "FATAL: \n\n ------ error ------\n\n there is a code in the output list which no zone exists for (12): "
     "[output_list] names the subbasin 12, but the zone grid of the statistics table output/elevation.tab holds "
     "only the codes 3, 5, 7"},
    // 0 is a subbasin code: the cells outside the basin join it, and the soil grid's nodata there
    // was reported as a hole of the soil grid.
    {"ZoneGridWithZeroOutsideTheBasin", [](std::string t) { return t; }, ZeroOutsideTheBasin, 25,
     "FATAL: the zone grid grids/zones.asc holds the subbasin code 0 in 800 cells, this one among them: 0 is a "
     "subbasin code, not nodata, so these cells belong to the basin, and the other grids hold nodata under them. "
     "Write the zone grid's nodata value (-9999) in its cells outside the basin (grids/soil.asc holds nodata at x/y "
     "= 1/36 with no value within 10 cells to fill it from): In grids/soil.asc is a too big hole at x/y = 1/36!\n"},
    // A lake switched on with ponding off stopped with 215 after an entry that was no FATAL one.
    {"LakeWithoutPonding",
     [](std::string t) {
       return Replaced(split_run::WithLake(t, false), "1                      # ponding: on",
                       "0                      # ponding: off");
     },
     [](const fs::path& dir) {
       for (const fs::path& file : split_run::LakeFiles()) fs::copy(file, dir / file.filename());
     },
     215,
     "FATAL: \n\n=======================================\n!!!! ERROR !!!! \n\nError in initialization method for "
     "[lake_model].\npond_use must be set in unsatzon_model\nfor using the [lake_model]"},
    // Was an INFO entry on standard output only.
    {"CatchmentAreaNotTheZoneGrids",
     [](std::string t) { return Replaced(t, kOutletArea, "TG 5 (AE = 160.0, f = 1.0)"); }, nullptr, 0,
     "WARNING: Basin 5: area in contr.file: 160 <-> zone-grid 16 (adjusted to the latter): the catchment area AE = "
     "160 km2 of \"TG 5\" in [routing_model] is not the 16 km2 that the zone grid gives subbasin 5 and the subbasins "
     "it collects; the run takes 16 km2\n"},
    // Five days of a table of sums over the year: empty below its header, without a word.
    {"TableOfTheYearInAShortRun", [](std::string t) { return t; }, nullptr, 0,
     "WARNING: statistics table output/etp.tab (366 steps per row, from the statcode): the run's 5 steps from 1.1.2000 "
     "24. h to 5.1.2000 24. h complete no row: the table stays empty below its header (a row is written when its "
     "last step is done: choose steps per row that divide the run's steps)\n"},
    {"TableOfThreeDaysInFiveDays",
     [](std::string t) { return Replaced(t, kPrecipitationTable, "precipitation.tab 4003        # statistics table"); },
     nullptr, 0,
     "WARNING: statistics table output/precipitation.tab (3 steps per row, from the statcode): the run's 5 steps from "
     "1.1.2000 24. h to 5.1.2000 24. h complete 1 row, the last covering 1.1.2000 24. h to 3.1.2000 24. h; the last 2 "
     "steps, 4.1.2000 24. h to 5.1.2000 24. h, are in no row (a row is written when its last step is done: choose "
     "steps per row that divide the run's steps)\n"},
};

// The case's name in test output, instead of its bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SetUpMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SetUpMessages, ExitCodeAndMessage) {
  const MessageCase& c = GetParam();
  const fs::path dir = split_run::DemoFolder(std::string("set_up_messages_") + c.name, c.control(DemoFiveDays()));
  if (c.files) c.files(dir);
  const ScopedEnv env{{"OMP_NUM_THREADS", "2"}};
  const FlumoRun r = RunFlumo(dir, "control.ini");
  EXPECT_EQ(r.exit_status, c.exit_code) << r.console;
  if (c.exit_code == 0) {
    EXPECT_EQ(Occurrences(r.console, c.message), 1u) << r.console;
    EXPECT_EQ(r.console.find("FATAL"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
    return;
  }
  const std::size_t at = r.console.find("FATAL: ");
  ASSERT_NE(at, std::string::npos) << r.console;
  EXPECT_EQ(r.console.substr(at, c.message.size()), c.message) << r.console;
  EXPECT_FALSE(fs::exists(dir / "output" / "routed_discharge.tab")) << "stopped at set-up";
}

INSTANTIATE_TEST_SUITE_P(Table, SetUpMessages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace set_up_messages_e2e_test
