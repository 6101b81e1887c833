#include "routing/lake.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/link_safe_file.h"
#include "framework/model_object.h"
#include "framework/row_bounds.h"
#include "framework/value_range.h"

namespace {

int IndexOfZone(const std::vector<int>* zone_index, double code) {
  if (!zone_index || !(code >= 0) || code >= static_cast<double>(zone_index->size())) return -1;
  return (*zone_index)[static_cast<std::size_t>(code)];
}

// Linear between rows i-1 and i of two decreasing columns: the row is found in `from`, the value
// taken from `to`; continued beyond the first and the last row.
double Interpolate(const std::vector<double>& from, const std::vector<double>& to, double x) {
  const std::size_t n = from.size();
  if (n == 0) return 0;
  if (n == 1) return to[0];
  std::size_t i = 1;
  if (!(x >= from[1]) && n > 2) {
    i = n - 1;
    for (std::size_t k = 2; k < n; ++k) {
      if (x >= from[k]) {
        i = k;
        break;
      }
    }
  }
  const double span = from[i - 1] - from[i];
  // Two rows of one value (a lake without depth): no slope to follow.
  if (span == 0) return to[i];
  return ((from[i - 1] - x) * to[i] + (x - from[i]) * to[i - 1]) / span;
}

}  // namespace

Lake::Grids Lake::LookUpGrids(modelobject& owner, int tracer_count) {
  GridStore& store = *owner.Store;
  const auto required = [&](const std::string& name) { return store[owner.GridIndex(name)].Data; };
  const auto optional = [&](const std::string& name) -> Matrix* {
    const int index = store.IndexOf(name);
    return index ? store[index].Data : nullptr;
  };
  Grids g;
  g.lakeCodes = required("lake_codes");
  g.ponding = store.IndexOf("ponding_storage") ? required("ponding_storage") : required("ponding_storage_top");
  g.maxPonding = required("max_ponding_storage");
  g.zoneGrid = required("zonegrid_soilmodel");
  g.dem = required("[elevation_model]");
  g.transpiration = required("real_transpiration0");
  g.qDownExt = optional("q_downext");
  g.baseflowGrid = optional("baseflow");
  g.precOnLakes = required("PrecOnLakes");
  g.tracerGrids.assign(static_cast<std::size_t>(tracer_count) + 1, nullptr);
  for (int i = 1; i <= tracer_count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "concstor_tracer_%d_%s", i, "unsatzon_model");
    g.tracerGrids[static_cast<std::size_t>(i)] = required(name);
  }
  return g;
}

void Lake::Setup(const Place& p, Grids g) {
  place = p;
  grids = std::move(g);
}

std::string Lake::TableFileName(int number) {
  char name[64];
  std::snprintf(name, sizeof name, "W_V_Table_%02d.dat", number);
  return name;
}

bool Lake::IsLakeCell(long row, long col) const {
  // Cells outside the model domain (nodata zone) hold no lake water.
  return (*grids.lakeCodes)[row][col] == static_cast<double>(place.number) &&
         (*grids.zoneGrid)[row][col] != place.noData;
}

template <typename F>
void Lake::ForEachCell(F f) const {
  for (long row = firstRow; row <= std::min(lastRow, place.nRows); ++row) {
    for (long col = firstCol; col <= lastCol; ++col) {
      if (IsLakeCell(row, col)) f(row, col);
    }
  }
}

