// Tracers through surface routing: the surface water of every cell carries a concentration, moves
// with the water and reaches the river cells as a concentration consistent with the water, so a
// conservative tracer's mass closes (input = into the rivers + still on the surface), a constant
// input concentration comes out unchanged, a radioactive tracer never leaves above its input, and
// a run split in two through the state section equals one long run.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "component_world.h"
#include "framework/tracer_decay.h"
#include "surface_routing_world.h"

namespace surface_routing_tracer_test {

namespace {

constexpr int kTracers = 2;  // 1 radioactive, 2 conservative

// The world of the other surface routing tests with the tracer grids of the unsaturated zone.
struct TracerWorld {
  SurfaceRoutingWorld w;
  std::vector<TracerRecord> tracers;
  Matrix conc_qd[kTracers + 1], conc_qi[kTracers + 1];

  TracerWorld(int rows, int columns, const std::string& name, double half_time_days = 0.5)
      : w(rows, columns, name), tracers(TestTracers(kTracers, half_time_days)) {
    for (int k = 1; k <= kTracers; ++k) {
      conc_qd[k] = Matrix(0, rows + 1, columns + 1);
      conc_qi[k] = Matrix(0, rows + 1, columns + 1);
      w.Publish(w.store.FirstFreeIndex(), "_CONC_QD_" + std::to_string(k) + "_", &conc_qd[k]);
      w.Publish(w.store.FirstFreeIndex(), "_CONC_QI_" + std::to_string(k) + "_", &conc_qi[k]);
    }
  }

  bool River(long r, long c) const { return w.river_depth[r][c] > 0 && w.river_width[r][c] > 0; }
  bool Active(long r, long c) const { return w.zone_grid[r][c] != SurfaceRoutingWorld::N; }

  std::unique_ptr<surfaceroutingclass> Build(LogCapture& capture, int substeps) {
    int code = -1;
    auto sr = w.Build(capture, code, substeps);
    EXPECT_EQ(code, 0) << capture.Text();
    sr->InitTracerGrids(code, kTracers, tracers.data(), &w.registry, 200);
    EXPECT_EQ(code, 0) << capture.Text();
    return sr;
  }

  // Direct runoff of a sub-step: the water left on the surface comes back (as the soil columns
  // hand "SurfStorSiltingUp" back) with the concentration it had when it stayed behind, plus rain
  // at concentration c_rain. Returns the tracer mass of the rain [mm x concentration summed over
  // cells].
  double Rain(const surfaceroutingclass& sr, double rain_mm, const double* c_rain) {
    double mass = 0;
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c) {
        if (!Active(r, c)) continue;
        const double left = River(r, c) ? 0.0 : w.surface_storage[r][c];
        const double total = left + rain_mm;
        w.directflow[r][c] = total;
        for (int k = 1; k <= kTracers; ++k) {
          const double c_left = (*sr.SiltingTracerStorage[static_cast<std::size_t>(k)])[r][c];
          conc_qd[k][r][c] = total > 0 ? (left * c_left + rain_mm * c_rain[k]) / total : 0.0;
        }
        mass += rain_mm * c_rain[kTracers];
      }
    return mass;
  }

  // Tracer k that reached the river cells in the last sub-step [mm x concentration].
  double RiverMass(int k) const {
    double sum = 0;
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c)
        if (Active(r, c) && River(r, c)) sum += w.directflow[r][c] * conc_qd[k][r][c];
    return sum;
  }

  double StoredMass(const surfaceroutingclass& sr, int k) const {
    double sum = 0;
    for (long r = 1; r <= w.rows; ++r)
      for (long c = 1; c <= w.columns; ++c)
        if (Active(r, c)) sum += w.surface_storage[r][c] * (*sr.SiltingTracerStorage[static_cast<std::size_t>(k)])[r][c];
    return sum;
  }
};

SurfaceRoutingSection Section(int method) {
  SurfaceRoutingSection s;
  s.method = method;
  s.min_substep_s = 5;
  s.max_substep_s = 300;
  return s;
}

TEST(SurfaceTracerMix, TableOfCases) {
  struct Case {
    double water, out, c, in_water, in_load, expected;
  };
  const Case cases[] = {
      {10, 4, 2, 0, 0, 2},       // water leaving keeps the concentration of what stays
      {10, 4, 2, 6, 6, 1.5},     // 6 mm at 2 mixed with 6 mm at 1
      {0, 0, 7, 5, 15, 3},       // a dry cell takes the concentration of its inflow
      {3, 5, 2, 4, 2, 0.5},      // more out than held: nothing of the old water stays
      {0, 0, 7, 0, 0, 7},        // no water at all: the concentration stays
      {10, 10, 1, 0, 0, 1},      // everything leaves, nothing comes: unchanged
  };
  for (const Case& k : cases)
    EXPECT_DOUBLE_EQ(SurfaceTracerMix(k.water, k.out, k.c, k.in_water, k.in_load), k.expected)
        << k.water << " " << k.out << " " << k.c << " " << k.in_water << " " << k.in_load;
}

