#pragma once

// The snow pack of one cell over one time step or one part of it: the rain/snow split of the water
// input, accumulation, and melt or refreezing by the snow method. The functions read the inputs of
// the cell and write only the values of that cell, so the parallel cell loop calls them without
// locks and without allocating.

namespace snow {

constexpr double kMeltingPointK = 273.16;
constexpr double kHeatCapacitySnow = 2100;        // J/(kg K)
constexpr double kHeatCapacityWater = 4180;       // J/(kg K)
constexpr double kLatentHeatFusion = 337500;      // J/kg
constexpr double kLatentHeatSublimation = 2835500;  // J/kg
constexpr double kStefanBoltzmann = 5.67e-8;      // W/(m2 K4)

// Melt approach of a snow method number (1..14).
enum class MeltApproach { kNone, kTemperatureIndex, kTemperatureWindIndex, kCombination, kEnergyBalance };
MeltApproach ApproachOf(int method);
bool UsesSlides(int method);      // methods 6, 7, 8, 9, 12, 14
bool UsesDeposition(int method);  // methods 7, 9, 10, 11, 13, 14
inline bool IsEnergyBalance(int method) { return ApproachOf(method) == MeltApproach::kEnergyBalance; }

// Parameters of the section and of the step, read-only in the cell loop.
struct SnowParameters {
  int method = 1;
  double transzone = 0;  // half width of the rain/snow transition, degC
  double T0R = 0;        // rain/snow threshold, degC
  double T0 = 0;         // melt threshold, degC
  double CRFR = 0;       // refreezing coefficient
  double C0 = 0;         // degree-day factor, mm/(degC day)
  double C1 = 0;         // wind-independent melt factor, mm/(degC day)
  double C2 = 0;         // wind-dependent melt factor, mm/(degC day m/s)
  double LWINcorr = 1;   // correction of the incoming long wave radiation
  double LWOUTcorr = 1;  // correction of the outgoing long wave radiation
  double EnBalScaling = 1;
  double dt_min = 60;         // time interval, minutes
  double steps_per_day = 24;  // 1440 / dt_min
  double nodata = -9999;
  double rmf = 1;  // seasonal radiation melt factor of the step
};

// Inputs of the cell besides the air temperature, read-only. The optional ones carry a flag.
struct SnowCellInputs {
  bool open_water = false;      // lake cell with a pond: all input falls as rain
  double deposition_index = 0;  // deposition methods
  double wind_speed = 0;        // m/s
  double vapour_pressure = 0;   // hPa, method 4
  double humidity = 0;          // relative humidity (fraction as given by "air_humidity")
  double cloudiness = 0;        // 0..1
  double global_radiation = 0;  // "AspectCorrectedGlobalRadiation" of the step
  double albedo = 0;
  double elevation_m = 0;
  bool has_exposure = false;
  double exposure = 1;  // exposure-correction factor of the radiation correction
  bool has_surface_temperature = false;
  double surface_temperature = 0;  // measured, degC or K (below 100 counts as degC)
};

// Water input of the cell and its split, the cells of the water-input grid, "snow_fraction" and
// "rain_fraction"; mm per step.
struct SnowSplit {
  double water_input = 0;
  double snow = 0;
  double rain = 0;
};

// One snow pack: storages in mm water equivalent, temperatures in K (nodata when unknown).
struct SnowPack {
  double solid = 0;
  double liquid = 0;
  double total = 0;
  double pack_temperature = 0;
  double surface_temperature = 0;
  double evaporation = 0;  // sublimation of the call, mm (energy balance only)
};

// Share of the water input falling as snow at air temperature t_air (degC).
double SnowFraction(double t_air, double T0R, double transzone, bool open_water);

// Degree-day melt, mm: c (mm/(degC day)) * (t_air - t0) / steps_per_day above t0, 0 otherwise.
double DegreeDayMelt(double t_air, double t0, double c, double steps_per_day);

// Saturation vapour pressure over ice, hPa, at t_c degC.
double SatVapourPressureIce(double t_c);

// Advances the pack over step fraction b (1: the whole step) at air temperature t_air (degC).
// glacier_part false splits the water input (with deposition for the deposition methods, writing
// the raised input back); true takes the split as it stands. snow_fraction receives the share of
// snow. Returns the potential melt of the call, mm; the caller moves it from solid to liquid.
double CalcSnowCell(const SnowParameters& p, const SnowCellInputs& in, double t_air, double b, bool glacier_part,
                    SnowSplit& split, SnowPack& pack, double& snow_fraction);

// Moves melt (mm) from the solid to the liquid storage and releases the liquid water beyond the
// holding capacity cwh * solid. Returns the outflow, mm; transferred receives the melt moved.
double TransferMelt(double melt, double cwh, SnowPack& pack, double& transferred);

}  // namespace snow
