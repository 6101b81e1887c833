#pragma once

#include <vector>

#include "framework/landuse_record.h"
#include "framework/matrix.h"

struct RowBounds;
struct VegetationGridSet;

// Advances the dynamic phenology of the land-use records of methods 3 to 6 by one day: forcing
// and chilling sums, the day the season starts, the forcing threshold of the coming season, the
// per-cell fix-point days and leaf fall, in every domain cell and land-use layer. Reads the daily
// mean temperatures of the grid set and writes its phenology grids; clears ChillingUnknown of the
// records on their dormancy start day. Runs on one thread.
class DynamicPhenology {
 public:
  // The cells of the domain: rows first_row..last_row, the columns of each row's bounds, zone
  // value above nodata.
  DynamicPhenology(std::vector<LanduseRecord>& table, VegetationGridSet& grids, const Matrix& zone,
                   const RowBounds& bounds, long first_row, long last_row, double nodata);

  // One day; julian_day counts with the set-up object's calendar.
  void AdvanceDay(int julian_day, int layer_count);

  // Forcing units of a day with mean temperature t (deg C) for the base temperature base.
  static double SigmoidForcingUnit(double t, double base);
  static double LinearForcingUnit(double t, double base);
  // Chilling unit of method 4: a triangle from DP2_Offset_1 over DP2_T_Bc (1) to DP2_Offset_2.
  static double ChillingUnit(double t, const LanduseRecord& r);
  // Drought factor of a cell from the mean suction in the root zone (none without it).
  static double DroughtFactor(const double* mean_theta, const LanduseRecord& r);

 private:
  // The state of one cell in one layer.
  struct Cell {
    const LanduseRecord& r;
    double& forcing_sum;
    double& pheno_start;
    double& chilling_sum;
    double& forcing_threshold;
    double& leaf_fall;
    double& cold_days;
    double* start_times;  // levels 0..max_fix_points, null without stacks
    double t;             // daily mean temperature
    double t7;            // 7-day mean temperature
    double drought;
  };

  void Method3(Cell& c, int d) const;
  void Method4(Cell& c, int d) const;
  void Method5(Cell& c, int d) const;
  void Method6(Cell& c, int d) const;
  static void AddForcing(Cell& c, double unit);
  // Fix points the cell's start-time levels can hold: FixPointCount bounded by the stack.
  int Levels(const Cell& c) const;
  // First level l of 1..n with d at or before its day or not yet reached (0 or less); stops at the
  // last level in use and at n. 0 when the cell has no levels.
  int LevelScan(const Cell& c, int d) const;
  // The season started on day d at level l; the fix point after it is given as days after it.
  void MoveSeasonStart(Cell& c, int l, int d) const;
  // Levels 1..n take the table days.
  void ResetStartTimes(Cell& c) const;

  std::vector<LanduseRecord>& table_;
  VegetationGridSet& grids_;
  const Matrix& zone_;
  const RowBounds& bounds_;
  long first_row_;
  long last_row_;
  double nodata_;
};
