// Tracers of the unsaturated zone on a small world: in every column the tracer stored changes by
// what the rain brought less what left with direct runoff, interflow and baseflow (the
// concentration grids times the flows), and the same run at 1 and 4 threads gives the same stores.
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/log_capture.h"
#include "framework/tracer_record.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace unsatzon_tracer_test {

namespace {

namespace fs = std::filesystem;

class UnsatzonTracers : public ::testing::Test {
 protected:
  UnsatzonTracers()
      : cwd_(std::string("unsatzon_tracers_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

  // The fixture's submodel with one stable tracer that does not evaporate: 0.5 per mm in the soil,
  // 2 per mm in the rain.
  // With groundwater, the run's groundwater model is on: the grids it publishes for aquifer layer 1
  // are there, and its tracer store holds 0 until the test sets it. tracer_count 0: no tracer.
  // With silting, silting-up's direct runoff grid is there (0 until the test sets it).
  // zone_cells: the zone codes row by row; before: what the world gets before the submodel is made.
  std::unique_ptr<unsatzonmodellklasse> Build(bool groundwater = false, int tracer_count = 1, bool silting = false,
                                              const std::vector<double>& zone_cells = {1, 2, 3, 4, 5, 6, 7, 8},
                                              const std::function<void(UnsatzonWorld&)>& before = nullptr) {
    worlds_.push_back(std::make_unique<UnsatzonWorld>(capture_.log.get(), zone_cells));
    UnsatzonWorld& w = *worlds_.back();
    if (silting) w.Add("DirectRunoffSiltingUp", 0.0);
    if (before) before(w);
    int code = -1;
    auto m = std::make_unique<unsatzonmodellklasse>(code, capture_.log.get(), &w.registry, 200, "unsatzon_model",
                                                    kUnsatzonFixture, &w.store, w.settings, 0, nullptr, 1);
    EXPECT_EQ(code, 0) << capture_.Text();
    if (groundwater) {
      m->GroundwaterSwitch = 1;
      w.Add("gw_head_1", 499.0);
      w.Add("aquifer_thickness_1", 10.0);
      w.Add("gw_storage_coeff_1", 0.1);
      w.Add("concstor_tracer_1_layer_1_groundwater_flow", 0.0);
    }
    rains_.push_back(&w.Add("precipitation", 0.0));
    w.Add("potential_evaporation", 0.0);
    w.Add("concflux_tracer_1_input", 2.0);
    tracers_.push_back(std::vector<TracerRecord>(2));
    TracerRecord& t = tracers_.back()[1];
    t.name = "cl_";
    t.soilini = t.gwini = 0.5;
    t.max_conc = 1e9;
    t.statcode = 1000;
    t.statext = "tab";
    t.gridext = "asc";
    m->InitTracerGrids(code, tracer_count, tracers_.back().data(), &w.registry, 200);
    EXPECT_EQ(code, 0) << capture_.Text();
    return m;
  }
  static double Stored(const unsatzonmodellklasse& m, long r, long c) {
    double sum = 0;
    for (int j = 1; j <= m.LayerCount; ++j) sum += m.SoluteStore[1][r][c][j];
    return sum;
  }

  ScopedTestCwd cwd_;
  LogCapture capture_;
  std::vector<std::unique_ptr<UnsatzonWorld>> worlds_;
  std::vector<std::vector<TracerRecord>> tracers_;
  std::vector<Matrix*> rains_;
};

TEST_F(UnsatzonTracers, EveryColumnClosesItsTracerBalance) {
  auto m = Build();
  const int threads = omp_get_max_threads();
  omp_set_num_threads(2);
  std::vector<double> before, balance(8, 0.0);
  for (long r = 1; r <= 2; ++r)
    for (long c = 1; c <= 4; ++c) before.push_back(Stored(*m, r, c));
  double moved = 0;
  for (int step = 0; step < 72; ++step) {
    rains_[0]->Fill(step < 24 ? 4.0 : 0.0);
    m->PrepareStep(step % 24, 1 + step / 24, 1, 2021);
    m->RunStep(step % 24, 1 + step / 24, 1, 2021);
    m->ConcentrateRunoff(step % 24, 1 + step / 24, 1, 2021);
    for (long r = 1; r <= 2; ++r) {
      for (long c = 1; c <= 4; ++c) {
        const double out = m->ConcQD[1][r][c] * m->DirectFlow[r][c] + m->ConcQI[1][r][c] * m->Interflow[r][c] +
                           m->ConcQB[1][r][c] * m->Baseflow[r][c];
        balance[static_cast<std::size_t>((r - 1) * 4 + c - 1)] += 2.0 * (*rains_[0])[r][c] - out;
        moved += out;
      }
    }
  }
  omp_set_num_threads(threads);
  for (long r = 1; r <= 2; ++r) {
    for (long c = 1; c <= 4; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * 4 + c - 1);
      EXPECT_NEAR(Stored(*m, r, c) - before[i], balance[i], 1e-8 * (before[i] + 200)) << r << " " << c;
    }
  }
  EXPECT_GT(moved, 0.0);
  // Per subbasin the total runoff carries a concentration between the soil's and the rain's.
  for (int i = 1; i <= m->Subbasins.count; ++i) {
    EXPECT_GE(m->Qg[1][static_cast<std::size_t>(i)], 0.0);
    EXPECT_LE(m->Qg[1][static_cast<std::size_t>(i)], 2.0 + 1e-12);
  }
}

TEST_F(UnsatzonTracers, ThreadCountDoesNotChangeTheStores) {
  auto one = Build();
  auto four = Build();
  const int threads = omp_get_max_threads();
  for (int step = 0; step < 30; ++step) {
    for (Matrix* rain : rains_) rain->Fill(step < 10 ? 6.0 : 0.0);
    omp_set_num_threads(1);
    one->PrepareStep(step, 1, 1, 2021);
    one->RunStep(step, 1, 1, 2021);
    one->ConcentrateRunoff(step, 1, 1, 2021);
    omp_set_num_threads(4);
    four->PrepareStep(step, 1, 1, 2021);
    four->RunStep(step, 1, 1, 2021);
    four->ConcentrateRunoff(step, 1, 1, 2021);
  }
  omp_set_num_threads(threads);
  for (long r = 1; r <= 2; ++r)
    for (long c = 1; c <= 4; ++c)
      for (int j = 0; j <= one->LayerCount; ++j) EXPECT_EQ(one->SoluteStore[1][r][c][j], four->SoluteStore[1][r][c][j]);
  for (int i = 1; i <= one->Subbasins.count; ++i) EXPECT_EQ(one->Qg[1][static_cast<std::size_t>(i)], four->Qg[1][static_cast<std::size_t>(i)]);
}

// Subbasins whose cells alternate within the rows, glacierized shares (none, part, whole), flow
// times of one to three steps, relative cell areas and a tracer: each subbasin hands its cells over
// to its flow-time zones and baseflow records on a thread of its own, and the zones, records and
// subbasin runoff are the same, bit for bit, at 1 and 4 threads.
TEST_F(UnsatzonTracers, SubbasinHandOverIsTheSameAtEveryThreadCount) {
  const auto before = [](UnsatzonWorld& w) {
    Matrix& glacier = w.Add("GlacierizedCells", 0);
    glacier[1][2] = 0.25;
    glacier[2][1] = 1;
    glacier[2][3] = 0.6;
    w.Add("GlacierizedCellsOld", 0);
    w.Add("GlacierMassBalance", 0);
    Matrix& area = w.Add("RelCellArea", 1);
    const double areas[2][4] = {{0.7, 1.3, 0.95, 1.1}, {1.2, 0.85, 1.05, 0.6}};
    const double seconds[2][4] = {{3600, 9000, 5400, 7000}, {10800, 3600, 3000, 100}};
    Matrix& flow_times = w.Add("flow_times", 0);
    for (long r = 1; r <= 2; ++r) {
      for (long c = 1; c <= 4; ++c) {
        area[r][c] = areas[r - 1][c - 1];
        flow_times[r][c] = seconds[r - 1][c - 1];
      }
    }
  };
  const std::vector<double> zones = {1, 4, 1, 8, 4, 1, 8, 4};
  auto one = Build(false, 1, false, zones, before);
  auto four = Build(false, 1, false, zones, before);
  ASSERT_EQ(one->Subbasins.count, 3);
  ASSERT_EQ(one->zoneFZT_QD.ZoneCount(2), 3);
  const int threads = omp_get_max_threads();
  const auto same = [&](int step) {
    for (const auto array : {&unsatzonmodellklasse::zoneFZT_QD, &unsatzonmodellklasse::zoneFZT_QI}) {
      for (int t = 0; t <= 1; ++t) {
        for (int i = 1; i <= 3; ++i) {
          const auto& a = ((*one).*array).Zones(t, i);
          const auto& b = ((*four).*array).Zones(t, i);
          ASSERT_EQ(a.size(), b.size());
          for (std::size_t z = 0; z < a.size(); ++z) {
            EXPECT_EQ(a[z].n, b[z].n) << step << " " << t << " " << i << " " << z;
            EXPECT_EQ(a[z].sx, b[z].sx) << step << " " << t << " " << i << " " << z;
            EXPECT_EQ(a[z].RelCellSum, b[z].RelCellSum) << step << " " << t << " " << i << " " << z;
          }
        }
      }
    }
    for (int i = 1; i <= 3; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      const ZoneRecord& a = one->Statistics[unsatzonmodellklasse::kStatQB].Zones[ui];
      const ZoneRecord& b = four->Statistics[unsatzonmodellklasse::kStatQB].Zones[ui];
      EXPECT_EQ(a.cell_count, b.cell_count) << step << " " << i;
      EXPECT_EQ(a.weight_sum, b.weight_sum) << step << " " << i;
      EXPECT_EQ(one->TracerStates[1].Zones[ui].cell_count, four->TracerStates[1].Zones[ui].cell_count) << step;
    }
  };
  double delivered = 0;
  for (int step = 0; step < 24; ++step) {
    for (Matrix* rain : rains_) rain->Fill(step < 8 ? 60.0 : 0.0);
    StepOnThreads(*one, 1, step);
    StepOnThreads(*four, 4, step);
    same(step);
    one->ConcentrateRunoff(step, 1, 1, 2021);
    four->ConcentrateRunoff(step, 1, 1, 2021);
    for (int i = 1; i <= 3; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      for (const auto array : {&unsatzonmodellklasse::Qg, &unsatzonmodellklasse::QBb, &unsatzonmodellklasse::QDd,
                               &unsatzonmodellklasse::QIi}) {
        EXPECT_EQ(((*one).*array)[0][ui], ((*four).*array)[0][ui]) << step << " " << i;
        EXPECT_EQ(((*one).*array)[1][ui], ((*four).*array)[1][ui]) << step << " " << i;
      }
      delivered += one->QD[0][ui] + one->QI[0][ui];
    }
  }
  omp_set_num_threads(threads);
  EXPECT_GT(delivered, 0.0);
}

// With the groundwater model on, groundwater of 3 per mm rising into the columns (the model's
// exported baseflow below 0) brings its concentration: the layers from the groundwater table down,
// the layers above the old table that the rising water filled among them, hold 3. The water of the
// columns is the same, bit for bit, as in the run without tracers.
TEST_F(UnsatzonTracers, GroundwaterBringsItsConcentrationIntoTheColumns) {
  auto m = Build(true);
  auto plain = Build(true, 0);
  UnsatzonWorld& w = *worlds_[0];
  Matrix& ground = *w.store[w.store.IndexOf("concstor_tracer_1_layer_1_groundwater_flow")].Data;
  ground.Fill(3.0);
  const int g0 = static_cast<int>(m->GroundwaterLevel[1][1]);
  for (int step = 0; step < 120; ++step) {
    for (auto* model : {m.get(), plain.get()}) {
      model->Baseflow.Fill(step < 80 ? -4e-8 : 0.0);  // m/s, as the groundwater model exports it
      model->PrepareStep(step % 24, 1 + step / 24, 1, 2021);
      model->RunStep(step % 24, 1 + step / 24, 1, 2021);
    }
  }
  for (long r = 1; r <= 2; ++r) {
    for (long c = 1; c <= 4; ++c) {
      const int g = static_cast<int>(m->GroundwaterLevel[r][c]);
      ASSERT_LT(g, g0) << "the table rose";
      for (int j = g; j <= m->LayerCount; ++j) {
        const double d = m->GeodeticHeads[r][c][j - 1] - m->GeodeticHeads[r][c][j];
        const double conc = m->SoluteStore[1][r][c][j] / (m->Theta[r][c][j] * 1000 * d);
        EXPECT_NEAR(conc, 3.0, 1e-12) << r << " " << c << " layer " << j;
      }
      for (int j = 0; j <= m->LayerCount; ++j) ASSERT_EQ(m->Theta[r][c][j], plain->Theta[r][c][j]);
      ASSERT_EQ(m->DirectFlow[r][c], plain->DirectFlow[r][c]);
      ASSERT_EQ(m->Baseflow[r][c], plain->Baseflow[r][c]);
    }
  }
}

}  // namespace

// Silting-up and surface routing on (stand-ins): the water input is the part silting-up lets
// infiltrate, at the concentration silting-up left in "concstor_tracer_1_SiltingUpModel"; its
// direct runoff carries "concflux_tracer_1_SiltingUpModel"; after each sub-step the stand-in for
// surface routing keeps the columns' direct runoff on the surface at its concentration, which
// returns to the columns in the next sub-step (or with silting-up's direct runoff at the next
// step). The input concentration grid of the interception holds a decoy the columns must not read.
// Every column closes its tracer balance over soil, outflows and surface water.
TEST_F(UnsatzonTracers, SurfaceWaterOfSiltingUpAndSurfaceRoutingKeepsItsConcentration) {
  for (const int substeps : {1, 3}) {
    auto m = Build(false, 1, true);
    UnsatzonWorld& w = *worlds_.back();
    Matrix& silting = *w.store[w.store.IndexOf("DirectRunoffSiltingUp")].Data;
    Matrix& surface = w.Add("SurfStorSiltingUp", 0.0);
    Matrix& surface_conc = w.Add("concstor_tracer_1_SiltingUpModel", 0.0);
    Matrix& silting_conc = w.Add("concflux_tracer_1_SiltingUpModel", 0.0);
    Matrix& decoy = *w.store[w.store.IndexOf("concflux_tracer_1_input")].Data;
    w.Add("SurfaceRoutingWeights", 1.0);
    m->SetSubsteps(substeps);
    std::vector<double> before, balance(8, 0.0);
    for (long r = 1; r <= 2; ++r)
      for (long c = 1; c <= 4; ++c) before.push_back(Stored(*m, r, c));
    int taken_between = 0;
    for (int step = 0; step < 24; ++step) {
      const double rain = step < 12 ? 3.0 : 0.0;
      const double crust = step < 12 ? 4.0 : 0.0;
      const double c_rain = 1.0 + step % 4;  // of the water that infiltrates
      const double c_crust = 6.0 - step % 3;
      rains_.back()->Fill(rain);
      decoy.Fill(1000.0);
      for (long r = 1; r <= 2; ++r)
        for (long c = 1; c <= 4; ++c) {
          const std::size_t i = static_cast<std::size_t>((r - 1) * 4 + c - 1);
          // Silting-up: this step's crust runoff and the water left on the surface, mixed.
          const double left = surface[r][c];
          silting[r][c] = crust + left;
          silting_conc[r][c] = crust + left > 0 ? (crust * c_crust + left * surface_conc[r][c]) / (crust + left) : 0.0;
          surface_conc[r][c] = c_rain;
          balance[i] += rain * c_rain + crust * c_crust;
        }
      m->PrepareStep(step, 1, 1, 2021);
      for (int k = 1; k <= substeps; ++k) {
        m->RunStep(step, 1, 1, 2021);
        for (long r = 1; r <= 2; ++r)
          for (long c = 1; c <= 4; ++c) {
            const std::size_t i = static_cast<std::size_t>((r - 1) * 4 + c - 1);
            balance[i] -= m->ConcQI[1][r][c] * m->Interflow[r][c] + m->ConcQB[1][r][c] * m->Baseflow[r][c];
            if (k < substeps && m->DirectFlow[r][c] > 0) ++taken_between;
            // Surface routing: everything stays on the surface with its concentration.
            surface[r][c] = m->DirectFlow[r][c];
            surface_conc[r][c] = m->ConcQD[1][r][c];
            m->DirectFlow[r][c] = 0;
          }
      }
      m->ConcentrateRunoff(step, 1, 1, 2021);
    }
    for (long r = 1; r <= 2; ++r)
      for (long c = 1; c <= 4; ++c) {
        const std::size_t i = static_cast<std::size_t>((r - 1) * 4 + c - 1);
        const double kept = Stored(*m, r, c) - before[i] + surface[r][c] * surface_conc[r][c];
        EXPECT_NEAR(kept, balance[i], 1e-8 * (before[i] + 400)) << substeps << " sub-steps, " << r << " " << c;
      }
    if (substeps > 1) {
      EXPECT_GT(taken_between, 0) << "surface water is left between sub-steps";
    }
  }
}

}  // namespace unsatzon_tracer_test
