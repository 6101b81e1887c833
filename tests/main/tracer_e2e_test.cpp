// Tracers through the demo basin: a conservative tracer at concentration 1 in the rain, the soil
// and the groundwater must come out at concentration 1 everywhere downstream (any loss or gain of
// mass in a store, a mixing or a routing step would move it off 1; it evaporates with the water, so
// evapotranspiration does not concentrate it), a radioactive one decays and never leaves above its
// input; the tracer tables of the unsaturated zone, surface routing and the routing, the tracer
// point file of the control cell, and the same files at 1 and 4 threads. The demo runs with surface
// routing on; a variant with it off checks the chain in which routing takes the unsaturated zone's
// runoff.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace tracer_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// The demo over its first two months with two tracers whose input concentration is 1.
std::string TracerControl(bool surface_routing, bool level_scheme) {
  std::string text = ReadFile(kDemo / "control.ini");
  text = Replaced(text, "24          # end hour\n31          # end day\n12          # end month",
                 "24          # end hour\n29          # end day\n2           # end month");
  text = Replaced(text, "[substance_transport]\n0           # number of tracers\n",
                 "[substance_transport]\n2           # number of tracers\n"
                 "Cl  non_radioactive evaporating min_conc = 0 max_conc = 1000 mg/l soilini = 1 gwini = 1 "
                 "statcode = 2001 gridcode = 3 path = ./ statext = tab gridext = asc\n"
                 "Rn  radioactive half_time = 30 d non_evaporating min_conc = 0 max_conc = 1000 mg/l soilini = 1 "
                 "gwini = 1 statcode = 2001 gridcode = 0 path = ./ statext = tab gridext = asc\n");
  if (!surface_routing) text = Replaced(text, "[SurfaceRoutingModel]\n1 ", "[SurfaceRoutingModel]\n0 ");
  if (level_scheme) text = Replaced(text, "\n2                             # flow-path method", "\n6 # flow-path method");
  text = WithStandardGrids(text,
                 "cl_in.asc  concflux_tracer_1_input  fillcode = 0  readcode = 0  defaultValue = 1  writecode = 0\n"
                 "rn_in.asc  concflux_tracer_2_input  fillcode = 0  readcode = 0  defaultValue = 1  writecode = 0\n");
  return text;
}