// A conservative tracer whose rain concentration changes from sub-step to sub-step: over many
// sub-steps the tracer of the rain equals what reached the rivers plus what is still on the
// surface. Methods 1 to 5 move the tracer with the same cell fluxes as the water (closes to
// rounding); method 6 moves it with the face flows of its level solution, whose water closes per
// subbasin only within the tolerance of the sweeps, hence the wider bound there (about 2e-5 here).
TEST(SurfaceRoutingTracers, ConservativeMassCloses) {
  for (int method = 1; method <= 6; ++method) {
    SCOPED_TRACE(method);
    LogCapture capture;
    ScopedTestCwd cwd("surface_routing_tracer_mass");
    TracerWorld t(7, 9, "tracer_mass_" + std::to_string(method));
    Hills(t.w);
    t.w.WriteSection(Section(method));
    auto sr = t.Build(capture, 4);
    double input = 0, river = 0;
    for (int call = 0; call < 40; ++call) {
      const double c_rain[kTracers + 1] = {0, 1, 1 + 0.8 * std::sin(0.7 * call)};
      input += t.Rain(*sr, call < 20 ? 3.0 + call % 3 : 0.0, c_rain);
      sr->RunStep(1, 1, 1, 2021);
      river += t.RiverMass(kTracers);
    }
    const double stored = t.StoredMass(*sr, kTracers);
    EXPECT_GT(river, 0.1 * input);
    EXPECT_GT(stored, 0.0) << "the pits hold water";
    EXPECT_NEAR(input, river + stored, (method == 6 ? 1e-4 : 1e-10) * input);
  }
}

// The same concentration everywhere in the direct runoff, the interflow and the baseflow comes out
// unchanged at the river cells of every sub-step and in the total runoff of every step, with four
// sub-steps per step (the zones weigh the concentration with the water, once per sub-step).
TEST(SurfaceRoutingTracers, ConstantInputConcentrationReachesTheOutlet) {
  const double c = 2.5;
  for (int method : {2, 6}) {
    SCOPED_TRACE(method);
    LogCapture capture;
    ScopedTestCwd cwd("surface_routing_tracer_constant");
    TracerWorld t(7, 9, "tracer_constant_" + std::to_string(method));
    Hills(t.w);
    t.w.PublishFlowTimes();
    for (long r = 1; r <= t.w.rows; ++r)
      for (long col = 1; col <= t.w.columns; ++col) t.w.flow_times[r][col] = 1 + (col - 1) / 4;
    t.w.WriteSection(Section(method));
    t.tracers[1].radioactive = 0;
    auto sr = t.Build(capture, 4);
    PerTracerArray qbb{{0, 0.4}, {0, c}, {0, c}};
    std::vector<double> kelsqd{0, 180}, kelsqi{0, 600};
    HandOverUnsatzon(*sr, qbb, kelsqd, kelsqi);
    const double c_rain[kTracers + 1] = {0, c, c};
    int checked = 0;
    for (int step = 1; step <= 6; ++step) {
      sr->PrepareStep(24, step, 3, 2021);
      for (int s = 0; s < 4; ++s) {
        t.Rain(*sr, step <= 3 ? 5.0 : 0.0, c_rain);
        for (long r = 1; r <= t.w.rows; ++r)
          for (long col = 1; col <= t.w.columns; ++col) {
            t.w.interflow[r][col] = 0.3;
            for (int k = 1; k <= kTracers; ++k) t.conc_qi[k][r][col] = c;
          }
        sr->RunStep(24, step, 3, 2021);
        for (long r = 1; r <= t.w.rows; ++r)
          for (long col = 1; col <= t.w.columns; ++col) {
            if (!t.River(r, col) || !(t.w.directflow[r][col] > 0)) continue;
            for (int k = 1; k <= kTracers; ++k) EXPECT_NEAR(t.conc_qd[k][r][col], c, 1e-12) << r << " " << col;
            ++checked;
          }
      }
      sr->ConcentrateRunoff(24, step, 3, 2021);
      const PerTracerArray& qg = *sr->GetQg();
      EXPECT_GT(qg[0][1], 0.4);
      for (int k = 1; k <= kTracers; ++k) EXPECT_NEAR(qg[static_cast<std::size_t>(k)][1], c, 1e-12) << "step " << step;
    }
    EXPECT_GT(checked, 20);
    sr->FinishRun(false);
  }
}

