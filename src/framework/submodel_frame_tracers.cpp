// Concentration grids and statistics of the tracers of a submodel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "framework/submodel_frame.h"
#include "framework/tracer_record.h"

namespace {

// "<path><name, 3 characters><module, 5 characters>.<extension, 3 characters>"
std::string TracerFileName(const TracerRecord& tracer, const std::string& module, const std::string& extension) {
  return tracer.path + tracer.name.substr(0, 3) + module.substr(0, 5) + "." + extension.substr(0, 3);
}

}  // namespace

int teilmodellklasse::FreeGridIndex() {
  const int index = Store ? Store->FirstFreeIndex() : GridStore::kRefusedIndex;
  if (index >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no free grid left. Please contact the author to set the number of available grids to a "
               "larger value "
            << GridStore::kRefusedIndex << "[end-entry]";
    throw 12;
  }
  return index;
}

TracerGridState* teilmodellklasse::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                   OutputRegistry* registry, int capacity) {
  out_code = 0;
  TracerCount = n;
  if (n < 1) return nullptr;
  try {
    Tracers = tracers;
    // Sized once: the store and the statistics writers keep pointers into the states.
    TracerStates.clear();
    TracerStates.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) BuildTracer(i, tracers[i], registry, capacity);
    return TracerStates.data();
  } catch (int code) {
    out_code = code;
  } catch (...) {
    out_code = 103;
  }
  // Nothing of a failed set-up stays in the store, and no loop over the tracers finds states.
  FreeTracerStates();
  TracerCount = 0;
  return nullptr;
}

void teilmodellklasse::BuildTracer(int i, TracerRecord& tracer, OutputRegistry* registry, int capacity) {
  TracerGridState& state = TracerStates[static_cast<std::size_t>(i)];

  if (tracer.radioactive) {
    const double step_days = TimeInterval / 60 / 24;
    tracer.DecayFactor = std::exp(-step_days / (kHalfTimeFactor * tracer.half_time));
  }

  if (ZoneTable) {
    const std::size_t entries = std::min<std::size_t>(static_cast<std::size_t>(ZoneCount) + 1, ZoneTable->size());
    state.Zones.assign(ZoneTable->begin(), ZoneTable->begin() + static_cast<long>(entries));
  }
  state.Zones.resize(static_cast<std::size_t>(ZoneCount) + 1);
  for (ZoneRecord& z : state.Zones) {
    z.area_sum = 0;
    z.cell_count = 0;
  }

  state.StatisticsFileName = TracerFileName(tracer, ModuleName, tracer.statext);
  if (tracer.statcode > 1000) ClaimOutputFile(state.StatisticsFileName);
  int code = 0;
  state.Statistics = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols,
                                                      std::span<ZoneRecord>(state.Zones), ZoneCount, tracer.statcode,
                                                      99, state.StatisticsFileName, DefaultOutputDirectory, OutputList);
  if (code != 0) throw code;
  char header[300];
  std::snprintf(header, sizeof header, "tracer concentration for tracer %d (%s) ", i, tracer.name.c_str());
  state.Registry = registry;
  state.RegistryIndex = state.Statistics->WriteHeader(header, ModuleName, registry, capacity);

  state.GridFileName = TracerFileName(tracer, ModuleName, tracer.gridext);

  const int storage_index = FreeGridIndex();
  if (ReadGridFlag == 1) {
    ReadGrid(state.GridFileName, state.Storage, 0, true, true, 0, false, true);
    CheckStateGrid(state.GridFileName, state.Storage, StateRange::kNotNegative,
                   "storage of tracer " + std::to_string(i));
  } else {
    state.Storage = matrix(1, nrows, 1, ncols);
    for (long row = 1; row <= nrows; ++row) {
      for (long col = 1; col <= ncols; ++col) {
        const bool domain = ZoneGrid && row >= ZoneGrid->FirstRow() && row <= ZoneGrid->LastRow() &&
                            col <= ZoneGrid->LastColumn() && (*ZoneGrid)[row][col] != nodata;
        state.Storage[row][col] = domain ? 0 : nodata;
      }
    }
  }
  RegisterGrid(storage_index, state.GridFileName, &state.Storage, nullptr, 1,
               "concstor_tracer_" + std::to_string(i) + "_" + ModuleName, tracer.gridcode, 1, nrows);
  state.StorageIndex = storage_index;
  MarkAsState(storage_index);

  // The entry after the storage grid may belong to another component: take the next free one.
  const int flux_index = FreeGridIndex();
  state.Flux = matrix(1, nrows, 1, ncols);
  RegisterGrid(flux_index, state.GridFileName, &state.Flux, nullptr, 1,
               "concflux_tracer_" + std::to_string(i) + "_" + ModuleName, 0, 1, nrows);
  state.FluxIndex = flux_index;
}

void teilmodellklasse::FreeTracerStates() {
  for (TracerGridState& state : TracerStates) {
    if (state.StorageIndex) ReleaseGrid(state.StorageIndex);
    if (state.FluxIndex) ReleaseGrid(state.FluxIndex);
    state.StorageIndex = 0;
    state.FluxIndex = 0;
    free_matrix(state.Storage);
    free_matrix(state.Flux);
    if (state.Statistics) {
      state.Statistics->Release();
      // The registry entry would otherwise point into the writer's freed arrays.
      if (state.Registry && state.RegistryIndex >= 0) (*state.Registry)[state.RegistryIndex] = RegistryEntry{};
      state.Statistics.reset();
    }
  }
  TracerStates.clear();
}

void teilmodellklasse::ReleaseTracerGrids() { FreeTracerStates(); }
