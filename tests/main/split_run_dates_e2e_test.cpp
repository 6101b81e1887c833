// The demo basin as a daily model split in two at dates that put each kind of state to the test, in
// every configuration whose state a continued run must carry: a first part ends on the split date
// and writes the storage content file and every state grid and stack, a second part continues from
// them on the next day, and every table, grid and stack of the second part and its storage content
// file equal those of one long run over both parts. The dates: 31 January with snow on the ground
// and frozen soil under it, 15 April (rain on wet soil), 30 June (irrigation on the first day of
// the second part) and 30 September with water left on the surface at the end of the day, whose
// flow velocities surface routing carries into the next step (the soils of that window conduct
// 9 mm a day, so that the day's rain runs off: the demo's soils take every day's rain in). Each long run begins a week before
// its split date and ends a week after: the state a cold start has built by then shows any part of
// it that is not handed over.
//
// With FLUMO_SPLIT_EVERY_DATE=1 every configuration is split at every date (the table of the
// README's "Continuing a run"); every case prints the number of files that differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "split_run_support.h"

namespace split_run_dates_e2e_test {

namespace {

namespace fs = std::filesystem;
using split_run::Day;

struct Window {
  const char* name;
  Day start, split, end;  // the first part ends on split, the second begins on the next day
  // The demo's zone table that must show stored water at the end of the split date: snow
  // ("snow_storage.tab") or water on the surface ("surface_storage.tab"); none: no such check.
  const char* stored_table;
  bool slow_soils = false;  // the demo's soils conduct 1e-7 m/s: rain runs off at the surface
};

const Window kSnow{"31jan", {24, 1, 2000}, {31, 1, 2000}, {3, 2, 2000}, "snow_storage.tab"};
const Window kSpring{"15apr", {11, 4, 2000}, {15, 4, 2000}, {18, 4, 2000}, nullptr};
const Window kSummer{"30jun", {26, 6, 2000}, {30, 6, 2000}, {3, 7, 2000}, nullptr};
const Window kAutumn{"30sep", {26, 9, 2000}, {30, 9, 2000}, {3, 10, 2000}, "surface_storage.tab", true};

Day NextDay(Day d) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};  // 2000
  if (d.day < kDays[d.month - 1]) return {d.day + 1, d.month, d.year};
  return d.month < 12 ? Day{1, d.month + 1, d.year} : Day{1, 1, d.year + 1};
}

struct Configuration {
  const char* name;
  bool text_grids = false;
  // The configuration's changes to the demo; continuing: the run reads the state.
  std::function<std::string(std::string, bool)> with;  // none: the demo as it is
  std::vector<fs::path> extra_files;  // copied beside the control file
  std::vector<Window> windows;
  // Whether the surface keeps water in surface routing's storage at the end of the autumn split date
  // (with a lake, ponding takes it; with sub-steps, it drains within the day).
  bool surface_storage = true;
};

void PrintTo(const Configuration& c, std::ostream* out) { *out << c.name; }

std::vector<Configuration> Configurations() {
  std::vector<Configuration> all;
  all.push_back({"text", true, {}, {}, {kSnow, kAutumn}});
  all.push_back({"binary", false, {}, {}, {kSnow, kSpring, kAutumn}});
  all.push_back({"groundwater", false,
                 [](std::string text, bool continuing) { return split_run::WithGroundwater(text, continuing); },
                 {},
                 {kAutumn}});
  // The soil temperatures and the tracers as text grids: a continued run writes its state with every
  // digit a double needs, as a first part does.
  all.push_back(
      {"heat", true, [](std::string text, bool) { return split_run::WithHeatTransfer(text); }, {}, {kSnow}});
  all.push_back({"level_scheme", false,
                 [](std::string text, bool) { return split_run::WithFlowPathMethod(text, 6); },
                 {},
                 {kAutumn}});
  // A store of the radioactive tracer that gives up its whole content with the last of its water
  // holds 0, not a round-off below it: the melt of spring and the runoff of autumn.
  all.push_back({"tracers", true, [](std::string text, bool) { return split_run::WithTwoTracers(text); }, {},
                 {kSnow, kSpring, kAutumn}});
  all.push_back({"lake", false, [](std::string text, bool continuing) { return split_run::WithLake(text, continuing); },
                 split_run::LakeFiles(),
                 {kSnow, kAutumn},
                 false});
  // Four sub-steps of 360 minutes a day: the soil, surface routing and their hand-overs carry the
  // state of the day's last sub-step (by the end of 30 September the surface has drained).
  all.push_back({"substeps", false,
                 [](std::string text, bool) {
                   return Replaced(text, "[soil_surface_groundwater_substeps]\n1\n",
                                   "[soil_surface_groundwater_substeps]\n4\n");
                 },
                 {},
                 {kSnow},
                 false});
  if (const char* every = std::getenv("FLUMO_SPLIT_EVERY_DATE"); every && std::string(every) == "1") {
    for (Configuration& c : all) c.windows = {kSnow, kSpring, kSummer, kAutumn};
  }
  return all;
}

