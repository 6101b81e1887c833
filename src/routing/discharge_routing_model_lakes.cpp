// The lake input of discharge routing: the grids its lakes work on and the water that falls on
// lake cells, handed over every step through "PrecOnLakes".
#include <cstdio>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "routing/discharge_routing_model.h"

void abflussmodellklasse::InitLakeModel(bool interception_first) {
  if (IsOff() || routingActive <= 0) return;
  InterceptionFirst = interception_first;
  if (lakeSwitch == 0) return;
  lakeCellsPerRank.assign(static_cast<std::size_t>(ProcessNumber) + 1, 0);
  if (!Store || Store->IndexOf("lake_codes") == 0) return;

  lakeCodesEntry = GridIndex("lake_codes");
  lakePondingEntry = GridIndex("ponding_storage");
  lakeTranspirationEntry = GridIndex("real_transpiration0");
  lakeQDownExtEntry = Store->IndexOf("q_downext");
  lakeBaseflowEntry = Store->IndexOf("baseflow");
  // The last water before the soil, chosen as the unsaturated zone chooses its own input.
  const char* const with_interception_first[] = {"snowcover_outflow", "throughfall0", "precipitation"};
  const char* const with_snow_first[] = {"throughfall0", "snowcover_outflow", "precipitation"};
  const auto& order = interception_first ? with_interception_first : with_snow_first;
  lakeInputEntry = 0;
  for (const char* name : order) {
    if ((lakeInputEntry = Store->IndexOf(name)) != 0) break;
  }
  if (lakeInputEntry == 0) lakeInputEntry = GridIndex("precipitation");
  lakeTracerEntries.assign(static_cast<std::size_t>(TracerCount) + 1, 0);
  for (int i = 1; i <= TracerCount; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "concstor_tracer_%d_%s", i, "unsatzon_model");
    lakeTracerEntries[static_cast<std::size_t>(i)] = GridIndex(name);
  }

  // One process: a cell without a region grid belongs to process 0.
  const int regions = Store->IndexOf("MPIRegions");
  const Matrix* region_grid = regions ? (*Store)[regions].Data : nullptr;
  const Matrix& codes = *(*Store)[lakeCodesEntry].Data;
  for (long row = FirstRow; row <= LastRow; ++row) {
    const long first = Bounds ? Bounds->First(row) : 1;
    const long last = Bounds ? Bounds->Last(row) : ncols;
    for (long col = first; col <= last; ++col) {
      const double region = region_grid ? (*region_grid)[row][col] : 0.0;
      if (region == ProcessNumber && codes[row][col] > nodata) ++lakeCellsPerRank[static_cast<std::size_t>(ProcessNumber)];
    }
  }
  for (std::size_t p = 0; p < lakeCellsPerRank.size(); ++p) {
    *logger << "DEBUG: lakeCellsPerMPIRank[" << static_cast<long>(p) << "] " << lakeCellsPerRank[p] << "[end-entry]";
  }
}

void abflussmodellklasse::FillLakeInput() {
  if (routingActive <= 0 || lakeSwitch == 0 || lakeCodesEntry == 0 || lakeInputEntry == 0) return;
  CopyWhereValid(lakeInputEntry, lakeCodesEntry, nullptr, &precOnLakes, 0);
}
