// Melt of the ice and firn of one glacier cell.
#include "snow/glacier_melt.h"

namespace snow {

double GlacierSnowMeltRate(const GlacierMeltParameters& p, double t_air, double radiation) {
  if (!(t_air > p.T0)) return 0;
  const double excess = t_air - p.T0;
  if (p.method == 2 || p.method == 12) return (p.MF / p.steps_per_day + p.asnow * radiation) * excess;
  return p.DDFsnow * excess / p.steps_per_day;
}

IceFirnMelt IceAndFirnMelt(const GlacierMeltParameters& p, double t_air, double radiation, double debris,
                           double glacier_value, double firn_mm, double pack_melt) {
  IceFirnMelt melt;
  if (!(t_air > p.T0)) return melt;
  const double excess = t_air - p.T0;
  const double n = p.steps_per_day;
  const bool radiation_method = p.method == 2 || p.method == 12 || p.method == 13;
  const double ice_rate = radiation_method ? (p.MF / n + p.aice * radiation) * excess : p.DDFice * excess / n;
  const double firn_rate = radiation_method ? (p.MF / n + p.asnow * radiation) * excess : p.DDFfirn * excess / n;
  bool ice = false;
  bool firn = false;
  if (p.method <= 2) {
    ice = glacier_value == 1;
    firn = glacier_value == 2;
  } else {
    ice = !(firn_mm > 0);
    firn = firn_mm > 0;
  }
  if (ice) melt.ice = debris * p.debris_scaling * ice_rate - pack_melt;
  if (firn) melt.firn = firn_rate - pack_melt;
  if (melt.ice < 0) melt.ice = 0;
  if (melt.firn < 0) melt.firn = 0;
  return melt;
}

double TakeFirnMelt(double firn_melt, double* layers, int levels, double nodata) {
  double rest = firn_melt;
  for (int l = 1; l <= levels && rest > 0; ++l) {
    double& layer = layers[l];
    if (layer == nodata) layer = 0;
    if (layer >= rest) {
      layer -= rest;
      rest = 0;
    } else {
      rest -= layer;
      layer = 0;
    }
  }
  double sum = 0;
  for (int l = 1; l <= levels; ++l) sum += layers[l] == nodata ? 0 : layers[l];
  layers[0] = sum;
  return rest;
}

}  // namespace snow
