// Potential evapotranspiration of the time step: daylight slices and clear-sky radiation,
// corrected global radiation, sunshine and cloudiness of every cell, the rates of the method, and
// the statistics and output of the step.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/hru_list.h"
#include "framework/row_bounds.h"
#include "surface/evapotranspiration_model.h"

namespace {

// Grids smaller than this are computed on the calling thread: waking the threads costs more than
// the cells, and small grids are computed many times per step.
constexpr long kParallelCells = 16384;

constexpr double kPi = SolarGeometry::kPi;
constexpr double kSolarConstant = 1367;         // W/m2
constexpr double kStandardPressure = 1013;      // hPa
constexpr double kRadiationCapPerHour = 1260;   // Wh/m2 per daylight hour
constexpr double kLowestSineOfElevation = 0.017;

double Cubic(const std::array<double, 4>& c, double x) { return c[0] + c[1] * x + c[2] * x * x + c[3] * x * x * x; }

}  // namespace

void verdunstungsmodellklasse::RunPotentialEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month,
                                                       std::int64_t year) {
  if (IsOff() || !Store || !ZoneGrid) return;
  const auto local_hour = static_cast<std::int64_t>(static_cast<double>(hour) + TimeShift);
  ActDate = ModelDate{local_hour, day, month, year};
  if (ProgressDue(hour)) {
    std::string name_field = "pot. evaptranspir.";
    name_field.insert(0, 20 - name_field.size(), ' ');
    *logger << name_field << " " << static_cast<long>(day) << "." << static_cast<long>(month)
            << "." << static_cast<long>(year) << " " << static_cast<long>(hour) << ". h "
            << "(time of meteo data)"
            << "[end-entry]";
  }
  const int m = std::clamp(static_cast<int>(month), 1, 12);
  dayOfYear = static_cast<double>(day);
  for (int k = 1; k < m; ++k) dayOfYear += DaysPerMonth[k];
  const int layers = vegetationLayers;
  for (int k = 0; k <= layers; ++k) {
    etpTables[static_cast<std::size_t>(k)]->writer->BeginStep();
    eipTables[static_cast<std::size_t>(k)]->writer->BeginStep();
  }
  potEvapTable->writer->BeginStep();
  corrRadTable->writer->BeginStep();
  cloudTable->writer->BeginStep();

  nightFlag_ = DaylightFraction();
  daylightFraction_ = Daylight().daylight_fraction;
  nightFraction_ = Daylight().night_fraction;
  if (method == 2 || method == 4) {
    nightFlag_ = 1;
    sliceCount = 0;
  } else if (nightFlag_ == 0 && !(hasRadiation && hasSunshine)) {
    const double h = TimeInterval / 60 * daylightFraction_;
    sliceCount = std::max(0, static_cast<int>(std::ceil(h - 0.001)));
    sliceHours = sliceCount > 0 ? h / sliceCount : 0;
    if (static_cast<std::size_t>(sliceCount) + 1 > sinElevation.size()) sinElevation.resize(sliceCount + 1, 0.0);
    for (int i = 1; i <= sliceCount; ++i) {
      const double t = static_cast<double>(local_hour) + min_to_int_end / 60 - TimeInterval / 60 +
                       Daylight().night_before_sunrise_h + (i - 0.5) * sliceHours;
      double azimuth = 0;
      double elevation = 0;
      SolarPosition(static_cast<int>(day), m, azimuth, elevation, Solar.Latitude(), Solar.Longitude(), t);
      sinElevation[static_cast<std::size_t>(i)] = std::cos(0.5 * kPi - elevation);
    }
    transmissivity = transmissivityMean +
                     transmissivityAmplitude * std::cos(((m - 1) * 30.5 + 10 + static_cast<double>(day)) * 2 *
                                                        3.14159265359 / 365);
    logTransmissivity = std::log(transmissivity);
  } else {
    sliceCount = 0;
  }

  long first = 0;
  long last = 0;
  RowRange(first, last);
  const auto for_active_cells = [&](auto&& work) {
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
    for (long i = first; i <= last; ++i) {
      for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
        if (Active(i, j)) work(i, j);
      }
    }
  };

  // Sub-daily steps keep the sunshine of the day so far.
  if (TimeInterval < 720) {
    if (daylightFraction_ > 0.05) {
      if (inDaylight) {
        ++daylightSteps;
      } else {
        for_active_cells([&](long i, long j) { SSDTemp[i][j] = 0; });
        inDaylight = true;
        daylightSteps = 1;
      }
    } else if (inDaylight) {
      for_active_cells([&](long i, long j) {
        SSDTemp[i][j] = daylightSteps < 1 ? 0.5 : SSDTemp[i][j] / daylightSteps;
      });
      inDaylight = false;
    }
  }
  if (TimeInterval > 720 && method == 1) {
    const double d = static_cast<double>(day);
    dayAmplitude = d <= 15 ? Interpolate(-15.5, temperatureAmplitude[static_cast<std::size_t>(m - 1)], 15,
                                         temperatureAmplitude[static_cast<std::size_t>(m)], d)
                           : Interpolate(16, temperatureAmplitude[static_cast<std::size_t>(m)], DaysPerMonth[m] + 15,
                                         temperatureAmplitude[static_cast<std::size_t>(m + 1)], d);
    annualShift = amplitudeAnnualVariation * std::cos(dayOfYear / 365 * 2 * 3.14159265359);
  }

  // The cells, then (once every cell is computed) the cells of response units take their master's
  // values and the statistics, in parallel over rows through the tables' row sums (added up in row
  // order: the same at every thread count); both passes in one parallel region.
  std::vector<zonalstatistic*> tables;
  for (std::size_t k = 0; k < etpTables.size(); ++k) {
    tables.push_back(etpTables[k]->writer.get());
    tables.push_back(eipTables[k]->writer.get());
  }
  for (const auto* table : {&potEvapTable, &corrRadTable, &cloudTable}) tables.push_back((*table)->writer.get());
  for (zonalstatistic* table : tables) table->PrepareRowSums(first, last);
