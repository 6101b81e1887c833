// The iteration of the soil column's internal step and its step control: the passes of one step
// until its contents settle, and the halving of a step whose iteration does not get there.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "framework/soil_type_record.h"
#include "subsurface/river_exchange.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_layer_fluxes.h"

namespace {

// Sweeps of the layer balance at least; more where the column has more layers. A deficit that a
// cut outflow passes on moves one layer down per sweep (the sweeps run upward), so ten sweeps left
// columns of thin coarse layers with a layer far below theta_r: sand of 0.01 m under a 12-h step
// at -19.5 m3/m3, the column's balance closed. The sweeps stop as soon as one adjusts nothing.
constexpr int kBalanceSweeps = 10;
// Times an internal step whose iteration did not converge is computed again in two halves: down to
// 1/256 of its length. Of 144 closed columns of sand, loamy sand and sandy loam in 0.01/0.02-m
// layers filling under rain at 3- to 12-h steps, 37 ended a step above the tolerance with 1/16;
// none does now.
constexpr int kMostRefinements = 8;
// Halves give way to the longer step they make up (where they line up with it) after a step that
// converged in at most this many passes, as the step of a column run with an adaptive time step is
// lengthened after a step that took few iterations.
constexpr int kPassesToLengthen = 3;
// Under the running mean a step may end on the change between two passes only where its residual
// is within this many times max_error: two passes on a flat part of the layer balance (a layer
// held at theta_s or theta_r whatever its iterate) give the same contents however far the iterate
// lies from the solution, and a sand column under a day of heavy rain ended there with its top
// layers at theta_r and the layers below saturated, the balance wanting the reverse.
constexpr double kChangeStopResidual = 100;
}  // namespace

double SoilColumnSolver::FinalTolerance(double max_error, double max_iterations) {
  return max_iterations >= kLooseTolerancePass ? kLooseToleranceFactor * max_error : max_error;
}

SoilColumnSolver::PassChange SoilColumnSolver::UpdateContents(SoilColumn& c, int last_layer, double tau) {
  PassChange p;
  for (int j = 1; j <= last_layer; ++j) {
    const double updated =
        c.theta_start[j] + (c.q[j] - c.q[j - 1] - c.interflow[j] - c.river_sink[j] + c.river_source[j]) * tau / c.d[j];
    p.change = std::max(p.change, std::fabs(updated - c.theta[j]));
    p.residual = std::max(p.residual, std::fabs(updated - c.theta_relaxed[j]));
    c.theta[j] = updated;
  }
  return p;
}

void SoilColumnSolver::RunningMean(SoilColumn& c, int k, int last_layer) {
  const double weight = k;
  for (int j = 1; j <= last_layer; ++j) c.theta_relaxed[j] = (weight * c.theta_relaxed[j] + c.theta[j]) / (weight + 1);
}

