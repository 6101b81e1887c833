// Snow evaporation of the step: before interception and snow, the potential rates of every cell
// are drawn from the solid snow storage as far as it reaches (on glacierized cells also from the
// glacier's own snow storage), so that interception and the soil see only the rest.
#include <algorithm>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/row_bounds.h"
#include "surface/evapotranspiration_model.h"

namespace {

// Grids smaller than this are computed on the calling thread: waking the threads costs more than
// the cells.
constexpr long kParallelCells = 16384;

// Grids of the snow model's glacier part, bound when it has them.
constexpr const char* kGlacierSnowEvaporation = "SnowEvaporation_onGlacier";
constexpr const char* kGlacierTotalSnowStorage = "TotalSnowStorage_onGlacier";
constexpr const char* kGlacierSolidSnowStorage = "SolidSnowStorage_onGlacier";

// Takes what storage_mm can give of potential_mm off both; returns it.
double Draw(double& potential_mm, double& storage_mm) {
  if (potential_mm > storage_mm) {
    const double drawn = storage_mm;
    potential_mm -= storage_mm;
    storage_mm = 0;
    return drawn;
  }
  const double drawn = potential_mm;
  storage_mm -= potential_mm;
  potential_mm = 0;
  return drawn;
}

}  // namespace

double DrawPotentialsFromSnow(std::span<LayerPotential> layers, double& soil_mm, double& storage_mm) {
  double evaporation = 0;
  for (LayerPotential& layer : layers) {
    if (layer.present) evaporation += Draw(layer.potential_mm, storage_mm);
  }
  return evaporation + Draw(soil_mm, storage_mm);
}

bool SnowMethodEvaporatesItself(int snow_method) {
  return snow_method == 5 || snow_method == 6 || snow_method == 7 || snow_method == 11;
}

void verdunstungsmodellklasse::RunSnowEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                  std::int64_t year) {
  if (IsOff() || !SnowStorage || !Store || !ZoneGrid) return;
  ActDate = ModelDate{hour, day, month, year};
  ProgressLine("snow_evaporation", hour, day, month, year);
  if (!glacierGridsLooked) {
    if (FindGrid(kGlacierSnowEvaporation, false) > 0 && FindGrid(kGlacierTotalSnowStorage, false) > 0) {
      GlacierSnowEvaporation = (*Store)[GridIndex(kGlacierSnowEvaporation)].Data;
      GlacierSolidSnowStorage = (*Store)[GridIndex(kGlacierSolidSnowStorage)].Data;
    }
    glacierGridsLooked = true;
  }
  const std::size_t n = static_cast<std::size_t>(vegetationLayers) + 1;
  zonalstatistic* const table = snowEvapTable->writer.get();
  table->BeginStep();

  long first = 0;
  long last = 0;
  RowRange(first, last);
  table->PrepareRowSums(first, last);
  // Every master cell is computed before the cells of its response unit copy it (the barrier
  // between the two loops); a cell writes only its own values, and the zone table takes the cells
  // through its row sums, added in row order: the same at every thread count.
#pragma omp parallel if ((last - first + 1) * ncols >= kParallelCells)
  {
    std::vector<LayerPotential> draw(n);
    std::vector<LayerPotential> glacier_draw(n);
#pragma omp for schedule(runtime)
    for (long i = first; i <= last; ++i) {
      for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
        if (Active(i, j) && !NonMaster(i, j)) SnowEvaporationCell(i, j, draw, glacier_draw);
      }
    }
#pragma omp for schedule(runtime)
    for (long i = first; i <= last; ++i) {
      table->ClearRowSums(i);
      for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
        if (!Active(i, j)) continue;
        if (NonMaster(i, j)) CopyMasterAfterSnowEvaporation(i, j);
        table->AddRowValue(i, static_cast<int>(j), ZoneIndexOf(i, j), SnowEvaporation[i][j], 1);
      }
    }
  }
  table->CombineRowSums();
  snowEvapTable->writer->EndStep(year, month, day, hour);
  UpdateOutputGrids(snowEvapIndex, 1, 0);
}

void verdunstungsmodellklasse::SnowEvaporationCell(long i, long j, std::span<LayerPotential> draw,
                                                   std::span<LayerPotential> glacier_draw) {
  const int layers = vegetationLayers;
  double& storage = (*SnowStorage)[i][j];
  if (SnowMethodEvaporatesItself(SnowMethod)) {
    if (storage > 0) {
      for (int k = 1; k <= layers; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if ((*landuse_[kk])[i][j] > nodata) EtpGrids[kk][i][j] = 0;
      }
      PotentialEvaporation[i][j] = 0;
    }
    return;
  }
  SnowEvaporation[i][j] = 0;
  if (GlacierSnowEvaporation) (*GlacierSnowEvaporation)[i][j] = 0;
  // The glacier part draws on copies of the potentials as they are before the rest of the cell.
  for (int k = 1; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const bool present = (*landuse_[kk])[i][j] > nodata;
    draw[kk] = LayerPotential{EtpGrids[kk][i][j], present};
    glacier_draw[kk] = draw[kk];
  }
  double soil = PotentialEvaporation[i][j];
  double glacier_soil = soil;
  const double g = GlacierFractionAt(i, j);
  const std::span<LayerPotential> cell_layers = draw.subspan(1);
  if (g < 1 && storage > 0) {
    SnowEvaporation[i][j] += DrawPotentialsFromSnow(cell_layers, soil, storage);
    for (int k = 1; k <= layers; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      EtpGrids[kk][i][j] = draw[kk].potential_mm;
    }
    PotentialEvaporation[i][j] = soil;
  }
  if (g > 0 && GlacierSnowEvaporation && GlacierSolidSnowStorage) {
    (*GlacierSnowEvaporation)[i][j] +=
        DrawPotentialsFromSnow(glacier_draw.subspan(1), glacier_soil, (*GlacierSolidSnowStorage)[i][j]);
  }
}

void verdunstungsmodellklasse::CopyMasterAfterSnowEvaporation(long i, long j) {
  const auto unit = static_cast<std::int64_t>((*hruGrid_)[i][j]);
  if (unit < 1 || unit > Hrus->Count()) return;
  const long mi = (*Hrus)[unit].row;
  const long mj = (*Hrus)[unit].column;
  for (std::size_t k = 0; k < EtpGrids.size(); ++k) {
    EtpGrids[k][i][j] = EtpGrids[k][mi][mj];
    EipGrids[k][i][j] = EipGrids[k][mi][mj];
  }
  for (Matrix* grid : {&PotentialEvaporation, &SnowEvaporation, SnowStorage, GlacierSnowEvaporation,
                       GlacierSolidSnowStorage}) {
    if (grid) (*grid)[i][j] = (*grid)[mi][mj];
  }
}
