// The run object at operation level: the hand-overs between the components, the dump options,
// the coupling intervals over hourly steps, the floating-point-error flags and the Ctrl-C choices.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "main/model_application.h"
#include "temp_dir.h"

namespace run_object_test {

namespace {

namespace fs = std::filesystem;

std::string RunFixture(const std::string& name) { return ReadFile(fs::path(FLUMO_FIXTURES) / "run" / name); }

std::string WithFirstValue(std::string text, const std::string& section, const std::string& value) {
  const std::string head = "[" + section + "]\n";
  const std::size_t begin = text.find(head) + head.size();
  text.replace(begin, text.find('\n', begin) - begin, value);
  return text;
}

// A run object built from a control text in a fresh working directory.
class RunObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    cwd_ = std::make_unique<ScopedTestCwd>("run_object_" + name);
    fs::copy(fs::path(FLUMO_FIXTURES) / "domain/grids", "grids", fs::copy_options::recursive);
    log_ = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console_);
  }
  void Init(ModellApplication& app, const std::string& control, std::vector<std::string> options = {}) {
    WriteFile("control.ini", control);
    std::vector<std::string> words = {"flumo", "control.ini"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    app.init(log_.get(), static_cast<int>(words.size()), argv.data(), 1);
  }

  std::ostringstream console_;
  std::unique_ptr<ScopedTestCwd> cwd_;
  std::unique_ptr<DiagnosticsLog> log_;
};

TEST_F(RunObjectTest, WiringWithEverySubmodelOn) {
  ModellApplication app;
  Init(app, RunFixture("all_on.ini"));
  unsatzonmodellklasse& unsatzon = *app.Unsatzon;
  abflussmodellklasse& routing = *app.Routing;
  // Surface routing takes over the runoff concentration; routing takes its runoff.
  EXPECT_EQ(routing.RunoffInput, app.SurfaceRouting->GetQg());
  EXPECT_NE(routing.RunoffInput, nullptr);
  EXPECT_EQ(unsatzon.ImmediateRunoff, 1);
  EXPECT_EQ(app.SurfaceRouting->UnsatzonQBb, unsatzon.GetQBb());
  EXPECT_EQ(app.SurfaceRouting->UnsatzonKelsqd, &unsatzon.kelsqd);
  EXPECT_EQ(app.SurfaceRouting->UnsatzonKelsqi, &unsatzon.kelsqi);
  // The groundwater model on: the river-flow table exists and goes to routing and groundwater.
  EXPECT_EQ(unsatzon.GroundwaterSwitch, 1);
  ASSERT_NE(unsatzon.GetRiverflowTable(), nullptr);
  EXPECT_EQ(routing.Riverflow, unsatzon.GetRiverflowTable());
  EXPECT_EQ(app.Groundwater->Riverflow, unsatzon.GetRiverflowTable());
  EXPECT_EQ(app.Groundwater->Qg, unsatzon.GetQg());
  // Irrigation and routing exchange their arrays.
  irrigationclass& irrigation = *app.Irrigation;
  EXPECT_EQ(routing.IrrigationDemandRecord, irrigation.GetIrrigationDemand());
  EXPECT_EQ(irrigation.Qg, unsatzon.GetQg());
  EXPECT_EQ(irrigation.Riverflow, unsatzon.GetRiverflowTable());
  EXPECT_EQ(irrigation.MaxIrrigation, routing.GetMaxIrrig());
  EXPECT_EQ(irrigation.MaxIrrigationFromReservoirs, routing.GetMaxIrrigFromReservoirs());
  EXPECT_EQ(irrigation.RoutingTarget, routing.GetRoutingTarget());
  EXPECT_EQ(irrigation.Abfrel, routing.GetAbfrel());
  // Radiation correction and snow to evapotranspiration; interception method 12 runs first.
  ASSERT_NE(app.RadiationCorrection->GetResultGrid(), nullptr);
  EXPECT_EQ(app.Evapotranspiration->CorrectedRadiation, app.RadiationCorrection->GetResultGrid());
  EXPECT_EQ(app.Snow->CorrectedRadiation, app.RadiationCorrection->GetResultGrid());
  EXPECT_EQ(app.Evapotranspiration->SnowStorage, app.Snow->GetSnowStorage());
  EXPECT_EQ(app.Evapotranspiration->SnowMethod, 2);
  EXPECT_EQ(app.InterceptionMethod, 12);
  EXPECT_TRUE(app.InterceptionFirst);
  EXPECT_TRUE(app.Snow->InterceptionFirst);
  EXPECT_TRUE(app.SiltingUp->InterceptionFirst);
  EXPECT_TRUE(unsatzon.InterceptionFirst);
  EXPECT_TRUE(routing.InterceptionFirst);
  EXPECT_EQ(app.Snow->Qg, unsatzon.GetQg());
  EXPECT_TRUE(app.Snow->StateSectionDue);
  // The irrigation, groundwater and routing subbasins are those of the unsaturated zone.
  EXPECT_EQ(routing.Subbasins.count, unsatzon.Subbasins.count);
  EXPECT_EQ(app.Groundwater->Subbasins.count, unsatzon.Subbasins.count);
  EXPECT_EQ(irrigation.Subbasins.count, unsatzon.Subbasins.count);
  EXPECT_EQ(unsatzon.Subbasins.count, 3);
  // Ready, except the regional superposition and the special output.
  for (memory_handling* c : std::vector<memory_handling*>{
           app.Defaults.get(), app.TracerSettings.get(), app.PrecipitationCorrection.get(),
           app.RadiationCorrection.get(), app.Evapotranspiration.get(), app.Snow.get(), app.Interception.get(),
           app.SiltingUp.get(), app.Unsatzon.get(), app.SurfaceRouting.get(), app.Irrigation.get(),
           app.Groundwater.get(), app.Routing.get()}) {
    EXPECT_EQ(c->ready, 1) << c->ModuleName;
  }
  EXPECT_EQ(app.Superposition->ready, 0);
  EXPECT_EQ(app.SpecialOutput->ready, 0);
  EXPECT_EQ(app.ready, 1);
  app.ClearMemory();
}

