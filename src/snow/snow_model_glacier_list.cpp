// The glacier list of the dynamic glacier model: building it from the grids, rescanning the
// glacier cells, the elevation bands, the yearly update by volume-area scaling, the growth into
// neighbouring cells and the mass-balance correction afterwards. All of it runs on one thread.
#include <cmath>
#include <cstdint>

#include "framework/diagnostics_log.h"
#include "framework/row_bounds.h"
#include "snow/snow_model.h"

namespace {

constexpr double kPlaced = 1e-5;        // a change of whole cells below this counts as placed
constexpr int kMaxPasses = 31;          // passes of one glacier's yearly change
constexpr double kIceDensityRatio = 0.85;  // water equivalent to ice volume (fixed)
constexpr double kFirnFree = 1e-4;      // mm: a neighbour with less firn counts as bare ice

}  // namespace

void schneemodellklasse::BuildGlacierList() {
  if (!DynamicGlaciers()) return;
  Glaciers.Clear();
  const Matrix& f = *glacier_fraction_;
  const Matrix& codes = *glacier_codes_;
  const Matrix& firn = *Grid(kFirn);
  const double cell_area = cellsize * cellsize;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j) || !(f[i][j] > 0)) continue;
      const auto k = static_cast<std::int32_t>(codes[i][j]);
      if (k <= 0) continue;
      const auto zone = static_cast<std::int32_t>((*soil_zone_grid_)[i][j]);
      Glacier* glacier = Glaciers.Find(k);
      if (!glacier) {
        glacier = &Glaciers.Append(Glacier(k, numElevBands, extraWeightFactorBand0, zone, VAscaling, VAexponent, 0, 0,
                                           cellsize));
      }
      if (glacier->subbasin != zone) {
        *logger << "FATAL: \n\n=======================================\n" << "!!!! ERROR !!!! \n\n" << "glacier " << k
                << " is located in more than one subbasin:\n" << "First cell was found in subbasin "
                << glacier->subbasin << ",\n" << "whereas the cell in row " << i << " and col " << j
                << " belongs to subbasin " << zone
                << ".\nPlease make sure that each single glacier belongs to one specific subbasin only."
                << "[end-entry]";
        throw kGlacierInTwoSubbasins;
      }
      glacier->AddCell(firn[i][j] == 0, f[i][j], (*elevation_)[i][j], cell_area);
    }
  }
}

void schneemodellklasse::RescanGlacierCellsIfDynamic(int code, bool update_range) {
  if (DynamicGlaciers()) RescanGlacierCells(code, update_range);
}

void schneemodellklasse::RescanGlacierCells(int selected, bool update_range) {
  if (!DynamicGlaciers()) return;
  Matrix& f = *glacier_fraction_;
  Matrix& codes = *glacier_codes_;
  Matrix& codes_old = *Grid(kGlacierCodesOld);
  const Matrix& firn = *Grid(kFirn);
  const Matrix& zones = *soil_zone_grid_;
  const double cell_area = cellsize * cellsize;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j)) continue;
      const auto k = static_cast<std::int32_t>(codes[i][j]);
      if (k < -1) continue;
      if (k != -1 && Glaciers.Contains(k)) {
        if (selected == -1 || selected == k) Glaciers.Find(k)->AddCell(update_range, f[i][j], (*elevation_)[i][j], cell_area);
        continue;
      }
      // Code 0 means no glacier; only cells marked -1 (or carrying a code unknown to the list)
      // form new glacier cells.
      if (k == 0) continue;
      std::int32_t code = k;
      if (k == -1) {
        const double zone = zones[i][j];
        const auto qualifies = [&](long r, long c) {
          return codes[r][c] > 0 && zones[r][c] == zone;
        };
        const bool up = i > 1, right = j < ncols, down = i < nrows, left = j > 1;
        long r = 0, c = 0;
        if (up && qualifies(i - 1, j)) r = i - 1, c = j;
        else if (right && qualifies(i, j + 1)) r = i, c = j + 1;
        else if (down && qualifies(i + 1, j)) r = i + 1, c = j;
        else if (left && qualifies(i, j - 1)) r = i, c = j - 1;
        else if (up && right && qualifies(i - 1, j + 1)) r = i - 1, c = j + 1;
        else if (down && right && qualifies(i + 1, j + 1)) r = i + 1, c = j + 1;
        else if (down && left && qualifies(i + 1, j - 1)) r = i + 1, c = j - 1;
        else if (up && left && qualifies(i - 1, j - 1)) r = i - 1, c = j - 1;
        code = r > 0 ? static_cast<std::int32_t>(codes[r][c]) : Glaciers.LargestCode() + 1;
        codes[i][j] = code;
      }
      codes_old[i][j] = code;
      f[i][j] = relSizeNewGlacier;
      Glacier* glacier = Glaciers.Find(code);
      if (!glacier) {
        glacier = &Glaciers.Append(Glacier(code, numElevBands, extraWeightFactorBand0,
                                           static_cast<std::int32_t>(zones[i][j]), VAscaling, VAexponent, 0, 0,
                                           cellsize));
      }
      glacier->AddCell(firn[i][j] == 0, relSizeNewGlacier, (*elevation_)[i][j], cell_area);
    }
  }
}

