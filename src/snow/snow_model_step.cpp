// The snow time step: seasonal factors, the parallel cell loop, response units, statistics and
// output.
#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/row_bounds.h"
#include "framework/tracer_record.h"
#include "snow/permafrost_thaw.h"
#include "snow/snow_model.h"

namespace {

constexpr double kAlbedoPackMm = 2.5;     // above: the albedo of snow before the computation
constexpr double kSnowCoveredMm = 5;      // above: a snow-covered cell (snow days, age, albedo)
constexpr double kFreshSnowInputMm = 1;   // water input above which falling snow renews the surface
constexpr double kLongStepMinutes = 720;  // longer steps run a night and a day part
// Grids smaller than this are summed on the calling thread: waking the threads costs more.
constexpr long kParallelCells = 16384;

}  // namespace

snow::SnowParameters schneemodellklasse::StepParameters() const {
  snow::SnowParameters p;
  p.method = method;
  p.transzone = transzone;
  p.T0R = T0R;
  p.T0 = T0;
  p.CRFR = CRFR;
  p.C0 = C0;
  p.C1 = C1;
  p.C2 = C2;
  p.LWINcorr = LWINcorr;
  p.LWOUTcorr = LWOUTcorr;
  p.EnBalScaling = EnBalScaling;
  p.dt_min = TimeInterval;
  p.steps_per_day = StepsPerDay;
  p.nodata = nodata;
  p.rmf = rmf_;
  return p;
}

bool schneemodellklasse::Active(long row, long col) const {
  if ((*ZoneGrid)[row][col] == nodata) return false;
  if (mpi_regions_ && (*mpi_regions_)[row][col] != ProcessNumber) return false;
  return !hru_master_ || (*hru_master_)[row][col] != nodata;
}

void schneemodellklasse::LanduseAlbedoOfTheDay() {
  landuse_albedo_of_day_.assign(landuse_table_ ? landuse_table_->size() : 0, std::nan(""));
  try {
    for (std::size_t entry = 1; entry < landuse_albedo_of_day_.size(); ++entry) {
      const LanduseRecord& record = (*landuse_table_)[entry];
      // Such a lookup logs nothing, and neither the cell nor a finite altitude changes its value.
      if (!record.SameCourseEverywhere(record.Albedo)) continue;
      landuse_albedo_of_day_[entry] =
          record.AlbedoAt(*logger, static_cast<int>(ActDate.day), static_cast<int>(ActDate.month),
                          static_cast<int>(ActDate.year), 1, LanduseRecord::kReferenceAltitude, 0, 0);
    }
  } catch (int) {
    // A date without a Julian day: the cells' own lookups fail where a cell needs one.
    std::fill(landuse_albedo_of_day_.begin(), landuse_albedo_of_day_.end(), std::nan(""));
  }
}

double schneemodellklasse::LanduseAlbedo(long row, long col) const {
  const double value = (*landuse_layers_[1])[row][col];
  const long entry = static_cast<long>(value);
  // A cell without a land-use entry keeps the albedo it has.
  if (!landuse_table_ || value == nodata || entry < 1 || entry >= static_cast<long>(landuse_table_->size())) {
    return (*albedo_)[row][col];
  }
  const auto e = static_cast<std::size_t>(entry);
  const double altitude = (*elevation_)[row][col];
  if (e < landuse_albedo_of_day_.size() && !std::isnan(landuse_albedo_of_day_[e]) && std::isfinite(altitude)) {
    return landuse_albedo_of_day_[e];
  }
  return (*landuse_table_)[e].AlbedoAt(*logger, static_cast<int>(ActDate.day), static_cast<int>(ActDate.month),
                                       static_cast<int>(ActDate.year), 1, altitude, static_cast<int>(row),
                                       static_cast<int>(col));
}

namespace {

template <typename Grid>
double At(const Grid* grid, long row, long col, double otherwise = 0) {
  return grid ? (*grid)[row][col] : otherwise;
}

}  // namespace

