#pragma once

#include <cstdint>
#include <vector>

// One elevation band of a glacier: the cells of the glacier whose elevation lies in
// [lowerElevation, upperElevation) and that may change in the yearly update. A band refers to the
// cells' values in "GlacierizedCells" and "GlacierCodes" and writes through to them; it owns only
// its lists of references.
class GlacierBand {
 public:
  GlacierBand() = default;
  GlacierBand(double lower_m, double upper_m)
      : lowerElevation(lower_m), upperElevation(upper_m), height(upper_m - lower_m) {}

  void Clear();
  // fraction: the cell in "GlacierizedCells"; code: the cell in "GlacierCodes".
  void AddCell(double& fraction, double& code);
  bool Contains(double elevation_m) const { return lowerElevation <= elevation_m && elevation_m < upperElevation; }
  // Marks the cells that cannot take a change of sign w (growing: fraction 1, shrinking: fraction
  // 0) and returns how many can; 0 for w exactly 0.
  std::int64_t CountChangeableCells(double w);

  // Result of ChangeBandCells: the change left unplaced, and whether five sweeps did not suffice.
  struct Change {
    double rest = 0;
    bool incomplete = false;
  };
  // Spreads d (in glacierized fraction) over every changeable cell, in up to five sweeps; a cell
  // driven below 0 leaves the glacier (fraction 0, code -9999), one driven above 1 stays at 1.
  Change ChangeCells(double d);

  double lowerElevation = 0;  // m
  double upperElevation = 0;  // m, excluded
  double height = 0;          // m
  std::int64_t cellCount = 0;
  std::vector<double*> fractions;  // not owned: cells of "GlacierizedCells"
  std::vector<double*> codes;      // not owned: cells of "GlacierCodes"
  std::vector<std::int32_t> flags;  // 0: may change in the current pass, 1: may not

  static constexpr double kLeftGlacierCode = -9999;
};