// A radioactive tracer at concentration 1 in all inputs never leaves above 1; water that falls on a
// river cell leaves within its sub-step, decayed over exactly that sub-step (15 minutes of a
// half time of 0.5 days), not over the whole step.
TEST(SurfaceRoutingTracers, RadioactiveTracerNeverExceedsItsInput) {
  const double per_substep = TracerDecayFactor(15.0 / 1440, 0.5);
  for (int method : {2, 6}) {
    SCOPED_TRACE(method);
    LogCapture capture;
    ScopedTestCwd cwd("surface_routing_tracer_decay");
    TracerWorld t(7, 9, "tracer_decay_" + std::to_string(method), 0.5);
    Hills(t.w);
    t.w.WriteSection(Section(method));
    auto sr = t.Build(capture, 4);
    PerTracerArray qbb{{0, 0.4}, {0, 1}, {0, 1}};
    std::vector<double> kelsqd{0, 180}, kelsqi{0, 600};
    HandOverUnsatzon(*sr, qbb, kelsqd, kelsqi);
    const double c_rain[kTracers + 1] = {0, 1, 1};
    for (int step = 1; step <= 5; ++step) {
      sr->PrepareStep(24, step, 3, 2021);
      for (int s = 0; s < 4; ++s) {
        t.Rain(*sr, step <= 2 ? 4.0 : 0.0, c_rain);
        for (long r = 1; r <= t.w.rows; ++r)
          for (long col = 1; col <= t.w.columns; ++col) {
            t.w.interflow[r][col] = 0.2;
            t.conc_qi[1][r][col] = 1;
          }
        sr->RunStep(24, step, 3, 2021);
        for (long r = 1; r <= t.w.rows; ++r)
          for (long col = 1; col <= t.w.columns; ++col) {
            if (!t.River(r, col) || !(t.w.directflow[r][col] > 0)) continue;
            EXPECT_LE(t.conc_qd[1][r][col], per_substep * (1 + 1e-12)) << r << " " << col;
            EXPECT_GT(t.conc_qd[1][r][col], 0.0);
          }
      }
      sr->ConcentrateRunoff(24, step, 3, 2021);
      const double q = (*sr->GetQg())[1][1];
      EXPECT_LE(q, 1.0) << "step " << step;
      EXPECT_GT(q, 0.0) << "step " << step;
    }
    sr->FinishRun(false);
  }

  // Rain on the river cells only: it leaves at once, decayed over one sub-step.
  LogCapture capture;
  ScopedTestCwd cwd("surface_routing_tracer_decay_river");
  TracerWorld t(3, 3, "tracer_decay_river", 0.5);
  for (long c = 1; c <= 3; ++c) t.w.River(3, c);
  t.w.WriteSection(Section(2));
  auto sr = t.Build(capture, 4);
  t.w.directflow[3][2] = 2;
  t.conc_qd[1][3][2] = 1;
  sr->RunStep(24, 1, 3, 2021);
  EXPECT_DOUBLE_EQ(t.w.directflow[3][2], 2);
  EXPECT_NEAR(t.conc_qd[1][3][2], per_substep, 1e-14);
}

// The tracer moves with the water at any thread count: the same sub-steps at 1 and 4 threads give
// identical concentrations (methods 2 and 6).
TEST(SurfaceRoutingTracers, OneAndFourThreadsGiveIdenticalConcentrations) {
  for (int method : {2, 6}) {
    SCOPED_TRACE(method);
    std::vector<double> runs[2];
    for (int i = 0; i < 2; ++i) {
      omp_set_num_threads(i == 0 ? 1 : 4);
      LogCapture capture;
      ScopedTestCwd cwd("surface_routing_tracer_threads");
      TracerWorld t(12, 10, "tracer_threads_" + std::to_string(method) + "_" + std::to_string(i));
      Hills(t.w);
      t.w.WriteSection(Section(method));
      auto sr = t.Build(capture, 2);
      for (int call = 0; call < 6; ++call) {
        const double c_rain[kTracers + 1] = {0, 1, 1.0 + call};
        t.Rain(*sr, call < 3 ? 8.0 : 0.0, c_rain);
        sr->RunStep(1, 1, 1, 2021);
        for (long r = 1; r <= t.w.rows; ++r)
          for (long c = 1; c <= t.w.columns; ++c)
            for (int k = 1; k <= kTracers; ++k) {
              runs[i].push_back(t.conc_qd[k][r][c]);
              runs[i].push_back((*sr->SiltingTracerStorage[static_cast<std::size_t>(k)])[r][c]);
            }
      }
    }
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_TRUE(runs[0] == runs[1]);
  }
}