void Lake::BuildLevelVolumeTable() {
  DiagnosticsLog& log = *place.log;
  firstCol = place.nCols + 1;
  firstRow = place.nRows + 1;
  lastCol = 0;
  lastRow = 0;
  bool first = true;
  double reference = 0;
  const double tolerance_m = ValueRangeOf("[lake_model]", "level tolerance").highest;
  const int own_index = IndexOfZone(place.zoneIndex, place.subbasinCode);
  for (long r = 1; r <= place.nRows; ++r) {
    for (long c = place.rowBounds->First(r); c <= place.rowBounds->Last(r); ++c) {
      if ((*grids.zoneGrid)[r][c] == place.noData) continue;
      if ((*grids.lakeCodes)[r][c] != static_cast<double>(place.number)) continue;
      const double t = (*grids.maxPonding)[r][c] / 1000 + (*grids.dem)[r][c];
      if (first) {
        reference = t;
        first = false;
      }
      if (std::fabs(reference - t) > tolerance_m) {
        log << "FATAL: \n============== ERROR ====================\n"
            << "Error in initialization for lake " << place.number << "."
            << "All Cells for a lake must have the same Altitude value for DEM + MAXPOND\n"
            << "Value at row " << r << ", col " << c << " is " << t << "\n"
            << "but first value of dhm for this lake was " << reference << "\n"
            << "\n\n=======================================\n" << "[end-entry]";
        throw kUnevenTop;
      }
      if (IndexOfZone(place.zoneIndex, (*grids.zoneGrid)[r][c]) != own_index) {
        log << "FATAL:  error in routing description or LAKE grid:\n"
            << " Lake " << place.number << " must be located completely within subbasin " << place.subbasinCode
            << "." << "[end-entry]";
        throw kOutsideSubbasin;
      }
      firstCol = std::min(firstCol, c);
      firstRow = std::min(firstRow, r);
      lastCol = std::max(lastCol, c);
      lastRow = std::max(lastRow, r);
    }
  }
  // A number that marks no cell would leave the lake without a table.
  if (first) {
    log << "FATAL:  error in routing description or LAKE grid:\n"
        << " Lake " << place.number << " has no cell in the grid lake_codes within the model domain"
        << " (subbasin " << place.subbasinCode << ")." << "[end-entry]";
    throw kOutsideSubbasin;
  }
  if (lastCol == 0) lastCol = firstCol;
  if (lastRow == 0) lastRow = firstRow;

  // The table spans from the lowest cell to the common top of the lake; both start from the first
  // cell, so a lake wholly below sea level gets its own range.
  double m = std::numeric_limits<double>::infinity();
  double l = -std::numeric_limits<double>::infinity();
  ForEachCell([&](long r, long c) {
    m = std::min(m, (*grids.dem)[r][c]);
    l = std::max(l, (*grids.dem)[r][c] + (*grids.maxPonding)[r][c] / 1000);
  });
  const double g = l - m;
  int na = 0;
  int nb = 0;
  double g1 = 0;
  double h = 0;
  double o = 0;
  if (g >= 4) {
    na = 400;
    g1 = 4;
    h = g - 4;
  } else {
    na = static_cast<int>(g / 0.01);
    g1 = g;
    h = 0;
  }
  if (na == 0) na = 1;
  if (h >= 10) {
    nb = 500;
    o = 10;
  } else {
    nb = static_cast<int>(h / 0.02);
    o = h;
  }
  const int nc = static_cast<int>(std::ceil((h - o) / 0.05));
  lvRows = na + nb + nc + 1;
  lvLevels.assign(static_cast<std::size_t>(lvRows), 0.0);
  lvVolumes.assign(static_cast<std::size_t>(lvRows), 0.0);
  std::size_t row = 0;
  for (int i = 0; i < na; ++i) lvLevels[row++] = l - 0.01 * i;
  for (int i = 0; i < nb; ++i) lvLevels[row++] = l - g1 - 0.02 * i;
  for (int i = 0; i < nc; ++i) lvLevels[row++] = l - g1 - o - 0.05 * i;
  for (std::size_t i = 0; i < row; ++i) lvVolumes[i] = CellVolume(lvLevels[i]);
  lvLevels[row] = m;
  lvVolumes[row] = 0;
  WriteTableFile();
}

double Lake::CellVolume(double level_m) const {
  const double a = place.cellSize * place.cellSize;
  double v = 0;
  ForEachCell([&](long r, long c) {
    const double z = (*grids.dem)[r][c];
    if (z < level_m) v += a * (level_m - z);
  });
  return v;
}

void Lake::WriteTableFile() const {
  const std::string name = TableFileName(place.number);
  std::string reason;
  const std::unique_ptr<std::ostream> file = LinkSafeFile::OpenOutput(name, reason);
  if (!file) {
    *place.log << "FATAL: error opening " << name << " for writing the waterlevel-volume-relation to disk: " << reason
               << "[end-entry]";
    throw kTableFileError;
  }
  std::ostream& out = *file;
  out << "waterlevel-volume-table lake " << place.number << "\n" << "Level[m a.s.l.]\tVolume[m^3]\n";
  for (int i = 0; i < lvRows; ++i) out << lvLevels[static_cast<std::size_t>(i)] << "\t" << lvVolumes[static_cast<std::size_t>(i)] << "\n";
  out.flush();
  if (!out) {
    *place.log << "FATAL: error opening " << name << " for writing the waterlevel-volume-relation to disk."
               << "[end-entry]";
    throw kTableFileError;
  }
}