snow::SnowCellInputs schneemodellklasse::CellInputs(long row, long col) const {
  // Only the grids the method reads are read: the degree-day step streams through memory, and
  // every grid left out is memory traffic saved at every thread count.
  using snow::MeltApproach;
  const MeltApproach approach = snow::ApproachOf(method);
  const bool wind = approach == MeltApproach::kTemperatureWindIndex || approach == MeltApproach::kCombination ||
                    approach == MeltApproach::kEnergyBalance;
  snow::SnowCellInputs in;
  in.open_water = LakeFlowControl != 0 && lake_codes_ && (*lake_codes_)[row][col] > 0 && (*ponds_)[row][col] > 0;
  if (snow::UsesDeposition(method)) in.deposition_index = At(deposition_index_, row, col);
  if (wind) in.wind_speed = At(wind_speed_, row, col);
  if (approach == MeltApproach::kCombination) {
    in.vapour_pressure = At(vapour_pressure_, row, col);
    in.has_exposure = CorrectedRadiation != nullptr;
    in.exposure = At(CorrectedRadiation, row, col, 1);
  }
  if (approach == MeltApproach::kEnergyBalance) {
    in.humidity = At(humidity_, row, col);
    in.cloudiness = At(cloudiness_, row, col);
    in.global_radiation = At(global_radiation_, row, col);
    in.albedo = (*albedo_)[row][col];
    in.elevation_m = At(elevation_, row, col);
  }
  if (method > 4) {
    in.has_surface_temperature = surface_temperature_ != nullptr;
    in.surface_temperature = At(surface_temperature_, row, col);
  }
  return in;
}

double schneemodellklasse::CalcSnowCell(int row, int column, double& snow_fraction, double& solid, double& liquid,
                                        double t_air, double b, double& total, double& pack_temperature,
                                        double& surface_temperature, double& snow_evaporation, bool glacier_part) {
  const snow::SnowParameters p = StepParameters();
  const snow::SnowCellInputs in = CellInputs(row, column);
  snow::SnowSplit split{(*water_input_)[row][column], (*Grid(kSnowFraction))[row][column],
                        (*Grid(kRainFraction))[row][column]};
  snow::SnowPack pack{solid, liquid, total, pack_temperature, surface_temperature, snow_evaporation};
  const double melt = snow::CalcSnowCell(p, in, t_air, b, glacier_part, split, pack, snow_fraction);
  (*water_input_)[row][column] = split.water_input;
  (*Grid(kSnowFraction))[row][column] = split.snow;
  (*Grid(kRainFraction))[row][column] = split.rain;
  solid = pack.solid;
  liquid = pack.liquid;
  total = pack.total;
  pack_temperature = pack.pack_temperature;
  surface_temperature = pack.surface_temperature;
  snow_evaporation = pack.evaporation;
  return melt;
}

void schneemodellklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  teilmodellklasse::RunStep(hour, day, month, year);
  if (IsOff()) return;
  // The run hands over the water-input choice at set-up; without it the precipitation is taken.
  if (!water_input_) SetPrecipitationSource(InterceptionFirst);
  const int d = static_cast<int>(day);
  const int m = static_cast<int>(month);
  rmf_ = SeasonalMeltFactor(d, m);
  asnow_ = SeasonalSnowRadFactor(d, m);
  aice_ = SeasonalIceRadFactor(d, m);
  DaylightFraction();
  night_share_ = Daylight().night_fraction;
  day_share_ = Daylight().daylight_fraction;

  for (Table& table : Tables) {
    if (table.writer) table.writer->BeginStep();
  }
  for (int i = 1; i <= TracerCount; ++i) TracerStates[static_cast<std::size_t>(i)].Statistics->BeginStep();

  SnowCellLoop();
  CopyHRUMaster();
  // Slides follow the elevation order cell by cell; response units have no such order.
  if (snow::UsesSlides(method) && !hru_master_) SlideStep();
  AddStatistics();
  RouteGlacierRunoff();
  if (GlacierEvaluationDue(hour, day, month)) EvaluateGlaciers();

  std::vector<int> grids;
  for (const int role : {kTotal, kSolid, kLiquid, kDaysSnow, kSnowAge, kSnowFraction, kRainFraction, kOutflow,
                         kMeltOutflow, kInputMass, kMobileMass, kDeposition, kSnowTemp, kSurfTemp, kMeltFromFirn,
                         kMeltFromIce}) {
    if (Role[role] >= 0) grids.push_back(OwnGrids[static_cast<std::size_t>(Role[role])].index);
  }
  if (DynamicGlaciers()) {
    WriteGridAtInterval(OwnGrids[static_cast<std::size_t>(Role[kFirn])].index);
    for (const int role : {kMassBalance, kOldMassBalance, kGlacierSolid, kGlacierLiquid, kGlacierTotal,
                           kGlacierSnowMelt, kGlacierSurfTemp, kGlacierSnowTemp, kGlacierSnowEvaporation}) {
      if (Role[role] >= 0) grids.push_back(OwnGrids[static_cast<std::size_t>(Role[role])].index);
    }
  }
  for (int i = 1; i <= TracerCount; ++i) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(i)];
    state.Statistics->EndStep(year, month, day, hour);
    grids.push_back(state.StorageIndex);
  }
  UpdateOutputGridList(grids);
}