void schneemodellklasse::RebuildGlacierBands(int selected) {
  if (!DynamicGlaciers()) return;
  const auto chosen = [&](std::int32_t code) { return selected == -1 || selected == code; };
  for (Glacier& glacier : Glaciers) {
    if (chosen(glacier.code)) glacier.ClearBands();
  }
  Matrix& f = *glacier_fraction_;
  Matrix& codes = *glacier_codes_;
  const Matrix& firn = *Grid(kFirn);
  // A cell at the rim: a 4-neighbour carries another code.
  const auto at_edge = [&](long i, long j) {
    const double k = codes[i][j];
    return (i > 1 && codes[i - 1][j] != k) || (j < ncols && codes[i][j + 1] != k) ||
           (i < nrows && codes[i + 1][j] != k) || (j > 1 && codes[i][j - 1] != k);
  };
  for (long i = 1; i <= nrows; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j) || !(f[i][j] > 0) || !(firn[i][j] <= 0)) continue;
      const auto k = static_cast<std::int32_t>(codes[i][j]);
      if (k <= 0 || !chosen(k)) continue;
      if (!(f[i][j] < 1) && !at_edge(i, j)) continue;
      if (Glacier* glacier = Glaciers.Find(k)) glacier->AddCellToBand(f[i][j], codes[i][j], (*elevation_)[i][j]);
    }
  }
  // Glaciers without a changeable bare cell take their partly glacierized and rim cells, firn or not.
  for (Glacier& glacier : Glaciers) {
    if (glacier.assignedCells != 0 || !chosen(glacier.code)) continue;
    for (long i = 1; i <= nrows; ++i) {
      for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
        if (!IsSoilDomain(i, j)) continue;
        const auto k = static_cast<std::int32_t>(codes[i][j]);
        if (k <= 0 || k != glacier.code) continue;
        if (!(f[i][j] >= 0 && f[i][j] < 1) && !at_edge(i, j)) continue;
        glacier.AddCellToBand(f[i][j], codes[i][j], (*elevation_)[i][j]);
      }
    }
  }
}

