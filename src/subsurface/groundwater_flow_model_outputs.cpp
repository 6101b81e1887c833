// Outputs and release of the groundwater model: grids by write code, the control-point file, the
// per-layer tracer grids and the release of the working grids.
#include <cinttypes>
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/signal_control.h"
#include "framework/tracer_decay.h"
#include "framework/tracer_record.h"
#include "subsurface/groundwater_flow_model.h"

void gwflowclass::SetRiverflowTable(RiverflowTable* table) {
  if (!IsOff()) Riverflow = table;
}

void gwflowclass::SetUnsatzonQg(PerTracerArray* qg) {
  if (!IsOff()) Qg = qg;
}

TracerGridState* gwflowclass::InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry*, int) {
  out_code = 0;
  if (IsOff() || n < 1 || !tracers) return nullptr;
  try {
    TracerCount = n;
    Tracers = tracers;
    // A private factor per sub-step: the shared record's factor is routing's, per step.
    const double dt_days = TimeInterval / (Substeps > 0 ? Substeps : 1) / 60 / 24;
    DecayPerSubstep.assign(static_cast<std::size_t>(n) + 1, 1.0);
    TracerStorage.assign(static_cast<std::size_t>(n) + 1, std::vector<Matrix>(static_cast<std::size_t>(layerCount) + 1));
    TracerConcentration.assign(static_cast<std::size_t>(n) + 1, Matrix());
    for (int i = 1; i <= n; ++i) {
      const TracerRecord& tracer = tracers[i];
      const auto t = static_cast<std::size_t>(i);
      if (tracer.radioactive == 1) DecayPerSubstep[t] = TracerDecayFactor(dt_days, tracer.half_time);
      for (int k = 1; k <= layerCount; ++k) {
        const auto u = static_cast<std::size_t>(k);
        char file[600];
        std::snprintf(file, sizeof file, "%s%.3s%.1d%.4s.%s", tracer.path.c_str(), tracer.name.c_str(), k,
                      ModuleName.c_str(), tracer.gridext.c_str());
        char name[200];
        std::snprintf(name, sizeof name, "concstor_tracer_%d_layer_%d_%s", i, k, ModuleName.c_str());
        Matrix& storage = TracerStorage[t][u];
        if (gridReadParameter == 1) {
          ReadGrid(file, storage, 0, true, true, 0, false, true);
        } else {
          storage = matrix(1, nrows, 1, ncols);
          for (long r = 1; r <= nrows; ++r) {
            for (long c = 1; c <= ncols; ++c) {
              if (!Domain.HasZone(r, c) || !Domain.InInstance(r, c)) {
                storage[r][c] = nodata;
              } else if (tracer.evaporating == 1) {
                storage[r][c] = tracer.gwini;
              } else {
                storage[r][c] = (*Thickness[u])[r][c] * (*StorageCoeff[u])[r][c] * 1000 * tracer.gwini;
              }
            }
          }
        }
        RegisterOwn(file, &storage, name, tracer.gridcode);
      }
      char flux[200];
      std::snprintf(flux, sizeof flux, "concflux_tracer_%d_%s", i, ModuleName.c_str());
      TracerConcentration[t] = matrix(1, nrows, 1, ncols);
      RegisterOwn(flux, &TracerConcentration[t], flux, 0);
    }
  } catch (int code) {
    out_code = code;
  } catch (...) {
    out_code = 103;
  }
  return nullptr;
}

void gwflowclass::ReleaseTracerGrids() {
  // The tracer grids are registered with the working grids and released with them.
}

void gwflowclass::WriteGrids(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
  if (IsOff()) return;
  UpdateOutputGrids(GridIndex("baseflow"), 1, 0);
  for (int k = 1; k <= layerCount; ++k) {
    const std::string layer = std::to_string(k);
    for (const char* stem : {"gw_head_", "gw_head_old_", "gw_flow_x_", "gw_flow_y_", "gw_balance"}) {
      UpdateOutputGrids(GridIndex(stem + layer), 1, 0);
    }
  }
  for (int i = 1; i <= TracerCount; ++i) {
    for (int k = 1; k <= layerCount; ++k) {
      UpdateOutputGrids(GridIndex("concstor_tracer_" + std::to_string(i) + "_layer_" + std::to_string(k) + "_" +
                                  ModuleName),
                        1, 0);
    }
  }
}

void gwflowclass::FlushStatistics() {
  if (IsOff()) return;
  if (controlRow > 0 && ControlPointOn) WriteControlPointFluxes(controlPointFile, ControlCounter, ControlRows);
}

void gwflowclass::WriteControlPointFluxes(const std::string& path, long& counter, const std::vector<double>& rows) {
  if (counter == 0) return;
  IgnoreCtrlC();
  *logger << "write " << path;
  std::FILE* f = std::fopen(path.c_str(), "a+");
  if (!f) {
    *logger << "[end-entry]";
    *logger << "FATAL: error opening file " << path << "[end-entry]";
    ArmCtrlC();
    throw kControlPointAppendError;
  }
  const std::size_t width = 4 + 6 * static_cast<std::size_t>(layerCount);
  for (long i = 0; i < counter; ++i) {
    const double* row = rows.data() + static_cast<std::size_t>(i) * width;
    std::fprintf(f, "%ld\t%ld\t%ld\t%ld", static_cast<long>(row[0]), static_cast<long>(row[1]),
                 static_cast<long>(row[2]), static_cast<long>(row[3]));
    for (std::size_t v = 4; v < width; ++v) std::fprintf(f, "\t%g", row[v]);
    std::fprintf(f, "\n");
  }
  std::fclose(f);
  *logger << "(" << (static_cast<long>(layerCount) * 48 + 40) * counter << " of " << kBufferBytes
          << " buffer-bytes)" << "[end-entry]";
  counter = 0;
  ArmCtrlC();
}

void gwflowclass::Release() {
  if (FlowControlParameter > 0) {
    if (controlRow > 0 && ControlPointOn && SetUpComplete) {
      WriteControlPointFluxes(controlPointFile, ControlCounter, ControlRows);
    }
    ControlRows.clear();
    ControlRows.shrink_to_fit();
    for (const int index : OwnGridIndices) ReleaseGrid(index);
    OwnGridIndices.clear();
  }
  teilmodellklasse::Release();
}