// A run split in two through the "[SurfaceRoutingModel]" section equals one long run, tracers
// included: the section carries the tracer rows of the flow-time zones and of the linear storages
// (six significant digits). The surface water itself is handed over by the surface storage grid (the
// unsaturated zone's state); it comes back as direct runoff at the input concentration, as the
// soil columns hand it back, so no surface tracer storage crosses the split.
namespace split {

constexpr int kSteps = 8;
constexpr int kSubsteps = 2;

void Steps(TracerWorld& t, surfaceroutingclass& sr, int first, int last, std::vector<double>& out) {
  for (int step = first; step <= last; ++step) {
    sr.PrepareStep(24, step, 3, 2021);
    const double c_rain[kTracers + 1] = {0, 1, 1 + 0.3 * step};
    for (int s = 0; s < kSubsteps; ++s) {
      for (long r = 1; r <= t.w.rows; ++r)
        for (long c = 1; c <= t.w.columns; ++c) {
          const double left = t.River(r, c) ? 0.0 : t.w.surface_storage[r][c];
          t.w.directflow[r][c] = left + (step <= 3 ? 6.0 : 0.0);
          t.w.interflow[r][c] = 0.2;
          for (int k = 1; k <= kTracers; ++k) {
            t.conc_qd[k][r][c] = c_rain[k];
            t.conc_qi[k][r][c] = 2.0 - 0.1 * step;
          }
        }
      sr.RunStep(24, step, 3, 2021);
    }
    sr.ConcentrateRunoff(24, step, 3, 2021);
    for (int k = 0; k <= kTracers; ++k) out.push_back((*sr.GetQg())[static_cast<std::size_t>(k)][1]);
  }
}

std::unique_ptr<surfaceroutingclass> Make(TracerWorld& t, LogCapture& capture, PerTracerArray& qbb,
                                          std::vector<double>& kelsqd, std::vector<double>& kelsqi, int read_mode) {
  auto sr = t.Build(capture, kSubsteps);
  ReadyForRestart(*sr, qbb, kelsqd, kelsqi, read_mode);
  return sr;
}

TEST(SurfaceRoutingTracers, TwoRunsThroughTheStateSectionEqualOneLongRun) {
  for (int method : {2, 6}) {
    SCOPED_TRACE(method);
    LogCapture capture;
    PerTracerArray qbb{{0, 0.3}, {0, 0.7}, {0, 1.4}};
    std::vector<double> kelsqd{0, 180}, kelsqi{0, 600};  // minutes
    SurfaceRoutingSection section = Section(method);
    section.min_substep_s = 10;

    std::vector<double> whole;
    {
      TracerWorld t(9, 8, "tracer_split_whole_" + std::to_string(method));
      Slope(t.w);
      t.w.PublishFlowTimes();
      t.w.WriteSection(section);
      auto sr = Make(t, capture, qbb, kelsqd, kelsqi, 0);
      Steps(t, *sr, 1, kSteps, whole);
      sr->FinishRun(false);
    }
    std::vector<double> parts;
    TracerWorld t(9, 8, "tracer_split_parts_" + std::to_string(method));
    Slope(t.w);
    t.w.PublishFlowTimes();
    t.w.WriteSection(section);
    {
      auto first = Make(t, capture, qbb, kelsqd, kelsqi, 0);
      Steps(t, *first, 1, kSteps / 2, parts);
      first->FinishRun(false);
    }
    const std::string state = ReadFile(t.w.dir / "state.txt");
    ASSERT_NE(state.find("2 (number of tracers)"), std::string::npos) << state;
    auto second = Make(t, capture, qbb, kelsqd, kelsqi, 1);
    Steps(t, *second, kSteps / 2 + 1, kSteps, parts);
    second->FinishRun(false);

    ASSERT_EQ(parts.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      EXPECT_GT(whole[i], 0) << i;
      EXPECT_NEAR(parts[i], whole[i], 1e-5 * std::fabs(whole[i]))
          << "step " << i / (kTracers + 1) + 1 << " tracer " << i % (kTracers + 1);
    }
    // The tracer values of the second half still come from the first: the zones and storages
    // hold water of the earlier steps at their concentrations.
    EXPECT_NE(whole[(kSteps / 2) * (kTracers + 1) + 2], 1 + 0.3 * (kSteps / 2 + 1));
  }
}

}  // namespace split

}  // namespace

}  // namespace surface_routing_tracer_test
