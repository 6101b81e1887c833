#include "framework/special_output_entity.h"

#include <array>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/special_output.h"
#include "framework/special_output_keys.h"
#include "framework/value_range.h"

namespace {

// Grids whose values are fluxes of the sub-stepped submodels: a data-set name containing one of
// these texts is summed over the sub-steps.
constexpr std::array<const char*, 22> kFluxNames = {
    "baseflow",          "irrigation_amounts", "macropore_infiltration", "groundwater_recharge",
    "Capillar_Uprise",   "Percolation",        "DirectRunoffSiltingUp",  "directflow",
    "interflow",         "infiltration_excess", "total_infiltration",    "drainage_flow",
    "river_infiltration", "river_exfiltration", "q_down",                "SurfaceRoutingFluxes",
    "SurfaceRoutingHead", "SurfaceRoutingQIn",  "SurfaceRoutingQOut",    "gw_flow_x_",
    "gw_flow_y_",        "gw_leakage_"};

bool IsFluxName(const std::string& id) {
  for (const char* name : kFluxNames) {
    if (id.find(name) != std::string::npos) return true;
  }
  return false;
}

const char* const kSectionError = "FATAL: Error in section [special_output]: ";

}  // namespace

SpecialOutputEntity::SpecialOutputEntity(SpecialOutputClass& owner, SpecialOutputFile* file, const std::string& text,
                                         int substeps)
    : logger(owner.logger),
      xllcorner(owner.xllcorner),
      yllcorner(owner.yllcorner),
      cellsize(owner.cellsize),
      ncols(owner.ncols),
      nrows(owner.nrows),
      Store(owner.Store),
      File(file),
      Substeps(substeps),
      owner_(owner) {
  ID = ReadKeyText(text, "ID");
  Symbol = ReadKeyText(text, "Symbol");
  XList = ReadKeyRealList(text, "Xcoords");
  YList = ReadKeyRealList(text, "Ycoords");
  LevelList = ReadKeyIntList(text, "Level");
  const std::string where = "[special_output], entity " + ID;
  for (const std::vector<double>* list : {&XList, &YList}) {
    for (const double coordinate : *list) {
      owner_.JudgeValueAt(where, coordinate, ValueRangeOf("[special_output]", "Xcoords or Ycoords"), 0);
    }
  }
  for (const int level : LevelList) owner_.JudgeValueAt(where, level, ValueRangeOf("[special_output]", "Level"), 0);

  if (XList.size() != YList.size()) {
    *logger << kSectionError << "count of X coordinates dos not match the number of Y coordinates for entity " << ID
            << "[end-entry]";
    throw 1006;
  }
  if (!LevelList.empty() && LevelList.size() != XList.size()) {
    *logger << kSectionError << "number of levels dos not match the number of X and Y coordinates for entity " << ID
            << ". EIther each point has a level or none has." << "[end-entry]";
    throw 1007;
  }

  // A point on the western edge lies outside (column 0); one on the southern edge in the last row.
  // The checks run in floating point, so that a coordinate far off never overflows an int.
  for (std::size_t i = 0; i < XList.size(); ++i) {
    const double column = std::ceil((XList[i] - xllcorner) / cellsize);
    if (!(column >= 1 && column <= ncols)) {
      *logger << kSectionError << "x-coordinate " << XList[i] << ", defined as point " << static_cast<int>(i)
              << " for entity " << ID << ", is located outside the actual grid." << "[end-entry]";
      throw 1008;
    }
    ColumnIndices.push_back(static_cast<int>(column));
  }
  for (std::size_t i = 0; i < YList.size(); ++i) {
    const double row = nrows - std::floor((YList[i] - yllcorner) / cellsize);
    if (!(row >= 1 && row <= nrows)) {
      *logger << kSectionError << "y-coordinate " << YList[i] << ", defined as point " << static_cast<int>(i)
              << " for entity " << ID << ", is located outside the actual grid." << "[end-entry]";
      throw 1008;
    }
    RowIndices.push_back(static_cast<int>(row));
  }

  // A grid that is not registered is no error: its columns show kMissing.
  GridIndex = owner.FindGrid(ID, false);
  Flux = Substeps > 1 && IsFluxName(ID);
}

double SpecialOutputEntity::PointValue(std::size_t i) const {
  if (GridIndex == 0 || !Store) return kMissing;
  const long r = RowIndices[i];
  const long c = ColumnIndices[i];

  // Only cells of this instance are taken; every cell of the "MPIRegions" grid outside the domain
  // holds nodata.
  if (const Matrix* regions = owner_.RegionGrid()) {
    const bool inside = r >= regions->FirstRow() && r <= regions->LastRow() && c <= regions->LastColumn();
    const double instance = inside ? std::trunc((*regions)[r][c]) : -1;
    if (instance != owner_.ProcessNumber) return kMissing;
  }

  const long first_row = owner_.FirstRow > 0 ? owner_.FirstRow : 1;
  const long last_row = owner_.LastRow > 0 ? owner_.LastRow : owner_.nrows;
  const bool cell_here = r >= first_row && r <= last_row && c >= 1 && c <= ncols;
  const GridEntry& e = (*Store)[GridIndex];

  if (e.StackData && !e.StackData->Empty() && HasLevels()) {
    const long l = LevelList[i];
    if (!cell_here || l < 0 || l > e.Levels) return kMissing;
    const Matrix3D& stack = *e.StackData;
    if (r < stack.FirstLevel() || r > stack.LastLevel()) return kMissing;
    const Matrix& cells = stack[r];  // cells of row r, each holding its levels 0..n
    if (c > cells.LastRow() || l > cells.LastColumn()) return kMissing;
    return cells[c][l];
  }

  if (!cell_here || !e.Data) return kMissing;
  const Matrix& grid = *e.Data;
  if (r < grid.FirstRow() || r > grid.LastRow() || c > grid.LastColumn()) return kMissing;
  return grid[r][c];
}

void SpecialOutputEntity::TakeValues(int flag, int k, double* slots) const {
  if (flag == 1 && !Flux) return;
  for (std::size_t i = 0; i < ColumnIndices.size(); ++i) {
    const double value = PointValue(i);
    if (!Flux) {
      slots[i] = value;
    } else if (flag == 1) {
      slots[i] = k <= 1 ? value : slots[i] + value;
    } else if (value == kMissing) {
      slots[i] = kMissing;
    }
  }
}
