// Outputs of the unsaturated zone's step that other components or the user read per cell: the
// three detail point files of the control cell, the ratio of real to potential transpiration that
// irrigation reads, the report of a floating-point error, and the water input grid chosen at set-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/irrigation_rule.h"
#include "framework/landuse_record.h"
#include "framework/log_capture.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace unsatzon_cell_outputs_test {

namespace {

namespace fs = std::filesystem;

class UnsatzonCellOutputs : public ::testing::Test {
 protected:
  UnsatzonCellOutputs()
      : cwd_(std::string("unsatzon_cell_outputs_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    world_ = std::make_unique<UnsatzonWorld>(capture_.log.get());
    // Grassland rooted 0.4 m deep (the world's root depth), half covered, transpiring 3 mm per step.
    landuse_.resize(2);
    landuse_[1].RootDist = 1;
    landuse_[1].HReduDry = 3.45;
    landuse_[1].TReduWet = 0.95;
    world_->settings.LanduseTable = &landuse_;
    world_->Entry("vegetation_coverage_degree1")->Data->Fill(0.5);
    world_->Entry("pot_transpiration1")->Data->Fill(3);
  }

  // The fixture's submodel (control cell 2 3, four layers) with an irrigation rule of the given
  // method in every cell when method > 0.
  std::unique_ptr<unsatzonmodellklasse> Build(int method = 0) {
    if (method > 0) {
      rules_.assign(2, IrrigationRule{});
      rules_[0].code = 1;
      rules_[1].code = 1;
      rules_[1].method = method;
      rules_[1].psi_dry = 20;
      rules_[1].psi_wet = 0.1;  // the upper threshold near saturation: the ratio is always computed
      rules_[1].MinETRratio = 0.99;
      world_->settings.IrrigationRules = &rules_;
      world_->Add("irrigation_codes", 1);
    }
    std::ifstream in(kUnsatzonFixture);
    std::stringstream text;
    text << in.rdbuf();
    const fs::path path = cwd_.Dir() / "control.ini";
    std::ofstream(path) << text.str();
    int code = -1;
    auto m = std::make_unique<unsatzonmodellklasse>(code, capture_.log.get(), &world_->registry, 200, "unsatzon_model",
                                                    path.string(), &world_->store, world_->settings, 0, nullptr, 1);
    EXPECT_EQ(code, 0) << capture_.Text();
    return m;
  }
  Matrix& Grid(const char* name) { return *world_->Entry(name)->Data; }

  ScopedTestCwd cwd_;
  LogCapture capture_;
  std::unique_ptr<UnsatzonWorld> world_;
  std::vector<LanduseRecord> landuse_;
  IrrigationTable rules_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<double> Values(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

std::string G(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "\t%g", x);
  return buffer;
}

// The "other data", evapotranspiration-detail and interflow files of the control cell get their
// header at set-up and one line per sub-step: the other data are the cell's grids of that sub-step
// in the order of the header; the detail files hold the soil evaporation and the root uptake of
// each layer, and the lateral outflow of each layer, which add up to the cell's grids.
TEST_F(UnsatzonCellOutputs, DetailPointFilesGetOneLinePerSubstep) {
  // Conductivity falling with depth: the upper layers drain laterally.
  SoilTypeRecord& soil = world_->soils[1];
  for (int k = 1; k <= soil.LayerCount; ++k) soil.ksat[static_cast<std::size_t>(k)] = 2e-5 / k;
  auto m = Build();
  world_->Add("precipitation", 0.0);
  Grid("potential_evaporation").Fill(1.5);
  for (const char* name : {"leaf_area_index1", "albedo"}) Grid(name).Fill(0.2);
  std::vector<std::string> expected_other;
  std::vector<double> evaporation, transpiration, interflow;
  for (int step = 1; step <= 4; ++step) {
    world_->Entry("precipitation")->Data->Fill(step == 1 ? 100.0 : 0.0);
    m->PrepareStep(step, 2, 1, 2021);
    m->RunStep(step, 2, 1, 2021);
    std::string line = "2021\t1\t2\t" + std::to_string(step);
    for (const Matrix* grid :
         {&m->DirectFlow, &m->Interflow, &m->Baseflow, &m->TotalInfiltration, &m->RiverInfiltration,
          &m->RiverExfiltration, &m->GroundwaterRecharge, &m->CapillarUprise, &m->Percolation,
          &m->MacroporeInfiltration, &m->DrainageFlow, &m->PondingStorage, &m->InfiltrationExcess,
          &m->GroundwaterDistance, &m->GroundwaterLevel, &m->RootGrid}) {
      line += G(grid->Empty() ? 0.0 : (*grid)[2][3]);
    }
    for (const char* name :
         {"albedo", "SurfaceEvaporationResistance", "leaf_area_index1", "vegetation_coverage_degree1",
          "SurfaceCanopyResistance1", "SurfaceIntercepResistance1", "root_depth1", "RoughnessLength1"}) {
      line += G(Grid(name)[2][3]);
    }
    expected_other.push_back(line);
    evaporation.push_back((*m->RealEvaporationGrid)[2][3]);
    transpiration.push_back((*m->RealTranspirationGrid[1])[2][3]);
    interflow.push_back(m->Interflow[2][3]);
  }
  m->FlushStatistics();

  const std::vector<std::string> other = Lines(ReadFile(cwd_.Dir() / "other.txt"));
  ASSERT_EQ(other.size(), 5u);
  EXPECT_EQ(other[0],
            "YY\tMM\tDD\tHH\totherdata[2][3]QD\tQI\tDELTAGW/QB\tQINF\tGWIN\tGWEX\tGWN\tUPRISE\tPERCOL\tMACR\tQDRAIN\t"
            "ACT_POND\tINFEX\tGWST\tGWLEVEL\tROOT\tAlbedo\tRSE\tLAI_1\tVCF_1\tRSC_1\tRSI_1\tROOT_1\tZ0_1");
  for (std::size_t n = 0; n < expected_other.size(); ++n) EXPECT_EQ(other[n + 1], expected_other[n]) << n;

  const std::vector<std::string> etr = Lines(ReadFile(cwd_.Dir() / "etr.txt"));
  const std::vector<std::string> lateral = Lines(ReadFile(cwd_.Dir() / "interflow.txt"));
  ASSERT_EQ(etr.size(), 5u);
  ASSERT_EQ(lateral.size(), 5u);
  EXPECT_EQ(etr[0], "YY\tMM\tDD\tHH\tetr[2][3](etr[0] is evaporation from first layer)[0]\t[1]\t[2]\t[3]\t[4]");
  EXPECT_EQ(lateral[0], "YY\tMM\tDD\tHH\tinterflow_per_layer[2][3][1]\t[2]\t[3]\t[4]");
  for (std::size_t n = 0; n < 4; ++n) {
    const std::vector<double> e = Values(etr[n + 1]);
    const std::vector<double> q = Values(lateral[n + 1]);
    ASSERT_EQ(e.size(), 4u + 5u) << etr[n + 1];
    ASSERT_EQ(q.size(), 4u + 4u) << lateral[n + 1];
    EXPECT_EQ(e[3], static_cast<double>(n + 1)) << "hour";
    EXPECT_NEAR(e[4], evaporation[n], 1e-5 * evaporation[n] + 1e-12) << n;
    EXPECT_NEAR(e[5] + e[6] + e[7] + e[8], transpiration[n], 1e-5 * transpiration[n] + 1e-12) << n;
    EXPECT_NEAR(q[4] + q[5] + q[6] + q[7], interflow[n], 1e-5 * interflow[n] + 1e-12) << n;
  }
  EXPECT_GT(evaporation[0], 0);
  EXPECT_GT(transpiration[0], 0);
  EXPECT_GT(interflow[0], 0) << "100 mm of rain on the sloped cell drain laterally";
}

// With irrigation rules, "ETR2ETP" is the real over the potential transpiration of the sub-step
// where the root zone lies below the rule's upper threshold (1 without potential); irrigation
// reads it in the next step.
TEST_F(UnsatzonCellOutputs, TranspirationRatioOfTheSubstep) {
  auto m = Build(IrrigationRule::kSuctionDemand);
  ASSERT_TRUE(m->OwnsETR2ETP);
  world_->Add("precipitation", 0.0);
  Grid("pot_transpiration1")[1][2] = 0;
  for (int step = 1; step <= 3; ++step) {
    m->PrepareStep(step, 2, 1, 2021);
    m->RunStep(step, 2, 1, 2021);
    for (long r = 1; r <= 2; ++r) {
      for (long c = 1; c <= 4; ++c) {
        const double potential = Grid("pot_transpiration1")[r][c];
        const double real = Grid("real_transpiration1")[r][c];
        ASSERT_GT(Grid("SBHIGH_grid")[r][c], m->SB1Grid[r][c]) << "the rule keeps the ratio computed";
        const double expected = potential > 0 ? real / potential : 1.0;
        EXPECT_DOUBLE_EQ(Grid("ETR2ETP")[r][c], expected) << r << " " << c;
      }
    }
  }
  // Half the cell is covered: about half the potential is taken.
  EXPECT_NEAR(Grid("ETR2ETP")[2][3], 0.5, 0.05);
  EXPECT_EQ(Grid("ETR2ETP")[1][2], 1.0);
}

// Above the upper threshold the ratio is 1; a ratio grid of another component stays as it is.
TEST_F(UnsatzonCellOutputs, TranspirationRatioAboveTheThresholdOrFromOutside) {
  {
    auto m = Build(IrrigationRule::kDateTable);
    rules_[1].psi_wet = 0;
    world_->Add("precipitation", 0.0);
    m->SBHighGrid.Fill(0);  // every root zone lies above the threshold
    m->PrepareStep(1, 2, 1, 2021);
    m->RunStep(1, 2, 1, 2021);
    for (long c = 1; c <= 4; ++c) EXPECT_EQ(Grid("ETR2ETP")[1][c], 1.0) << c;
  }
  world_ = std::make_unique<UnsatzonWorld>(capture_.log.get());
  world_->settings.LanduseTable = &landuse_;
  world_->Entry("pot_transpiration1")->Data->Fill(3);
  Matrix& outside = world_->Add("ETR2ETP", 0.25);
  auto m = Build(IrrigationRule::kEtRatioDemand);
  ASSERT_FALSE(m->OwnsETR2ETP);
  world_->Add("precipitation", 0.0);
  m->PrepareStep(1, 2, 1, 2021);
  m->RunStep(1, 2, 1, 2021);
  for (long r = 1; r <= 2; ++r)
    for (long c = 1; c <= 4; ++c) EXPECT_EQ(outside[r][c], 0.25) << r << " " << c;
}

// A floating-point error signalled during the columns' sub-step is logged once, with the first
// column after which it was seen; the next sub-step clears the flag without a line.
TEST_F(UnsatzonCellOutputs, FloatingPointErrorIsReportedOnce) {
  auto m = Build();
  world_->Add("precipitation", 0.0);
  m->FpeFlag = 1;
  m->PrepareStep(1, 2, 1, 2021);
  m->RunStep(1, 2, 1, 2021);
  EXPECT_EQ(m->FpeFlag, 2);
  const std::string text = capture_.Text();
  EXPECT_NE(text.find("fpe in i1: 1, i2: 1, i3: 1, i4: "), std::string::npos) << text;
  m->RunStep(1, 2, 1, 2021);
  EXPECT_EQ(m->FpeFlag, 0);
  const std::string after = capture_.Text();
  EXPECT_EQ(after.find("fpe in", after.find("fpe in") + 1), std::string::npos) << after;
}

// The grid of water reaching the soil is chosen at set-up: without any of the three grids the run
// stops there with code 33 naming them, not at the first sub-step.
TEST_F(UnsatzonCellOutputs, MissingWaterInputStopsAtSetUp) {
  auto m = Build();
  try {
    m->SelectInputGrid(false);
    FAIL() << "no water input grid";
  } catch (int code) {
    EXPECT_EQ(code, 33);
  }
  const std::string text = capture_.Text();
  EXPECT_NE(text.find("throughfall0, snowcover_outflow or precipitation"), std::string::npos) << text;
  // With snow before interception the snow outflow is looked for first, and once chosen it stays.
  Matrix& snow = world_->Add("snowcover_outflow", 2.0);
  world_->Add("throughfall0", 7.0);
  m->SelectInputGrid(true);
  EXPECT_EQ((*world_->store[m->WaterInputIndex].Data)[1][1], snow[1][1]);
  m->SelectInputGrid(false);
  EXPECT_EQ(world_->store[m->WaterInputIndex].Data, &snow);
}

// Hamon, Wendling and Haude give one rate E per cell ("pot_transpiration1"): a bare cell evaporates
// it from its soil (at E (1 - P^2) with P the top layer's relative dryness), which without the
// hand-over it would not; a fully covered cell transpires it and is the same either way.
TEST_F(UnsatzonCellOutputs, BareShareEvaporatesTheRateOfTemperatureMethods) {
  constexpr double kRate = 3;  // mm per step
  const auto run = [&](double cover, bool bare_takes_rate, double& top_before) {
    world_ = std::make_unique<UnsatzonWorld>(capture_.log.get());
    world_->settings.LanduseTable = &landuse_;
    world_->Entry("vegetation_coverage_degree1")->Data->Fill(cover);
    world_->Entry("pot_transpiration1")->Data->Fill(kRate);
    auto m = Build();
    m->BareSoilTakesTheRate = bare_takes_rate;
    world_->Add("precipitation", 0.0);
    top_before = m->Theta[2][3][1];
    m->PrepareStep(1, 2, 1, 2021);
    m->RunStep(1, 2, 1, 2021);
    return std::make_pair((*m->RealEvaporationGrid)[2][3], std::vector<double>(m->Theta[2][3], m->Theta[2][3] + 5));
  };
  double top = 0;
  const auto bare = run(0, true, top);
  const double theta_sat = world_->soils[1].theta_sat[1];
  const double dryness = (theta_sat - top) / theta_sat;
  EXPECT_NEAR(bare.first, kRate * (1 - dryness * dryness), 1e-9);
  EXPECT_GT(bare.first, 0.5 * kRate);
  EXPECT_EQ(run(0, false, top).first, 0.0) << "without the hand-over the bare soil evaporated nothing";
  const auto covered = run(1, true, top);
  const auto covered_before = run(1, false, top);
  EXPECT_EQ(covered.first, covered_before.first);
  EXPECT_EQ(covered.second, covered_before.second);
}

}  // namespace

}  // namespace unsatzon_cell_outputs_test
