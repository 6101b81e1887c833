// Every submodel that is on covers the model step exactly once: a time interval other than the
// distance of the meteorological records, or no sub-step, stops the run at set-up with code 17
// naming the section, the interval, the sub-step count and the model step, and leaves the outputs
// of an earlier run as they were. Sections that are off and sub-steps of the model step run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "diag_xml.h"
#include "e2e_support.h"
#include "split_run_support.h"
#include "framework/diagnostics_log.h"

namespace submodel_interval_e2e_test {

namespace {

namespace fs = std::filesystem;

// A copy of the demo's inputs in a fresh folder, with control.ini from control.
fs::path Demo(const std::string& name, const std::string& control) {
  return split_run::DemoFolder("submodel_interval_" + name, control);
}

FlumoRun RunTwoThreads(const fs::path& dir) {
  const ScopedEnv env{{"OMP_NUM_THREADS", "2"}};
  return RunFlumo(dir, "control.ini");
}

std::string FirstFatal(const FlumoRun& run) {
  std::vector<DiagLine> lines;
  EXPECT_EQ(ParseDiagXml(run.File("Flumo_Diag.xml"), lines), "");
  for (const DiagLine& l : lines) {
    if (l.level == 0) return l.description;
  }
  return "";
}

const char* const kUnsatzonInterval = "2                      # flow control parameter: on\n1440   ";
const char* const kSurfaceRoutingInterval =
    "1440                          # time interval in minutes\n2                             # flow-path method";
const char* const kSubsteps = "[soil_surface_groundwater_substeps]\n1\n";
const std::string kStep = " of each model time step of 1440 minutes (the distance between the records of the "
                          "meteorological input): ";

// The demo as it used to be: its soil model computed one hour of every day. A good run's outputs
// stay as they were.
TEST(SubmodelIntervalEndToEnd, AnHourOfADailyStepStopsAndLeavesTheEarlierOutputs) {
  const fs::path dir = Demo("hour_of_a_day", split_run::DemoFiveDays());
  ASSERT_EQ(RunTwoThreads(dir).exit_status, 0);
  std::vector<std::pair<fs::path, std::string>> before;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "output")) {
    if (entry.is_regular_file()) before.emplace_back(entry.path(), ReadFile(entry.path()));
  }
  ASSERT_GT(before.size(), 20u);

  WriteFile(dir / "control.ini",
            Replaced(split_run::DemoFiveDays(), kUnsatzonInterval, "2                      # flow control parameter: on\n60     "));
  const FlumoRun failed = RunTwoThreads(dir);
  EXPECT_EQ(failed.exit_status, 17) << failed.console;
  const std::string expected =
      "error in control file, [unsatzon_model]: the time interval of 60 minutes with 1 sub-step per model step "
      "([soil_surface_groundwater_substeps]) covers 60 minutes" +
      kStep +
      "every sub-step computes the time interval divided by the sub-step count, so the time interval must equal the "
      "model step, 1440 minutes";
  EXPECT_NE(FirstFatal(failed).find(DiagnosticsLog::EscapeXml(expected)), std::string::npos) << FirstFatal(failed);
  EXPECT_NE(failed.console.find(expected), std::string::npos) << failed.console;
  for (const auto& [path, text] : before) EXPECT_EQ(ReadFile(path), text) << path;
}

TEST(SubmodelIntervalEndToEnd, EachSubmodelThatIsOnCoversTheModelStepOnce) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;  // from, to
    int code;
    std::string fatal;  // part of the first FATAL entry
  } cases[] = {
      // Read as the length of a sub-step: 24 sub-steps of 2.5 minutes.
      {"substeps_of_an_hour",
       {{kSubsteps, "[soil_surface_groundwater_substeps]\n24\n"},
        {kUnsatzonInterval, "2                      # flow control parameter: on\n60     "}},
       17,
       "[unsatzon_model]: the time interval of 60 minutes with 24 sub-steps per model step "
       "([soil_surface_groundwater_substeps]) covers 60 minutes" +
           kStep},
      {"surface_routing_hour",
       {{kSurfaceRoutingInterval,
         "60                            # time interval in minutes\n2                             # flow-path method"}},
       17,
       "[SurfaceRoutingModel]: the time interval of 60 minutes with 1 sub-step per model step "
       "([soil_surface_groundwater_substeps]) covers 60 minutes" +
           kStep},
      // Two days in every step of one day.
      {"routing_two_days",
       {{"1440        # time interval in minutes (daily data)", "2880"}},
       17,
       "[routing_model]: the time interval of 2880 minutes covers 2880 minutes" + kStep +
           "the submodel runs once per model step, without sub-steps, so the time interval must equal the model "
           "step, 1440 minutes"},
      {"no_substep",
       {{kSubsteps, "[soil_surface_groundwater_substeps]\n0\n"}},
       17,
       "[unsatzon_model]: the time interval of 1440 minutes with 0 sub-steps per model step "
       "([soil_surface_groundwater_substeps]) covers 0 minutes" +
           kStep + "the submodel runs once per sub-step, and the sub-step count must be at least 1"},
      // The day in four sub-steps of six hours.
      {"four_substeps", {{kSubsteps, "[soil_surface_groundwater_substeps]\n4\n"}}, 0, ""},
      // Sections that are off compute nothing, whatever their interval.
      {"off_sections_hourly",
       {{"[groundwater_flow]\n0\n1440\n", "[groundwater_flow]\n0\n60\n"},
        {"[RegionalSuperposition]\n0\n1440\n", "[RegionalSuperposition]\n0\n60\n"},
        {"[special_output]\n0\n1440", "[special_output]\n0\n60"}},
       0,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string control = split_run::DemoFiveDays();
    for (const auto& [from, to] : c.edits) control = Replaced(control, from, to);
    const fs::path dir = Demo(c.name, control);
    const FlumoRun run = RunTwoThreads(dir);
    EXPECT_EQ(run.exit_status, c.code) << run.console;
    if (c.code == 0) {
      EXPECT_TRUE(fs::exists(dir / "output" / "routed_discharge.tab"));
      continue;
    }
    EXPECT_NE(FirstFatal(run).find(DiagnosticsLog::EscapeXml(c.fatal)), std::string::npos)
        << c.fatal << "\n"
        << FirstFatal(run);
    EXPECT_FALSE(fs::exists(dir / "output" / "routed_discharge.tab"));
  }
}

}  // namespace

}  // namespace submodel_interval_e2e_test
