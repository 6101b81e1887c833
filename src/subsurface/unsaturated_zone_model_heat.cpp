// The heat model of the unsaturated zone around the soil-column solver: its settings, the initial
// temperature profile, the n-factor of the date, and the hand-over of a cell's temperatures and
// boundary values to the column and back.
#include <algorithm>
#include <cmath>

#include "framework/landuse_record.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_heat.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

constexpr double kNoNFactor = -9999;

}  // namespace

SoilHeatSettings unsatzonmodellklasse::HeatSettings() const {
  SoilHeatSettings h;
  h.on = HeatSwitch > 0;
  h.method = HeatMethod;
  h.parameters = {dTModLamWat, dTModLamIce, dTModCWater, dTModCIce0, dTModCIce20, dTModLatHeat, dTModRhoWater};
  h.shortest_step_s = dTModShortestStep;
  h.longest_step_s = dTModLongestStep;
  h.thaw_threshold = dTModSEForStat;
  h.groundwater_model = !FrozenSoilInGroundwater.Empty();
  return h;
}

void unsatzonmodellklasse::PrepareHeatStep(std::int64_t day, std::int64_t month, std::int64_t year) {
  if (HeatSwitch <= 0) return;
  if (SoilTemperaturesPending) InitialSoilTemperatures();
  // The n-factor courses are read here, on the calling thread, so that a bad course stops the run
  // before the parallel column loop.
  NFactorOfLanduse.assign(Landuse ? Landuse->size() : 0, kNoNFactor - 1);
  for (std::size_t i = 1; i < NFactorOfLanduse.size(); ++i) {
    if ((*Landuse)[i].NFactor.empty()) continue;  // a land use without n-factor course
    NFactorOfLanduse[i] = (*Landuse)[i].NFactorAt(*logger, static_cast<int>(day), static_cast<int>(month),
                                                  static_cast<int>(year), 0, 0);
  }
}

void unsatzonmodellklasse::InitialSoilTemperatures() {
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      double* t = SoilTemperature[row][col];
      if (!IsActiveCell(row, col) || !AirTemperature || !TLowerBoundary) {
        for (int k = 0; k <= LayerCount; ++k) t[k] = nodata;
        continue;
      }
      const double* z = GeodeticHeads[row][col];
      const double t_air = (*AirTemperature)[row][col];
      const double t_lower = (*TLowerBoundary)[row][col];
      const double top = z[0], bottom = z[LayerCount];
      for (int k = 1; k <= LayerCount; ++k) {
        const double share = top > bottom ? (top - 0.5 * (z[k - 1] + z[k])) / (top - bottom) : 0.0;
        t[k] = share * t_lower + (1 - share) * t_air;
      }
      t[0] = t_lower;
    }
  }
  SoilTemperaturesPending = false;
}

void unsatzonmodellklasse::GatherHeat(long row, long col, SoilColumn& c) const {
  SoilColumnHeat& h = c.heat;
  const int n = c.Layers();
  const double* t = SoilTemperature[row][col];
  for (int k = 0; k <= n; ++k) h.t[k] = t[k];
  h.t_air = AirTemperature ? (*AirTemperature)[row][col] : 0.0;
  h.t_lower = TLowerBoundary ? (*TLowerBoundary)[row][col] : t[n];
  h.flux_boundary = HeatFluxLowerBoundary != nullptr && (*HeatFluxLowerBoundary)[row][col] != nodata;
  h.flux_lower = h.flux_boundary ? (*HeatFluxLowerBoundary)[row][col] : 0.0;
  // n-factor of land-use layer 1 for the date, else the land use's freezing or thawing value by
  // the sign of the air temperature, else the section's.
  double nf = kNoNFactor - 1;
  const double code = LanduseGrid.size() > 1 && LanduseGrid[1] ? (*LanduseGrid[1])[row][col] : nodata;
  const bool freezing = h.t_air < 0;
  if (Landuse && code >= 1 && code < static_cast<double>(Landuse->size())) {
    const std::size_t i = static_cast<std::size_t>(code);
    if (i < NFactorOfLanduse.size()) nf = NFactorOfLanduse[i];
    if (nf < kNoNFactor) nf = freezing ? (*Landuse)[i].GetNfFreezing() : (*Landuse)[i].GetNfThawing();
  }
  if (nf < kNoNFactor) nf = freezing ? dTModNFactorFreezing : dTModNFactorThawing;
  h.n_factor = nf;
}

void unsatzonmodellklasse::ScatterHeat(long row, long col, const SoilColumn& c) {
  const SoilColumnHeat& h = c.heat;
  double* t = SoilTemperature[row][col];
  for (int k = 1; k <= c.Layers(); ++k) t[k] = h.t[k];
  if (!ThawDepth.Empty()) ThawDepth[row][col] = h.thaw_depth_m;
  if (!FrozenSoilInGroundwater.Empty()) FrozenSoilInGroundwater[row][col] = h.frozen_below_table_m;
}