void schneemodellklasse::SnowCellLoop() {
  const snow::SnowParameters p = StepParameters();
  const bool energy_balance = snow::IsEnergyBalance(method);
  const bool deposition = snow::UsesDeposition(method);
  const bool split_step = TimeInterval > kLongStepMinutes;
  const double n = StepsPerDay;
  Matrix& solid_grid = *Grid(kSolid);
  Matrix& liquid_grid = *Grid(kLiquid);
  Matrix& total_grid = *Grid(kTotal);
  Matrix& days_grid = *Grid(kDaysSnow);
  Matrix& age_grid = *Grid(kSnowAge);
  Matrix& snow_grid = *Grid(kSnowFraction);
  Matrix& rain_grid = *Grid(kRainFraction);
  Matrix& outflow_grid = *Grid(kOutflow);
  Matrix& melt_grid = *Grid(kMeltOutflow);
  Matrix* pack_temperature_grid = Grid(kSnowTemp);
  Matrix* surface_temperature_grid = Grid(kSurfTemp);
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const snow::PermafrostParameters permafrost{Min_Snow_Age_Refreeze, Max_SWE_SnowFree, StepsPerDay};
  const bool glacier_on = GlacierOn();
  Matrix* melt_from_firn = Grid(kMeltFromFirn);
  Matrix* melt_from_ice = Grid(kMeltFromIce);
  Matrix* glacier_fraction_old = Grid(kGlacierizedOld);
  Matrix* glacier_snow_melt = Grid(kGlacierSnowMelt);
  Matrix* glacier_pack_solid = Grid(kGlacierSolid);
  Matrix* glacier_pack_liquid = Grid(kGlacierLiquid);
  Matrix* glacier_pack_total = Grid(kGlacierTotal);
  const auto snow_albedo = [&](double age, double t_air) {
    const double a = t_air > 0 ? -0.05 : -0.12;
    return ALBsnow_min + (ALBsnow_max - ALBsnow_min) * std::exp(a * age);
  };
  LanduseAlbedoOfTheDay();

#pragma omp parallel for schedule(runtime)
  for (long i = first; i <= last; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if (!Active(i, j)) continue;
      const double t_air = (*temperature_)[i][j];
      outflow_grid[i][j] = 0;
      melt_grid[i][j] = 0;
      snow::SnowPack pack{solid_grid[i][j], liquid_grid[i][j], total_grid[i][j], 0, 0, 0};
      (*albedo_)[i][j] = pack.solid + pack.liquid > kAlbedoPackMm ? snow_albedo(age_grid[i][j], t_air)
                                                                   : LanduseAlbedo(i, j);

      // Glacier bookkeeping; a glacierized cell takes the glacier computation instead of the
      // tracers and the standard pack computation.
      double g = 0;
      if (glacier_on) {
        const double fraction = (*glacier_fraction_)[i][j];
        g = std::clamp(fraction, 0.0, 1.0);
        (*melt_from_firn)[i][j] = 0;
        (*melt_from_ice)[i][j] = 0;
        if (glacier_fraction_old) (*glacier_fraction_old)[i][j] = fraction;
        if (glacier_snow_melt) (*glacier_snow_melt)[i][j] = 0;
      }
      const double input = (*water_input_)[i][j];
      double water_input = input;
      if (g > 0) {
        double outflow = 0;
        double transferred = 0;
        GlacierCell(i, j, t_air, p, split_step, pack, outflow, transferred);
        outflow_grid[i][j] = outflow;
        if (transferred > 0) melt_grid[i][j] = outflow;
        water_input = (*water_input_)[i][j];
      } else {
        // Tracers entering with the water input.
        for (int k = 1; k <= TracerCount; ++k) {
          const TracerRecord& tracer = Tracers[k];
          double& store = TracerStates[static_cast<std::size_t>(k)].Storage[i][j];
          if (tracer.radioactive) store *= tracer.DecayFactor;
          if (input > 0) {
            const double c = (*tracer_inputs_[static_cast<std::size_t>(k)])[i][j];
            store = tracer.evaporating ? WeightedMean(store, c, pack.solid + pack.liquid, input) : store + input * c;
          }
        }

        // The pack; the energy balance carries its temperatures and its sublimation in grids.
        if (energy_balance) {
          pack.pack_temperature = (*pack_temperature_grid)[i][j];
          pack.surface_temperature = (*surface_temperature_grid)[i][j];
          pack.evaporation = At(snow_evaporation_, i, j);
        }
        const snow::SnowCellInputs in = CellInputs(i, j);
        snow::SnowSplit split{input, snow_grid[i][j], rain_grid[i][j]};
        double s = 0;
        double melt = 0;
        if (!split_step) {
          melt = snow::CalcSnowCell(p, in, t_air, 1, false, split, pack, s);
        } else {
          melt = snow::CalcSnowCell(p, in, (*night_temperature_)[i][j], night_share_, false, split, pack, s);
          // Snow is deposited once per step: the day part splits the original input again.
          split.water_input = input;
          melt += snow::CalcSnowCell(p, in, t_air, day_share_, false, split, pack, s);
        }
        // Only deposition raises the input; without it the grid is not written, which spares the
        // write-back of its memory.
        if (deposition) (*water_input_)[i][j] = split.water_input;
        if (energy_balance) {
          (*pack_temperature_grid)[i][j] = pack.pack_temperature;
          (*surface_temperature_grid)[i][j] = pack.surface_temperature;
          if (snow_evaporation_) (*snow_evaporation_)[i][j] = pack.evaporation;
        }

        // Melt water into the liquid storage, the excess over the holding capacity out of the pack.
        double transferred = 0;
        const double outflow = snow::TransferMelt(melt, CWH, pack, transferred);
        outflow_grid[i][j] = outflow;
        if (transferred > 0) melt_grid[i][j] = outflow;
        water_input = split.water_input;
        snow_grid[i][j] = water_input * s;
        rain_grid[i][j] = (1 - s) * water_input;
        if (glacier_pack_total) {
          (*glacier_pack_solid)[i][j] = 0;
          (*glacier_pack_liquid)[i][j] = 0;
          (*glacier_pack_total)[i][j] = 0;
        }

        // Tracers leaving with the outflow.
        const double w = outflow + pack.liquid + pack.solid;
        for (int k = 1; k <= TracerCount; ++k) {
          const TracerRecord& tracer = Tracers[k];
          TracerGridState& state = TracerStates[static_cast<std::size_t>(k)];
          double& store = state.Storage[i][j];
          if (tracer.evaporating) {
            state.Flux[i][j] = store;
          } else {
            // The outflow's share of the pack's water as a ratio of at most 1 first, so that the
            // share is at most the store and a pack that melts out whole leaves exactly 0 (store *
            // outflow / w rounded above the store by an ulp now and then, leaving a round-off
            // below 0 that a continued run refused).
            const double share = w > 0 ? store * std::min(1.0, outflow / w) : 0;
            const double removed = std::min(share, outflow * tracer.max_conc);
            store -= removed;
            state.Flux[i][j] = outflow != 0 ? removed / outflow : 0;
          }
        }
      }

      const double pack_mm = pack.solid + pack.liquid;
      days_grid[i][j] = pack_mm > kSnowCoveredMm ? 1 / n : 0;
      if (t_air <= T0R + transzone && water_input > kFreshSnowInputMm && pack_mm > kSnowCoveredMm) {
        age_grid[i][j] = 0;
      } else {
        age_grid[i][j] += 1 / n;
      }
      (*albedo_)[i][j] = pack_mm > kSnowCoveredMm ? snow_albedo(age_grid[i][j], t_air) : LanduseAlbedo(i, j);
      solid_grid[i][j] = pack.solid;
      liquid_grid[i][j] = pack.liquid;
      total_grid[i][j] = pack_mm;
      if (glacier_pack_total) (*glacier_pack_total)[i][j] = (*glacier_pack_solid)[i][j] + (*glacier_pack_liquid)[i][j];
      if (PermafrostOn) {
        snow::UpdatePermafrost(permafrost, pack_mm, (*thaw_coefficient_)[i][j],
                               {(*snow_free_days_)[i][j], (*snow_cover_days_)[i][j], (*thaw_depth_)[i][j],
                                (*root_depth1_)[i][j]});
      }
    }
  }
}