#pragma omp parallel if ((last - first + 1) * ncols >= kParallelCells)
  {
#pragma omp for schedule(runtime)
    for (long i = first; i <= last; ++i) PotentialEvaporationRows(i, i);
#pragma omp for schedule(runtime) nowait
    for (long i = first; i <= last; ++i) {
      for (zonalstatistic* table : tables) table->ClearRowSums(i);
      for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
        if (Active(i, j)) AddCellToZoneTables(i, j);
      }
    }
  }
  for (zonalstatistic* table : tables) table->CombineRowSums();

  ActDate.hour = hour;
  std::vector<int> grids;
  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    etpTables[kk]->writer->EndStep(year, month, day, hour);
    eipTables[kk]->writer->EndStep(year, month, day, hour);
    grids.push_back(etpIndex[kk]);
    grids.push_back(eipIndex[kk]);
  }
  potEvapTable->writer->EndStep(year, month, day, hour);
  grids.push_back(potEvapIndex);
  UpdateOutputGridList(grids);
  corrRadTable->writer->EndStep(year, month, day, hour);
  cloudTable->writer->EndStep(year, month, day, hour);
}

void verdunstungsmodellklasse::AddCellToZoneTables(long i, long j) {
  const int layers = vegetationLayers;
  if (NonMaster(i, j)) {
    const auto unit = static_cast<std::int64_t>((*hruGrid_)[i][j]);
    if (unit >= 1 && unit <= Hrus->Count()) {
      const long mi = (*Hrus)[unit].row;
      const long mj = (*Hrus)[unit].column;
      for (int k = 0; k <= layers; ++k) {
        EtpGrids[static_cast<std::size_t>(k)][i][j] = EtpGrids[static_cast<std::size_t>(k)][mi][mj];
        EipGrids[static_cast<std::size_t>(k)][i][j] = EipGrids[static_cast<std::size_t>(k)][mi][mj];
      }
      for (Matrix* grid : {&PotentialEvaporation, &CorrectedGlobalRadiation, &Cloudiness}) (*grid)[i][j] = (*grid)[mi][mj];
    }
  }
  const int zone = ZoneIndexOf(i, j);
  const int column = static_cast<int>(j);
  if (method == 1) {
    for (int k = 1; k <= layers; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      const bool present = (*landuse_[kk])[i][j] != nodata;
      etpTables[kk]->writer->AddRowValue(i, column, zone, present ? EtpGrids[kk][i][j] : 0, 1);
      eipTables[kk]->writer->AddRowValue(i, column, zone, present ? EipGrids[kk][i][j] : 0, 1);
    }
  }
  etpTables[0]->writer->AddRowValue(i, column, zone, EtpGrids[0][i][j], 1);
  eipTables[0]->writer->AddRowValue(i, column, zone, EipGrids[0][i][j], 1);
  potEvapTable->writer->AddRowValue(i, column, zone, PotentialEvaporation[i][j], 1);
  corrRadTable->writer->AddRowValue(i, column, zone, CorrectedGlobalRadiation[i][j], 1);
  cloudTable->writer->AddRowValue(i, column, zone, Cloudiness[i][j], 1);
}

