// Silting-up in the demo basin from January to March with a weak crust (method 2): the five grids
// and the direct-runoff table are written, the crust sends part of the water at the surface off
// as direct runoff (never more than arrives), with surface routing on the surface water balance
// closes, an expression that fails stops the run with 403, and the files are the same at 1 and 4
// threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace silting_up_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// The demo until 31 March with the silting-up method and the lines after the readgrid flag.
std::string DemoControl(const std::string& method, const std::string& tail, bool surface_routing = false) {
  std::string text = ReadFile(kDemo / "control.ini");
  text = Replaced(text, "24          # end hour\n31          # end day\n12          # end month",
                  "24          # end hour\n31          # end day\n3           # end month");
  text = Replaced(text, "1                             # method: the parametric crust", method);
  text = Replaced(text, "0                             # readgrid: the state grids start at 0\n",
                  "0                             # readgrid\n" + tail);
  // Without surface routing the day's direct runoff can only come from the day's water input (with
  // it, surface water left from earlier days joins it).
  if (!surface_routing) text = Replaced(text, "[SurfaceRoutingModel]\n1 ", "[SurfaceRoutingModel]\n0 ");
  // With it, four sub-steps of the soil, surface routing and groundwater a day.
  if (surface_routing) {
    text = Replaced(text, "[soil_surface_groundwater_substeps]\n1\n", "[soil_surface_groundwater_substeps]\n4\n");
  }
  return text;
}

// A weak crust: 0.1 mm/h when fresh, 0.02 mm/h when fully developed (2.4 mm a day at most).
const std::string kWeakCrustLines = "0.1\n0.02\n0\n0\n0.013\n-1.03\n0.7\n-0.19\n";
const std::string kWeakCrust = DemoControl("2", kWeakCrustLines);

FlumoRun RunDemo(const std::string& name, const std::string& control, const char* threads) {
  const fs::path dir = FreshDir("silting_up_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::create_directories(dir / "output" / "grids");
  WriteFile(dir / "control.ini", control);
  ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  return RunFlumo(dir, "control.ini");
}

TEST(SiltingUpEndToEnd, WeakCrustSendsPartOfTheWaterOff) {
  const FlumoRun r = RunDemo("weak_crust", kWeakCrust, "1");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  for (const char* file : {"output/silting_disposition.asc", "output/rain_pause.asc", "output/kinetic_energy.asc",
                           "output/tillage_days.asc", "output/silting_runoff.asc", "output/silting_runoff.tab"}) {
    EXPECT_TRUE(r.Has(file)) << file;
  }
  // The water input of the soil is the throughfall; the crust's direct runoff is a part of it.
  const auto throughfall = TableValues(r.File("output/throughfall.tab"));
  const auto runoff = TableValues(r.File("output/silting_runoff.tab"));
  ASSERT_EQ(runoff.size(), 91u);
  ASSERT_EQ(throughfall.size(), runoff.size());
  double total_runoff = 0, total_throughfall = 0;
  for (std::size_t d = 0; d < runoff.size(); ++d) {
    for (std::size_t z = 0; z < 4; ++z) {
      EXPECT_GE(runoff[d][z], 0) << "day " << d + 1;
      EXPECT_LE(runoff[d][z], throughfall[d][z] + 1e-3) << "day " << d + 1 << " column " << z;
    }
    total_runoff += runoff[d][3];
    total_throughfall += throughfall[d][3];
  }
  EXPECT_GT(total_runoff, 0.05 * total_throughfall) << "the weak crust sends water off";
  EXPECT_LT(total_runoff, total_throughfall);
  // The crust develops: the grassland cells carry a disposition and a time since tillage.
  const std::string disposition = r.File("output/silting_disposition.asc");
  EXPECT_NE(disposition.find("ncols"), std::string::npos);
}

// With surface routing on and four sub-steps a day, the crust's direct runoff and the water
// surface routing keeps on the surface from one sub-step and one day to the next return to the
// soil once: per subbasin, the water at the soil surface of the run (the
// throughfall) equals the infiltration, the direct runoff surface routing delivered and the water
// left on the surface at the end. What this does not count (water still in the flow-time zones and
// the linear storage of surface routing, groundwater reaching the surface, transpiration served
// from the surface water) stays within 3 %; the water lost between sub-steps when the soil did not
// take it up again was about 30 %. The files are the same at 1 and 4 threads.
TEST(SiltingUpEndToEnd, WithSurfaceRoutingTheSurfaceWaterBalanceCloses) {
  const FlumoRun r = RunDemo("surface_routing", DemoControl("2", kWeakCrustLines, true), "1");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  const FlumoRun four = RunDemo("surface_routing_4", DemoControl("2", kWeakCrustLines, true), "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/silting_runoff.tab", "output/infilt.tab", "output/qdsr.tab",
                           "output/surface_storage.tab", "output/routed_discharge.tab"}) {
    EXPECT_EQ(r.File(file), four.File(file)) << file << " at 1 and 4 threads";
  }
  const auto water = TableValues(r.File("output/throughfall.tab"));
  const auto crust = TableValues(r.File("output/silting_runoff.tab"));
  const auto infiltration = TableValues(r.File("output/infilt.tab"));
  const auto delivered = TableValues(r.File("output/qdsr.tab"));
  const auto surface = TableValues(r.File("output/surface_storage.tab"));
  for (const auto* t : {&water, &crust, &infiltration, &delivered, &surface}) ASSERT_EQ(t->size(), 91u);
  for (std::size_t z = 0; z < 4; ++z) {
    double in = 0, soil = 0, river = 0, crust_runoff = 0, carried = 0;
    for (std::size_t d = 0; d < water.size(); ++d) {
      in += water[d][z];
      soil += infiltration[d][z];
      river += delivered[d][z];
      crust_runoff += crust[d][z];
      carried += surface[d][z];
    }
    const double left = surface.back()[z];
    EXPECT_GT(crust_runoff, 0.15 * in) << "the crust sends water over the surface, column " << z;
    EXPECT_GT(carried, 0.3) << "water stays on the surface from day to day, column " << z;
    EXPECT_NEAR(in, soil + river + left, 0.03 * in) << "column " << z;
  }
}

