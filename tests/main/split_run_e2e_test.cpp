// The demo basin split in two: a first part from 23 to 30 June 2000 writes the storage content file
// and every state grid and stack, a second part from 1 to 8 July continues from them (read mode 1,
// every readgrid flag 1), and every table, grid and stack of the second part and its storage
// content file equal those of one long run from 23 June to 8 July. With the grids in binary
// doubles the state hands over every bit and the numbers must be equal; with ASCII grids too (the
// state grids are written with every digit). Variants with irrigation (on 2 July, from the river
// water of the continued routing), the groundwater model (also with rivers that infiltrate and run
// short) and a tracer (or two, one of them radioactive and not evaporating); the same files at 1
// and 4 threads; and the initial-state directory in front of every relative grid name read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "split_run_support.h"

namespace split_run_e2e_test {

namespace {

namespace fs = std::filesystem;
using split_run::Day;

const Day kLongStart{23, 6, 2000}, kFirstEnd{30, 6, 2000}, kSecondStart{1, 7, 2000}, kEnd{8, 7, 2000};

struct Variant {
  const char* name;
  bool groundwater = false;
  bool tracer = false;
  bool text_grids = false;
  // A second tracer beside the first: Rn, radioactive and not evaporating, whose stores give up
  // their whole content when the water that holds them leaves.
  bool two_tracers = false;
  // The demo irrigates on 1 July, the first day of the second part; otherwise that date moves to
  // 2 July (the second part still irrigates, from the river water its continued routing carries).
  bool irrigation_on_the_first_day = false;
  bool surface_routing = true;
  bool silting_up = true;
  // The second part reads the first part's output folder through "InitialStateDirectory" (with
  // the static grids named absolutely) instead of copies of its files.
  bool state_directory = false;
  // With the groundwater model: the rivers infiltrate too (interaction 2), 0.2 m deep over a bed
  // leaking 1e-2 1/s, so that they run short and their cells take the water in turn.
  bool rivers_infiltrate = false;
  // Sub-steps of soil, surface routing and groundwater per day: more than one hands the soil
  // columns' state over at the end of a day's last sub-step.
  int substeps = 1;
};

std::string Control(const Variant& v, Day start, Day end, bool continuing) {
  std::string text = split_run::WithDailyTables(split_run::WithStateWritten(split_run::DemoOver(start, end)));
  if (!v.text_grids) text = split_run::WithDoubleGrids(text);
  if (!v.irrigation_on_the_first_day) text = Replaced(text, "\n7 1 15\n", "\n7 2 15\n");
  if (v.groundwater) text = split_run::WithGroundwater(text, continuing);
  if (v.rivers_infiltrate) {
    text = Replaced(text, "0                      # surface water interaction: off",
                    "2                      # surface water interaction");
    text = Replaced(text, "grids/river_depth.asc  river_depth  fillcode = 0  writecode = 0",
                    "river_depth.asc  river_depth  fillcode = 0  readcode = 0  defaultValue = 0.2  writecode = 0");
    text = WithStandardGrids(text,
                             "kolmation.asc  kolmation  fillcode = 0  readcode = 0  defaultValue = 1e-2  writecode = 0\n");
  }
  if (v.tracer) text = v.two_tracers ? split_run::WithTwoTracers(text) : split_run::WithTracer(text);
  if (!v.surface_routing) text = Replaced(text, "[SurfaceRoutingModel]\n1 ", "[SurfaceRoutingModel]\n0 ");
  if (!v.silting_up) text = Replaced(text, "[SiltingUpModel]\n1 ", "[SiltingUpModel]\n0 ");
  if (v.substeps != 1) {
    text = Replaced(text, "[soil_surface_groundwater_substeps]\n1\n",
                    "[soil_surface_groundwater_substeps]\n" + std::to_string(v.substeps) + "\n");
  }
  if (continuing) text = split_run::ContinuingFromState(text);
  return text;
}

std::string WithStateDirectory(const std::string& control, const fs::path& directory) {
  return Replaced(control, "DefaultOutputDirectory = $out",
                  "DefaultOutputDirectory = $out\nInitialStateDirectory = " + (directory / "").string());
}

struct SplitRun {
  FlumoRun whole, first, second;
};

// The long run, the first part and the second part continued in a folder of its own that holds
// the first part's output files.
SplitRun RunSplit(const Variant& v) {
  const std::string name = v.name;
  SplitRun r;
  r.whole = split_run::RunIn(split_run::DemoFolder(name + "_whole", Control(v, kLongStart, kEnd, false)), "4");
  r.first = split_run::RunIn(split_run::DemoFolder(name + "_first", Control(v, kLongStart, kFirstEnd, false)), "4");
  const std::string control = Control(v, kSecondStart, kEnd, true);
  if (!v.state_directory) {
    r.second = split_run::RunIn(split_run::DemoFolder(name + "_second", control, r.first.dir / "output"), "4");
    return r;
  }
  const fs::path dir = split_run::DemoFolder(name + "_second", "");
  std::string absolute = WithStateDirectory(control, r.first.dir / "output");
  for (std::size_t at = absolute.find("\ngrids/"); at != std::string::npos; at = absolute.find("\ngrids/", at + 1)) {
    absolute.insert(at + 1, (dir / "").string());
  }
  WriteFile(dir / "control.ini", absolute);
  r.second = split_run::RunIn(dir, "4");
  return r;
}

void ExpectContinues(const Variant& v, const split_run::Tolerance& tolerance) {
  const SplitRun r = RunSplit(v);
  ASSERT_EQ(r.whole.exit_status, 0) << r.whole.console;
  ASSERT_EQ(r.first.exit_status, 0) << r.first.console;
  ASSERT_EQ(r.second.exit_status, 0) << r.second.console;
  const split_run::Comparison c =
      split_run::CompareWithLongRun(r.whole.dir / "output", r.second.dir / "output", kSecondStart, kEnd, tolerance);
  EXPECT_TRUE(c.differences.empty()) << v.name << ": " << c.differences.size() << " differences\n" << c.Report();
  // The comparison saw what a continued run is made of.
  EXPECT_EQ(c.state_files, 1) << v.name;
  std::vector<std::string> expected{"routed_discharge.tab",  "qg.tab",
                                    "irrigation_sw.tab",     "theta.stack",
                                    "hh.stack",              "snowstorage_solid.asc",
                                    "interception_storage.asc", "theta.txt",
                                    "surface_storage.asc"};
  if (v.surface_routing) expected.push_back("qgsr.tab");
  if (v.silting_up) expected.push_back("kinetic_energy.asc");
  if (v.groundwater) expected.insert(expected.end(), {"gw_heads_1.asc", "gw_heads_2_old.asc", "gw_balance_2.asc"});
  if (v.tracer) expected.insert(expected.end(), {"cl_unsat.asc", "cl_routi.tab", "cl_snow_.asc", "cl_inter.asc"});
  // The surface water's tracer storage: silting-up's grid, or the one surface routing makes without it.
  if (v.tracer && v.silting_up) expected.insert(expected.end(), {"cl_Silti.asc", "cl_Silti.tab"});
  if (v.tracer && v.surface_routing) expected.insert(expected.end(), {"cl_Surfa.asc", "cl_Surfa.tab"});
  if (v.two_tracers) expected.insert(expected.end(), {"rn_unsat.asc", "rn_routi.tab", "rn_snow_.asc", "rn_inter.asc"});
  for (const std::string& file : expected) {
    EXPECT_NE(std::find(c.files.begin(), c.files.end(), file), c.files.end()) << v.name << ": " << file;
  }
}

// The state in binary doubles: the second part gives the long run's numbers exactly.
TEST(SplitRun, ContinuedRunEqualsTheLongRun) {
  Variant from_state_directory{"irrigation"};
  from_state_directory.state_directory = true;
  Variant tracer_alone_in_silting_up{"tracer_without_surface_routing", false, true};
  tracer_alone_in_silting_up.surface_routing = false;
  Variant tracer_alone_in_surface_routing{"tracer_without_silting_up", false, true};
  tracer_alone_in_surface_routing.silting_up = false;
  Variant two_tracers{"two_tracers", false, true};
  two_tracers.two_tracers = true;
  for (const Variant& v : {from_state_directory, Variant{"groundwater_tracer", true, true}, tracer_alone_in_silting_up,
                           tracer_alone_in_surface_routing, two_tracers}) {
    ExpectContinues(v, split_run::Tolerance{});
  }
}

// Rivers that run short: the cells of each river take its water in row order, in the long run
// and in both parts alike.
TEST(SplitRun, RiversRunningShortContinueExactly) {
  Variant v{"rivers_running_short", true};
  v.rivers_infiltrate = true;
  ExpectContinues(v, split_run::Tolerance{});
}

// Six sub-steps a day, with the groundwater model: the soil columns, the surface routing and the
// aquifer continue from the state of the day's last sub-step.
TEST(SplitRun, SubStepsContinueExactly) {
  Variant v{"substeps", true};
  v.substeps = 6;
  ExpectContinues(v, split_run::Tolerance{});
}

// The demo's own irrigation date of 1 July is the first step of the second part.
TEST(SplitRun, IrrigationOnTheFirstDayOfTheContinuedRun) {
  Variant v{"irrigation_first_day"};
  v.irrigation_on_the_first_day = true;
  ExpectContinues(v, split_run::Tolerance{});
}

// The demo as it stands, ASCII grids: the state grids and stacks are written with every digit of
// their doubles, so the numbers are equal (the output grids of six digits as written).
TEST(SplitRun, TextStateContinuesExactly) {
  Variant v{"text"};
  v.text_grids = true;
  ExpectContinues(v, split_run::Tolerance{});
}

// The second part at 1 and at 4 threads from the same first part writes the same files.
TEST(SplitRun, SameFilesAtOneAndFourThreads) {
  const Variant v{"threads", true, true};
  const FlumoRun first =
      split_run::RunIn(split_run::DemoFolder("threads_first", Control(v, kLongStart, kFirstEnd, false)), "4");
  ASSERT_EQ(first.exit_status, 0) << first.console;
  FlumoRun second[2];
  const char* threads[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    second[k] = split_run::RunIn(split_run::DemoFolder(std::string("threads_second_") + threads[k],
                                                       Control(v, kSecondStart, kEnd, true), first.dir / "output"),
                                 threads[k]);
    ASSERT_EQ(second[k].exit_status, 0) << second[k].console;
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(second[0].dir / "output")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = "output/" + entry.path().filename().string();
    ASSERT_TRUE(second[1].Has(name)) << name;
    EXPECT_TRUE(second[0].File(name) == second[1].File(name)) << name;
    ++files;
  }
  EXPECT_GT(files, 100);
}

// "InitialStateDirectory" goes in front of every relative name of a grid or stack read, the
// static grids of the domain included: with relative names of those the run stops with 21 at the
// zone grid, named with the directory in front (a continued run that reads its state through the
// directory, with the static grids named absolutely, is the irrigation variant above).
TEST(SplitRun, InitialStateDirectoryGoesInFrontOfTheStaticGridsToo) {
  const fs::path state = FreshDir("split_run_state_directory_only_state");
  const Variant v{"state_directory"};
  const FlumoRun run = split_run::RunIn(
      split_run::DemoFolder("state_directory", WithStateDirectory(Control(v, kSecondStart, kEnd, true), state)), "4");
  EXPECT_EQ(run.exit_status, 21) << run.console;
  EXPECT_NE(run.File("Flumo_Diag.xml").find("error opening " + (state / "grids/zones.asc").string()),
            std::string::npos)
      << run.console;
}

}  // namespace

}  // namespace split_run_e2e_test