void schneemodellklasse::GlacierBalance() {
  if (!DynamicGlaciers()) return;
  for (Glacier& glacier : Glaciers) {
    glacier.ResetScan();
    glacier.volume = glacier.oldVolume;
  }
  RescanGlacierCells(-1, false);
  for (std::size_t l = 0; l < Glaciers.Size(); ++l) {
    Glacier& glacier = Glaciers[l];
    if (glacier.minElevation == Glacier::kNoMinElevation) {
      glacier.ResetScan();
      RescanGlacierCellsIfDynamic(glacier.code, true);
    }
    Glaciers[l].BuildBands();
  }
  RebuildGlacierBands(-1);

  // Mass balance gathered since the last update into ice volume, 10^6 m3.
  const Matrix& f = *glacier_fraction_;
  const Matrix& codes = *glacier_codes_;
  const Matrix& balance = *Grid(kMassBalance);
  const Matrix& old_balance = *Grid(kOldMassBalance);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j) || !(f[i][j] >= 0) || !(codes[i][j] >= 0)) continue;
      Glacier* glacier = Glaciers.Find(static_cast<std::int32_t>(codes[i][j]));
      if (!glacier) continue;
      glacier->AddToVolume((balance[i][j] - old_balance[i][j]) / kIceDensityRatio * f[i][j] / 1000 * cellsize *
                           cellsize / 1e6);
    }
  }
  *logger << "DEBUG: Glacierbalance\n" << "[end-entry]";

  for (std::size_t l = 0; l < Glaciers.Size(); ++l) {
    // GrowGlacier and the rescans may append glaciers: take the record afresh after each.
    const auto glacier = [&]() -> Glacier& { return Glaciers[l]; };
    glacier().AreaFromVolume();
    glacier().ComputeCellsToChange();
    double w = glacier().cellsToChange;
    *logger << "DEBUG: " << "Glacier:\t" << l << "\n" << "Old Volume:\t" << glacier().oldVolume << "\n"
            << "New Volume:\t" << glacier().volume << "\n" << "Old Area:\t" << glacier().oldArea << "\n"
            << "New Area:\t" << glacier().area << "\n" << "[end-entry]";
    const std::int32_t code = glacier().code;
    for (int m = 0; std::fabs(w) > kPlaced;) {
      std::int64_t changeable = 0;
      for (GlacierBand& band : glacier().bands) changeable += band.CountChangeableCells(w);
      bool placed = false;
      if (changeable > 0) {
        const double d = glacier().FractionPerIteration(w);
        *logger << "DEBUG: " << "number of cells to add: \t" << w << "\n" << "number of changeable cells: \t"
                << changeable << "\n" << "fraction of cells to add per iteration: \t" << d << "[end-entry]";
        const std::int64_t incomplete = glacier().incompleteBandChanges;
        w = glacier().ApplyChangePass(d);
        for (std::int64_t k = incomplete; k < glacier().incompleteBandChanges; ++k) {
          *logger << "ERROR: could not remove or add the required number of cells for the glacier " << code
                  << "[end-entry]";
        }
        placed = std::fabs(w) <= kPlaced;
      }
      if (!placed) {
        glacier().ResetScan();
        if (w > 0) {
          *logger << "DEBUG: " << "growing the glacier..." << "[end-entry]";
          GrowGlacier(code);
        } else {
          *logger << "DEBUG: " << "shrinking the glacier..." << "[end-entry]";
        }
        RescanGlacierCellsIfDynamic(code, false);
        if (glacier().minElevation == Glacier::kNoMinElevation) {
          glacier().ResetScan();
          RescanGlacierCellsIfDynamic(code, true);
        }
        glacier().BuildBands();
        RebuildGlacierBands(code);
      }
      if (++m == kMaxPasses) {
        *logger << "WARNING: \n----------- WARNING: ----------\nThere were too many iterations when trying to remove "
                   "or add glacier areas for glacier"
                << l << "\n-----------------------------\n" << "[end-entry]";
        break;
      }
    }
    *logger << "DEBUG: " << "---------------------------------\n\n" << "[end-entry]";
    glacier().oldArea = glacier().area;
    glacier().oldVolume = glacier().volume;
  }
}

