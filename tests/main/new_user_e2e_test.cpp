// What a new user meets first, run by the program: the minimal basin of examples/minimal runs from a
// fresh copy (no output folder) and its water balance closes; the output folders make themselves;
// a grid asked for that the configuration never makes is named in a WARNING; and messages about
// mistakes point at the file, section and line of the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "diag_xml.h"
#include "diag_entries.h"
#include "e2e_support.h"
#include "split_run_support.h"
#include "framework/diagnostics_log.h"

namespace new_user_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(FLUMO_FIXTURES) / "../../examples";
const fs::path kDemo = kExamples / "demo";
const fs::path kMinimal = kExamples / "minimal";

// The demo's control text over its first five days.

// A copy of a basin folder (its grids and stations, and the demo's observed discharge) without any
// output folder, with control text.
fs::path Basin(const fs::path& from, const std::string& name, const std::string& control) {
  const fs::path dir = FreshDir("new_user_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(from / part, dir / part, fs::copy_options::recursive);
  if (fs::exists(from / "observed_discharge.txt")) fs::copy(from / "observed_discharge.txt", dir / "observed_discharge.txt");
  WriteFile(dir / "control.ini", control);
  return dir;
}

FlumoRun RunBasin(const fs::path& dir, const std::string& args = "control.ini") {
  const ScopedEnv env{{"OMP_NUM_THREADS", "2"}};
  return RunFlumo(dir, args);
}

// The descriptions of the diagnostics entries of one level, unescaped enough to compare texts.
std::vector<std::string> Entries(const FlumoRun& run, int level, const std::string& diag = "Flumo_Diag.xml") {
  std::vector<DiagLine> lines;
  EXPECT_EQ(ParseDiagXml(run.File(diag), lines), "");
  std::vector<std::string> found;
  for (const DiagLine& l : lines) {
    if (l.level == level) found.push_back(l.description);
  }
  return found;
}

bool AnyHolds(const std::vector<std::string>& entries, const std::string& part) {
  const std::string escaped = DiagnosticsLog::EscapeXml(part);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& e) { return e.find(escaped) != std::string::npos; });
}


// The zone column (the first value after the date) of every row of a statistics table.
std::vector<double> ZoneColumn(const FlumoRun& run, const std::string& table) {
  std::vector<double> column;
  for (const std::vector<double>& row : TableValues(run.File("output/" + table))) {
    if (!row.empty()) column.push_back(row.front());
  }
  return column;
}

double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// The mean soil water of all cells (m) the run log reports at "model-start" or "model-end".
double SoilWater_m(const std::string& log, const std::string& when) {
  const std::string key = "mean soil water content for all cells at " + when + ": ";
  const std::size_t at = log.find(key);
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? 0.0 : std::stod(log.substr(at + key.size()));
}

