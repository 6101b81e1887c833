// One sub-step of the groundwater model: leakage between layers, start heads (layer 1 from the
// soil columns' groundwater table), the solution of every layer, flows, the exported baseflow,
// the cell balances and the control-point row.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/tracer_record.h"
#include "subsurface/groundwater_flow_model.h"
#include "subsurface/groundwater_solvers.h"

namespace {

constexpr double kMaxLeakageHead_m = 1;

}  // namespace

double LeakageHeadDifference(double h_u, double h_l, double top_l) {
  double delta = 0;
  if (h_u < h_l || top_l <= h_l) {
    delta = h_l - h_u;
  } else {
    delta = top_l - h_u;
    if (delta > 0) delta = 0;
  }
  return std::clamp(delta, -kMaxLeakageHead_m, kMaxLeakageHead_m);
}

void gwflowclass::BeginStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  if (omp_in_parallel()) {
    ActDate = ModelDate{hour, day, month, year};
    return;
  }
  teilmodellklasse::RunStep(hour, day, month, year);
}

void gwflowclass::LeakageRows() {
  const AquiferDomain& d = Domain;
  for (int j = 1; j < layerCount; ++j) {
    const auto u = static_cast<std::size_t>(j);
    const Matrix& hu = Head[u];
    const Matrix& hl = Head[u + 1];
    const Matrix& top = UpperLimit[u + 1];
    const Matrix& kolmation = *Kolmation[u];
    Matrix& leak = Leakage[u];
#pragma omp parallel for schedule(runtime)
    for (long r = 1; r <= nrows; ++r) {
      for (long c = 1; c <= ncols; ++c) {
        if (!d.HasZone(r, c) || !d.InInstance(r, c)) continue;
        const double kc = kolmation[r][c];
        if (d.Glacier(r, c) >= 1 || kc == nodata) {
          leak[r][c] = 0;
          continue;
        }
        leak[r][c] = LeakageHeadDifference(hu[r][c], hl[r][c], top[r][c]) * kc;
      }
    }
  }
}

void gwflowclass::StartStepHeads() {
  const AquiferDomain& d = Domain;
  for (int k = 1; k <= layerCount; ++k) {
    const auto u = static_cast<std::size_t>(k);
    Matrix& h = Head[u];
    Matrix& h_old = HeadOld[u];
    Matrix& h_oo = HeadOldOld[u];
    Matrix& h_prev = HeadPrev[u];
#pragma omp parallel for schedule(runtime)
    for (long r = 1; r <= nrows; ++r) {
      for (long c = 1; c <= ncols; ++c) {
        if (!d.Active(r, c)) continue;
        h_oo[r][c] = h_old[r][c];
        if (k == 1) {
          h[r][c] = h_prev[r][c] = h_old[r][c] = HeadFromTable(r, c);
        } else {
          h_prev[r][c] = h[r][c];
          h_old[r][c] = h[r][c];
        }
      }
    }
    for (int i = 1; i <= TracerCount; ++i) {
      const auto t = static_cast<std::size_t>(i);
      if (!Tracers || Tracers[i].radioactive != 1 || t >= TracerStorage.size()) continue;
      Matrix& storage = TracerStorage[t][u];
      const double f = DecayPerSubstep[t];
#pragma omp parallel for schedule(runtime)
      for (long r = 1; r <= nrows; ++r) {
        for (long c = 1; c <= ncols; ++c) {
          if (d.Active(r, c)) storage[r][c] *= f;
        }
      }
    }
  }
}

void gwflowclass::PrepareLayers() {
  for (int k = 1; k <= layerCount; ++k) GroundwaterTransmissivity::Prepare(Domain, k);
}

double gwflowclass::CountOscillations(const Matrix& h, const Matrix& h_old, const Matrix& h_oo) {
  const double m = maxerror_allowed;
  long count = 0;
  double sum = 0;
  double largest = 0;
#pragma omp parallel for schedule(runtime) reduction(+ : count) reduction(max : largest)
  for (long r = 1; r <= nrows; ++r) {
    for (long c = 1; c <= ncols; ++c) {
      if (!Domain.HasZone(r, c) || !Domain.InInstance(r, c)) continue;
      const double c1 = h[r][c] - h_old[r][c];
      const double c0 = h_old[r][c] - h_oo[r][c];
      if ((c0 > m && c1 < -m) || (c0 < -m && c1 > m)) {
        ++count;
        largest = std::max(largest, std::fabs(c1));
      }
    }
  }
  // The sum in row order, so the reported mean does not depend on the threads.
  if (count > 0) {
    for (long r = 1; r <= nrows; ++r) {
      for (long c = 1; c <= ncols; ++c) {
        if (!Domain.HasZone(r, c) || !Domain.InInstance(r, c)) continue;
        const double c1 = h[r][c] - h_old[r][c];
        const double c0 = h_old[r][c] - h_oo[r][c];
        if ((c0 > m && c1 < -m) || (c0 < -m && c1 > m)) sum += std::fabs(c1);
      }
    }
  }
  OscillationSum = sum;
  OscillationMax = largest;
  return static_cast<double>(count);
}

