// Values no run can use, in a copy of the demo basin: nan or inf where a number of the control file
// stands, and a state section of the storage content file holding nan or a negative storage. Each
// stops the run with the reader's code and a FATAL entry naming the file, the section and the item.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "split_run_support.h"

namespace hostile_values_e2e_test {

namespace {

namespace fs = std::filesystem;

std::string Days(split_run::Day start, split_run::Day end) {
  return split_run::DemoOver(start, end);
}

// The same, writing every state grid at its end (the continued run reads them).
std::string StateDays(split_run::Day start, split_run::Day end) {
  return split_run::WithStateWritten(Days(start, end));
}

TEST(HostileValuesEndToEnd, NanOrInfAsANumberOfTheControlFileStops) {
  const struct {
    const char* name;
    const char* from;
    const char* to;
    const char* fatal;  // the item, then (after the line number) what the line holds
    const char* holds;
  } cases[] = {
      // It passed the check for negative values and reached a conversion to whole hours.
      {"minutes_nan", "0           # minutes from the meteorological hour",
       "nan         # minutes from the meteorological hour",
       "minutes to the interval end in [output_interval]: line ", "holds \"nan\", which is no finite number"},
      {"latitude_inf", "47.5        # geographic latitude", "inf         # geographic latitude",
       "geographic latitude in [coordinates]: line ", "holds \"inf\", which is no finite number"},
      {"interval_inf", "[SurfaceRoutingModel]\n1                             # flow control parameter: on\n1440",
       "[SurfaceRoutingModel]\n1                             # flow control parameter: on\ninf",
       "time interval for SurfaceRoutingModel: line ", "holds \"inf\", which is no finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string control = Replaced(Days({1, 1, 2000}, {2, 1, 2000}), c.from, c.to);
    const fs::path dir = split_run::DemoFolder(std::string("hostile_") + c.name, control);
    const FlumoRun run = split_run::RunIn(dir, "2");
    EXPECT_EQ(run.exit_status, 17) << run.console;
    const std::size_t at = run.console.find(c.fatal);
    ASSERT_NE(at, std::string::npos) << run.console;
    EXPECT_NE(run.console.find(c.holds, at), std::string::npos) << run.console;
  }
}

// The stored outflow of the direct-runoff storage of the first subbasin in the surface routing's
// section replaced by value.
std::string WithStoredOutflow(std::string state, const std::string& value) {
  const std::size_t section = state.find("[SurfaceRoutingModel]");
  EXPECT_NE(section, std::string::npos);
  const std::size_t item = state.find(" (QDd[0][1])", section);
  EXPECT_NE(item, std::string::npos);
  if (section == std::string::npos || item == std::string::npos) return state;
  const std::size_t line = state.rfind('\n', item) + 1;
  return state.replace(line, item - line, value);
}

TEST(HostileValuesEndToEnd, AContinuedRunRefusesAStateNoRunCanProduce) {
  const FlumoRun first =
      split_run::RunIn(split_run::DemoFolder("hostile_state_first", StateDays({1, 1, 2000}, {2, 1, 2000})), "2");
  ASSERT_EQ(first.exit_status, 0) << first.console;
  const std::string state = first.File("output/state.txt_0");
  ASSERT_NE(state.find("[SurfaceRoutingModel]"), std::string::npos);

  const struct {
    const char* value;
    const char* fatal;
  } cases[] = {
      // nan gave Qg = nan for the subbasin in every step, -1e6 a Qg of -716,530 mm; neither was logged.
      {"nan", "the value nan is no finite number"},
      {"-1e6", "the value -1e+06 is negative, which no storage can hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const fs::path dir = split_run::DemoFolder(std::string("hostile_state_") + (c.value[0] == '-' ? "negative" : "nan"),
                                               split_run::ContinuingFromState(StateDays({3, 1, 2000}, {4, 1, 2000})),
                                               first.dir / "output");
    WriteFile(dir / "state.txt_0", WithStoredOutflow(ReadFile(dir / "state.txt_0"), c.value));
    const FlumoRun run = split_run::RunIn(dir, "2");
    EXPECT_EQ(run.exit_status, 71) << run.console;
    EXPECT_NE(run.console.find("error in storage file content reading QDd[0][1] in the section [SurfaceRoutingModel] of "),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find(c.fatal), std::string::npos) << run.console;
  }

  // The unchanged state continues.
  const fs::path dir = split_run::DemoFolder("hostile_state_unchanged",
                                             split_run::ContinuingFromState(StateDays({3, 1, 2000}, {4, 1, 2000})),
                                             first.dir / "output");
  const FlumoRun run = split_run::RunIn(dir, "2");
  EXPECT_EQ(run.exit_status, 0) << run.console;
}

}  // namespace

}  // namespace hostile_values_e2e_test
