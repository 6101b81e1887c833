// Snow slides end to end: the winter basin with the degree-day method with slides (8), its slide
// tables and grids, a restart through the state grids equal to one long run, and the same files at
// 1 and 4 threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace snow_slides_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kWinter = fs::path(FLUMO_FIXTURES) / "snow" / "winter";

// The winter control file with method 8, the slide share grids and binary double grids.
std::string SlideControl() {
  std::string text = ReadFile(kWinter / "control.ini");
  text = Replaced(text, "WriteAsciiGrids = 1", "WriteAsciiGrids = 0\nWriteDoubleGrids = 1");
  text = Replaced(text, "1           # method: degree-day", "8           # method: degree-day with slides");
  text = Replaced(text, "[standard_grids]\n3\n", "[standard_grids]\n7\n");
  text = Replaced(text, "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2 writecode = 0\n",
                  "albedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2 writecode = 0\n"
                  "slides/slidefraction1.asc slidefraction1 0\n"
                  "slides/slidefraction2.asc slidefraction2 0\n"
                  "slides/slidefraction3.asc slidefraction3 0\n"
                  "slides/slidefraction4.asc slidefraction4 0\n");
  text = Replaced(text, "0           # readgrid: cold start\n",
                  "0           # readgrid: cold start\n"
                  "snowtemp.asc\n0\nsnowtemp.tab 0\nsurftemp.asc\n0\nsurftemp.tab 0\n"
                  "input_mass.asc\n3\ninput_mass.tab 2001\n"
                  "mobile_mass.asc\n3\nmobile_mass.tab 2001\n"
                  "deposition.asc\n3\ndeposition.tab 2001\n"
                  "30          # maxDepositionSlope, degrees\n"
                  "40          # maxDepositionFactor, mm\n"
                  "10          # minSlideSlope, degrees\n"
                  "0.2         # slideMassFrac\n"
                  "1           # LWINcorr\n"
                  "1           # LWOUTcorr\n"
                  "1           # EnBalScaling\n");
  return text;
}

FlumoRun RunSlides(const std::string& name, const std::string& control, const fs::path& dir = {}) {
  const fs::path where = dir.empty() ? FreshDir("slides_" + name) : dir;
  CopyFixture("snow/winter/grids", where);
  CopyFixture("snow/winter/stations", where);
  CopyFixture("snow/slides", where);
  WriteFile(where / "control.ini", control);
  return RunFlumo(where, "control.ini");
}

// Rows of a statistics table after its three header lines: the values without the date.
TEST(SnowSlidesRun, SnowSlidesDownAndTheTablesShowIt) {
  const ScopedEnv one_thread{{"OMP_NUM_THREADS", "1"}};
  const FlumoRun run = RunSlides("tables", SlideControl());
  ASSERT_EQ(run.exit_status, 0) << run.console;
  EXPECT_EQ(run.console.find("FATAL"), std::string::npos) << run.console;
  double mobilised = 0;
  double deposited = 0;
  for (const char* table : {"input_mass.tab", "mobile_mass.tab", "deposition.tab"}) {
    const auto rows = TableValues(run.File(table));
    ASSERT_EQ(rows.size(), 80u * 2) << table;
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 4u) << table;
      for (double v : row) EXPECT_GE(v, 0) << table;
      if (std::string(table) == "input_mass.tab") mobilised += row[3];
      if (std::string(table) == "deposition.tab") deposited += row[3];
    }
  }
  EXPECT_GT(mobilised, 0) << "the steep cells of the basin shed snow";
  EXPECT_GT(deposited, 0);
  for (const char* grid : {"input_mass.asc", "mobile_mass.asc", "deposition.asc"}) {
    EXPECT_TRUE(run.Has(grid)) << grid;
  }
  // The same winter without slides keeps a different snow cover.
  std::string plain = Replaced(SlideControl(), "8           # method: degree-day with slides", "1           # method");
  const FlumoRun without = RunSlides("without", plain);
  ASSERT_EQ(without.exit_status, 0) << without.console;
  EXPECT_FALSE(without.File("solid.asc") == run.File("solid.asc"));
}

TEST(SnowSlidesRun, RestartThroughTheStateGridsEqualsOneLongRun) {
  const ScopedEnv one_thread{{"OMP_NUM_THREADS", "1"}};
  const std::string control = SlideControl();
  const FlumoRun whole = RunSlides("restart_whole", control);
  ASSERT_EQ(whole.exit_status, 0) << whole.console;

  const fs::path dir = FreshDir("slides_restart_parts");
  const FlumoRun first = RunSlides(
      "restart_first",
      Replaced(control, "24          # end hour\n20          # end day\n3           # end month", "24\n29\n2"), dir);
  ASSERT_EQ(first.exit_status, 0) << first.console;
  std::string second_control =
      Replaced(control, "12          # start hour\n1           # start day\n1           # start month", "12\n1\n3");
  second_control = Replaced(second_control, "0           # readgrid: cold start", "1           # readgrid");
  second_control = Replaced(second_control, "storage.tab 2001", "storage2.tab 2001");
  second_control = Replaced(second_control, "input_mass.tab 2001", "input_mass2.tab 2001");
  const FlumoRun second = RunSlides("restart_second", second_control, dir);
  ASSERT_EQ(second.exit_status, 0) << second.console;

  for (const char* file : {"solid.asc", "liquid.asc", "total.asc", "input_mass.asc", "deposition.asc"}) {
    EXPECT_TRUE(second.File(file) == whole.File(file)) << file;
  }
  for (const auto& [part, long_name] : std::vector<std::pair<std::string, std::string>>{
           {"storage2.tab", "storage.tab"}, {"input_mass2.tab", "input_mass.tab"}}) {
    const auto long_rows = TableValues(whole.File(long_name));
    const auto second_rows = TableValues(second.File(part));
    ASSERT_EQ(second_rows.size(), 20u * 2) << part;
    const std::size_t offset = long_rows.size() - second_rows.size();
    for (std::size_t k = 0; k < second_rows.size(); ++k) EXPECT_EQ(second_rows[k], long_rows[offset + k]) << k;
  }
}

TEST(SnowSlidesRun, OneAndFourThreadsWriteTheSameFiles) {
  const std::string control = SlideControl();
  FlumoRun runs[2];
  const char* threads[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    const ScopedEnv env{{"OMP_NUM_THREADS", threads[k]}, {"OMP_SCHEDULE", "dynamic,1"}, {"OMP_WAIT_POLICY", "passive"}};
    runs[k] = RunSlides(std::string("threads_") + threads[k], control);
    ASSERT_EQ(runs[k].exit_status, 0) << runs[k].console;
  }
  for (const char* file : {"solid.asc", "liquid.asc", "total.asc", "input_mass.asc", "mobile_mass.asc",
                           "deposition.asc", "storage.tab", "outflow.tab", "input_mass.tab", "deposition.tab"}) {
    ASSERT_TRUE(runs[0].Has(file)) << file;
    EXPECT_TRUE(runs[0].File(file) == runs[1].File(file)) << file;
  }
}

}  // namespace

}  // namespace snow_slides_e2e_test