void schneemodellklasse::CopyHRUMaster() {
  if (!hru_master_ || !Hrus) return;
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  std::vector<Matrix*> copied;
  for (const int role : {kTotal, kSolid, kLiquid, kDaysSnow, kSnowAge, kSnowFraction, kRainFraction, kOutflow,
                         kMeltOutflow, kSnowTemp, kSurfTemp, kInputMass, kMobileMass, kDeposition, kMeltFromFirn,
                         kMeltFromIce, kFirn, kMassBalance, kOldMassBalance, kGlacierSolid, kGlacierLiquid,
                         kGlacierTotal, kGlacierSnowMelt, kGlacierSurfTemp, kGlacierSnowTemp,
                         kGlacierSnowEvaporation}) {
    if (Role[role] >= 0) copied.push_back(&OwnGrids[static_cast<std::size_t>(Role[role])].data);
  }
  copied.push_back(albedo_);
  const HruList& units = *Hrus;
#pragma omp parallel for schedule(runtime)
  for (long i = first; i <= last; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      if ((*ZoneGrid)[i][j] == nodata) continue;
      if (mpi_regions_ && (*mpi_regions_)[i][j] != ProcessNumber) continue;
      if ((*hru_master_)[i][j] != nodata) continue;
      const auto unit = static_cast<std::int64_t>((*hru_grid_)[i][j]);
      // A cell outside every unit is broken input; it keeps its own values.
      if (unit < 1 || unit > units.Count()) continue;
      const HruRecord& master = units[unit];
      for (Matrix* grid : copied) (*grid)[i][j] = (*grid)[master.row][master.column];
      if (Role[kFirn] >= 0) {
        for (int l = 0; l <= firn_levels; ++l) FirnStack[i][j][l] = FirnStack[master.row][master.column][l];
      }
    }
  }
}

