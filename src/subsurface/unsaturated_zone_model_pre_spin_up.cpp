// The temperature pre-spin-up: the driver steps through the meteorological input once; every step
// adds the air temperature to daily and whole-run sums per cell and each finished day its mean to
// the freezing or thawing degree days. At the end the initial soil temperature profile of every
// column follows from them (PermafrostProfile).
#include <omp.h>

#include <algorithm>
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/landuse_record.h"
#include "subsurface/permafrost_profile.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

constexpr int kHeatModelRequired = 1040;
constexpr int kNoFreeGrid = 12;
constexpr int kGridCapacity = 1000;
constexpr double kMinutesPerYear = 525600;
constexpr double kDefaultGeothermalFlux_W_m2 = 0.06;
constexpr double kNoNFactor = -9999;

const char* const kFreezingDegreeDays = "FreezingDegreeDays";
const char* const kThawingDegreeDays = "thawingDegreeDays";
const char* const kDailyTemperature = "DailyTemperature";
const char* const kAnnualTemperature = "AnnualTemperature";
const char* const kSoilTemperatureStack = "Soil_Temperature_Stack";

}  // namespace

void unsatzonmodellklasse::PreSpinUpStep(std::int64_t hour, std::int64_t, std::int64_t, std::int64_t) {
  if (HeatSwitch <= 0 || !AirTemperature) {
    *logger << "FATAL: heat transfer model not active in unsatzon_model. This is required for pre-SpinUp!"
            << "[end-entry]";
    throw kHeatModelRequired;
  }
  if (PreSpinUpGridIndices.empty()) {
    const struct {
      Matrix* grid;
      const char* name;
    } grids[] = {{&FreezingDegreeDays, kFreezingDegreeDays},
                 {&ThawingDegreeDays, kThawingDegreeDays},
                 {&DailyTemperature, kDailyTemperature},
                 {&AnnualTemperature, kAnnualTemperature}};
    for (const auto& g : grids) {
      const int index = Store ? Store->FirstFreeIndex() : kGridCapacity;
      if (index < 1 || index >= kGridCapacity) {
        *logger << "FATAL: no more free grids in memory, (max. " << kGridCapacity << ")!"
                << "[end-entry]";
        throw kNoFreeGrid;
      }
      *g.grid = ActiveGrid(0);
      RegisterGrid(index, g.name, g.grid, nullptr, 1, g.name, 0, 1, nrows);
      PreSpinUpGridIndices.push_back(index);
      OwnGridIndices.push_back(index);  // released at destruction should the run stop before the end
    }
    PreSpinUpDaySteps = PreSpinUpSteps = 0;
  }
  ++PreSpinUpDaySteps;
  ++PreSpinUpSteps;
  const bool day_end = static_cast<double>(hour) + GetMinToIntEndHours() == 24;
  const double day_steps = static_cast<double>(PreSpinUpDaySteps);
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      if (!IsActiveCell(row, col)) continue;
      const double t_air = (*AirTemperature)[row][col];
      DailyTemperature[row][col] += t_air;
      AnnualTemperature[row][col] += t_air;
      if (!day_end) continue;
      const double mean = DailyTemperature[row][col] / day_steps;
      if (mean >= 0) {
        ThawingDegreeDays[row][col] += mean;
      } else {
        FreezingDegreeDays[row][col] -= mean;
      }
      DailyTemperature[row][col] = 0;
    }
  }
  if (day_end) PreSpinUpDaySteps = 0;
}

void unsatzonmodellklasse::FinishPreSpinUp() {
  if (PreSpinUpGridIndices.empty()) return;
  const double steps = static_cast<double>(std::max<long>(PreSpinUpSteps, 1));
  const double years = PreSpinUpSteps * TimeInterval / kMinutesPerYear;
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      if (!IsActiveCell(row, col)) continue;
      AnnualTemperature[row][col] /= steps;
      const SoilTypeRecord* soil = SoilOf(row, col);
      if (!soil || soil->LayerCount < 1 || soil->LayerCount > LayerCount) continue;
      PermafrostProfile::Climate climate;
      climate.mean_air_degC = AnnualTemperature[row][col];
      climate.freezing_degree_days = FreezingDegreeDays[row][col];
      climate.thawing_degree_days = ThawingDegreeDays[row][col];
      climate.years = years;
      climate.lambda_water = dTModLamWat;
      climate.lambda_ice = dTModLamIce;
      climate.nf_freezing = dTModNFactorFreezing;
      climate.nf_thawing = dTModNFactorThawing;
      const double code = LanduseGrid.size() > 1 && LanduseGrid[1] ? (*LanduseGrid[1])[row][col] : nodata;
      if (Landuse && code >= 1 && code < static_cast<double>(Landuse->size())) {
        const LanduseRecord& lu = (*Landuse)[static_cast<std::size_t>(code)];
        if (!(lu.GetNfFreezing() < kNoNFactor)) climate.nf_freezing = lu.GetNfFreezing();
        if (!(lu.GetNfThawing() < kNoNFactor)) climate.nf_thawing = lu.GetNfThawing();
      }
      climate.heat_flux_w_m2 = HeatFluxBoundary && HeatFluxLowerBoundary ? (*HeatFluxLowerBoundary)[row][col]
                                                                         : kDefaultGeothermalFlux_W_m2;
      PermafrostProfile::Profile(*soil, std::span<const double>(Theta[row][col], LayerCount + 1), climate,
                                 std::span<double>(SoilTemperature[row][col], LayerCount + 1));
    }
  }
  // The profile is the initial state: the first step must not interpolate it anew.
  SoilTemperaturesPending = false;
  WriteGrid(kFreezingDegreeDays, FreezingDegreeDays, WriteAsciiGrids, WriteDoubleGrids);
  WriteGrid(kThawingDegreeDays, ThawingDegreeDays, WriteAsciiGrids, WriteDoubleGrids);
  WriteGrid(kAnnualTemperature, AnnualTemperature, WriteAsciiGrids, WriteDoubleGrids);
  WriteStack(kSoilTemperatureStack, SoilTemperature, LayerCount, WriteAsciiGrids, WriteDoubleGrids);
  for (const int index : PreSpinUpGridIndices) ReleaseGrid(index);
  PreSpinUpGridIndices.clear();
  for (Matrix* grid : {&FreezingDegreeDays, &ThawingDegreeDays, &DailyTemperature, &AnnualTemperature}) {
    *grid = Matrix();
  }
  PreSpinUpDaySteps = PreSpinUpSteps = 0;
}
