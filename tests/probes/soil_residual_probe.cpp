// Measures how far the soil column's iteration leaves the step's equations from holding: for every
// internal step it re-runs one pass of the layer fluxes from the contents the step kept and takes
// the fixed-point residual max|G(x) - x| (m3/m3), the layer where it is largest and that layer's
// content against its saturated content. A measuring tool, not part of the program or the tests.
//
//   soil_residual_probe run CONTROL.INI [STEPS.TSV]   the program on a run folder (cd into it first)
//   soil_residual_probe columns [STEPS.TSV]          the thin coarse columns of the convergence tests
//
// Prints per run or column: internal steps, passes (sum, median, 90th percentile, largest), steps
// that ended above the tolerance, the residual's distribution over the steps the iteration counted
// as converged, and the worst of them. STEPS.TSV, if given, gets one line per internal step.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "framework/soil_type_record.h"
#include "main/program_entry.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_column_test_support.h"
#include "subsurface/soil_layer_fluxes.h"

namespace {

struct StepRecord {
  int passes = 0;
  bool converged = false;
  double residual = 0;  // m3/m3
  int layer = 0;
  double relative_content = 0;  // of theta_s
  int gw_level = 0, layers = 0;
  double thickness_m = 0, tau_s = 0;
};

std::mutex records_mutex;
std::vector<StepRecord> records;

// One pass of the column's fluxes from the contents it kept: the residual G(x) - x per layer.
void Probe(const SoilColumn& kept_column, const SoilColumnSettings& s, const SoilColumnSolver::IterationEnd& end) {
  SoilColumn c = kept_column;
  const int n = c.Layers();
  const int lowest_interface = SoilLayerFluxes::LowestInterface(c, end.kept);
  const int last_layer = std::min(n, lowest_interface + 1);
  const int sweeps = std::max(10, 2 * last_layer + 2);
  for (int j = 1; j <= n; ++j) c.theta_relaxed[j] = c.theta[j];
  SoilLayerFluxes::InterfaceHeads(c, last_layer);
  SoilLayerFluxes::LayerConductivities(c, s, lowest_interface, end.clay_layer, end.input_rate, end.tau_s);
  SoilLayerFluxes::UpdateLayerBalance(c, sweeps, last_layer, lowest_interface, end.tau_s);
  StepRecord r;
  r.passes = end.passes;
  r.converged = end.converged;
  r.gw_level = c.gw_level;
  r.layers = n;
  r.tau_s = end.tau_s;
  for (int j = 1; j <= last_layer; ++j) {
    const double g = c.theta_start[j] +
                     (c.q[j] - c.q[j - 1] - c.interflow[j] - c.river_sink[j] + c.river_source[j]) * end.tau_s / c.d[j];
    const double residual = std::fabs(g - kept_column.theta[j]);
    if (residual > r.residual || r.layer == 0) {
      r.residual = residual;
      r.layer = j;
      r.relative_content = kept_column.theta[j] / c.soil->theta_sat[j];
      r.thickness_m = c.d[j];
    }
  }
  const std::lock_guard<std::mutex> lock(records_mutex);
  records.push_back(r);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void Summarise(const std::string& name, const std::vector<StepRecord>& steps, std::FILE* table) {
  std::vector<double> passes, residuals;
  long total_passes = 0;
  int unconverged = 0;
  const double bounds[] = {1e-6, 1e-5, 1e-4, 1e-3};
  long bins[5] = {0, 0, 0, 0, 0};
  std::vector<StepRecord> converged;
  for (const StepRecord& r : steps) {
    passes.push_back(r.passes);
    total_passes += r.passes;
    if (table) {
      std::fprintf(table, "%s\t%d\t%d\t%.3e\t%d\t%.6f\t%d\t%d\t%.3f\t%.1f\n", name.c_str(), r.passes,
                   r.converged ? 1 : 0, r.residual, r.layer, r.relative_content, r.gw_level, r.layers, r.thickness_m,
                   r.tau_s);
    }
    if (!r.converged) {
      ++unconverged;
      continue;
    }
    converged.push_back(r);
    residuals.push_back(r.residual);
    int b = 0;
    while (b < 4 && r.residual >= bounds[b]) ++b;
    ++bins[b];
  }
  std::printf("%s: %zu internal steps, %ld passes (median %.0f, p90 %.0f, max %.0f), %d ended above the tolerance\n",
              name.c_str(), steps.size(), total_passes, Percentile(passes, 0.5), Percentile(passes, 0.9),
              Percentile(passes, 1.0), unconverged);
  const double all = std::max<double>(1.0, static_cast<double>(converged.size()));
  std::printf("  residual of the converged steps: median %.2e, p90 %.2e, p99 %.2e, max %.2e\n",
              Percentile(residuals, 0.5), Percentile(residuals, 0.9), Percentile(residuals, 0.99),
              Percentile(residuals, 1.0));
  std::printf("  <1e-6 %.1f %%, 1e-6..1e-5 %.1f %%, 1e-5..1e-4 %.1f %%, 1e-4..1e-3 %.1f %%, >=1e-3 %.1f %%\n",
              100 * bins[0] / all, 100 * bins[1] / all, 100 * bins[2] / all, 100 * bins[3] / all, 100 * bins[4] / all);
  std::sort(converged.begin(), converged.end(),
            [](const StepRecord& a, const StepRecord& b) { return a.residual > b.residual; });
  for (std::size_t k = 0; k < std::min<std::size_t>(5, converged.size()); ++k) {
    const StepRecord& r = converged[k];
    std::printf(
        "  worst: residual %.2e in layer %d of %d (%.3f m, gw layer %d) at %.5f theta_s, %d passes, step %.0f s\n",
        r.residual, r.layer, r.layers, r.thickness_m, r.gw_level, r.relative_content, r.passes, r.tau_s);
  }
}

std::vector<StepRecord> TakeRecords() {
  const std::lock_guard<std::mutex> lock(records_mutex);
  std::vector<StepRecord> taken;
  taken.swap(records);
  return taken;
}

void ThinColumns(std::FILE* table) {
  using soil_test::UniformSoil;
  constexpr UniformSoil kSand{0.045, 0.43, 14.5, 2.68, 712.8 / 8.64e6};
  constexpr UniformSoil kLoamySand{0.057, 0.41, 12.4, 2.28, 350.2 / 8.64e6};
  constexpr UniformSoil kSandyLoam{0.065, 0.41, 7.5, 1.89, 106.1 / 8.64e6};
  // The columns of ThinColumnFillingItsGroundwaterLayerConverges: loamy sand, 50 x 0.01 m.
  const SoilTypeRecord soil = soil_test::MakeSoil(kLoamySand, 50, 0.01);
  for (const double rain_share : {0.5, 3.0}) {
    for (const double step_min : {60.0, 1440.0}) {
      SoilColumn c;
      soil_test::MakeColumn(c, soil, soil.ThetaFromSuction(1, 3.0));
      SoilColumnSettings s;
      s.time_step_min = step_min;
      s.method = 2;
      const SoilColumnSolver solver(s);
      const int steps = std::max(4, static_cast<int>(2880 / step_min));
      for (int k = 0; k < steps; ++k) {
        c.water_input_mm = rain_share * kLoamySand.ksat_m_s * 60 * step_min * 1000;
        solver.Solve(c);
      }
      Summarise("thin loamy sand, " + std::to_string(rain_share) + " Ks, " + std::to_string(step_min) + " min",
                TakeRecords(), table);
    }
  }
  // The columns of ClosedCoarseColumnConvergesAsTheWaterReachesItsLastLayer: 40 x 0.01 m.
  const struct {
    const char* name;
    UniformSoil soil;
    double step_h, rain_share;
  } cases[] = {
      {"closed sand, 3 h, 0.01 Ks", kSand, 3, 0.01},
      {"closed loamy sand, 6 h, 0.03 Ks", kLoamySand, 6, 0.03},
      {"closed sandy loam, 12 h, 0.03 Ks", kSandyLoam, 12, 0.03},
      {"closed sand, 6 h, 0.03 Ks", kSand, 6, 0.03},
      {"closed sand, 12 h, 0.01 Ks", kSand, 12, 0.01},
      {"closed loamy sand, 12 h, 0.03 Ks", kLoamySand, 12, 0.03},
  };
  for (const auto& k : cases) {
    soil_test::FillClosedColumn(k.soil, 40, 0.01, k.step_h, k.rain_share,
                                [](const SoilColumn& c, int, double, double) { return !c.restored; });
    Summarise(k.name, TakeRecords(), table);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: soil_residual_probe run CONTROL.INI [STEPS.TSV] | columns [STEPS.TSV]\n");
    return 2;
  }
  const std::string mode = argv[1];
  SoilColumnSolver::iteration_probe = Probe;
  const int table_arg = mode == "run" ? 3 : 2;
  std::FILE* table = argc > table_arg ? std::fopen(argv[table_arg], "w") : nullptr;
  if (table)
    std::fprintf(table, "case\tpasses\tconverged\tresidual\tlayer\trel_content\tgw_level\tlayers\td_m\ttau_s\n");
  int code = 0;
  if (mode == "run" && argc > 2) {
    char* run_argv[] = {argv[0], argv[2], nullptr};
    code = FlumoMain(2, run_argv);
    Summarise(argv[2], TakeRecords(), table);
  } else if (mode == "columns") {
    ThinColumns(table);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    code = 2;
  }
  if (table) std::fclose(table);
  return code;
}