void SoilColumnSolver::Iterate(SoilColumn& c, int kept, int clay_layer, double input_rate, double tau) const {
  const int n = c.Layers();
  const int lowest_interface = SoilLayerFluxes::LowestInterface(c, kept);
  const int last_layer = std::min(n, lowest_interface + 1);
  double tolerance = s_.max_error;
  const int sweeps = std::max(kBalanceSweeps, 2 * last_layer + 2);
  // The iteration solves the step's layer balances for the contents the fluxes are computed from:
  // x = G(x), G the contents that the balance gives with the fluxes at x. For the first passes
  // the next iterate comes from Anderson mixing of the last iterates (the first step, and each
  // one after the residual grew, half-way to G(x)); it converges in a few passes where the map is
  // smooth. Where the layer rules have kinks and plateaus (flux limits, a layer at saturation) it
  // can circle: from pass kMixingPasses on the running mean of the contents takes over, which
  // settles whatever G does.
  // The stop test: the residual max|G(x) - x| within the tolerance; under the running mean also
  // the change of the contents from the pass before, though there it falls like 1/k whether or not
  // the equations hold: where the rules jump the residual never settles, and the running mean
  // ends such a step at G's value there. In the mixing passes the change says nothing: two
  // iterates on a flat part of G (a layer kept at theta_s, whatever its iterate) give the same
  // contents, and a step that cancels itself gives the same iterate twice.
  c.mixing.Restart();
  PassChange last;
  double change = 0;
  int pass = 0;
  do {
    SoilLayerFluxes::InterfaceHeads(c, last_layer);
    SoilLayerFluxes::LayerConductivities(c, s_, lowest_interface, clay_layer, input_rate, tau);
    SoilLayerFluxes::UpdateLayerBalance(c, sweeps, last_layer, lowest_interface, tau);
    ++pass;
    if (pass == kLooseTolerancePass) tolerance = kLooseToleranceFactor * s_.max_error;
    const PassChange now = UpdateContents(c, last_layer, tau);
    change = pass > kMixingPasses && now.residual <= kChangeStopResidual * s_.max_error
                 ? std::min(now.residual, now.change)
                 : now.residual;
    if (change <= tolerance || pass >= s_.max_iterations) break;
    if (pass < kMixingPasses) {
      if (pass > 1 && now.residual > 2 * last.residual) c.mixing.Restart();
      c.mixing.Next(c.theta_relaxed, c.theta, last_layer);
      // An iterate stays a content the layer can hold.
      for (int j = 1; j <= last_layer; ++j) {
        c.theta_relaxed[j] = std::clamp(c.theta_relaxed[j], 0.0, c.soil->theta_sat[j]);
      }
    } else if (pass == kMixingPasses) {
      for (int j = 1; j <= last_layer; ++j) {
        c.theta_relaxed[j] = std::clamp(c.theta_relaxed[j] + 0.5 * (c.theta[j] - c.theta_relaxed[j]), 0.0,
                                        c.soil->theta_sat[j]);
      }
    } else {
      RunningMean(c, pass - kMixingPasses, last_layer);
    }
    last = now;
  } while (true);
  c.iterations += pass;
  c.step_passes = pass;
  c.step_converged = change <= tolerance;
  if (pass > c.max_passes) {
    c.max_passes = pass;
    c.last_change = change;
  }
  if (!(change <= tolerance)) {
    c.converged = false;
    c.unconverged_change = std::max(c.unconverged_change, change);
  }
  if (iteration_probe) iteration_probe(c, s_, IterationEnd{kept, clay_layer, pass, input_rate, tau, c.step_converged});
}

bool SoilColumnSolver::StepThrough(SoilColumn& c, int steps, int kept, int clay_layer, int& computed,
                                   int& refinements) const {
  // An internal step whose iteration still ends above the tolerance is computed again from its start
  // in two halves, and a half that does so again in two halves, up to kMostRefinements times; the
  // steps before it stand. Its temperatures, its tracers and the river water it reserved go back
  // with it. The halves go on after the step until one converges in few passes where they line up
  // with the longer step. A step that fails even at the shortest length ends the halving for the
  // sub-step (its iteration circles whatever the length: more halves would only cost passes), and
  // the steps go back to their full length as they line up.
  if (c.step_starts.size() < static_cast<std::size_t>(kMostRefinements)) c.step_starts.resize(kMostRefinements);
  const double substep_s = 60.0 * s_.time_step_min / s_.substeps;
  const double substep_ms = 60000.0 * s_.time_step_min / s_.substeps;
  const long finest = static_cast<long>(steps) << kMostRefinements;  // the sub-step in the shortest steps
  long done = 0;
  int halvings = 0;
  bool halving = true;
  while (done < finest) {
    const double divisor = static_cast<double>(steps) * static_cast<double>(1L << halvings);
    const bool can_halve = halving && halvings < kMostRefinements;
    if (can_halve) c.SaveStepStart(c.step_starts[static_cast<std::size_t>(halvings)], s_.heat.on);
    c.internal_step = static_cast<int>(done >> kMostRefinements) + 1;
    // s, and ms: a rate in m/s times tau_ms is mm
    if (!InternalStep(c, kept, clay_layer, divisor, substep_s / divisor, substep_ms / divisor,
                      1.0 / static_cast<double>(1L << halvings))) {
      return false;
    }
    if (!c.step_converged) {
      if (can_halve) {
        const SoilColumn::StepStart& start = c.step_starts[static_cast<std::size_t>(halvings)];
        if (c.river) RiverExchange::Release(*c.river, c.river_reserved_m3s - start.river_reserved_m3s);
        c.RestoreStepStart(start, s_.heat.on);
        ++halvings;
        ++refinements;
        continue;
      }
      halving = false;
    }
    done += 1L << (kMostRefinements - halvings);
    ++computed;
    while (halvings > 0 && (!halving || c.step_passes <= kPassesToLengthen) &&
           done % (1L << (kMostRefinements - halvings + 1)) == 0) {
      --halvings;
    }
  }
  return true;
}