std::string Control(const Configuration& c, const Window& w, Day start, Day end, bool continuing) {
  std::string text = split_run::WithDailyTables(split_run::WithStateWritten(split_run::DemoOver(start, end)));
  if (w.slow_soils) {
    text = Replaced(text, "1  loam  25 35 0.00001 300", "1  loam  25 35 0.0000001 300");
    text = Replaced(text, "2  sand  20 30 0.0001  200", "2  sand  20 30 0.0000001  200");
  }
  if (!c.text_grids) text = split_run::WithDoubleGrids(text);
  if (c.with) text = c.with(text, continuing);
  if (continuing) text = split_run::ContinuingFromState(text);
  return text;
}

FlumoRun RunPart(const Configuration& c, const Window& w, const std::string& name, Day start, Day end,
                 bool continuing, const fs::path& state_from = {}) {
  const fs::path dir = split_run::DemoFolder(name, Control(c, w, start, end, continuing), state_from);
  for (const fs::path& file : c.extra_files) fs::copy_file(file, dir / file.filename());
  return split_run::RunIn(dir, "4");
}

// The value of the first zone on the split date in a zone table of the long run.
double FirstZoneOn(const fs::path& table, Day d) {
  const split_run::DatedRows rows = split_run::TableRows(ReadFile(table));
  const auto it = rows.find({d.year, d.month, d.day, 24});
  return it == rows.end() || it->second.empty() ? -1 : it->second[0].value;
}

class SplitRunAtDates : public ::testing::TestWithParam<Configuration> {};

TEST_P(SplitRunAtDates, ContinuedRunEqualsTheLongRun) {
  const Configuration& c = GetParam();
  for (const Window& w : c.windows) {
    const std::string name = std::string("dates_") + c.name + "_" + w.name;
    const Day second_start = NextDay(w.split);
    const FlumoRun whole = RunPart(c, w, name + "_whole", w.start, w.end, false);
    const FlumoRun first = RunPart(c, w, name + "_first", w.start, w.split, false);
    ASSERT_EQ(whole.exit_status, 0) << name << whole.console;
    ASSERT_EQ(first.exit_status, 0) << name << first.console;
    const FlumoRun second = RunPart(c, w, name + "_second", second_start, w.end, true, first.dir / "output");
    ASSERT_EQ(second.exit_status, 0) << name << second.console;
    // The date puts the stored water it was chosen for to the test (0.026 mm of surface water in the
    // first zone on 30 September with the groundwater model: cells that still flow carry state).
    if (w.stored_table && (c.surface_storage || std::string(w.stored_table) != "surface_storage.tab")) {
      EXPECT_GT(FirstZoneOn(whole.dir / "output" / w.stored_table, w.split), 0.01) << name;
    }
    const split_run::Comparison comparison = split_run::CompareWithLongRun(
        whole.dir / "output", second.dir / "output", second_start, w.end, split_run::Tolerance{});
    std::set<std::string> files;
    for (const std::string& d : comparison.differences) files.insert(d.substr(0, d.find(':')));
    std::cout << "split run " << c.name << " at " << w.name << ": " << files.size() << " of "
              << comparison.files.size() << " files differ\n";
    EXPECT_TRUE(comparison.differences.empty()) << name << ": " << files.size() << " files differ\n"
                                                << comparison.Report();
    EXPECT_EQ(comparison.state_files, 1) << name;
    EXPECT_GT(comparison.grids, 20) << name;
    EXPECT_GT(comparison.tables, 20) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Configurations, SplitRunAtDates, ::testing::ValuesIn(Configurations()),
                         [](const ::testing::TestParamInfo<Configuration>& info) { return info.param.name; });

}  // namespace

}  // namespace split_run_dates_e2e_test
