// Snow pack computation of one cell: rain/snow split, accumulation, degree-day, temperature-wind,
// combination and energy-balance melt, refreezing and sublimation.
#include "snow/snow_pack.h"

#include <algorithm>
#include <cmath>

namespace snow {

MeltApproach ApproachOf(int method) {
  switch (method) {
    case 1: case 8: case 9: case 10: return MeltApproach::kTemperatureIndex;
    case 2: case 12: case 13: case 14: return MeltApproach::kTemperatureWindIndex;
    case 3: case 4: return MeltApproach::kCombination;
    case 5: case 6: case 7: case 11: return MeltApproach::kEnergyBalance;
    default: return MeltApproach::kNone;
  }
}

bool UsesSlides(int method) {
  return method == 6 || method == 7 || method == 8 || method == 9 || method == 12 || method == 14;
}

bool UsesDeposition(int method) {
  return method == 7 || method == 9 || method == 10 || method == 11 || method == 13 || method == 14;
}

double SnowFraction(double t_air, double T0R, double transzone, bool open_water) {
  if (open_water) return 0;
  if (t_air > T0R + transzone) return 0;
  if (t_air <= T0R - transzone) return 1;  // with transzone 0 no division is reached
  return (T0R + transzone - t_air) / (2 * transzone);
}

double DegreeDayMelt(double t_air, double t0, double c, double steps_per_day) {
  return t_air > t0 ? c * (t_air - t0) / steps_per_day : 0.0;
}

double SatVapourPressureIce(double t_c) { return 6.1078 * std::exp(21.874 * t_c / (t_c + 265.5)); }

double TransferMelt(double melt, double cwh, SnowPack& pack, double& transferred) {
  transferred = std::min(melt, pack.solid);
  pack.liquid += transferred;
  pack.solid -= transferred;
  const double capacity = pack.solid * cwh;
  if (pack.liquid > capacity) {
    const double outflow = pack.liquid - capacity;
    pack.liquid = capacity;
    return outflow;
  }
  return 0;
}

namespace {

// Terms of the energy balance that do not depend on the surface temperature; fluxes in W/m2.
struct EnergyTerms {
  double ea = 0;   // vapour pressure of the air, hPa
  double fu = 0;   // wind function
  double Qs = 0;   // short wave
  double Qi = 0;   // incoming long wave
  double Qp = 0;   // heat of precipitation
  double Tk = 0;   // air temperature, K
  double lwout = 1;

