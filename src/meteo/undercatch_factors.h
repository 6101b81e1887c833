#pragma once

// Gauge undercatch of precipitation: a measured amount P stands for c(T, u) * P, with the factor
// of rain, rain_constant + rain_slope * u, when the air temperature T is above the threshold, and
// that of snow, snow_constant + snow_slope * u, otherwise (u the wind speed).
struct UndercatchFactors {
  double thresholdTemperature = 0;  // degC
  double rainConstant = 1;
  double rainSlope = 0;  // per m/s
  double snowConstant = 1;
  double snowSlope = 0;  // per m/s

  // t_air in degC, wind in m/s.
  double Factor(double t_air, double wind) const {
    return t_air > thresholdTemperature ? rainConstant + rainSlope * wind : snowConstant + snowSlope * wind;
  }
  // A temperature that makes precipitation rain.
  double RainTemperature() const { return thresholdTemperature + 1; }
};