void schneemodellklasse::AddStatistics() {
  AddGlacierStatistics();
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  // Tables switched off by their statistics code take no values; without any table and tracer
  // the pass over the cells is left out.
  bool writing[kTableCount] = {};
  bool any = TracerCount > 0;
  for (int role = 0; role < kTableCount; ++role) {
    writing[role] = Tables[role].writer && Tables[role].writer->Mode() > 0;
    any = any || writing[role];
  }
  // The tables take the cells in parallel over rows through their row sums (added in row order:
  // the same at every thread count); the tracers' zone sums follow cell by cell.
  const auto add = [&](TableRole role, long i, long j, int zone, double value) {
    if (writing[role]) Tables[role].writer->AddRowValue(i, static_cast<int>(j), zone, value, 1);
  };
  const Matrix& solid = *Grid(kSolid);
  const Matrix& liquid = *Grid(kLiquid);
  const Matrix* pack_temperature = Grid(kSnowTemp);
  const Matrix* surface_temperature = Grid(kSurfTemp);
  const auto zone_of = [&](long i, long j) {
    const double code = (*ZoneGrid)[i][j];
    if (code == nodata) return -1;
    if (mpi_regions_ && (*mpi_regions_)[i][j] != ProcessNumber) return -1;
    return (*ZoneCodeMap)[static_cast<std::size_t>(code)];
  };
  // The tables of the pass (the glacier tables have their own).
  constexpr TableRole kSummed[] = {kStorageTable,  kOutflowTable,   kMeltTable,      kDaysTable,       kAgeTable,
                                   kSnowTable,     kRainTable,      kAlbedoTable,    kSnowTempTable,   kSurfTempTable,
                                   kThawDepthTable, kInputMassTable, kMobileMassTable, kDepositionTable};
  for (TableRole role : kSummed) {
    if (writing[role]) Tables[role].writer->PrepareRowSums(first, last);
  }
#pragma omp parallel for schedule(runtime) if (any && (last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    if (!any) continue;
    for (TableRole role : kSummed) {
      if (writing[role]) Tables[role].writer->ClearRowSums(i);
    }
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      const int z = zone_of(i, j);
      if (z < 0) continue;
      add(kStorageTable, i, j, z, solid[i][j] + liquid[i][j]);
      add(kOutflowTable, i, j, z, (*Grid(kOutflow))[i][j]);
      add(kMeltTable, i, j, z, (*Grid(kMeltOutflow))[i][j]);
      add(kDaysTable, i, j, z, (*Grid(kDaysSnow))[i][j]);
      add(kAgeTable, i, j, z, (*Grid(kSnowAge))[i][j]);
      add(kSnowTable, i, j, z, (*Grid(kSnowFraction))[i][j]);
      add(kRainTable, i, j, z, (*Grid(kRainFraction))[i][j]);
      add(kAlbedoTable, i, j, z, (*albedo_)[i][j]);
      if (pack_temperature && (*pack_temperature)[i][j] > nodata + 1) {
        add(kSnowTempTable, i, j, z, (*pack_temperature)[i][j]);
      }
      if (surface_temperature && (*surface_temperature)[i][j] > nodata + 1) {
        add(kSurfTempTable, i, j, z, (*surface_temperature)[i][j]);
      }
      if (PermafrostOn) add(kThawDepthTable, i, j, z, (*thaw_depth_)[i][j]);
      if (Role[kInputMass] >= 0) {
        add(kInputMassTable, i, j, z, (*Grid(kInputMass))[i][j]);
        add(kMobileMassTable, i, j, z, (*Grid(kMobileMass))[i][j]);
        add(kDepositionTable, i, j, z, (*Grid(kDeposition))[i][j]);
      }
    }
  }
  for (TableRole role : kSummed) {
    if (writing[role]) Tables[role].writer->CombineRowSums();
  }
  for (long i = first; TracerCount > 0 && i <= last; ++i) {
    for (long j = Bounds->First(i); j <= Bounds->Last(i); ++j) {
      const int z = zone_of(i, j);
      if (z < 0) continue;
      // Tracer concentrations of the pack, weighted by its water where the tracer evaporates; only
      // glacier-free cells count (a glacierized cell does not carry tracers in its pack).
      const bool glacierized = glacier_fraction_ && std::clamp((*glacier_fraction_)[i][j], 0.0, 1.0) > 0;
      for (int k = 1; k <= TracerCount && !glacierized; ++k) {
        TracerGridState& state = TracerStates[static_cast<std::size_t>(k)];
        ZoneRecord& zone = state.Zones[static_cast<std::size_t>(z)];
        const double store = state.Storage[i][j];
        const double water = solid[i][j] + liquid[i][j];
        const double weight = Tracers[k].evaporating ? water : 1;
        const double cell = RelCellArea ? (*RelCellArea)[i][j] : 1;
        zone.cell_count += weight * store * cell;
        zone.area_sum += weight;
        zone.weight_sum += weight * cell;
      }
    }
  }
  for (int role = 0; role < kTableCount; ++role) {
    // The total glacier melt is complete only after the glacier runoff.
    if (role == kGlacierTotalTable) continue;
    Table& table = Tables[static_cast<std::size_t>(role)];
    if (table.writer) table.writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
  }
}
