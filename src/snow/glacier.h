#pragma once

#include <cstdint>
#include <vector>

#include "snow/glacier_band.h"

// One glacier of the dynamic glacier model: its cells found in the last scan, its area (km2) and
// volume (10^6 m3) now and after the last yearly update, the volume-area relation
// V = VAscaling * A^VAexponent, and its elevation bands (lowest first), which it owns.
class Glacier {
 public:
  Glacier() = default;
  Glacier(std::int32_t code, std::int32_t num_elev_bands, std::int32_t extra_weight_band0, std::int32_t subbasin,
          double va_scaling, double va_exponent, double volume, double area, double cell_size_m);

  // Smallest area (km2) and volume (10^6 m3) a glacier keeps: the volume is that of 0.01 km2
  // with the default coefficients, whatever the glacier's own coefficients are.
  static constexpr double kMinArea = 0.01;
  static constexpr double kMinVolume = 0.0543;

  void VolumeFromArea();        // area at least 0.01 km2, volume from the area
  void AreaFromVolume();        // volume at least 0.0543, area from the volume
  void OldAreaFromOldVolume();  // the same on the old values
  void ComputeCellsToChange();  // whole cells by which the area changed since the last update
  // A cell of the glacier with its glacierized fraction and elevation (m); the first cell sets
  // the elevation range, later ones widen it only with update_range.
  void AddCell(bool update_range, double fraction, double elevation_m, double cell_area_m2);
  void AddToVolume(double amount) { volume += amount; }
  void AddToOldVolume(double amount) { oldVolume += amount; }
  void ResetScan();  // cell count 0, area 0, elevation range reset

  void ClearBands();
  void BuildBands();  // numElevBands bands of equal height over the elevation range; old bands go
  // The first band holding the elevation (or the last band above the range, band 0 below it).
  void AddCellToBand(double& fraction, double& code, double elevation_m);

  std::int64_t CountChangeableCells(double w);
  // Change per changeable cell for a change of w whole cells, weighted towards band 0.
  double FractionPerIteration(double w) const;
  double FractionPerIteration() const { return FractionPerIteration(cellsToChange); }
  // One pass of band changes: band H is changed (B - H) times, band 0 extraWeightFactorBand0 * B
  // times more. Returns the change left unplaced; incompleteBandChanges counts the band changes
  // that five sweeps did not place.
  double ApplyChangePass(double d);

  std::int32_t code = 0;
  double cellSize = 100;  // m
  std::int64_t cellCount = 0;
  double area = 0;       // km2
  double volume = 0;     // 10^6 m3
  double oldArea = 0;    // km2 after the last update
  double oldVolume = 0;  // 10^6 m3 after the last update
  double VAscaling = 28.5;
  double VAexponent = 1.36;
  double minElevation = kNoMinElevation;  // m
  double maxElevation = kNoMaxElevation;  // m
  std::int32_t numElevBands = 1;
  double cellsToChange = 0;
  double rest = 0;
  std::int64_t assignedCells = 0;
  std::int32_t extraWeightFactorBand0 = 0;
  std::int32_t subbasin = 0;
  double lostMassBalance = 0, newFractionSum = 0, massBalanceShare = 0;
  std::vector<GlacierBand> bands;
  std::int64_t incompleteBandChanges = 0;

  static constexpr double kNoMinElevation = 10000;
  static constexpr double kNoMaxElevation = -10000;

 private:
  // Changes of one band with the counted cells of band G (ApplyChangePass, once per band G).
  double ChangeUpToBand(std::size_t band, double d);
};