TEST(SiltingUpEndToEnd, FailingExpressionEndsTheRunWithCode403) {
  const FlumoRun r =
      RunDemo("code_403", DemoControl("3", "SiltingUpExpressions { X = 1; Y = 1; Z = UNKNOWN; W = 1; V = 2; }\n"), "4");
  // Codes above 255 reach the shell as 255; the code stands in the last FATAL entry.
  EXPECT_EQ(r.exit_status, 255) << r.console;
  EXPECT_NE(r.console.find("Program aborted with exit code 403 (the shell sees exit status 255"), std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("expression Z=UNKNOWN could not be parsed correctly. Parser message: Error: Unknown "
                           "variable UNKNOWN (col 3)"),
            std::string::npos)
      << r.console;
}

// An expression whose result is no finite number, or a quantity outside what it may be (a negative
// capacity made water, -1/0 put inf into silting_runoff.tab, 0/0 acted as no limit), stops the run
// in its first step with 403, naming the section, the expression, the cell and the date. The first
// cell the single thread computes is the first cell of the domain in row order.
struct ExpressionCase {
  const char* name;
  const char* expressions;
  const char* message;  // up to the cell
  const char* fault;    // after the date
};

class SiltingUpExpressionResult : public testing::TestWithParam<ExpressionCase> {};

TEST_P(SiltingUpExpressionResult, OutsideItsRangeEndsTheRunWithCode403) {
  const ExpressionCase& c = GetParam();
  const FlumoRun r =
      RunDemo(std::string("result_") + c.name, DemoControl("3", std::string("SiltingUpExpressions { ") +
                                                                    c.expressions + " }\n"),
              "1");
  EXPECT_EQ(r.exit_status, 255) << r.console;
  EXPECT_NE(r.console.find("Program aborted with exit code 403"), std::string::npos) << r.console;
  const std::string zones = ReadFile(kDemo / "grids" / "zones.asc");
  // The first cell of the domain: the first value of the zone grid that is not its nodata value.
  std::istringstream in(zones);
  std::string word;
  long ncols = 0;
  double value = 0, nodata = 0;
  for (int n = 0; n < 6 && in >> word >> value; ++n) {
    if (word == "ncols") ncols = static_cast<long>(value);
    if (word == "NODATA_value" || word == "nodata_value") nodata = value;
  }
  long cell = 0;
  while (in >> value && value == nodata) ++cell;
  ASSERT_GT(ncols, 0);
  const std::string expected = std::string(c.message) + " in [SiltingUpModel] at row " +
                               std::to_string(cell / ncols + 1) + ", column " + std::to_string(cell % ncols + 1) +
                               " on 1.1.2000 hour 24" + (*c.fault ? std::string(" ") + c.fault : "");
  EXPECT_NE(r.console.find(expected), std::string::npos) << expected << "\n" << r.console;
  EXPECT_EQ(r.File("output/silting_runoff.tab").find("inf"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiltingUpExpressionResult,
    testing::Values(
        ExpressionCase{"minus_5", "X = 1; Y = 1; Z = 1; W = 1; V = -5;", "FATAL: the expression V=-5",
                       "gives V = -5, but the infiltration capacity of the step in mm must be a finite number of 0 "
                       "or more"},
        ExpressionCase{"minus_1_by_0", "X = 1; Y = 1; Z = 1; W = 1; V = -1/0;", "FATAL: the expression V=-1/0",
                       "gives no finite number (Error: Result is no finite number: -inf (col 3))"},
        ExpressionCase{"0_by_0", "X = 1; Y = 1; Z = 1; W = 1; V = 0/0;", "FATAL: the expression V=0/0",
                       "gives no finite number (Error: Result is no finite number: nan (col 3))"},
        ExpressionCase{"negative_energy", "X = 1; Y = 1; Z = 1; W = 0-2; V = 2;", "FATAL: the expression W=0-2",
                       "gives W = -2, but the kinetic energy per mm of rain must be a finite number of 0 or more"},
        ExpressionCase{"unknown_variable", "X = 1; Y = 1; Z = UNKNOWN; W = 1; V = 2;",
                       "expression Z=UNKNOWN could not be parsed correctly. Parser message: Error: Unknown variable "
                       "UNKNOWN (col 3)",
                       ""}),
    [](const testing::TestParamInfo<ExpressionCase>& info) { return std::string(info.param.name); });

TEST(SiltingUpEndToEnd, SameFilesAtOneAndFourThreads) {
  const FlumoRun one = RunDemo("threads_1", kWeakCrust, "1");
  const FlumoRun four = RunDemo("threads_4", kWeakCrust, "4");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const char* file : {"output/silting_disposition.asc", "output/rain_pause.asc", "output/kinetic_energy.asc",
                           "output/tillage_days.asc", "output/silting_runoff.asc", "output/silting_runoff.tab",
                           "output/qd.tab", "output/routed_discharge.tab"}) {
    EXPECT_EQ(one.File(file), four.File(file)) << file;
  }
}

}  // namespace

}  // namespace silting_up_e2e_test