FlumoRun RunTracers(const std::string& name, const char* threads, bool surface_routing = true,
                    bool level_scheme = false) {
  const fs::path dir = FreshDir("tracer_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
  fs::create_directories(dir / "output" / "grids");
  WriteFile(dir / "control.ini", TracerControl(surface_routing, level_scheme));
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  return RunFlumo(dir, "control.ini");
}

std::set<std::string> FilesBelow(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

// How close a conservative tracer of concentration 1 everywhere stays to 1: the soil moves its
// tracer with the water of every step, so only rounding and the mixing of the other stores are
// left.
constexpr double kConservative = 1e-4;

// Surface routing off: routing takes the runoff concentration of the unsaturated zone.
TEST(TracerEndToEnd, ConservativeTracerKeepsItsConcentrationWithoutSurfaceRouting) {
  const FlumoRun off = RunTracers("off", "1", false);
  ASSERT_EQ(off.exit_status, 0) << off.console;
  EXPECT_FALSE(off.Has("output/cl_Surfa.tab"));
  for (const char* name : {"output/cl_unsat.tab", "output/cl_routi.tab"}) {
    const std::vector<std::vector<double>> rows = TableValues(off.File(name));
    ASSERT_EQ(rows.size(), 60u) << name;
    for (std::size_t day = 0; day < rows.size(); ++day)
      for (double v : rows[day]) EXPECT_NEAR(v, 1.0, kConservative) << name << " day " << day + 1;
  }
  const std::vector<std::vector<double>> rn = TableValues(off.File("output/rn_routi.tab"));
  ASSERT_EQ(rn.size(), 60u);
  for (const std::vector<double>& row : rn)
    for (double v : row) EXPECT_LE(v, 1.0);
}

// Surface routing by the water-level scheme (flow-path method 6) carries the tracers as well.
TEST(TracerEndToEnd, LevelSchemeKeepsTheConcentration) {
  const FlumoRun run = RunTracers("level_scheme", "1", true, true);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  for (const char* name : {"output/cl_Surfa.tab", "output/cl_routi.tab"}) {
    const std::vector<std::vector<double>> rows = TableValues(run.File(name));
    ASSERT_EQ(rows.size(), 60u) << name;
    for (std::size_t day = 0; day < rows.size(); ++day)
      for (double v : rows[day]) EXPECT_NEAR(v, 1.0, kConservative) << name << " day " << day + 1;
  }
  for (const char* name : {"output/rn_Surfa.tab", "output/rn_routi.tab"}) {
    const std::vector<std::vector<double>> rows = TableValues(run.File(name));
    ASSERT_EQ(rows.size(), 60u) << name;
    for (const std::vector<double>& row : rows)
      for (double v : row) EXPECT_LE(v, 1.0) << name;
  }
}

TEST(TracerEndToEnd, ConservativeTracerKeepsItsConcentrationThroughTheChain) {
  const FlumoRun one = RunTracers("one", "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;

  // Total runoff of every subbasin (unsaturated zone, surface routing) and routed flow (routing):
  // 60 days.
  for (const char* name : {"output/cl_unsat.tab", "output/cl_Surfa.tab", "output/cl_routi.tab"}) {
    const std::vector<std::vector<double>> rows = TableValues(one.File(name));
    ASSERT_EQ(rows.size(), 60u) << name;
    for (std::size_t day = 0; day < rows.size(); ++day) {
      ASSERT_GE(rows[day].size(), 3u) << name;
      for (double v : rows[day]) EXPECT_NEAR(v, 1.0, kConservative) << name << " day " << day + 1;
    }
  }
  // The soil layers of the control cell, a line per sub-step (one header line, two more skipped).
  const std::vector<std::vector<double>> point = TableValues(one.File("cl_point.tab"));
  ASSERT_EQ(point.size(), 58u);
  for (const std::vector<double>& row : point) {
    for (double v : row) EXPECT_NEAR(v, 1.0, kConservative) << "point file";
  }

  // The tracers' tables stage in "./" below the output folder, which is the output folder itself:
  // every table keeps its header, and the tables of the year, whose row these 60 days do not
  // complete, stand with their header alone, as they do without tracers.
  for (const std::string& name : FilesBelow(one.dir / "output")) {
    if (!name.ends_with(".tab")) continue;
    EXPECT_TRUE(one.File("output/" + name).starts_with("YY\tMM\tDD\tHH")) << name << " lost its header";
  }
  for (const char* name :
       {"output/etp.tab", "output/eip.tab", "output/evap.tab", "output/interception_evaporation.tab"}) {
    ASSERT_TRUE(one.Has(name)) << name;
    const std::string text = one.File(name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << name << ":\n" << text;
  }

  // The radioactive tracer decays on its way: below 1, falling from month to month; surface routing
  // never hands on more than its input.
  const std::vector<std::vector<double>> rn_surface = TableValues(one.File("output/rn_Surfa.tab"));
  ASSERT_EQ(rn_surface.size(), 60u);
  for (const std::vector<double>& row : rn_surface)
    for (double v : row) {
      EXPECT_GT(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
  const std::vector<std::vector<double>> rn = TableValues(one.File("output/rn_routi.tab"));
  ASSERT_EQ(rn.size(), 60u);
  for (std::size_t day = 1; day < rn.size(); ++day) {
    for (double v : rn[day]) {
      EXPECT_GT(v, 0.0);
      EXPECT_LT(v, 1.0);
    }
  }
  EXPECT_LT(rn.back()[1], rn.front()[1]);

  const FlumoRun four = RunTracers("four", "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  const std::set<std::string> files = FilesBelow(one.dir / "output");
  EXPECT_EQ(FilesBelow(four.dir / "output"), files);
  for (const std::string& name : files) {
    EXPECT_TRUE(one.File("output/" + name) == four.File("output/" + name)) << name;
  }
  for (const char* name : {"cl_point.tab", "rn_point.tab"}) EXPECT_TRUE(one.File(name) == four.File(name)) << name;
}

}  // namespace

}  // namespace tracer_e2e_test
