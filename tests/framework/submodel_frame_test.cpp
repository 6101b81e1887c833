#include "framework/submodel_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/tracer_record.h"
#include "framework/zone_record.h"
#include "component_world.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace submodel_frame_test {

namespace {

const std::string kControlFile = std::string(FLUMO_FIXTURES) + "/frame/frame.ini";
constexpr double kNodata = -9999;
constexpr double N = kNodata;

// A submodel that reads one value of its own after the two opening lines of its section.
class TestSubmodel : public teilmodellklasse {
 public:
  TestSubmodel(DiagnosticsLog* log, const std::string& module, GridStore* store, OutputRegistry* registry,
               const GeneralSettings& settings, bool required, int substeps = 1, bool in_substeps = false)
      : teilmodellklasse(log, module, kControlFile, store, registry, settings, false, nullptr, substeps, required,
                         nullptr, 0, in_substeps) {
    if (FlowControlParameter == 1) ReadValue(ControlFile(), "%lf", &OwnValue, "a value of the test model");
  }
  double OwnValue = 0;
};

// The three-zone world with the frame's own control file and progress lines every 24 hours.
struct FrameWorld : ThreeZoneWorld {
  FrameWorld() {
    settings.ExpandedControlFile = kControlFile;
    settings.ReportInterval = 24;
  }
};

class SubmodelFrame : public ::testing::Test {
 protected:
  std::unique_ptr<TestSubmodel> Make(const std::string& module, bool required = true) {
    return std::make_unique<TestSubmodel>(capture_.log.get(), module, &world_.store, &world_.registry, world_.settings,
                                          required);
  }
  int CodeOfMaking(const std::string& module, bool required = true) {
    return CodeThrown([&] { Make(module, required); });
  }
  int CodeOfMakingInSubsteps(const std::string& module, int substeps, bool in_substeps) {
    return CodeThrown([&] {
      TestSubmodel(capture_.log.get(), module, &world_.store, &world_.registry, world_.settings, true, substeps,
                   in_substeps);
    });
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  LogCapture capture_;
  FrameWorld world_;
};

TEST_F(SubmodelFrame, SectionOpensWithFlowControlAndInterval) {
  auto on = Make("test_model");
  EXPECT_EQ(on->GetMethod(), 1);
  EXPECT_EQ(on->GetTimeInterval(), 60);
  EXPECT_DOUBLE_EQ(on->StepsPerDay, 24);
  EXPECT_DOUBLE_EQ(on->OwnValue, 2.5) << "the file stays positioned after the interval for the subclass";
  EXPECT_NE(on->ControlFile(), nullptr);
  EXPECT_EQ(on->ZoneGrid, &world_.zone_grid);
  EXPECT_EQ(on->EndDateKey, DateKey(2021, 12, 31, 24));
  EXPECT_TRUE(Logged("initializing module test_model"));

  auto hourly = Make("hourly_model");
  EXPECT_EQ(hourly->GetMethod(), 3);
  EXPECT_EQ(hourly->GetTimeInterval(), 60) << "whole minutes, truncated";

  auto off = Make("off_model");
  EXPECT_TRUE(off->IsOff());
  EXPECT_EQ(off->ControlFile(), nullptr) << "an off submodel closes the control file";
  off->RunStep(12, 1, 2, 2021);
  EXPECT_EQ(off->ActDate, ModelDate{}) << "an off submodel's step returns at once";
}

TEST_F(SubmodelFrame, MissingOrBadSections) {
  // The optional special output: no error, one INFO line, and the module is off.
  auto special = Make("special_output", false);
  EXPECT_TRUE(special->IsOff());
  EXPECT_TRUE(Logged("no section [special_output] in the control file: special_output is off"));
  EXPECT_FALSE(Logged("not found!"));
  EXPECT_FALSE(Logged("FATAL"));

  EXPECT_EQ(CodeOfMaking("snow_model"), 17);
  EXPECT_TRUE(Logged("error in control file, [snow_model]; (EOF)not found!"));

  EXPECT_EQ(CodeOfMaking("bad_model"), 17);
  EXPECT_TRUE(Logged("error in control file, flow control parameter for ; bad_modelnot found!"));
}

TEST_F(SubmodelFrame, WithoutZoneCodeMapNothingIsRead) {
  world_.settings.ZoneCodeMap = nullptr;
  auto frame = Make("snow_model");  // a missing section would stop the run if it were looked for
  EXPECT_TRUE(frame->IsOff());
  EXPECT_EQ(capture_.Text(), "");
}

TEST_F(SubmodelFrame, TimeIntervalAgainstMinToIntEnd) {
  const struct {
    double min_to_int_end;
    int code;
  } cases[] = {{0, 0}, {60, 0}, {60.0005, 0}, {61, 63}};
  for (const auto& c : cases) {
    world_.settings.min_to_int_end = c.min_to_int_end;
    EXPECT_EQ(CodeOfMaking("test_model"), c.code) << c.min_to_int_end;
  }
  EXPECT_TRUE(
      Logged("\n-------- error --------\n\nthe time step 60 minutes as given in the section for the module test_model "
             "\nis shorter than the parameter min_to_int_end with 61 minutes\nfrom the [program_output]-section"));
  EXPECT_TRUE(Logged("parameter set to 1440 or $time\n\n-------- error --------\n"));
}

// A time interval must be positive, and a submodel that is on must cover the model step (the
// distance between the meteorological records) exactly once: its interval equals the model step,
// in one call per step or in one call per sub-step of interval / sub-steps minutes. An interval
// that divides the step, or a multiple of it, computes a part of each step or more than the step.
TEST_F(SubmodelFrame, TimeIntervalMustBePositiveAndCoverTheModelStep) {
  const char* const kOnce =
      "the submodel runs once per model step, without sub-steps, so the time interval must equal the model step, ";
  const char* const kPerSubstep =
      "every sub-step computes the time interval divided by the sub-step count, so the time interval must equal the "
      "model step, ";
  const struct {
    const char* module;
    double model_step_min;  // 0: not known
    int substeps;
    bool in_substeps;
    int code;
    std::string message;  // of the FATAL entry, when code is 17
  } cases[] = {
      {"test_model", 0, 1, false, 0, ""},
      {"test_model", 60, 1, false, 0, ""},
      {"daily_model", 1440, 1, false, 0, ""},
      {"daily_model", 1440, 1, true, 0, ""},
      {"daily_model", 1440, 24, true, 0, ""},  // 24 sub-steps of 60 minutes
      {"off_model", 1440, 1, false, 0, ""},    // off: its interval is not used
      {"off_model", 1440, 0, true, 0, ""},
      // One hour of every day: the demo's soil model as it used to be.
      {"test_model", 1440, 1, true, 17,
       "error in control file, [test_model]: the time interval of 60 minutes with 1 sub-step per model step "
       "([soil_surface_groundwater_substeps]) covers 60 minutes of each model time step of 1440 minutes (the "
       "distance between the records of the meteorological input): " +
           std::string(kPerSubstep) + "1440 minutes"},
      // The interval taken for the length of a sub-step: 24 sub-steps of 2.5 minutes.
      {"test_model", 1440, 24, true, 17,
       "[test_model]: the time interval of 60 minutes with 24 sub-steps per model step "
       "([soil_surface_groundwater_substeps]) covers 60 minutes of each model time step of 1440 minutes"},
      {"test_model", 1440, 1, false, 17,
       "error in control file, [test_model]: the time interval of 60 minutes covers 60 minutes of each model time "
       "step of 1440 minutes (the distance between the records of the meteorological input): " +
           std::string(kOnce) + "1440 minutes"},
      // A whole multiple computes a day in every hour.
      {"daily_model", 60, 1, false, 17,
       "[daily_model]: the time interval of 1440 minutes covers 1440 minutes of each model time step of 60 minutes"},
      {"fifty_minute_model", 0, 1, false, 0, ""},
      {"fifty_minute_model", 1440, 1, false, 17, "[fifty_minute_model]: the time interval of 50 minutes covers 50"},
      // Below an hour: no record can be dated so, whatever the records' step.
      {"fifty_minute_model", 60, 1, false, 17,
       "[fifty_minute_model]: the time interval of 50 minutes covers 50 minutes of each model time step of 60 minutes "
       "(the distance between the records of the meteorological input): " +
           std::string(kOnce) +
           "60 minutes; dates hold whole hours, so a model step below an hour cannot be set up (the shortest model "
           "step is 60 minutes; [soil_surface_groundwater_substeps] divides a step)"},
      {"hourly_model", 60, 1, false, 17, "[hourly_model]: the time interval of 60.9 minutes covers 60.9 minutes"},
      // No sub-step covers nothing, also while the model step is unknown.
      {"daily_model", 1440, 0, true, 17,
       "error in control file, [daily_model]: the time interval of 1440 minutes with 0 sub-steps per model step "
       "([soil_surface_groundwater_substeps]) covers 0 minutes of each model time step of 1440 minutes (the distance "
       "between the records of the meteorological input): the submodel runs once per sub-step, and the sub-step "
       "count must be at least 1"},
      {"daily_model", 0, -2, true, 17,
       "[daily_model]: the time interval of 1440 minutes with -2 sub-steps per model step "
       "([soil_surface_groundwater_substeps]) covers 0 minutes of each model time step: the submodel runs once per "
       "sub-step"},
      {"zero_model", 0, 1, false, 17,
       "error in control file, [zero_model]: the time interval must be positive (here 0 minutes)"},
      {"negative_model", 1440, 1, false, 17,
       "error in control file, [negative_model]: the time interval must be positive (here -1440 minutes)"},
      {"off_zero_model", 1440, 1, false, 0, ""},
      {"off_negative_model", 0, 1, false, 17,
       "error in control file, [off_negative_model]: the time interval must be positive (here -60 minutes)"},
  };
  for (const auto& c : cases) {
    world_.settings.ModelStepMinutes = c.model_step_min;
    capture_.console.str("");
    EXPECT_EQ(CodeOfMakingInSubsteps(c.module, c.substeps, c.in_substeps), c.code)
        << c.module << " " << c.model_step_min << " " << c.substeps;
    if (c.code != 0) {
      EXPECT_TRUE(Logged(c.message)) << capture_.Text();
    }
  }
  // A negative interval is not taken for one shorter than min_to_int_end.
  world_.settings.min_to_int_end = 60;
  capture_.console.str("");
  EXPECT_EQ(CodeOfMaking("negative_model"), 17);
  EXPECT_FALSE(Logged("min_to_int_end"));
}

TEST_F(SubmodelFrame, ProgressLinesAtTheReportHours) {
  std::set<int> all;
  for (int h = 0; h <= 24; ++h) all.insert(h);
  const struct {
    int report_interval;
    double min_to_int_end;
    std::set<int> hours;
  } cases[] = {
      {24, 0, {0, 24}}, {24, 60, {23}}, {6, 0, {0, 6, 12, 18, 24}}, {1, 0, all}, {0, 0, all},  // 0 counts as 1
  };
  for (const auto& c : cases) {
    world_.settings.ReportInterval = c.report_interval;
    world_.settings.min_to_int_end = c.min_to_int_end;
    auto frame = Make("test_model");
    std::set<int> written;
    for (int h = 0; h <= 24; ++h) {
      capture_.console.str("");
      frame->RunStep(h, 7, 3, 2021);
      EXPECT_EQ(frame->ActDate, (ModelDate{h, 7, 3, 2021}));
      if (!capture_.Text().empty()) {
        written.insert(h);
        EXPECT_EQ(capture_.Text(), "          test_model 7.3.2021 " + std::to_string(h) + ". h (time of meteo data)\n");
      }
    }
    EXPECT_EQ(written, c.hours) << c.report_interval << " / " << c.min_to_int_end;
  }
  // The whole hours of min_to_int_end count, not its fraction.
  world_.settings.ReportInterval = 24;
  world_.settings.min_to_int_end = 60;
  EXPECT_TRUE(Make("test_model")->ProgressDue(23));
  world_.settings.min_to_int_end = 59;
  EXPECT_TRUE(Make("test_model")->ProgressDue(0));
  EXPECT_FALSE(Make("test_model")->ProgressDue(23));
}

TEST_F(SubmodelFrame, ReportFpeOncePerError) {
  auto frame = Make("test_model");
  frame->ReportFPE(1, 2, 3, 4, 0.5, 1, 2, 3, 4);
  EXPECT_EQ(capture_.Text().find("fpe"), std::string::npos) << "nothing pending";
  EXPECT_EQ(frame->FpeFlag, 0);

  frame->FpeFlag = 1;  // as the signal handler sets it
  frame->ReportFPE(1, 2, 3, 4, 0.5, 1e-7, -2, 3, 4);
  EXPECT_TRUE(Logged("fpe in i1: 1, i2: 2, i3: 3, i4: 4\na1: 0.5 a2: 1e-07 a3: -2 a4: 3 a5: 4 \n"));
  EXPECT_EQ(frame->FpeFlag, 2);

  capture_.console.str("");
  frame->ReportFPE(5, 6, 7, 8, 0, 0, 0, 0, 0);
  EXPECT_EQ(capture_.Text(), "") << "the second call clears the flag without logging";
  EXPECT_EQ(frame->FpeFlag, 0);
}

TEST_F(SubmodelFrame, SmallHelpers) {
  auto frame = Make("test_model");
  EXPECT_DOUBLE_EQ(frame->Multiply(3, -2), -6);
  EXPECT_DOUBLE_EQ(frame->WeightedMean(2, 4, 1, 3), 3.5);
  EXPECT_EQ(frame->WeightedMean(2, 4, 0, 0), 0);
  EXPECT_EQ(frame->WeightedMean(2, 4, 1, -1), 0);
  EXPECT_DOUBLE_EQ(frame->Ratio(2, 3, 1), 3);
  EXPECT_EQ(frame->Ratio(2, 3, 3), 0);
  frame->SetSubsteps(4);
  EXPECT_EQ(frame->GetSubsteps(), 4);

  // The solar geometry works on the step of the last RunStep: hour 3 of an hourly step at the
  // equator at an equinox is night.
  frame->RunStep(3, 21, 3, 2021);
  EXPECT_EQ(frame->DaylightFraction(), 1);
  EXPECT_EQ(frame->Daylight().night_fraction, 1);
  EXPECT_NEAR(frame->Declination(1, 1), -22.98, 0.01);
}

TEST_F(SubmodelFrame, CopyWhereValid) {
  auto frame = Make("test_model");
  Matrix source(1, 3, 4);
  source.Fill(8);
  world_.Publish(2, "source", "source.asc", &source);
  Matrix target(1, 3, 4);
  EXPECT_EQ(frame->CopyWhereValid(2, 1, nullptr, nullptr, 4.5), 4.5);
  EXPECT_EQ(frame->CopyWhereValid(2, 1, nullptr, &target, 4.5), 5) << "the last reference value examined";
  const double expected[3][4] = {{8, 8, 8, 0}, {0, 8, 8, 8}, {8, 0, 0, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(target[r + 1][c + 1], expected[r][c]) << r + 1 << "," << c + 1;
  EXPECT_EQ(CodeThrown([&] { frame->CopyWhereValid(7, 1, nullptr, &target, 0); }), 33);
}

// ---- tracer grids ----

TracerRecord Tracer(const std::string& name, int radioactive, double half_time_days) {
  TracerRecord t;
  t.name = name;
  t.radioactive = radioactive;
  t.half_time = half_time_days;
  t.statext = "sta";
  t.gridext = "grd";
  t.statcode = 2001;
  t.gridcode = 1;
  return t;
}

TEST_F(SubmodelFrame, TracerGridsTakeFreeEntriesOnly) {
  ScopedTestCwd cwd("frame_tracer_grids");
  // Entries 1 (zones) and 3 are taken; the flux grid of tracer 1 must not overwrite entry 3.
  Matrix other(1, 3, 4);
  world_.Publish(3, "other_grid", "other.asc", &other);
  auto frame = Make("test_model");
  std::vector<TracerRecord> tracers{TracerRecord{}, Tracer("tri", 1, 12.3), Tracer("chl", 0, -9999)};
  int code = -1;
  TracerGridState* states = frame->InitTracerGrids(code, 2, tracers.data(), &world_.registry, 200);
  ASSERT_EQ(code, 0);
  ASSERT_NE(states, nullptr);

  const struct { int tracer, storage, flux; } placed[] = {{1, 2, 4}, {2, 5, 6}};
  for (const auto& p : placed) {
    const std::string n = std::to_string(p.tracer);
    EXPECT_EQ(states[p.tracer].StorageIndex, p.storage);
    EXPECT_EQ(states[p.tracer].FluxIndex, p.flux);
    EXPECT_EQ(world_.store[p.storage].DataSetName, "concstor_tracer_" + n + "_test_model");
    EXPECT_EQ(world_.store[p.flux].DataSetName, "concflux_tracer_" + n + "_test_model");
    EXPECT_EQ(world_.store[p.storage].WriteMode, 1);
    EXPECT_EQ(world_.store[p.flux].WriteMode, 0);
  }
  EXPECT_EQ(world_.store[3].DataSetName, "other_grid");
  EXPECT_EQ(world_.store[3].Data, &other);
  EXPECT_EQ(states[1].GridFileName, "tritest_.grd");
  EXPECT_EQ(world_.store[4].FileName, "tritest_.grd");

  // Storage: 0 in the domain, nodata outside; flux: zeros.
  const Matrix& storage = *world_.store[2].Data;
  EXPECT_EQ(storage[1][1], 0);
  EXPECT_EQ(storage[1][4], kNodata);
  EXPECT_EQ(storage[3][2], kNodata);
  EXPECT_EQ((*world_.store[4].Data)[1][4], 0);

  // Decay per hourly step of the radioactive tracer only.
  EXPECT_DOUBLE_EQ(tracers[1].DecayFactor, std::exp(-(60.0 / 60 / 24) / (1.442695041111 * 12.3)));
  EXPECT_EQ(tracers[2].DecayFactor, 0);

  // A statistics table per tracer with its header, registered in the output registry.
  EXPECT_EQ(ReadFile(cwd.Dir() / "tritest_.sta"),
            "YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\ttot_average\n"
            "tracer concentration for tracer 1 (tri) _submodel:test_model\n"
            "--\t--\t--\t--\t0.2857143\t0.4285714\t0.2857143\t1.0000\n");
  EXPECT_FALSE(world_.registry[0].IsFree());
  EXPECT_FALSE(world_.registry[1].IsFree());

  frame->ReleaseTracerGrids();
  for (int i : {2, 4, 5, 6}) EXPECT_FALSE(world_.store[i].DataSetName) << i;
  EXPECT_EQ(world_.store[3].DataSetName, "other_grid");
  EXPECT_TRUE(frame->TracerStates.empty());
  EXPECT_TRUE(world_.registry[0].IsFree()) << "no registry entry is left pointing at a released writer";
}

TEST_F(SubmodelFrame, TracerGridsFailWithoutFreeEntry) {
  ScopedTestCwd cwd("frame_tracer_full");
  // One free entry only: the storage grid fits, the flux grid does not.
  Matrix other(1, 3, 4);
  for (int i = 2; i < GridStore::kRefusedIndex; ++i) {
    if (i != 500) world_.Publish(i, "grid_" + std::to_string(i), "g.asc", &other);
  }
  auto frame = Make("test_model");
  std::vector<TracerRecord> tracers{TracerRecord{}, Tracer("tri", 0, -9999)};
  int code = 0;
  EXPECT_EQ(frame->InitTracerGrids(code, 1, tracers.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 12);
  EXPECT_TRUE(
      Logged("no free grid left. Please contact the author to set the number of available grids to a "
             "larger value 1000"));
  EXPECT_FALSE(world_.store[500].DataSetName) << "nothing of a failed set-up stays in the store";
  EXPECT_EQ(frame->TracerCount, 0);

  code = -1;
  EXPECT_EQ(frame->InitTracerGrids(code, 0, tracers.data(), &world_.registry, 200), nullptr);
  EXPECT_EQ(code, 0);
}

// ---- ranking of the submodel's own zone grid ----

class RankZonesTest : public SubmodelFrame {
 protected:
  // Ranks a 3 x 4 grid registered as "zonegrid_soilmodel"; returns the code thrown.
  int Rank(const std::vector<double>& cells, const Matrix* weights = nullptr) {
    own_.Fill(kNodata);
    for (std::size_t k = 0; k < cells.size(); ++k)
      own_[static_cast<long>(k / 4) + 1][static_cast<long>(k % 4) + 1] = cells[k];
    world_.Publish(5, "zonegrid_soilmodel", "soilzones.asc", &own_);
    auto frame = Make("test_model");
    frame->RelCellArea = weights;
    frame->cellsize = 1000;
    return CodeThrown([&] { frame->RankZones(grid_, zones_, map_, count_, highest_); });
  }

  Matrix own_{1, 3, 4};
  const Matrix* grid_ = nullptr;
  std::vector<ZoneRecord> zones_;
  std::vector<int> map_;
  int count_ = -1;
  int highest_ = -1;
};

TEST_F(RankZonesTest, TableOrderAndAreasInDoubles) {
  // Zones met in the order 7, 3, 5; the relative cell areas are fractions.
  Matrix weights(1, 3, 4);
  weights.Fill(0.25);
  weights[1][2] = 0.5;
  ASSERT_EQ(Rank({7, 7.4, 3, N, N, 3, 5, 4.6, 5, N, N, N}, &weights), 0);
  EXPECT_EQ(grid_, &own_);
  EXPECT_TRUE(Logged("ranking zones from soilzones.asc for test_model"));
  ASSERT_EQ(count_, 3);
  EXPECT_EQ(highest_, 7);
  EXPECT_EQ(map_, (std::vector<int>{0, 0, 0, 1, 0, 2, 0, 3}));
  ASSERT_EQ(zones_.size(), 4u);
  const struct {
    double code, cells, area;
  } expected[] = {{3, 2, 0.5}, {5, 3, 0.75}, {7, 2, 0.75}};  // 7.4 counts under 7, 4.6 under 5
  for (int i = 1; i <= 3; ++i) {
    const auto& e = expected[i - 1];
    EXPECT_EQ(zones_[i].zone_code, e.code) << i;
    EXPECT_EQ(zones_[i].cell_count, e.cells) << i;
    EXPECT_DOUBLE_EQ(zones_[i].area_sum, e.area) << i;
    EXPECT_DOUBLE_EQ(zones_[i].weight_sum, e.area) << i;
    EXPECT_DOUBLE_EQ(zones_[i].area_fraction, e.area / 2.0) << i;
  }
  EXPECT_DOUBLE_EQ(zones_[1].area_fraction + zones_[2].area_fraction + zones_[3].area_fraction, 1.0);
  EXPECT_EQ(zones_[0].zone_code, 1);
  EXPECT_DOUBLE_EQ(zones_[0].area_fraction, 2.0) << "km2: 2 cell areas of 1000 m x 1000 m";
}

TEST_F(RankZonesTest, Errors) {
  std::vector<double> many(12, N);
  const struct {
    const char* name;
    std::vector<double> cells;
    int code;
    const char* message;
  } cases[] = {
      {"code above 32767", {7, 32768}, 3, "wrong zone index in soilzones.asc!\n Zones have to range from 0 to 32767!"},
      {"code below 0", {-1}, 3, "wrong zone index in soilzones.asc!"},
      {"highest code", {32767, 0}, 0, ""},
      {"only nodata", many, 7, "all cells in soilzones.asc are NODATA!"},
  };
  for (const auto& c : cases) {
    capture_.console.str("");
    EXPECT_EQ(Rank(c.cells), c.code) << c.name;
    EXPECT_TRUE(Logged(c.message)) << c.name;
  }
  world_.store[5] = GridEntry{};
  auto frame = Make("test_model");
  EXPECT_EQ(CodeThrown([&] { frame->RankZones(grid_, zones_, map_, count_, highest_); }), 33);
}

TEST_F(RankZonesTest, ZoneLimits) {
  // A wide one-row grid holding n distinct codes.
  auto rank_n = [&](int n) {
    Matrix wide(1, 1, n);
    for (int c = 1; c <= n; ++c) wide[1][c] = c;
    RowBounds row{{0, 1}, {-1, n}};
    world_.Publish(5, "zonegrid_soilmodel", "wide.asc", &wide);
    auto frame = Make("test_model");
    frame->nrows = 1;
    frame->ncols = n;
    frame->Bounds = &row;
    return CodeThrown([&] { frame->RankZones(grid_, zones_, map_, count_, highest_); });
  };
  EXPECT_EQ(rank_n(10000), 0);
  EXPECT_EQ(count_, 10000);
  EXPECT_EQ(rank_n(10001), 4);
  EXPECT_TRUE(Logged("too much subbasins (10001) in test_model (max. 10000). Ende!"));
  EXPECT_EQ(rank_n(16001), 4);
  EXPECT_TRUE(Logged("too much zones in wide.asc, (max. 16000!)"));
}

}  // namespace

}  // namespace submodel_frame_test