void verdunstungsmodellklasse::PotentialEvaporationRows(long first, long last) {
  for (long i = first; i <= last; ++i) {
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (!Active(i, j) || NonMaster(i, j)) {
        for (std::size_t k = 0; k < EtpGrids.size(); ++k) {
          EtpGrids[k][i][j] = nodata;
          EipGrids[k][i][j] = nodata;
        }
        continue;
      }
      CellPotential(i, j);
    }
  }
}

void verdunstungsmodellklasse::CellPotential(long i, long j) {
  const std::array<double, 4>& rc = radiationCoef;
  const double interval_h = TimeInterval / 60;
  const double t = (*temperature_)[i][j];
  const double z = (*elevation_)[i][j];
  double g = 0;   // corrected global radiation, Wh/m2 (capped)
  double rs = 0;  // net short-wave radiation, Wh/m2
  double s = 0;   // relative sunshine duration
  double b = 0;   // relative global radiation
  double albedo = albedo_ ? (*albedo_)[i][j] : 0;

  if (nightFlag_) {
    s = SSDTemp[i][j];
    Cloudiness[i][j] = 0.5;
    CorrectedGlobalRadiation[i][j] = 0;
  } else {
    const double rg = radiation_ ? (*radiation_)[i][j] : 0;
    double clear_sky = 0;
    const int middle = sliceCount / 2 + 1;
    const bool no_clear_sky = (hasRadiation && hasSunshine) ||
                              sinElevation[static_cast<std::size_t>(std::min<int>(middle, static_cast<int>(sinElevation.size()) - 1))] <=
                                  kLowestSineOfElevation;
    if (no_clear_sky) {
      if (hasSunshine) {
        s = (*sunshine_)[i][j];
        b = Cubic(rc, s);
      }
    } else {
      const double p = airPressure_ ? (*airPressure_)[i][j] : AirPressureAt(z, t);
      const double relative_pressure = p / kStandardPressure;
      for (int k = 1; k <= sliceCount; ++k) {
        const double sine = sinElevation[static_cast<std::size_t>(k)];
        // A slice with the sun below the horizon has no direct light.
        if (sine <= 0) continue;
        // The transmissivity to the power of the air mass, as exp of its logarithm of the step:
        // one exp per slice instead of a pow (the last binary digit may differ).
        clear_sky += std::exp(logTransmissivity * (relative_pressure / sine)) * kSolarConstant * sliceHours * sine;
      }
      if (hasSunshine) {
        s = (*sunshine_)[i][j];
        b = Cubic(rc, s);
      } else if (clear_sky > 0) {
        b = std::clamp(rg / clear_sky, 0.0, 1.0);
        s = b <= sunshineThreshold ? 0 : std::clamp(Cubic(CS, b), 0.0, 1.0);
      }
    }
    const double epsilon = CorrectedRadiation ? (*CorrectedRadiation)[i][j] : 1;
    if (hasRadiation) {
      g = CorrectedRadiation ? rg * ((1 - rc[0]) * s * (epsilon - 1) + 1) : rg;
      (*radiation_)[i][j] = g;
    } else {
      g = CorrectedRadiation ? clear_sky * (rc[0] + (rc[1] * s + rc[2] * s * s + rc[3] * s * s * s) * epsilon)
                             : clear_sky * b;
    }
    CorrectedGlobalRadiation[i][j] = g;
    SSDTemp[i][j] += s;
    const double cap = kRadiationCapPerHour * interval_h * daylightFraction_;
    if (g > cap) {
      CorrectedGlobalRadiation[i][j] = cap;
      g = cap;
    }
    if (LakesOn() && (*LakeGrid)[i][j] > 0 && (*PondingGrid)[i][j] > 0) albedo = Albedo_OpenWater;
    rs = (1 - albedo) * g;
    Cloudiness[i][j] = CloudinessOf(b);
  }

  PotentialEvaporation[i][j] = 0;
  RealEvaporation[i][j] = 0;
  SnowEvaporation[i][j] = 0;
  const int layers = vegetationLayers;
  if (method == 1) {
    if (TimeInterval > 720) {
      const double amplitude = b * dayAmplitude * std::exp(-z / amplitudeScaleHeight);
      (*temperature_)[i][j] = t + (amplitude_fraction_day + annualShift) * amplitude;
      (*nightTemperature_)[i][j] -= ((1 - amplitude_fraction_day) - annualShift) * amplitude;
    }
    const double t_day = (*temperature_)[i][j];
    const double t_night = (*nightTemperature_)[i][j];
    EtpGrids[0][i][j] = 0;
    EipGrids[0][i][j] = 0;
    EtrGrids[0][i][j] = 0;
    PenmanMonteithState state;
    double lai_above = 0;
    for (int k = 1; k <= layers; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      if ((*landuse_[kk])[i][j] == nodata) {
        EtpGrids[kk][i][j] = 0;
        EipGrids[kk][i][j] = 0;
        continue;
      }
      // Only present layers shade the ones below.
      if (k > 1 && (*landuse_[kk - 1])[i][j] != nodata) lai_above += (*lai_[kk - 1])[i][j];
      double tn = 0, in = 0, sn = 0, td = 0, id = 0, sd = 0;
      if (nightFraction_ >= 0.01) {
        tn = PenmanMonteithLayer(k, i, j, 0, t_night, nightFraction_, state, s, rs, lai_above, sn, in);
      }
      if (daylightFraction_ >= 0.01) {
        td = PenmanMonteithLayer(k, i, j, 1, t_day, daylightFraction_, state, s, rs, lai_above, sd, id);
      }
      EtpGrids[kk][i][j] = std::max(0.0, tn + td);
      EipGrids[kk][i][j] = std::max(0.0, in + id);
      PotentialEvaporation[i][j] += sd + sn;
      EtrGrids[kk][i][j] = 0;
      EtpGrids[0][i][j] += EtpGrids[kk][i][j] + PotentialEvaporation[i][j];
      EipGrids[0][i][j] += EipGrids[kk][i][j];
    }
    return;
  }

  const int m = std::clamp(static_cast<int>(ActDate.month), 1, 12);
  const double d = static_cast<double>(ActDate.day);
  double e = 0;
  if (method == 2) {
    const double c = d <= 15 ? Interpolate(-15, PEC[static_cast<std::size_t>(m - 1)], 15, PEC[static_cast<std::size_t>(m)], d)
                             : Interpolate(16, PEC[static_cast<std::size_t>(m)], DaysPerMonth[m] + 16,
                                           PEC[static_cast<std::size_t>(m + 1)], d);
    e = HamonRate(t, c, daylightFraction_);
  } else if (method == 3) {
    e = WendlingRate(g, albedo, t, fk);
  } else if (method == 4) {
    double v = 0;
    if (hasHumidity) {
      v = 1 - (*humidity_)[i][j];
    } else {
      const double r = (*vapourPressure_)[i][j] / HaudeSaturationVapourPressure(t);
      v = r < 0 ? 1 : (r > 1 ? 0 : 1 - r);
    }
    e = HaudeRate(t, fh[static_cast<std::size_t>(m)], v);
  }
  EtpGrids[0][i][j] = std::max(0.0, e);
  EipGrids[0][i][j] = EtpGrids[0][i][j];
  EtrGrids[0][i][j] = 0;
  if (layers >= 1) {
    EtrGrids[1][i][j] = 0;
    EtpGrids[1][i][j] = EtpGrids[0][i][j];
    EipGrids[1][i][j] = EipGrids[0][i][j];
  }
}

