// Outputs and release of the groundwater model: grids by write code, the control-point file, the
// per-layer tracer grids and the release of the working grids.
#include <cinttypes>
#include <cstdio>
#include <span>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/output_file.h"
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

TracerGridState* gwflowclass::InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                              int capacity) {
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
    LayerTracerTables.clear();
    TracerMixed.assign(static_cast<std::size_t>(layerCount) + 1, Matrix());
    for (int k = 1; k <= layerCount; ++k) TracerMixed[static_cast<std::size_t>(k)] = matrix(1, nrows, 1, ncols);
    LayerTracerTables.resize(static_cast<std::size_t>(n) + 1);
    for (auto& layers : LayerTracerTables) layers.resize(static_cast<std::size_t>(layerCount) + 1);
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
          CheckStateGrid(file, storage, StateRange::kNotNegative,
                         "groundwater store of tracer " + std::to_string(i) + " in layer " + std::to_string(k),
                         [this](long r, long c) { return Domain.HasZone(r, c) && Domain.InInstance(r, c); });
        } else {
          storage = matrix(1, nrows, 1, ncols);
          for (long r = 1; r <= nrows; ++r) {
            for (long c = 1; c <= ncols; ++c) {
              if (!Domain.HasZone(r, c) || !Domain.InInstance(r, c)) {
                storage[r][c] = nodata;
              } else {
                // A concentration for every tracer: the mixing of the layers weighs it with water.
                storage[r][c] = tracer.gwini;
              }
            }
          }
        }
        const int index = RegisterOwn(file, &storage, name, tracer.gridcode);
        // Whether the store holds the state of an earlier run: the unsaturated zone seeds layer 1
        // from its columns only where it does not.
        (*Store)[index].ReadCode = gridReadParameter == 1 ? 1 : 0;
        MarkAsState(index);
        MakeLayerTracerTable(i, k, registry, capacity);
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

void gwflowclass::MakeLayerTracerTable(int i, int k, OutputRegistry* registry, int capacity) {
  const TracerRecord& tracer = Tracers[i];
  auto entry = std::make_unique<LayerTracerTable>();
  if (ZoneTable) entry->zones = *ZoneTable;
  entry->zones.resize(static_cast<std::size_t>(ZoneCount) + 1);
  for (ZoneRecord& z : entry->zones) z.area_sum = z.cell_count = z.weight_sum = 0;
  char file[1400];
  std::snprintf(file, sizeof file, "%s%.3s%.4s%.1d.%s", tracer.path.c_str(), tracer.name.c_str(), ModuleName.c_str(),
                k, tracer.statext.c_str());
  if (tracer.statcode > 1000) ClaimOutputFile(file);
  int code = 0;
  entry->table = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols,
                                                  std::span<ZoneRecord>(entry->zones), ZoneCount, tracer.statcode, 99,
                                                  file, DefaultOutputDirectory, OutputList);
  if (code != 0) throw code;
  char header[300];
  std::snprintf(header, sizeof header, "tracer concentration for tracer %d in layer %d (%s) ", i, k,
                tracer.name.c_str());
  entry->table->WriteHeader(header, ModuleName, registry, capacity);
  LayerTracerTables[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = std::move(entry);
}

int gwflowclass::ZoneIndexOf(long r, long c) const {
  if (!Subbasins.grid) return 0;
  const double zone = (*Subbasins.grid)[r][c];
  if (zone == nodata || zone < 0 || zone >= static_cast<double>(Subbasins.code_map.size())) return 0;
  return Subbasins.code_map[static_cast<std::size_t>(zone)];
}

void gwflowclass::ReleaseTracerGrids() {
  // The tracer grids are registered with the working grids and released with them; the tables
  // write their remaining rows here.
  for (auto& layers : LayerTracerTables) {
    for (auto& entry : layers) {
      if (entry && entry->table) entry->table->Release();
    }
  }
  LayerTracerTables.clear();
}

void gwflowclass::WriteGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  std::vector<int> grids = {GridIndex("baseflow")};
  for (int k = 1; k <= layerCount; ++k) {
    const std::string layer = std::to_string(k);
    for (const char* stem : {"gw_head_", "gw_head_old_", "gw_flow_x_", "gw_flow_y_", "gw_balance"}) {
      grids.push_back(GridIndex(stem + layer));
    }
  }
  for (int i = 1; i <= TracerCount; ++i) {
    for (int k = 1; k <= layerCount; ++k) {
      grids.push_back(GridIndex("concstor_tracer_" + std::to_string(i) + "_layer_" + std::to_string(k) + "_" +
                                ModuleName));
    }
  }
  UpdateOutputGridList(grids);
  for (auto& layers : LayerTracerTables) {
    for (auto& entry : layers) {
      if (entry && entry->table) entry->table->EndStep(year, month, day, hour);
    }
  }
}

void gwflowclass::FlushStatistics() {
  if (IsOff()) return;
  if (controlRow > 0 && ControlPointOn) WriteControlPointFluxes(controlPointFile, ControlCounter, ControlRows);
  for (auto& layers : LayerTracerTables) {
    for (auto& entry : layers) {
      if (entry && entry->table) entry->table->FlushBuffer();
    }
  }
}

void gwflowclass::WriteControlPointFluxes(const std::string& path, long& counter, const std::vector<double>& rows) {
  if (counter == 0) return;
  IgnoreCtrlC();
  *logger << "write " << path;
  std::string reason;
  std::FILE* f = OutputFile::Open(path, "a+", reason);
  if (!f) {
    *logger << "[end-entry]";
    *logger << "FATAL: error opening file " << path << ": " << reason << "[end-entry]";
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
  if (!OutputFile::Close(f, reason)) {
    *logger << "[end-entry]";
    *logger << "FATAL: error writing file " << path << ": " << reason << "[end-entry]";
    ArmCtrlC();
    throw kControlPointAppendError;
  }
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