int gwflowclass::SolveLayer(int k) {
  int counter = 0;
  LastOmega = 0;
  const bool report = !omp_in_parallel() && ProgressDue(ActDate.hour);
  if (report) *logger << "GWlevel " << k << ", MPI-rank " << InstanceNumber << ", Steps ";
  double err = LastError;
  do {
    ++counter;
    if (solverMethod == 1) {
      const GroundwaterRelaxationSolver::Sweep sweep =
          GroundwaterRelaxationSolver::Iterate(Domain, k, sorParameter, selfEstimateRelaxation);
      err = sweep.max_change;
      LastOmega = selfEstimateRelaxation ? sweep.MeanOmega() : sorParameter;
    } else if (solverMethod == 2) {
      err = GroundwaterRowSolver::Solve(Domain, k);
    }
  } while (counter < maxiter && err > maxerror_allowed && solverMethod == 1);
  LastError = err;
  const auto u = static_cast<std::size_t>(k);
  const double count = CountOscillations(Head[u], HeadOld[u], HeadOldOld[u]);
  if (report) {
    if (solverMethod == 1) {
      *logger << counter << " err " << err << ", SOR " << LastOmega << ", osc. at " << count
              << " points (av: " << (count > 0 ? OscillationSum / count : 0.0) << ", max " << OscillationMax << ")"
              << "[end-entry]";
    } else {
      *logger << counter << " err " << err << "[end-entry]";
    }
  }
  return counter;
}

void gwflowclass::FinishLayers() {
  const AquiferDomain& d = Domain;
  for (int k = 1; k <= layerCount; ++k) {
    const auto u = static_cast<std::size_t>(k);
    const Matrix& h = Head[u];
    Matrix& fx = FlowX[u];
    Matrix& fy = FlowY[u];
    const Matrix& kx = *Kx[u];
    const Matrix& ky = *Ky[u];
#pragma omp parallel for schedule(runtime)
    for (long r = 1; r <= nrows; ++r) {
      for (long c = 1; c <= ncols; ++c) {
        if (!d.HasZone(r, c) || !d.InInstance(r, c)) continue;
        if (d.Glacier(r, c) >= 1) {
          fx[r][c] = fy[r][c] = 0;
          continue;
        }
        if (c < ncols) {
          if (!d.HasZone(r, c + 1)) {
            fx[r][c] = nodata;
          } else if (d.Glacier(r, c + 1) >= 1) {
            fx[r][c] = 0;
          } else {
            fx[r][c] = (h[r][c] - h[r][c + 1]) * kx[r][c] / d.Dx(r, c);
          }
        } else {
          fx[r][c] = 0;
        }
        if (r < nrows) {
          if (!d.HasZone(r + 1, c)) {
            fy[r][c] = nodata;
          } else if (d.Glacier(r + 1, c) >= 1) {
            fy[r][c] = 0;
          } else {
            fy[r][c] = (h[r][c] - h[r + 1][c]) * ky[r][c] / d.Dy(r, c);
          }
        } else {
          fy[r][c] = 0;
        }
      }
    }
  }
}

void gwflowclass::ExportBaseflow() {
  const double dt = Domain.dt_s;
  const Matrix& h = Head[1];
  const Matrix& h_old = HeadOld[1];
  const Matrix& s = *StorageCoeff[1];
  for (long r = 1; r <= nrows; ++r) {
    for (long c = 1; c <= ncols; ++c) {
      if (!Domain.HasZone(r, c) || !Domain.InInstance(r, c)) continue;
      (*BaseflowGrid)[r][c] = Domain.Glacier(r, c) < 1 ? (h_old[r][c] - h[r][c]) * s[r][c] / dt : 0.0;
    }
  }
}