TEST_F(RunObjectTest, WiringWithoutSurfaceRoutingOrWithEverythingOff) {
  {
    ModellApplication app;
    Init(app, WithFirstValue(RunFixture("all_on.ini"), "SurfaceRoutingModel", "0"));
    EXPECT_EQ(app.Routing->RunoffInput, app.Unsatzon->GetQg());
    EXPECT_NE(app.Routing->RunoffInput, nullptr);
    EXPECT_EQ(app.Unsatzon->ImmediateRunoff, 0);
    EXPECT_EQ(app.SurfaceRouting->UnsatzonQBb, nullptr);
    app.ClearMemory();
  }
  {
    ModellApplication app;
    Init(app, RunFixture("all_off.ini"));
    EXPECT_EQ(app.Routing->RunoffInput, nullptr);
    EXPECT_EQ(app.Unsatzon->GroundwaterSwitch, 0);
    EXPECT_FALSE(app.InterceptionFirst);
    EXPECT_EQ(app.Evapotranspiration->SnowMethod, 0);
    // Snow and routing are marked ready only when on.
    EXPECT_EQ(app.Snow->ready, 0);
    EXPECT_EQ(app.Routing->ready, 0);
    EXPECT_EQ(app.Irrigation->ready, 1);
    app.ClearMemory();
  }
}

