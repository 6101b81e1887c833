#pragma once

#include <string>
#include <vector>

#include "framework/matrix.h"

class DiagnosticsLog;
class modelobject;
struct RowBounds;

// The lake side of a reservoir when the lake model is on: the cells of "lake_codes" carrying the
// reservoir's number hold its water as ponding storage under one flat water level. The lake knows
// its cells (bounding box and checks), its level-volume table (written to "W_V_Table_%02d.dat" in
// the working directory) and moves water and tracers between its volume and its cells.
//
// The reservoir that owns the lake calls, at set-up: LookUpGrids and Setup, BuildLevelVolumeTable,
// then VolumeFromGrids (warm start from the grids) or WriteLakeLevel with its initial volume; per
// step: TakeWaterFromCells at the start of the balance and WriteLakeLevel with the new volume at
// its end. Volumes in m3, levels in m a.s.l., ponding in mm.
class Lake {
 public:
  static constexpr int kUnevenTop = 213;
  static constexpr int kOutsideSubbasin = 224;  // also: the number marks no cell of the domain
  static constexpr int kTableFileError = 225;

  // The grids a lake works on; all belong to the grid store. Tracer grids run 1..T (entry 0 unused):
  // the unsaturated zone's tracer storage of the surface, "concstor_tracer_<i>_unsatzon_model".
  struct Grids {
    const Matrix* lakeCodes = nullptr;
    Matrix* ponding = nullptr;             // "ponding_storage" (or "ponding_storage_top"), mm
    const Matrix* maxPonding = nullptr;    // "max_ponding_storage", mm
    const Matrix* zoneGrid = nullptr;      // "zonegrid_soilmodel"
    const Matrix* dem = nullptr;           // "[elevation_model]", m a.s.l.
    const Matrix* transpiration = nullptr; // "real_transpiration0", mm per step
    const Matrix* qDownExt = nullptr;      // "q_downext", m/s; may be absent
    const Matrix* baseflowGrid = nullptr;  // "baseflow", mm per step; may be absent
    const Matrix* precOnLakes = nullptr;   // "PrecOnLakes", mm per step
    std::vector<Matrix*> tracerGrids;      // 0..T
  };

  // Where the lake lies and who it reports to.
  struct Place {
    DiagnosticsLog* log = nullptr;
    int number = 0;                              // reservoir number, the code of its cells
    int subbasinCode = 0;                        // zone code of the routing stretch
    const std::vector<int>* zoneIndex = nullptr; // zone code -> subbasin index
    const RowBounds* rowBounds = nullptr;
    long nCols = 0;
    long nRows = 0;
    double cellSize = 0;  // m
    double noData = -9999;
  };

  // Balance terms of the lake cells of one step, m3 (area m2).
  struct StepTerms {
    double etrM3 = 0;
    double precM3 = 0;
    double qgwM3 = 0;
    double lakeArea = 0;
  };

  // The grids by data-set name, in the order a routing stretch binds them; a missing required grid
  // stops with code 33 through the owner's lookup.
  static Grids LookUpGrids(modelobject& owner, int tracer_count);

  void Setup(const Place& place, Grids grids);

  // Bounding box, checks of the cells (213, 224) and the level-volume table with its file (225).
  void BuildLevelVolumeTable();

  double LevelFromVolume(double volume_m3) const;
  double VolumeFromLevel(double level_m) const;

  // Volume and tracer values (state[0..T]) from the first lake cell holding water; zeros without one.
  void VolumeFromGrids(std::vector<double>& state) const;
  // Writes the level of volume_m3 into every lake cell, with the tracer values state[1..T] where
  // the cell is under water (cleared where dry). Returns the level.
  double WriteLakeLevel(double volume_m3, const std::vector<double>& state);
  // out[0] the water of the cells (m3), out[1..T] its volume-weighted tracer values.
  void SumLakeTracers(std::vector<double>& out) const;

  // Start of a reservoir step: evaporation, precipitation and groundwater exchange of the cells
  // holding water, the water of the cells levelled, then prev_state = state and state = grid_state.
  StepTerms TakeWaterFromCells(double dt_min, std::vector<double>& state, std::vector<double>& prev_state,
                               std::vector<double>& grid_state);

  const std::vector<double>& Levels() const { return lvLevels; }
  const std::vector<double>& Volumes() const { return lvVolumes; }
  int Rows() const { return lvRows; }
  int FirstRow() const { return firstRow; }
  int LastRow() const { return lastRow; }
  int FirstCol() const { return firstCol; }
  int LastCol() const { return lastCol; }
  static std::string TableFileName(int number);

 private:
  bool IsLakeCell(long row, long col) const;
  // Calls f(row, col) for every lake cell of the bounding box, row by row.
  template <typename F>
  void ForEachCell(F f) const;
  // Volume below level over the lake cells, m3.
  double CellVolume(double level_m) const;
  void WriteTableFile() const;

  Place place;
  Grids grids;
  std::vector<double> lvLevels;   // rows 0..N-1, decreasing
  std::vector<double> lvVolumes;  // rows 0..N-1, decreasing
  int lvRows = 0;
  long firstCol = 0;
  long firstRow = 0;
  long lastCol = 0;
  long lastRow = 0;
};