void gwflowclass::FlowBalanceRows(int k) {
  const AquiferDomain& d = Domain;
  const auto u = static_cast<std::size_t>(k);
  const Matrix& h = Head[u];
  const Matrix& h_old = HeadOld[u];
  const Matrix& sk = *StorageCoeff[u];
  const Matrix& tx = TransX[u];
  const Matrix& ty = TransY[u];
  const Matrix& fx = FlowX[u];
  const Matrix& fy = FlowY[u];
  const Matrix* leak_up = k > 1 ? &Leakage[u - 1] : nullptr;
  const Matrix* leak_down = k < layerCount ? &Leakage[u] : nullptr;
  const Matrix* fixed_q = FixedFlux[u];
  Matrix& balance = BalanceGrid[u];
  const double dt = d.dt_s;
#pragma omp parallel for schedule(runtime)
  for (long r = 1; r <= nrows; ++r) {
    for (long c = 1; c <= ncols; ++c) {
      if (!d.Active(r, c)) continue;
      const double dx = d.Dx(r, c);
      const double dy = d.Dy(r, c);
      const double area = dx * dy;
      double in = 0;
      if (r >= 2 && d.HasZone(r - 1, c) && fy[r - 1][c] != nodata)
        in += (h[r - 1][c] - h[r][c]) / dy * ty[r - 1][c] * dx * dt;
      if (c < ncols && d.HasZone(r, c + 1) && fx[r][c] != nodata)
        in += (h[r][c + 1] - h[r][c]) / dx * tx[r][c] * dy * dt;
      if (r < nrows && d.HasZone(r + 1, c) && fy[r][c] != nodata)
        in += (h[r + 1][c] - h[r][c]) / dy * ty[r][c] * dx * dt;
      if (c >= 2 && d.HasZone(r, c - 1) && fx[r][c - 1] != nodata)
        in += (h[r][c - 1] - h[r][c]) / dx * tx[r][c - 1] * dy * dt;
      if (leak_up) in -= (*leak_up)[r][c] * area * dt;
      if (leak_down) in += (*leak_down)[r][c] * area * dt;
      // A fixed inflow is water that enters the cell as well.
      if (fixed_q && (*fixed_q)[r][c] != nodata) in += (*fixed_q)[r][c] * area * dt;
      balance[r][c] = ((h[r][c] - h_old[r][c]) * sk[r][c] - in / area) * 1000;
    }
  }
  // Glacier cells and cells without zone value.
  for (long r = 1; r <= nrows; ++r) {
    for (long c = 1; c <= ncols; ++c) {
      if (!d.InInstance(r, c)) continue;
      if (!d.HasZone(r, c)) {
        Head[u][r][c] = nodata;
      } else if (d.Glacier(r, c) >= 1) {
        balance[r][c] = 0;
      }
    }
  }
}