double verdunstungsmodellklasse::PenmanMonteithLayer(int k, long row, long column, int day, double t_degc,
                                                     double fraction, PenmanMonteithState& state, double sunshine,
                                                     double net_shortwave, double lai_above, double& soil,
                                                     double& interception) const {
  const auto kk = static_cast<std::size_t>(k);
  const long i = row;
  const long j = column;
  PenmanMonteithInput in;
  in.layer = k;
  in.lowest = vegetationLayers == 1 || k == vegetationLayers || (*lai_[kk + 1])[i][j] == nodata;
  in.day = day != 0;
  in.net_radiation_given = netRadiationGiven;
  in.lai = (*lai_[kk])[i][j];
  in.coverage = (*coverage_[kk])[i][j];
  in.canopy_resistance = (*canopyResistance_[kk])[i][j];
  in.intercep_resistance = (*intercepResistance_[kk])[i][j];
  in.roughness = (*roughness_[kk])[i][j];
  in.open_water = LakesOn() && in.lowest && (*LakeGrid)[i][j] > 0 && (*PondingGrid)[i][j] > 0;
  if (in.open_water) in.roughness = z0_OpenWater;
  in.soil_resistance = (*soilResistance_)[i][j];
  in.wind = (*wind_)[i][j];
  in.temperature = t_degc;
  in.fraction = fraction;
  in.pressure = airPressure_ ? (*airPressure_)[i][j] : AirPressureAt((*elevation_)[i][j], t_degc);
  in.vapour_pressure = vapourPressure_ ? (*vapourPressure_)[i][j]
                                       : (*humidity_)[i][j] * MagnusSaturationVapourPressure(t_degc);
  if (vegetationLayers > 1 && multilayerLanduse_ && multilayerTable_) {
    const double entry = (*multilayerLanduse_)[i][j];
    if (entry >= 1 && entry < static_cast<double>(multilayerTable_->size())) {
      const MultilayerLanduseRecord& r = (*multilayerTable_)[static_cast<std::size_t>(entry)];
      in.k_extinct = r.k_extinct;
      in.lai_scale = r.LAI_scale;
    }
  }
  in.lai_above = lai_above;
  in.sunshine = sunshine;
  in.net_shortwave = net_shortwave;
  in.net_radiation = netRadiationGiven && radiation_ ? (*radiation_)[i][j] : 0;
  in.diffuse_fraction = radiationCoef[0];
  in.step_radiation_factor = stepRadiationFactor;
  in.interval_min = TimeInterval;
  const PenmanMonteithRates rates = PenmanMonteithRatesOf(in, state);
  soil = rates.soil;
  interception = rates.interception;
  return rates.transpiration;
}