  double Qo(double ts) const { return -lwout * kStefanBoltzmann * std::pow(ts, 4); }
  double H(double ts) const { return 18.85 * fu * (Tk - ts); }
  double L(double ts) const {
    const double ei = 6.1071 * std::exp(22.4429 * (ts - kMeltingPointK) / (ts - kMeltingPointK + 172.44));
    return 32.82 * fu * (ea - ei);
  }
  // Latent heat over a melting surface.
  double L0() const { return 32.82 * fu * (ea - 6.1071); }
};

EnergyTerms MakeEnergyTerms(const SnowParameters& p, const SnowCellInputs& in, double t_air, const SnowSplit& split) {
  EnergyTerms e;
  e.Tk = t_air + kMeltingPointK;
  const double es = e.Tk <= kMeltingPointK ? 6.1071 * std::exp(22.4429 * t_air / (t_air + 172.44))
                                           : 6.1078 * std::exp(17.08085 * t_air / (t_air + 234.175));
  e.ea = es * in.humidity;
  const double c = in.cloudiness;
  double k = 0.24;
  if (split.water_input == 0) k = c <= 0.2 ? 0.08 : (c < 0.6 ? 0.17 : 0.2);
  e.fu = 0.098 * in.wind_speed + 0.18;
  e.Qs = (1 - in.albedo) * in.global_radiation * 60 / p.dt_min;
  e.Qi = (0.61 + 0.05 * std::sqrt(e.ea)) * p.LWINcorr * kStefanBoltzmann * std::pow(e.Tk, 4) * (1 + k * c * c);
  e.lwout = p.LWOUTcorr;
  const double seconds = 60 * p.dt_min;
  e.Qp = (e.Tk - kMeltingPointK) * kHeatCapacityWater * split.rain / seconds +
         (e.Tk - kMeltingPointK) * kHeatCapacitySnow * split.snow / seconds;
  return e;
}

// Wet-bulb temperature (degC) at air temperature t_air (degC), vapour pressure ea and pressure p (hPa).
double WetBulbTemperature(double t_air, double ea, double pressure) {
  const double w = 0.622 * ea / (pressure - ea);
  const double y = std::log(pressure * w / ((w + 0.622) * 6.112));
  const double td = 272.62 * y / (22.46 - y);
  double tw = (td + 2 * t_air) / 3;
  double step = (t_air + tw) / 2;
  for (int i = 0; i < 15; ++i) {
    const double g = 6.1115 * std::exp(22.46 * tw / (tw + 272.62)) -
                     0.00066 * pressure * (t_air - tw) * (1 + 0.00115 * tw);
    step = g > ea ? -step : std::fabs(step) / 2;
    tw += step;
    if (std::fabs(step) <= 0.025) break;
  }
  return tw;
}

void ClearTemperatures(SnowPack& pack, double nodata) {
  pack.pack_temperature = nodata;
  pack.surface_temperature = nodata;
}

// Melt (mm) of a pack with solid snow at t_air above T0. ts and tp are the temperatures of the
// start of the call (K).
double EnergyBalanceMelt(const SnowParameters& p, const SnowCellInputs& in, double t_air, double b,
                         const SnowSplit& split, SnowPack& pack, double ts, double tp) {
  const EnergyTerms e = MakeEnergyTerms(p, in, t_air, split);
  if (!in.has_surface_temperature) ts = kMeltingPointK;
  const double seconds = 60 * p.dt_min * b;
  const double l0 = e.L0();
  double evaporation = l0 * seconds / kLatentHeatSublimation;
  const double q = (e.Qs + e.Qi + e.Qo(ts) + e.H(ts) + l0 + e.Qp + 1) * p.EnBalScaling;
  if (q > 0) {
    if (pack.liquid <= 0) {
      tp += q * seconds / (pack.solid * kHeatCapacitySnow);
    } else {
      tp += (pack.solid / pack.total) * q * seconds / (pack.solid * kHeatCapacitySnow) +
            (pack.liquid / pack.total) * q * seconds / (pack.liquid * kHeatCapacityWater);
    }
  }
  double melt = 0;
  if (tp > kMeltingPointK) {
    const double pressure = 1013.25 * std::pow(1 - 0.0065 * in.elevation_m / 288.15, 5.255);
    const double tw = WetBulbTemperature(t_air, e.ea, pressure);
    const double excess_heat = (tp - kMeltingPointK) * kHeatCapacitySnow * pack.solid;  // J/m2
    // The excess heat comes from a balance over this call's share of the step already: it is
    // not scaled by that share a second time.
    if (tw <= 0) {
      evaporation -= excess_heat / kLatentHeatSublimation;
    } else {
      melt = excess_heat / kLatentHeatFusion;
    }
    tp = kMeltingPointK;
  }
  if (evaporation < 0) {
    pack.solid += evaporation;
    if (pack.solid < 0) {
      pack.liquid += pack.solid;
      pack.solid = 0;
      if (pack.liquid < 0) {
        evaporation -= pack.liquid;
        pack.liquid = 0;
      }
    }
    pack.total = pack.solid + pack.liquid;
    pack.evaporation = -evaporation;
  }
  pack.surface_temperature = ts;
  pack.pack_temperature = tp;
  if (pack.total <= 0) ClearTemperatures(pack, p.nodata);
  return melt;
}

// Pack at t_air at or below T0: surface temperature iteration, heat conduction into the pack,
// sublimation and refreezing.
void EnergyBalanceCold(const SnowParameters& p, const SnowCellInputs& in, double t_air, double b,
                       const SnowSplit& split, SnowPack& pack, double ts_state, double tp) {
  if (pack.solid <= 0) {
    ClearTemperatures(pack, p.nodata);
    return;
  }
  const EnergyTerms e = MakeEnergyTerms(p, in, t_air, split);
  double ts;
  if (pack.liquid > 0 || e.Tk > kMeltingPointK + 2) {
    ts = kMeltingPointK;
  } else {
    ts = in.has_surface_temperature ? ts_state : e.Tk - 2;
  }
  double step = -10;
  double previous = 0;
  bool bisecting = false;
  double q = 0;
  double l = 0;
  for (int i = 1;; ++i) {
    l = e.L(ts);
    q = e.Qs + e.Qi + e.Qo(ts) + e.H(ts) + l + e.Qp + 1;
    if (std::fabs(q) <= 0.25 || i == 151 || pack.liquid > 0) break;
    if (i > 1 && ((q < 0 && previous > 0) || (q >= 0 && previous <= 0))) {
      const double r = std::fabs(q / (q - previous));
      step = r < 1 ? -r * step : -0.5 * step;
      bisecting = true;
    } else if (i == 1 && q >= 0) {
      step = -step;
    } else if (bisecting) {
      step *= 0.5;
    }
    ts += step;
    if (in.has_surface_temperature) break;
    previous = q;
  }
  if (!in.has_surface_temperature) {
    if (e.Tk - ts > 13) {
      ts = e.Tk - 13;
      l = e.L(ts);
    }
    if (ts > kMeltingPointK) {
      ts = kMeltingPointK;
      l = e.L0();
    }
  }
  const double seconds = 60 * p.dt_min * b;
  // Heat conduction from the surface into the pack, never beyond the surface temperature.
  const double conducted = tp + 0.3 * (ts - tp) * (2 * 0.3 * 60 * 1000 * p.dt_min * b) /
                                    (kHeatCapacitySnow * pack.total * pack.total);
  tp = tp < ts ? std::min(conducted, ts) : std::max(conducted, ts);
  tp = std::min(tp, kMeltingPointK);
  double evaporation = l * seconds / kLatentHeatSublimation;
  pack.solid -= evaporation;
  bool dried_out = false;
  if (pack.solid < 0) {
    pack.liquid += pack.solid;
    pack.solid = 0;
    if (pack.liquid < 0) {
      evaporation += pack.liquid;
      pack.liquid = 0;
      dried_out = true;
    }
  }
  if (!dried_out) {
    const double refreeze = -q * seconds / kLatentHeatFusion;
    if (refreeze > 0 && pack.liquid > 0) {
      if (pack.liquid >= refreeze) {
        pack.liquid -= refreeze;
        pack.solid += refreeze;
      } else {
        const double liquid = pack.liquid;
        pack.solid += liquid;
        tp -= (refreeze - liquid) * kLatentHeatFusion / (pack.solid * kHeatCapacitySnow);
        pack.liquid = 0;
        tp = std::min(std::max(tp, ts - 3), kMeltingPointK);
      }
    }
  }
  pack.total = pack.solid + pack.liquid;
  pack.evaporation = evaporation;
  pack.surface_temperature = ts;
  pack.pack_temperature = tp;
  if (pack.total <= 0) ClearTemperatures(pack, p.nodata);
}

}  // namespace

double CalcSnowCell(const SnowParameters& p, const SnowCellInputs& in, double t_air, double b, bool glacier_part,
                    SnowSplit& split, SnowPack& pack, double& snow_fraction) {
  // 1. Share of snow.
  const double s = SnowFraction(t_air, p.T0R, p.transzone, in.open_water);
  snow_fraction = s;
  // 2. Split of the input; deposition raises the input and the snow of the cell.
  if (!glacier_part) {
    split.snow = s * split.water_input;
    split.rain = (1 - s) * split.water_input;
    if (UsesDeposition(p.method)) {
      const double deposited = in.deposition_index * split.snow;
      split.water_input += deposited;
      split.snow += deposited;
    }
  }
  // 3. Accumulation.
  pack.solid += split.snow * b;
  pack.liquid += split.rain * b;
  pack.total = pack.solid + pack.liquid;

  const MeltApproach approach = ApproachOf(p.method);
  const double n = p.steps_per_day;
  // 4. Temperatures of the energy balance, K; 0 or nodata in the state count as missing.
  double ts = 0;
  double tp = 0;
  if (p.method > 4) {
    const double tk = t_air + kMeltingPointK;
    ts = pack.surface_temperature;
    if (ts == p.nodata || ts == 0) {
      ts = tk - 3;
      pack.surface_temperature = ts;
    }
    if (in.has_surface_temperature) {
      ts = in.surface_temperature < 100 ? in.surface_temperature + kMeltingPointK : in.surface_temperature;
    }
    ts = std::min(ts, kMeltingPointK);
    tp = pack.pack_temperature;
    if (tp == p.nodata || tp == 0) tp = std::min(tk, kMeltingPointK);
  }

  if (t_air > p.T0) {
    // 5. Melt conditions.
    if (pack.solid <= 0) {
      if (approach == MeltApproach::kEnergyBalance) ClearTemperatures(pack, p.nodata);
      return 0;
    }
    double melt = 0;
    switch (approach) {
      case MeltApproach::kTemperatureIndex:
        melt = p.C0 * (t_air - p.T0) / n;
        break;
      case MeltApproach::kTemperatureWindIndex:
        melt = (p.C1 + p.C2 * in.wind_speed) * (t_air - p.T0) / n;
        break;
      case MeltApproach::kCombination: {
        const double c = p.C1 + p.C2 * in.wind_speed;
        if (split.water_input > 2.4 / n) {
          // Rain on snow: heat of the rain, sensible and latent heat.
          const double e = p.method == 3 ? SatVapourPressureIce(t_air) : in.vapour_pressure;
          melt = 0.6 * t_air / n + c * t_air / n + (e - 6.11) * c / (0.662 * n) + 0.006 * split.water_input * t_air;
          if (melt < 0) {
            // Dry air (e below 6.11 hPa) or air just above T0 but below 0 degC: the pack loses heat
            // although rain falls. The deficit refreezes liquid water, at most what the pack holds,
            // as the refreezing of the cold branch does; nothing melts.
            const double refreeze = std::min(-melt * b, pack.liquid);
            pack.liquid -= refreeze;
            pack.solid += refreeze;
            return 0;
          }
        } else {
          const double f = in.has_exposure ? (1 + in.exposure) / 2 : 1.0;
          melt = (t_air - p.T0) * f * p.rmf / n;
        }
        break;
      }
      case MeltApproach::kEnergyBalance:
        // The balance is taken over this call's share of the step already.
        return EnergyBalanceMelt(p, in, t_air, b, split, pack, ts, tp);
      case MeltApproach::kNone:
        break;
    }
    return melt * b;
  }

  // 6. No melt.
  if (approach == MeltApproach::kCombination) {
    const double refreeze = std::fabs(p.CRFR * p.rmf * (t_air - p.T0) / n) * b;
    if (pack.liquid < refreeze) {
      pack.solid += pack.liquid;
      pack.liquid = 0;
    } else {
      pack.liquid -= refreeze;
      pack.solid += refreeze;
    }
  } else if (approach == MeltApproach::kEnergyBalance) {
    EnergyBalanceCold(p, in, t_air, b, split, pack, ts, tp);
  }
  return 0;
}

}  // namespace snow
