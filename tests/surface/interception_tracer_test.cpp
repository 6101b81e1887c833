// Tracers in the interception bucket of one layer: mixing, overflow share, throughfall
// concentration and decay against steps computed by hand, and the mass of a conservative tracer
// over many steps.
#include <gtest/gtest.h>

#include <vector>

#include "surface/interception_bucket.h"

namespace interception_tracer_test {

namespace {

TEST(InterceptionTracer, OneStepAgainstHandComputedCases) {
  const struct {
    const char* what;
    bool evaporating;
    double max_conc, decay;
    double water, coverage, capacity, storage;  // mm and fraction
    double c_in, c_s;                           // inputs
    double c_s_after, c_f_after;                // expected
  } cases[] = {
      // Empty bucket, no water: the weighted mean of two zero weights is 0.
      {"evaporating, empty, dry", true, 1e9, 1, 0, 0.5, 2, 0, 7, 3, 0, 7},
      // 5 through, 5 caught onto 1 held at concentration 2: (2 + 4 * 5) / 6; the overflow of 4
      // mixes with the 5 through at 4: (4 * 11/3 + 5 * 4) / 9.
      {"evaporating, overflow", true, 1e9, 1, 10, 0.5, 2, 1, 4, 2, 11.0 / 3, (4 * 11.0 / 3 + 20) / 9},
      // Amount 0.5 + 3 * 5; the overflow of 4 of 6 would take 4/6 of it, max_conc 0 keeps it.
      {"amount, overflow, max_conc 0", false, 0, 1, 10, 0.5, 2, 1, 3, 0.5, 15.5, 15.0 / 9},
      {"amount, overflow, no cap", false, 1e9, 1, 10, 0.5, 2, 1, 3, 0.5, 15.5 - 31.0 / 3, (15 + 31.0 / 3) / 9},
      {"amount, overflow, cap 1", false, 1, 1, 10, 0.5, 2, 1, 3, 0.5, 11.5, 19.0 / 9},
      // No overflow: the throughfall keeps the input concentration.
      {"amount, no overflow", false, 1e9, 1, 2, 0.5, 5, 0, 6, 0, 6, 6},
      // Everything caught, nothing falls through: concentration 0.
      {"amount, no throughfall", false, 1e9, 1, 2, 1, 5, 0, 6, 1, 13, 0},
      // Radioactive, no water: the store halves, the throughfall has no concentration.
      {"decay without input", false, 1e9, 0.5, 0, 0.5, 5, 2, 6, 8, 4, 0},
      {"decay, evaporating", true, 1e9, 0.5, 0, 0.5, 5, 2, 6, 8, 4, 6},
  };
  for (const auto& c : cases) {
    InterceptionLayer layer;
    layer.coverage = c.coverage;
    layer.capacity_mm = c.capacity;
    layer.storage = c.storage;
    std::vector<InterceptionTracer> tracers(1);
    tracers[0].evaporating = c.evaporating;
    tracers[0].max_conc = c.max_conc;
    tracers[0].decay = c.decay;
    tracers[0].c_in = c.c_in;
    tracers[0].c_s = c.c_s;
    FillAndEmptyLayer(5, c.water, layer, tracers);
    EXPECT_NEAR(tracers[0].c_s, c.c_s_after, 1e-12) << c.what;
    EXPECT_NEAR(tracers[0].c_f, c.c_f_after, 1e-12) << c.what;
  }
}

// A stable tracer that does not evaporate: what entered equals what left with the throughfall
// plus what the bucket holds, over showers, overflows and evaporation (which leaves it behind).
TEST(InterceptionTracer, AmountOfAConservativeTracerCloses) {
  std::vector<InterceptionLayer> cell(2);
  cell[1].coverage = 0.7;
  cell[1].capacity_mm = 1.5;
  std::vector<InterceptionTracer> tracers(2);
  tracers[0].max_conc = 1e9;
  tracers[1].max_conc = 2.5;  // the cap holds some tracer back in the bucket
  double in[2] = {0, 0}, out[2] = {0, 0};
  for (int step = 0; step < 300; ++step) {
    const double water = step % 9 < 4 ? 0.3 * (step % 5) + 0.2 : 0.0;
    cell[1].pot_transpiration = 0.15;
    for (int t = 0; t < 2; ++t) {
      tracers[static_cast<std::size_t>(t)].c_in = 1.0 + 0.5 * ((step + t) % 4);
      in[t] += tracers[static_cast<std::size_t>(t)].c_in * water;
    }
    FillAndEmptyCell(1, water, cell, tracers);
    for (int t = 0; t < 2; ++t) out[t] += tracers[static_cast<std::size_t>(t)].c_f * cell[1].throughfall;
  }
  for (int t = 0; t < 2; ++t) {
    EXPECT_NEAR(in[t], out[t] + tracers[static_cast<std::size_t>(t)].c_s, 1e-9 * in[t]) << "tracer " << t;
    EXPECT_GT(out[t], 0.1 * in[t]);
  }
}

// With two layers the tracers do not move.
TEST(InterceptionTracer, TwoLayersLeaveTheTracersAlone) {
  std::vector<InterceptionLayer> cell(3);
  for (int k = 1; k <= 2; ++k) {
    cell[static_cast<std::size_t>(k)].coverage = 0.5;
    cell[static_cast<std::size_t>(k)].capacity_mm = 1;
  }
  std::vector<InterceptionTracer> tracers(1);
  tracers[0].c_in = 4;
  tracers[0].c_s = 3;
  tracers[0].c_f = 2;
  tracers[0].decay = 0.5;
  FillAndEmptyCell(1, 5, cell, tracers);
  EXPECT_EQ(tracers[0].c_s, 3);
  EXPECT_EQ(tracers[0].c_f, 2);
}

}  // namespace

}  // namespace interception_tracer_test