void schneemodellklasse::GrowGlacier(int code) {
  Glacier* glacier = Glaciers.Find(code);
  if (!glacier) return;
  glacier->ClearBands();
  Matrix& f = *glacier_fraction_;
  Matrix& codes = *glacier_codes_;
  Matrix& firn = *Grid(kFirn);
  const Matrix& zones = *soil_zone_grid_;
  // Pass A to D: bare cells (fraction exactly 0, or 0 and below in C and D) next to a full cell of
  // the glacier; A and C only cells without a code and next to firn-free ice.
  const auto pass = [&](bool below_zero, bool firn_free) {
    for (long i = 1; i <= nrows; ++i) {
      for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
        if (!IsSoilDomain(i, j)) continue;
        const double fraction = f[i][j];
        if (below_zero ? !(fraction <= 0) : fraction != 0) continue;
        if (firn_free && !(codes[i][j] < 0)) continue;
        const auto qualifies = [&](long r, long c) {
          return zones[r][c] == zones[i][j] && f[r][c] == 1 && codes[r][c] == code &&
                 (!firn_free || firn[r][c] < kFirnFree);
        };
        long r = 0, c = 0;
        if (i > 1 && qualifies(i - 1, j)) r = i - 1, c = j;
        else if (j < ncols && qualifies(i, j + 1)) r = i, c = j + 1;
        else if (i < nrows && qualifies(i + 1, j)) r = i + 1, c = j;
        else if (j > 1 && qualifies(i, j - 1)) r = i, c = j - 1;
        if (r == 0) continue;
        codes[i][j] = code;
        const double neighbour_firn = firn_free ? 0 : firn[r][c];
        firn[i][j] = neighbour_firn;
        double* layers = FirnStack[i][j];
        layers[0] = neighbour_firn;
        for (int l = 1; l <= firn_levels; ++l) layers[l] = firn_free ? 0 : neighbour_firn / firn_levels;
        glacier->AddCellToBand(f[i][j], codes[i][j], (*elevation_)[i][j]);
      }
    }
  };
  pass(false, true);
  if (glacier->assignedCells == 0) pass(false, false);
  if (glacier->assignedCells == 0) pass(true, true);
  if (glacier->assignedCells == 0) pass(true, false);
}

void schneemodellklasse::CorrectGlacierMassBalance(int code) {
  if (!DynamicGlaciers()) return;
  const auto selected = [&](double cell_code) -> Glacier* {
    Glacier* glacier = Glaciers.Find(static_cast<std::int32_t>(cell_code));
    return glacier && (code == -1 || glacier->code == code) ? glacier : nullptr;
  };
  for (Glacier& glacier : Glaciers) {
    if (code == -1 || glacier.code == code) glacier.lostMassBalance = glacier.newFractionSum = 0;
  }
  const Matrix& f = *glacier_fraction_;
  const Matrix& f_old = *Grid(kGlacierizedOld);
  const Matrix& codes = *glacier_codes_;
  const Matrix& codes_old = *Grid(kGlacierCodesOld);
  Matrix& balance = *Grid(kMassBalance);
  for (long i = 1; i <= nrows; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j)) continue;
      const double k = codes_old[i][j];
      if (!(k >= 0)) continue;
      Glacier* glacier = selected(k);
      if (!glacier) continue;
      glacier->lostMassBalance += codes[i][j] == k ? (f_old[i][j] - f[i][j]) * balance[i][j]
                                                   : f_old[i][j] * balance[i][j];
    }
  }
  for (long i = 1; i <= nrows; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j) || !(codes[i][j] >= 0)) continue;
      if (Glacier* glacier = selected(codes[i][j])) glacier->newFractionSum += f[i][j];
    }
  }
  for (Glacier& glacier : Glaciers) {
    if (code != -1 && glacier.code != code) continue;
    glacier.massBalanceShare = glacier.newFractionSum > 0 ? glacier.lostMassBalance / glacier.newFractionSum : 0;
  }
  for (long i = 1; i <= nrows; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!IsSoilDomain(i, j) || !(codes[i][j] >= 0)) continue;
      if (Glacier* glacier = selected(codes[i][j])) balance[i][j] += glacier->massBalanceShare;
    }
  }
}