void gwflowclass::MixTracers() {
  if (TracerCount < 1 || TracerStorage.empty() || TracerMixed.empty()) return;
  const AquiferDomain& d = Domain;
  const double dt = d.dt_s;
  const Matrix& s1 = *StorageCoeff[1];
  for (int i = 1; i <= TracerCount; ++i) {
    const auto t = static_cast<std::size_t>(i);
    // Every layer mixes from the stores of the start of the sub-step, so what one layer gives by
    // leakage the other receives.
    for (int k = 1; k <= layerCount; ++k) {
      const auto u = static_cast<std::size_t>(k);
      const Matrix& h = Head[u];
      const Matrix& h_old = HeadOld[u];
      const Matrix& top = UpperLimit[u];
      const Matrix& b = *Thickness[u];
      const Matrix& tx = TransX[u];
      const Matrix& ty = TransY[u];
      const Matrix& fx = FlowX[u];
      const Matrix& fy = FlowY[u];
      const Matrix* leak_up = k > 1 ? &Leakage[u - 1] : nullptr;
      const Matrix* leak_down = k < layerCount ? &Leakage[u] : nullptr;
      const Matrix& conc = TracerStorage[t][u];
      const Matrix* above = k > 1 ? &TracerStorage[t][u - 1] : nullptr;
      const Matrix* below = k < layerCount ? &TracerStorage[t][u + 1] : nullptr;
      Matrix& mixed = TracerMixed[u];
#pragma omp parallel for schedule(runtime)
      for (long r = 1; r <= nrows; ++r) {
        for (long c = 1; c <= ncols; ++c) {
          if (!d.Active(r, c)) continue;
          const double dx = d.Dx(r, c);
          const double dy = d.Dy(r, c);
          const double saturated = h_old[r][c] < top[r][c] ? h_old[r][c] - top[r][c] + b[r][c] : b[r][c];
          const double own = conc[r][c];
          double w = s1[r][c] * dx * dy * std::max(0.0, saturated);
          double m = own * w;
          // Each exchange carries the concentration of the cell it comes from.
          const auto exchange = [&](double q, double from) {
            w += q;
            m += q * from;
          };
          if (r >= 2 && d.HasZone(r - 1, c) && fy[r - 1][c] != nodata)
            exchange((h[r - 1][c] - h[r][c]) / dy * ty[r - 1][c] * dx * dt, fy[r - 1][c] > 0 ? conc[r - 1][c] : own);
          if (c < ncols && d.HasZone(r, c + 1) && fx[r][c] != nodata)
            exchange((h[r][c + 1] - h[r][c]) / dx * tx[r][c] * dy * dt, fx[r][c] > 0 ? own : conc[r][c + 1]);
          if (r < nrows && d.HasZone(r + 1, c) && fy[r][c] != nodata)
            exchange((h[r + 1][c] - h[r][c]) / dy * ty[r][c] * dx * dt, fy[r][c] > 0 ? own : conc[r + 1][c]);
          if (c >= 2 && d.HasZone(r, c - 1) && fx[r][c - 1] != nodata)
            exchange((h[r][c - 1] - h[r][c]) / dx * tx[r][c - 1] * dy * dt, fx[r][c - 1] > 0 ? conc[r][c - 1] : own);
          if (leak_up) exchange(-(*leak_up)[r][c] * dx * dy * dt, (*leak_up)[r][c] < 0 ? (*above)[r][c] : own);
          if (leak_down) exchange((*leak_down)[r][c] * dx * dy * dt, (*leak_down)[r][c] < 0 ? own : (*below)[r][c]);
          mixed[r][c] = w > 0 ? m / w : 0.0;
        }
      }
    }
    for (int k = 1; k <= layerCount; ++k) {
      const auto u = static_cast<std::size_t>(k);
      Matrix& storage = TracerStorage[t][u];
      const Matrix& mixed = TracerMixed[u];
      for (long r = 1; r <= nrows; ++r) {
        for (long c = 1; c <= ncols; ++c) {
          if (!d.InInstance(r, c)) continue;
          if (!d.HasZone(r, c)) {
            storage[r][c] = nodata;
          } else if (d.Active(r, c)) {
            storage[r][c] = mixed[r][c];
            // The concentration grid shows the first layer, the one under the soil columns.
            if (k == 1) TracerConcentration[t][r][c] = mixed[r][c];
          }
        }
      }
      // The concentration of every layer per zone.
      if (t < LayerTracerTables.size() && u < LayerTracerTables[t].size() && LayerTracerTables[t][u]) {
        zonalstatistic& table = *LayerTracerTables[t][u]->table;
        for (long r = 1; r <= nrows; ++r) {
          for (long c = 1; c <= ncols; ++c) {
            if (d.Active(r, c)) table.AddValue(static_cast<int>(r), static_cast<int>(c), ZoneIndexOf(r, c), storage[r][c], 1.0);
          }
        }
      }
    }
  }
}

void gwflowclass::FillControlPointRow() {
  if (!ControlPointOn) return;
  const std::size_t width = 4 + 6 * static_cast<std::size_t>(layerCount);
  double* row = ControlRows.data() + static_cast<std::size_t>(ControlCounter) * width;
  row[0] = static_cast<double>(ActDate.year);
  row[1] = static_cast<double>(ActDate.month);
  row[2] = static_cast<double>(ActDate.day);
  row[3] = static_cast<double>(ActDate.hour);
  const long r = controlRow;
  const long c = controlColumn;
  auto at = [&](const Matrix& g, long rr, long cc) {
    return rr < 1 || rr > nrows || cc < 1 || cc > ncols ? kOutsideGrid : g[rr][cc];
  };
  for (int l = 1; l <= layerCount; ++l) {
    const Matrix& h = Head[static_cast<std::size_t>(l)];
    double* v = row + 4 + 6 * static_cast<std::size_t>(l - 1);
    v[0] = at(h, r, c);
    v[1] = at(h, r - 1, c);
    v[2] = at(h, r, c + 1);
    v[3] = at(h, r + 1, c);
    v[4] = at(h, r, c - 1);
    v[5] = at(*BaseflowGrid, r, c - 1);
  }
  ++ControlCounter;
  if (ControlCounter >= ControlCapacity) WriteControlPointFluxes(controlPointFile, ControlCounter, ControlRows);
}

void gwflowclass::RunStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
  if (IsOff()) return;
  for (auto& layers : LayerTracerTables) {
    for (auto& entry : layers) {
      if (entry && entry->table) entry->table->BeginStep();
    }
  }
  LeakageRows();
  StartStepHeads();
  PrepareLayers();
  for (int k = 1; k <= layerCount; ++k) SolveLayer(k);
  FinishLayers();
  ExportBaseflow();
  for (int k = 1; k <= layerCount; ++k) FlowBalanceRows(k);
  MixTracers();
  FillControlPointRow();
}