// The minimal basin as a new user runs it: a copy of the folder as committed (no output folder),
// flumo started in it. Over its 121 days the precipitation (precipitation.tab) is what evaporated
// and transpired (etr.tab: transpiration, interception, soil and snow evaporation), what ran off
// (qg.tab: direct runoff, interflow and baseflow) and what the snow cover (snow_storage.tab) and the
// soil columns (the run log's soil water at model-start and model-end) gained. The tables round
// each day to 0.001 mm (precipitation) and the log the soil water to 0.001 mm: the balance closes
// within 0.05 mm, a hundredth of a per cent of the 285 mm of rain and snow.
TEST(NewUserEndToEnd, MinimalBasinRunsFromAFreshCopyAndItsWaterBalanceCloses) {
  const fs::path dir = Basin(kMinimal, "minimal", ReadFile(kMinimal / "control.ini"));
  const FlumoRun run = RunBasin(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  // No FATAL or ERROR entry (a warning of a soil-water iteration that took many passes may come).
  EXPECT_TRUE(Entries(run, 0).empty());
  EXPECT_TRUE(Entries(run, 1).empty());
  EXPECT_TRUE(fs::is_directory(dir / "output" / "grids")) << "the folder of the derived grids was made";
  EXPECT_TRUE(run.Has("output/grids/zones.$cx"));

  const std::vector<double> p = ZoneColumn(run, "precipitation.tab");
  const std::vector<double> eta = ZoneColumn(run, "etr.tab");
  const std::vector<double> runoff = ZoneColumn(run, "qg.tab");
  const std::vector<double> swe = ZoneColumn(run, "snow_storage.tab");
  ASSERT_EQ(p.size(), 121u);
  ASSERT_EQ(eta.size(), p.size());
  ASSERT_EQ(runoff.size(), p.size());
  ASSERT_EQ(swe.size(), p.size());
  const std::string log = run.File("modell_0.log");
  const double soil_change_mm = 1000 * (SoilWater_m(log, "model-end") - SoilWater_m(log, "model-start"));
  const double snow_change_mm = swe.back();  // the run starts without snow

  // Every term of the balance is there: snow built up and melted, water evaporated and ran off.
  EXPECT_GT(*std::max_element(swe.begin(), swe.end()), 50);
  EXPECT_GT(Sum(p), 200);
  EXPECT_GT(Sum(eta), 5);
  EXPECT_GT(Sum(runoff), 50);
  EXPECT_NEAR(Sum(p), Sum(eta) + Sum(runoff) + soil_change_mm + snow_change_mm, 0.05)
      << "P " << Sum(p) << " ETa " << Sum(eta) << " runoff " << Sum(runoff) << " soil " << soil_change_mm << " snow "
      << snow_change_mm;

  // The routed discharge (m3/s at the outlet, 4 km2) carries the runoff of the soil: daily volumes
  // within the storage of the routing at the end.
  const std::vector<double> routed = ZoneColumn(run, "routed_discharge.tab");
  ASSERT_EQ(routed.size(), p.size());
  EXPECT_NEAR(Sum(routed) * 86400 / 4e6 * 1000, Sum(runoff), 0.02 * Sum(runoff));
}

// The output folder and the folder of the derived grids are made when missing; making one fails
// with code 26 naming the folder and the reason, before anything is computed.
TEST(NewUserEndToEnd, OutputFoldersAreMadeAndAFailureNamesTheFolder) {
  const fs::path dir = Basin(kDemo, "folders", split_run::DemoFiveDays());
  const FlumoRun run = RunBasin(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  for (const char* file : {"output/grids/zones.$cx", "output/grids/zones.$rca", "output/grids/dem.$sl",
                           "output/routed_discharge.tab"}) {
    EXPECT_TRUE(run.Has(file)) << file;
  }

  // A file where the folder of the derived grids should be.
  const fs::path blocked = Basin(kDemo, "folder_blocked", split_run::DemoFiveDays());
  fs::create_directories(blocked / "output");
  WriteFile(blocked / "output" / "grids", "not a folder\n");
  const FlumoRun failed = RunBasin(blocked);
  EXPECT_EQ(failed.exit_status, 26) << failed.console;
  const std::vector<std::string> fatal = Entries(failed, 0);
  ASSERT_FALSE(fatal.empty());
  EXPECT_NE(fatal.front().find(DiagnosticsLog::EscapeXml("error creating the folder output/grids for the derived grid "
                                                         "output/grids/zones.$")),
            std::string::npos)
      << fatal.front();
  EXPECT_FALSE(fs::exists(blocked / "output" / "routed_discharge.tab"));
}

// Write code 33 for the river exchange grids while the groundwater model is off: the run goes on,
// and a WARNING names each grid and why nothing comes of it.
TEST(NewUserEndToEnd, AGridThisConfigurationNeverMakesIsNamedInAWarning) {
  std::string control = Replaced(split_run::DemoFiveDays(), "gwin.asc\n0\ngwex.asc\n0\npond.asc\n0", "gwin.asc\n33\ngwex.asc\n33\npond.asc\n3");
  const fs::path dir = Basin(kDemo, "never_made", control);
  const FlumoRun run = RunBasin(dir);
  ASSERT_EQ(run.exit_status, 0) << run.console;
  const std::vector<std::string> warnings = Entries(run, 2);
  for (const char* grid : {"re-infiltration from rivers (GWIN) grid gwin.asc with write code 33",
                           "exfiltration into rivers (GWEX) grid gwex.asc with write code 33"}) {
    EXPECT_TRUE(AnyHolds(warnings, std::string("[unsatzon_model] asks for the ") + grid +
                                       ", but this run never makes it: the river exchange grids exist only with the "
                                       "groundwater model on, and [groundwater_flow] is off"))
        << grid;
  }
  EXPECT_TRUE(AnyHolds(warnings, "asks for the ponding water grid pond.asc with write code 3, but this run never makes "
                                 "it: ponding is off (ponding switch 0 in [unsatzon_model])"));
  EXPECT_FALSE(run.Has("output/gwin.asc"));
}

// Mistakes whose message used to point elsewhere: each stops at set-up with its code and names the
// file, section and line of the cause.
TEST(NewUserEndToEnd, MessagesPointAtTheCause) {
  const std::string demo = split_run::DemoFiveDays();
  // The output list names only subbasins of the grid.
  const std::string merged = Replaced(demo, "[output_list]\n3\n3\n5\n7\n", "[output_list]\n2\n3\n5\n");
  // Subbasin 7 merged into 3 in the zone grid; the control file still names 7.
  const auto merge_7 = [](const fs::path& d) {
    const std::string zones = ReadFile(d / "grids/zones.asc");
    const std::string header = zones.substr(0, zones.find("nodata_value"));
    const std::string body = zones.substr(header.size());
    WriteFile(d / "grids/zones.asc", header + std::regex_replace(body, std::regex("(\t|\n)7(?=\t|\n)"), "$013"));
  };
  const struct {
    const char* name;
    std::string control;
    std::function<void(const fs::path&)> edit;
    int code;
    std::vector<std::string> fatal;  // parts of one FATAL entry
  } cases[] = {
      {"merged_subbasin", merged, merge_7, 10,
       {"there is no subbasin with code 7 in the zone grid grids/zones.asc (zonegrid_soilmodel), but the subbasin "
        "codes of [SiltingUpModel] name it at line " +
            std::to_string(LineOf(merged, "3 7                           # subbasins")) + " of control.ini: \"3 7"}},
      {"routing_tributary_unknown", Replaced(demo, "OL 7 kh", "OL 9 kh"), nullptr, 41,
       {"there is no subbasin with code 9 in the zone grid grids/zones.asc (zonegrid_soilmodel), but OL 9 of routing "
        "description 1 in [routing_model] names it at line " +
            std::to_string(LineOf(demo, "OL 7 kh")) + " of control.ini: \"  OL 9 kh = 6"}},
      {"groundwater_without_parameters", Replaced(demo, "[groundwater_flow]\n0\n", "[groundwater_flow]\n1\n"), nullptr,
       17,
       {"error in control file, method in ; groundwater_flownot found!\n(reading [groundwater_flow] at line " +
            std::to_string(LineOf(demo, "[routing_model]")) + " of control.ini: \"[routing_model]\")"}},
      {"grid_one_metre_off",
       demo,
       [](const fs::path& d) {
         WriteFile(d / "grids/landuse.asc",
                   Replaced(ReadFile(d / "grids/landuse.asc"), "xllcorner\t3456000.0", "xllcorner\t3456001.0"));
       },
       24, {"xllcorner is 3456001 in grids/landuse.asc but 3456000 in the zone grid grids/zones.asc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Basin(kDemo, c.name, c.control);
    if (c.edit) c.edit(dir);
    const FlumoRun run = RunBasin(dir);
    EXPECT_EQ(run.exit_status, c.code) << run.console;
    const std::vector<std::string> fatal = Entries(run, 0);
    ASSERT_FALSE(fatal.empty()) << run.console;
    for (const std::string& part : c.fatal) EXPECT_TRUE(AnyHolds(fatal, part)) << part << "\n" << fatal.front();
    EXPECT_FALSE(fs::exists(dir / "output" / "routed_discharge.tab")) << "stopped at set-up";
  }
}

// Started from the folder above the basin: the grids are looked for in the working folder, and the
// message says so with the whole path tried.
TEST(NewUserEndToEnd, ARunFromTheFolderAboveNamesThePathTried) {
  const fs::path top = FreshDir("new_user_folder_above");
  const fs::path basin = top / "basin";
  fs::create_directories(basin);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, basin / part, fs::copy_options::recursive);
  WriteFile(basin / "control.ini", split_run::DemoFiveDays());
  const FlumoRun run = RunBasin(top, "basin/control.ini");
  EXPECT_EQ(run.exit_status, 21) << run.console;
  const std::vector<std::string> fatal = Entries(run, 0);
  ASSERT_FALSE(fatal.empty()) << run.console;
  const std::string cwd = fs::canonical(top).string();
  EXPECT_TRUE(AnyHolds(fatal, "error opening grids/zones.asc (No such file or directory); relative names are taken "
                              "from the working folder " +
                                  cwd + ", not from the folder of the control file: the path tried was " + cwd +
                                  "/grids/zones.asc"))
      << fatal.front();
}

// DefaultOutputDirectory without its trailing separator: a WARNING says the key is a prefix of the
// names written and suggests the separator; a prefix into a folder ("output/run1_") is no mistake.
TEST(NewUserEndToEnd, AnOutputKeyWithoutSeparatorIsNamed) {
  const struct {
    const char* name;
    const char* key;
    bool warned;
  } cases[] = {{"no_separator", "output", true}, {"backslash", "output\\", true}, {"prefix", "output/run1_", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Basin(kDemo, std::string("key_") + c.name,
                               Replaced(split_run::DemoFiveDays(), "$set $out = output/", std::string("$set $out = ") + c.key));
    const FlumoRun run = RunBasin(dir);
    ASSERT_EQ(run.exit_status, 0) << run.console;
    const std::string folder = std::string(c.key) == "output\\" ? "output" : c.key;
    EXPECT_EQ(AnyHolds(Entries(run, 2), std::string("DefaultOutputDirectory = ") + c.key +
                                            " in [output_interval] of control.ini is put in front of every name "
                                            "written, not used as a folder: grids/zones.asc is written as " +
                                            c.key + "grids/zones.$rca and temperature.asc as " + c.key +
                                            "temperature.asc. To write into the folder " + folder +
                                            ", end the key with \"/\": DefaultOutputDirectory = " + folder + "/"),
              c.warned);
  }
}

}  // namespace

}  // namespace new_user_e2e_test