TEST(DumpOptionsTest, ArgumentsInOrder) {
  const struct {
    std::vector<std::string> args;
    DumpOptions expected;
  } cases[] = {
      {{"control.ini"}, {false, false, false, 0}},
      {{"control.ini", "-dumpmode"}, {true, false, false, 0}},
      {{"-dumpmode:", "x.ini"}, {true, false, false, 0}},
      {{"-dumpmode:12", "-closeAfterDump"}, {true, true, false, 12}},
      {{"-repairAfterDump", "-dumpmode:-3"}, {true, false, true, -3}},
      {{"-dumpmode:7x"}, {true, false, false, 7}},  // the number ends at the first non-digit
      // One argument sets one switch: the dump mode before the others.
      {{"a-dumpmode-closeAfterDump-repairAfterDump"}, {true, false, false, 0}},
      {{"-closeAfterDump-repairAfterDump"}, {false, true, false, 0}},
      {{"-dumpmode:1:2"}, {true, false, false, 1}},
  };
  std::ostringstream console;
  DiagnosticsLog log((TestDir("dump_options") / "diag.xml").string(), DIAG_DEBUG, console);
  for (const auto& c : cases) {
    std::vector<std::string> words = {"flumo"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const DumpOptions o = ParseDumpOptions(log, static_cast<int>(argv.size()), argv.data());
    const std::string what = c.args.back();
    EXPECT_EQ(o.dump, c.expected.dump) << what;
    EXPECT_EQ(o.close_after_dump, c.expected.close_after_dump) << what;
    EXPECT_EQ(o.repair_after_dump, c.expected.repair_after_dump) << what;
    EXPECT_EQ(o.max_files, c.expected.max_files) << what;
  }
}

TEST_F(RunObjectTest, DumpOptionsReachTheUnsaturatedZone) {
  ModellApplication app;
  Init(app, RunFixture("all_off.ini"), {"-dumpmode:4", "-repairAfterDump"});
  EXPECT_TRUE(app.Unsatzon->DumpMode);
  EXPECT_FALSE(app.Unsatzon->CloseAfterDump);
  EXPECT_TRUE(app.Unsatzon->RepairAfterDump);
  EXPECT_EQ(app.Unsatzon->MaxDumpFiles, 4);
  app.ClearMemory();
}

// A run object whose wait for the synchronisation file notes the model date and lets the external
// program's file appear at once.
struct CoupledRun : ModellApplication {
  std::vector<ModelDate> waits;
  bool WaitForFile(const std::string& path, long) override {
    waits.push_back(ActDate);
    WriteFile(path, "go");
    return true;
  }
};

ModelDate Hourly(int step) { return ModelDate{step % 24, 1 + step / 24, 1, 2000}; }

// Daily coupling over hourly steps, the step dates set as interpolator 1 would give them.
TEST_F(RunObjectTest, DailyCouplingOverHourlySteps) {
  std::string coupling = RunFixture("coupling.ini");
  const std::string every_step = "\nI              exchange at every step\n";
  ASSERT_NE(coupling.find(every_step), std::string::npos);
  coupling.replace(coupling.find(every_step), every_step.size(), "\nD\n");
  for (const int steps : {48, 30}) {
    CoupledRun app;
    Init(app, coupling);
    std::vector<int> informs;  // steps after which the inform file was written
    for (int s = 0; s < steps; ++s) {
      app.ActDate = Hourly(s);
      app.BeginCouplingStep();
      app.StepFinished = s == steps - 1 ? 1 : 0;
      app.ActDate = Hourly(s + 1);  // interpolator 1 at its next record
      app.EndCouplingStep();
      if (fs::exists("inform.flag")) {
        informs.push_back(s);
        fs::remove("inform.flag");
      }
    }
    EXPECT_EQ(app.waits, (std::vector<ModelDate>{Hourly(0), Hourly(24)})) << steps;
    // The exchange after the last step of each day, and after the last step of the run.
    const std::vector<int> expected = steps == 48 ? std::vector<int>{23, 47} : std::vector<int>{23, 29};
    EXPECT_EQ(informs, expected) << steps;
    EXPECT_EQ(app.CouplingInterval, 'D');
    EXPECT_EQ(app.LastCouplingDate, Hourly(24));
    EXPECT_FALSE(fs::exists("sync.flag"));  // read and deleted at every interval start
    app.ClearMemory();
  }
}

TEST_F(RunObjectTest, FloatingPointErrorFlagsEightSubmodelsOnce) {
  ModellApplication app;
  Init(app, RunFixture("all_on.ini"));
  EXPECT_TRUE(app.FlagFloatingPointError());
  for (teilmodellklasse* flagged : std::vector<teilmodellklasse*>{
           app.RadiationCorrection.get(), app.Evapotranspiration.get(), app.Snow.get(), app.Interception.get(),
           app.Unsatzon.get(), app.Irrigation.get(), app.Groundwater.get(), app.Routing.get()}) {
    EXPECT_EQ(flagged->FpeFlag, 1) << flagged->ModuleName;
  }
  for (teilmodellklasse* not_flagged : std::vector<teilmodellklasse*>{
           app.SurfaceRouting.get(), app.SiltingUp.get(), app.Superposition.get(), app.SpecialOutput.get()}) {
    EXPECT_EQ(not_flagged->FpeFlag, 0) << not_flagged->ModuleName;
  }
  // Already set in the unsaturated zone: nothing more, even when the others were reported meanwhile.
  app.Routing->FpeFlag = 0;
  EXPECT_FALSE(app.FlagFloatingPointError());
  EXPECT_EQ(app.Routing->FpeFlag, 0);
  app.ClearMemory();
}

TEST_F(RunObjectTest, CtrlCChoice1SetsTheEndDateOfEveryComponent) {
  ModellApplication app;
  Init(app, RunFixture("all_off.ini"));
  app.ActDate = ModelDate{5, 6, 7, 2001};
  std::istringstream in("1");
  app.CtrlCMenu(in);
  EXPECT_EQ(app.CtrlCState, 99);
  // Without interpolators the model date of the step stays.
  const ModelDate step{5, 6, 7, 2001};
  for (modelobject* c : std::vector<modelobject*>{
           app.RadiationCorrection.get(), app.Superposition.get(), app.Evapotranspiration.get(), app.Snow.get(),
           app.Interception.get(), app.SiltingUp.get(), app.Irrigation.get(), app.Unsatzon.get(),
           app.SurfaceRouting.get(), app.Groundwater.get(), app.Routing.get(), app.Defaults.get(),
           app.SpecialOutput.get()}) {
    EXPECT_EQ(c->EndDate, step) << c->ModuleName;
  }
  app.ClearMemory();
}

}  // namespace

}  // namespace run_object_test