double Lake::LevelFromVolume(double volume_m3) const { return Interpolate(lvVolumes, lvLevels, volume_m3); }

double Lake::VolumeFromLevel(double level_m) const { return Interpolate(lvLevels, lvVolumes, level_m); }

void Lake::VolumeFromGrids(std::vector<double>& state) const {
  std::fill(state.begin(), state.end(), 0.0);
  for (long row = firstRow; row <= std::min(lastRow, place.nRows); ++row) {
    for (long col = firstCol; col <= lastCol; ++col) {
      if (!IsLakeCell(row, col) || !((*grids.ponding)[row][col] > 0)) continue;
      state[0] = VolumeFromLevel((*grids.dem)[row][col] + (*grids.ponding)[row][col] / 1000);
      for (std::size_t i = 1; i < state.size() && i < grids.tracerGrids.size(); ++i) {
        if (grids.tracerGrids[i]) state[i] = (*grids.tracerGrids[i])[row][col];
      }
      return;
    }
  }
}

double Lake::WriteLakeLevel(double volume_m3, const std::vector<double>& state) {
  const double level = LevelFromVolume(volume_m3);
  ForEachCell([&](long r, long c) {
    const double z = (*grids.dem)[r][c];
    const bool wet = level > z;
    (*grids.ponding)[r][c] = wet ? (level - z) * 1000 : 0.0;
    for (std::size_t i = 1; i < grids.tracerGrids.size(); ++i) {
      if (grids.tracerGrids[i]) (*grids.tracerGrids[i])[r][c] = wet && i < state.size() ? state[i] : 0.0;
    }
  });
  return level;
}

void Lake::SumLakeTracers(std::vector<double>& out) const {
  std::fill(out.begin(), out.end(), 0.0);
  const double a = place.cellSize * place.cellSize;
  ForEachCell([&](long r, long c) {
    const double pond = (*grids.ponding)[r][c];
    if (!(pond > 0)) return;
    const double v = pond / 1000 * a;
    out[0] += v;
    for (std::size_t i = 1; i < out.size() && i < grids.tracerGrids.size(); ++i) {
      if (grids.tracerGrids[i]) out[i] += (*grids.tracerGrids[i])[r][c] * v;
    }
  });
  for (std::size_t i = 1; i < out.size(); ++i) out[i] = out[0] > 0 ? out[i] / out[0] : 0.0;
}

Lake::StepTerms Lake::TakeWaterFromCells(double dt_min, std::vector<double>& state, std::vector<double>& prev_state,
                                         std::vector<double>& grid_state) {
  StepTerms t;
  const double a = place.cellSize * place.cellSize;
  const double dt60 = 60 * dt_min;
  const bool groundwater = grids.qDownExt && grids.baseflowGrid;
  ForEachCell([&](long r, long c) {
    if (!((*grids.ponding)[r][c] > 0)) return;
    t.etrM3 += (*grids.transpiration)[r][c] * a / 1000;
    t.precM3 += (*grids.precOnLakes)[r][c] * a / 1000;
    if (groundwater) {
      const double q = (*grids.qDownExt)[r][c];
      if (std::fabs(q) > 1e-10) {
        t.qgwM3 += q * a * dt60;  // m/s over the step
      } else {
        // "baseflow" holds mm of the step, not a rate: the water the column gave away below.
        t.qgwM3 -= (*grids.baseflowGrid)[r][c] / 1000 * a;
      }
    }
  });
  SumLakeTracers(grid_state);
  WriteLakeLevel(grid_state[0], state);
  long wet = 0;
  ForEachCell([&](long r, long c) {
    if ((*grids.ponding)[r][c] > 0) ++wet;
  });
  t.lakeArea = a * static_cast<double>(wet);
  for (std::size_t i = 0; i < state.size(); ++i) {
    prev_state[i] = state[i];
    state[i] = grid_state[i];
  }
  return t;
}
