// Dynamic glaciers end to end on the mountain basin of tests/fixtures/snow/glacier_run: a run
// over two evaluation dates (30 September 2000 and 2001) updates the glaciers twice with the
// DEBUG volume and area lines in the log, changes the glacier grids, is the same at 1 and 4
// threads, and a run split in two through its state grids before the first date equals one long
// run.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBasin = fs::path(FLUMO_FIXTURES) / "snow" / "glacier_run";

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

FlumoRun RunBasin(const std::string& name, const std::string& control, std::optional<fs::path> where = {}) {
  const fs::path dir = where ? *where : FreshDir("glacier_" + name);
  if (!where || !fs::exists(dir / "grids")) {
    CopyFixture("snow/glacier_run/grids", dir);
    CopyFixture("snow/glacier_run/stations", dir);
  }
  WriteFile(dir / "control.ini", control);
  return RunFlumo(dir, "control.ini");
}

TEST(GlacierRun, TwoEvaluationDatesUpdateTheGlaciersTheSameAtFourThreads) {
  const std::string control = ReadFile(kBasin / "control.ini");
  FlumoRun runs[2];
  const char* threads[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    const ScopedEnv env(
        {{"OMP_NUM_THREADS", threads[k]}, {"OMP_SCHEDULE", "dynamic,1"}, {"OMP_WAIT_POLICY", "passive"}});
    runs[k] = RunBasin(std::string("threads_") + threads[k], control);
    ASSERT_EQ(runs[k].exit_status, 0) << runs[k].console;
  }
  for (const char* file : {"solid.asc", "total.asc", "mb.asc", "oldmb.asc", "gtotal.asc", "firn.stk", "qglac.tab",
                           "qice.tab", "qfirn.tab", "qsnowglac.tab", "mb1.tab", "mb2.tab", "firn.tab",
                           "nosnowglac.tab", "storage.tab"}) {
    ASSERT_TRUE(runs[0].Has(file)) << file;
    EXPECT_TRUE(runs[0].File(file) == runs[1].File(file)) << file;
  }
  const std::string diag = runs[0].File("Flumo_Diag.xml");
  EXPECT_EQ(Count(diag, "Glacierbalance"), 2u) << "once per evaluation date";
  EXPECT_EQ(Count(diag, "Old Volume:"), 4u) << "two glaciers, two dates";
  EXPECT_EQ(Count(diag, "glaciers changed, updating glaicerlist now..."), 2u);
  // The glacier melt reaches the subbasins of the glaciers in summer.
  const std::string total = runs[0].File("qglac.tab");
  EXPECT_NE(total.find("glacier_melt_total(firn+ice)__"), std::string::npos);
}

TEST(GlacierRun, RestartThroughTheStateGridsEqualsOneLongRun) {
  std::string control = ReadFile(kBasin / "control.ini");
  control = Replaced(control, "WriteAsciiGrids = 1", "WriteDoubleGrids = 1");
  const FlumoRun whole = RunBasin("restart_whole", control);
  ASSERT_EQ(whole.exit_status, 0) << whole.console;

  const fs::path dir = FreshDir("glacier_restart_parts");
  const std::string first_control =
      Replaced(control, "24          # end hour\n5           # end day\n10          # end month\n2001",
               "24\n20\n9\n2000");
  const FlumoRun first = RunBasin("restart_first", first_control, dir);
  ASSERT_EQ(first.exit_status, 0) << first.console;
  std::string second_control =
      Replaced(control, "12          # start hour\n1           # start day\n9           # start month",
               "12\n21\n9");
  second_control = Replaced(second_control, "0           # readgrid: cold start", "1           # readgrid");
  second_control = Replaced(second_control, "0           # read grid parameter: cold start", "1");
  const FlumoRun second = RunBasin("restart_second", second_control, dir);
  ASSERT_EQ(second.exit_status, 0) << second.console;
  for (const char* file : {"solid.asc", "liquid.asc", "total.asc", "mb.asc", "oldmb.asc", "gsolid.asc",
                           "gliquid.asc", "gtotal.asc", "firn.stk"}) {
    EXPECT_TRUE(second.File(file) == whole.File(file)) << file;
  }
}

}  // namespace
