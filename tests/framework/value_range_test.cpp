#include "framework/value_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace value_range_test {

namespace {

constexpr double kHourly = 60;
constexpr double kDaily = 1440;

// The values users wrote in another unit, each judged by its row: impossible ones are refused,
// unusual ones warned of, both naming the slip with its reading; the right unit passes.
TEST(ValueRanges, UnitSlipsAreNamedWithBothReadings) {
  const struct {
    const char* section;
    const char* name;
    double value;
    double step_minutes;
    RangeLevel level;
    const char* named;      // part of the text ("" when usual)
    const char* not_named;  // a reading the text must not offer ("" none)
  } cases[] = {
      // snow
      {"[snow_model]", "T0R", 273.15, kDaily, RangeLevel::kImpossible, "looks like K (273.15 K = 0 degC)", "degF"},
      {"[snow_model]", "T0", 274.15, kHourly, RangeLevel::kImpossible, "looks like K (274.15 K = 1 degC)", ""},
      {"[snow_model]", "T0R", 1.5, kDaily, RangeLevel::kUsual, "", ""},
      {"[snow_model]", "CWH", 10, kDaily, RangeLevel::kImpossible, "looks like % (10 % = 0.1)", ""},
      {"[snow_model]", "CWH", 0.1, kDaily, RangeLevel::kUsual, "", ""},
      {"[snow_model]", "C0", 0.125, kHourly, RangeLevel::kUnusual,
       "looks like mm/(degC h) (0.125 mm/(degC h) = 3 mm/(degC day))", ""},
      {"[snow_model]", "C0", 0.125, kDaily, RangeLevel::kUnusual, "lies below the usual 0.8", "degC h"},
      {"[snow_model]", "C0", 3, kHourly, RangeLevel::kUsual, "", ""},
      {"[snow_model]", "C0", 0.003, kDaily, RangeLevel::kUnusual,
       "looks like m/(degC day) (0.003 m/(degC day) = 3 mm/(degC day))", ""},
      {"[snow_model]", "C1", 0.0625, kHourly, RangeLevel::kUnusual,
       "looks like mm/(degC h) (0.0625 mm/(degC h) = 1.5 mm/(degC day))", ""},
      {"[snow_model]", "C2", 0.0125, kHourly, RangeLevel::kUsual, "", ""},
      {"[snow_model]", "C2", 30, kDaily, RangeLevel::kImpossible, "lies above 20 mm/(degC day) per m/s", ""},
      {"[snow_model]", "RMFMAX", 0.003, kDaily, RangeLevel::kUnusual,
       "looks like m/(degC day) (0.003 m/(degC day) = 3 mm/(degC day))", "degC h"},
      {"[snow_model]", "RMFMIN", -1, kDaily, RangeLevel::kImpossible, "RMFMIN = -1 mm/(degC day) lies below 0", ""},
      {"[snow_model]", "CRFR", 50, kDaily, RangeLevel::kUnusual, "looks like % (50 % = 0.5)", ""},
      {"[snow_model]", "CRFR", -0.5, kDaily, RangeLevel::kImpossible, "lies below 0", ""},
      {"[snow_model]", "z0", 1, kDaily, RangeLevel::kUnusual, "looks like cm (1 cm = 0.01 m) or mm (1 mm = 0.001 m)",
       ""},
      {"[snow_model]", "z0", 0, kDaily, RangeLevel::kUsual, "", ""},
      // meteorological input
      {"station files", "global_radiation, largest", 3.2, kHourly, RangeLevel::kUnusual,
       "looks like MJ/m2 (3.2 MJ/m2 = 888.889 Wh/m2)", ""},
      {"station files", "global_radiation, largest", 870, kHourly, RangeLevel::kUsual, "", ""},
      {"station files", "wind_speed, mean", 12.6, kHourly, RangeLevel::kUnusual, "looks like km/h (12.6 km/h = 3.5 m/s)",
       ""},
      {"station files", "wind_speed", 130, kHourly, RangeLevel::kImpossible, "km/h (130 km/h = 36.1111 m/s)", ""},
      {"station files", "wind_speed, largest of a calm series", 45, kHourly, RangeLevel::kUnusual,
       "looks like km/h (45 km/h = 12.5 m/s)", ""},
      {"station files", "wind_speed, largest of a calm series", 21, kHourly, RangeLevel::kUsual, "", ""},
      {"interpolation sections", "scaling factor", -0.1, kDaily, RangeLevel::kImpossible, "lies below 0", ""},
      {"interpolation sections", "scaling factor", 0, kDaily, RangeLevel::kUsual, "", ""},
      {"interpolation sections", "scaling factor", 0.1, kDaily, RangeLevel::kUsual, "", ""},
      {"station files", "precipitation, yearly sum", 9000, kDaily, RangeLevel::kUnusual,
       "looks like 0.1 mm (9000 0.1 mm = 900 mm a year)", ""},
      {"station files", "precipitation", 1200, kHourly, RangeLevel::kImpossible, "lies above 422 mm in a step of 1 h",
       ""},
      {"station files", "temperature", 60.6, kDaily, RangeLevel::kImpossible,
       "looks like degF (60.6 degF = 15.8889 degC)", "K ("},
      {"station files", "temperature", 272.4, kDaily, RangeLevel::kImpossible, "looks like K (272.4 K = -0.75 degC)",
       "degF"},
      // land use
      {"[landuse_table]", "LAI", 45, kDaily, RangeLevel::kImpossible, "looks like x 10 (45 x 10 = 4.5 m2/m2)", ""},
      {"[landuse_table]", "Albedo", 23, kDaily, RangeLevel::kImpossible, "looks like % (23 % = 0.23)", ""},
      {"[landuse_table]", "RootDepth", 150, kDaily, RangeLevel::kImpossible, "looks like cm (150 cm = 1.5 m)", ""},
      {"[landuse_table]", "RootDepth", 30, kDaily, RangeLevel::kUnusual, "looks like cm (30 cm = 0.3 m)", ""},
      {"[landuse_table]", "RootDepth", 1.2, kDaily, RangeLevel::kUsual, "", ""},
      {"[landuse_table]", "Z0", 150, kDaily, RangeLevel::kImpossible,
       "looks like cm (150 cm = 1.5 m) or mm (150 mm = 0.15 m)", ""},
      {"[landuse_table]", "Z0", 0.02, kDaily, RangeLevel::kUsual, "", ""},
      {"[landuse_table]", "rsc", -5, kDaily, RangeLevel::kImpossible, "rsc = -5 s/m lies below 0 s/m", ""},
      {"[landuse_table]", "rs_evaporation", 9999, kDaily, RangeLevel::kUnusual, "lies above the usual 5000 s/m", ""},
      {"[landuse_table]", "TReduWet", 95, kDaily, RangeLevel::kImpossible, "looks like % (95 % = 0.95)", ""},
      {"[landuse_table]", "IntercepCap", 40, kDaily, RangeLevel::kUnusual, "looks like 0.1 mm (40 0.1 mm = 4 mm)",
       ""},
      // soil
      {"[soil_table]", "ksat", 36, kDaily, RangeLevel::kImpossible, "looks like mm/h (36 mm/h = 1e-05 m/s)", "m/day"},
      {"[soil_table]", "ksat", 8.64, kDaily, RangeLevel::kImpossible, "m/day (8.64 m/day = 0.0001 m/s)", ""},
      {"[soil_table]", "alpha", 0.036, kDaily, RangeLevel::kUnusual, "looks like 1/cm (0.036 1/cm = 3.6 1/m)", ""},
      {"[soil_table]", "alpha", 3.6, kDaily, RangeLevel::kUsual, "", ""},
      // routing and reservoirs
      {"[routing_model]", "Mh", 0.035, kDaily, RangeLevel::kImpossible,
       "looks like Manning n (0.035 Manning n = 28.5714 m^(1/3)/s)", ""},
      {"[routing_model]", "Mv", 25, kDaily, RangeLevel::kUsual, "", ""},
      {"[abstraction_rule_reservoir]", "volume step", -1000, kDaily, RangeLevel::kImpossible,
       "volume step = -1000 m3 is not above 0 m3", ""},
      {"[abstraction_rule_reservoir]", "volume step", 0, kDaily, RangeLevel::kImpossible, "is not above 0", ""},
      {"[abstraction_rule_reservoir]", "emptying time", 150000 / 4500.0 / 3600, kDaily, RangeLevel::kUnusual,
       "looks like l/s", ""},
      {"[routing_model]", "V0", 0.15, kDaily, RangeLevel::kUnusual, "looks like hm3 (0.15 hm3 = 150000 m3)", ""},
      {"[routing_model]", "V0", 0, kDaily, RangeLevel::kUsual, "", ""},
      // glaciers, permafrost and lakes
      {"[ice_firn]", "DDFice", 0.006, kDaily, RangeLevel::kUnusual,
       "looks like m/(degC day) (0.006 m/(degC day) = 6 mm/(degC day))", ""},
      {"[ice_firn]", "DDFice", 12, kHourly, RangeLevel::kUsual, "", ""},
      {"[permafrost]", "reduced k_sat", 8.64e-5, kDaily, RangeLevel::kUnusual,
       "looks like m/day (8.64e-05 m/day = 1e-09 m/s)", ""},
      {"[permafrost]", "reduced k_sat", 1e-7, kDaily, RangeLevel::kUsual, "", ""},
      {"[lake_model]", "Albedo_OpenWater", 8, kDaily, RangeLevel::kImpossible, "looks like % (8 % = 0.08)", ""},
      {"[lake_model]", "Albedo_OpenWater", 0.08, kDaily, RangeLevel::kUsual, "", ""},
      // the soil heat model: a lower boundary in K, a heat capacity in kJ/(kg K)
      {"[heat_transfer]", "dTModLowBoundBase", 285.15, kDaily, RangeLevel::kImpossible,
       "looks like K (285.15 K = 12 degC)", ""},
      {"[heat_transfer]", "dTModCDrySoil", 0.8, kDaily, RangeLevel::kImpossible,
       "looks like kJ/(kg K) (0.8 kJ/(kg K) = 800 J/(kg K))", ""},
      {"[heat_transfer]", "dTModKmin", 1e-10, kDaily, RangeLevel::kUsual, "", ""},
      // the groundwater solver: a tolerance in mm, a relaxation factor that diverges
      {"[groundwater_flow]", "maxerror_allowed", 1, kDaily, RangeLevel::kUnusual, "looks like mm (1 mm = 0.001 m)",
       ""},
      {"[groundwater_flow]", "sor-parameter", 2.5, kDaily, RangeLevel::kImpossible, "lies above 2", ""},
      {"[groundwater_flow]", "sor-parameter", 0, kDaily, RangeLevel::kUsual, "", ""},
      // surface routing: a crop depth in mm, a sub-step in minutes
      {"[SurfaceRoutingModel]", "crop roughness depth", 5, kDaily, RangeLevel::kUnusual,
       "looks like cm (5 cm = 0.05 m) or mm (5 mm = 0.005 m)", ""},
      {"[SurfaceRoutingModel]", "shortest inner sub-step", 0.5, kDaily, RangeLevel::kUnusual,
       "looks like min (0.5 min = 30 s)", ""},
      // runoff of the soil model: a daily maximum baseflow in an hourly run, storage constants in minutes
      {"[unsatzon_model]", "QB-Red.Faktor", 1, kHourly, RangeLevel::kUnusual,
       "looks like mm a day (1 mm a day = 0.0416667 mm per step)", ""},
      {"[unsatzon_model]", "QB-Red.Faktor", 1, kDaily, RangeLevel::kUsual, "", ""},
      {"[unsatzon_model]", "kelsqd", 1440, kDaily, RangeLevel::kUnusual, "looks like min (1440 min = 24 h)", ""},
      {"[unsatzon_model]", "SnowRunoff_fraction", 10, kDaily, RangeLevel::kImpossible, "looks like % (10 % = 0.1)",
       ""},
      // land use: fix-point days written as months, the phenology's shift per 100 m
      {"[landuse_table]", "JulDays, last", 12, kDaily, RangeLevel::kUnusual,
       "looks like months (12 months = 366 day of the year)", ""},
      {"[landuse_table]", "JulDays, last", 330, kDaily, RangeLevel::kUsual, "", ""},
      {"[landuse_table]", "AltDep", 2.5, kDaily, RangeLevel::kImpossible,
       "looks like days per 100 m (2.5 days per 100 m = 0.025 days per m)", ""},
      // land use: the dry suction in hPa, the crops' resistance to overland flow in cm, mm, % or Manning n
      {"[landuse_table]", "HReduDry", 345, kDaily, RangeLevel::kUnusual,
       "looks like hPa or cm (345 hPa or cm = 3.45 m)", ""},
      {"[landuse_table]", "HReduDry", 3.45, kDaily, RangeLevel::kUsual, "", ""},
      {"[landuse_table]", "RootDist", -2, kDaily, RangeLevel::kImpossible, "lies below -1", ""},
      {"[landuse_table]", "SoilTillage", 400, kDaily, RangeLevel::kImpossible, "lies above 366 day of the year", ""},
      {"[landuse_table]", "SR_StemDiameter", 3, kDaily, RangeLevel::kUnusual,
       "looks like cm (3 cm = 0.03 m) or mm (3 mm = 0.003 m)", ""},
      {"[landuse_table]", "SR_StemDiameter", 10, kDaily, RangeLevel::kImpossible, "looks like mm (10 mm = 0.01 m)",
       "cm ("},
      {"[landuse_table]", "SR_ResidCovrg", 30, kDaily, RangeLevel::kImpossible, "looks like % (30 % = 0.3)", ""},
      {"[landuse_table]", "SR_CropDistX", 30, kDaily, RangeLevel::kUnusual, "looks like cm (30 cm = 0.3 m)", ""},
      {"[landuse_table]", "SR_CropDistY", 0, kDaily, RangeLevel::kImpossible, "is not above 0", ""},
      {"[landuse_table]", "SR_K_ST", 0.05, kDaily, RangeLevel::kUnusual,
       "looks like Manning n (0.05 Manning n = 20 m^(1/3)/s)", ""},
      {"[landuse_table]", "SR_rough_coeff1", -5, kDaily, RangeLevel::kUsual, "", ""},
      // routing elements and abstractions
      {"[routing_model]", "L", 2.2, kDaily, RangeLevel::kUnusual, "looks like km (2.2 km = 2200 m)", ""},
      {"[routing_model]", "I", 4, kDaily, RangeLevel::kUnusual, "looks like % (4 % = 0.04 m/m)", ""},
      {"[routing_model]", "kh", 600, kDaily, RangeLevel::kUnusual, "looks like min (600 min = 10 h)", ""},
      {"[routing_model]", "Th", 60, kDaily, RangeLevel::kUnusual, "looks like cm (60 cm = 0.6 m)", ""},
      {"[routing_model]", "AL fraction", 50, kDaily, RangeLevel::kImpossible, "looks like % (50 % = 0.5)", ""},
      // irrigation: suctions in hPa, a share in %, amounts in m
      {"[irrigation_table]", "psi_dry", 600, kDaily, RangeLevel::kUnusual, "looks like hPa or cm (600 hPa or cm = 6 m)",
       ""},
      {"[irrigation_table]", "psi_wet", 0, kDaily, RangeLevel::kUsual, "", ""},
      {"[irrigation_table]", "min(ETR/ETP)", 70, kDaily, RangeLevel::kImpossible, "looks like % (70 % = 0.7)", ""},
      {"[irrigation_table]", "amount", 0.015, kDaily, RangeLevel::kUnusual,
       "looks like m (0.015 m = 15 mm per day)", ""},
      {"[irrigation_table]", "amount", 20, kDaily, RangeLevel::kUsual, "", ""},
      {"[irrigation]", "flow control parameter", 2, kDaily, RangeLevel::kImpossible, "lies above 1", ""},
      // interception: the layer per unit of leaf area in m or tenths of a mm
      {"[interception_model]", "water layer per unit of leaf area index", 0.0002, kDaily, RangeLevel::kUnusual,
       "looks like m (0.0002 m = 0.2 mm)", "0.1 mm ("},
      {"[interception_model]", "water layer per unit of leaf area index", 3, kDaily, RangeLevel::kUnusual,
       "looks like 0.1 mm (3 0.1 mm = 0.3 mm)", ""},
      {"[interception_model]", "water layer per unit of leaf area index", 0.35, kDaily, RangeLevel::kUsual, "", ""},
      // silting-up: a rain pause in hours
      {"[SiltingUpModel]", "minimum rain pause", 24, kDaily, RangeLevel::kUnusual, "looks like h (24 h = 1 days)", ""},
      {"[SiltingUpModel]", "minimum rain pause", 2, kDaily, RangeLevel::kUsual, "", ""},
      {"[radiation_correction]", "scaling of the temperature correction", -1, kDaily, RangeLevel::kImpossible,
       "lies below 0 degC", ""},
      {"[region_transition_distance]", "transition distance", 0.5, kDaily, RangeLevel::kUnusual,
       "looks like km (0.5 km = 500 m)", ""},
      {"[region_transition_distance]", "transition distance", 0, kDaily, RangeLevel::kUsual, "", ""},
      // section switches and the precipitation correction
      {"[precipitation_correction]", "threshold temperature", 274.15, kDaily, RangeLevel::kImpossible,
       "looks like K (274.15 K = 1 degC)", ""},
      {"[output_interval]", "discharge unit", 2, kDaily, RangeLevel::kImpossible, "lies above 1", ""},
      // grids and places
      {"[zone_grid]", "cellsize", 0.1, kDaily, RangeLevel::kUnusual, "looks like km (0.1 km = 100 m)", ""},
      {"[elevation_model]", "elevation", 29000, kDaily, RangeLevel::kImpossible,
       "looks like feet (29000 feet = 8839.2 m)", ""},
      {"[coordinates]", "longitude from the time zone's meridian", 47.1 - 15, kDaily, RangeLevel::kUnusual,
       "lies above the usual 30 degrees", ""},
      {"observed discharge", "observed mean over simulated mean", 1100, kDaily, RangeLevel::kUnusual,
       "looks like l/s (1100 l/s = 1.1)", ""},
      // the soil-water iteration: a tolerance in %, one no pass meets (taken, with a WARNING), one
      // no change of a water content reaches
      {"[unsatzon_tuning]", "max_error", 0.1, kDaily, RangeLevel::kUnusual, "looks like % (0.1 % = 0.001 m3/m3)", ""},
      {"[unsatzon_tuning]", "max_error", -1e-300, kDaily, RangeLevel::kUnusual, "lies below the usual 1e-10", ""},
      {"[unsatzon_tuning]", "max_error", 5, kDaily, RangeLevel::kImpossible, "lies above 1 m3/m3", ""},
      {"[unsatzon_tuning]", "max_error", 1e-5, kDaily, RangeLevel::kUsual, "", ""},
      {"[unsatzon_tuning]", "max_iterations", 3, kDaily, RangeLevel::kUnusual, "lies below the usual 10", ""},
      // the canopy of several layers: an extinction in %, a negative resistance
      {"[multilayer_landuse]", "k_extinct", 50, kDaily, RangeLevel::kImpossible, "looks like % (50 % = 0.5)", ""},
      {"[multilayer_landuse]", "k_extinct", 0.5, kDaily, RangeLevel::kUsual, "", ""},
      {"[multilayer_landuse]", "LAI_scale", -10, kDaily, RangeLevel::kImpossible, "lies below 0 s/m", ""},
      // sub-steps (0 is named by the check of the intervals), tracers, regional weights in %
      {"[soil_surface_groundwater_substeps]", "sub-step count", 0, kDaily, RangeLevel::kUsual, "", ""},
      {"[soil_surface_groundwater_substeps]", "sub-step count", -4, kDaily, RangeLevel::kImpossible, "lies below 0",
       ""},
      {"[substance_transport]", "half_time", 0, kDaily, RangeLevel::kImpossible, "is not above 0 days", ""},
      {"[substance_transport]", "concentration", -2, kDaily, RangeLevel::kImpossible, "lies below 0", ""},
      {"[RegionalSuperposition]", "weight", 60, kDaily, RangeLevel::kImpossible, "looks like % (60 % = 0.6)", ""},
      // glaciers: a degree-day factor in the line of a radiation factor, a storage that grows
      {"[ice_firn]", "radiation factor", 6, kDaily, RangeLevel::kImpossible, "lies above 1 mm/(degC Wh/m2)", ""},
      {"[ice_firn]", "radiation factor", 0.005, kDaily, RangeLevel::kUsual, "", ""},
      {"[ice_firn]", "storage constant", -10, kDaily, RangeLevel::kImpossible, "lies below 0 steps", ""},
      {"[ice_firn]", "storage constant", 0, kDaily, RangeLevel::kUsual, "", ""},
      // gradients of the interpolation written per 100 m
      {"interpolation sections", "precipitation gradient", 0.5, kHourly, RangeLevel::kImpossible,
       "looks like mm per 100 m (0.5 mm per 100 m = 0.005 mm per m)", ""},
      {"interpolation sections", "precipitation gradient", 0.005, kDaily, RangeLevel::kUsual, "", ""},
      {"interpolation sections", "fraction gradient", 0.05, kDaily, RangeLevel::kImpossible,
       "looks like per 100 m (0.05 per 100 m = 0.0005 per m)", ""},
      {"interpolation sections", "wind speed gradient", 0.5, kDaily, RangeLevel::kImpossible,
       "looks like m/s per 100 m (0.5 m/s per 100 m = 0.005 m/s per m)", ""},
      // dates, counts and codes
      {"[model_time]", "day", 45, kDaily, RangeLevel::kUnusual, "lies above the usual 31", ""},
      {"[model_time]", "month", 13, kDaily, RangeLevel::kImpossible, "lies above 12", ""},
      {"[output_list]", "subbasin code", 40000, kDaily, RangeLevel::kUnusual, "lies above the usual 32767", ""},
      {"[standard_grids]", "fillcode", 3, kDaily, RangeLevel::kImpossible, "lies above 2", ""},
      {"[coordinates]", "hours from data time to local time", 30, kDaily, RangeLevel::kImpossible,
       "lies above 24 h", ""},
      {"[SpinUp]", "repeatCnt", 0, kDaily, RangeLevel::kUsual, "", ""},
      // values of bare number lines and of lines of several values
      {"[routing_model]", "largest specific discharge", 5, kDaily, RangeLevel::kUnusual,
       "looks like m3/s/km2 (5 m3/s/km2 = 5000 l/s/km2)", ""},
      {"[routing_model]", "smallest specific discharge", 0, kDaily, RangeLevel::kImpossible, "is not above 0", ""},
      {"[routing_model]", "sub-intervals", 24, kHourly, RangeLevel::kUsual, "", ""},
      {"[routing_model]", "gauge column", -1, kDaily, RangeLevel::kImpossible, "lies below 0", ""},
      {"[evapotranspiration]", "transmissivity mean", 70, kDaily, RangeLevel::kImpossible,
       "looks like % (70 % = 0.7)", ""},
      {"[evapotranspiration]", "amplitudeScaleHeight", 1, kDaily, RangeLevel::kUnusual,
       "looks like km (1 km = 1000 m)", ""},
      {"[evapotranspiration]", "amplitudeScaleHeight", 0, kDaily, RangeLevel::kImpossible, "is not above 0", ""},
      {"[evapotranspiration]", "fh", 3, kDaily, RangeLevel::kImpossible, "looks like mm/kPa (3 mm/kPa = 0.3 mm/hPa)",
       ""},
      {"[evapotranspiration]", "temperature amplitude", -5, kDaily, RangeLevel::kImpossible, "lies below 0", ""},
      {"[evapotranspiration]", "PEC", 0.21, kDaily, RangeLevel::kUsual, "", ""},
      {"[snow_model]", "EnBalScaling", 100, kHourly, RangeLevel::kImpossible, "looks like % (100 % = 1)", ""},
      {"[unsatzon_model]", "ini_gw_level", 2, kDaily, RangeLevel::kUsual, "", ""},
      {"[unsatzon_model]", "ini_gw_level", 200, kDaily, RangeLevel::kUnusual, "lies above the usual 50", ""},
      {"[SiltingUpModel]", "A", -1, kDaily, RangeLevel::kImpossible, "lies below 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.name + " = " + RangeNumber(c.value));
    const RangeVerdict verdict = JudgeValue(ValueRangeOf(c.section, c.name), c.value, c.step_minutes);
    EXPECT_EQ(verdict.level, c.level) << verdict.text;
    EXPECT_NE(verdict.text.find(c.named), std::string::npos) << verdict.text;
    if (*c.not_named != '\0') {
      EXPECT_EQ(verdict.text.find(c.not_named), std::string::npos) << verdict.text;
    }
    if (c.level == RangeLevel::kUnusual) {
      EXPECT_NE(verdict.text.find("the run takes it as"), std::string::npos);
    }
  }
}

TEST(ValueRanges, BoundsAreInclusiveUnlessExcludedAndNotANumberIsRefused) {
  const ValueRange& cwh = ValueRangeOf("[snow_model]", "CWH");
  EXPECT_EQ(JudgeValue(cwh, 0).level, RangeLevel::kUsual);
  EXPECT_EQ(JudgeValue(cwh, 1).level, RangeLevel::kUnusual);
  EXPECT_EQ(JudgeValue(cwh, std::nan("")).level, RangeLevel::kImpossible);
  const ValueRange& alpha = ValueRangeOf("[soil_table]", "alpha");
  EXPECT_EQ(JudgeValue(alpha, 0).text, "alpha = 0 1/m is not above 0 1/m (" + std::string(alpha.why) + ")");
  EXPECT_THROW((void)ValueRangeOf("[snow_model]", "no such value"), std::logic_error);
}

// Every row is sound: its usual range lies within its possible range, and a name is not given
// twice in a section.
TEST(ValueRanges, EveryRowIsSound) {
  std::set<std::string> names;
  for (const ValueRange& row : AllValueRanges()) {
    SCOPED_TRACE(std::string(row.section) + " " + std::string(row.name));
    EXPECT_LE(row.lowest, row.usualLow);
    EXPECT_LE(row.usualLow, row.usualHigh);
    EXPECT_LE(row.usualHigh, row.highest);
    EXPECT_FALSE(row.why.empty());
    EXPECT_TRUE(names.insert(std::string(row.section) + "/" + std::string(row.name)).second);
  }
}

std::string Bounds(double low, double high, bool low_excluded) {
  const auto number = [](double v) { return std::isinf(v) ? std::string("any") : RangeNumber(v); };
  return (low_excluded ? "above " : "") + number(low) + " .. " + number(high);
}

// The line of docs/control-file.md's table of units and ranges that shows row.
std::string DocumentedLine(const ValueRange& row) {
  std::string slips;
  for (const UnitSlip& slip : row.slips) {
    if (slip.unit.empty()) continue;
    slips += (slips.empty() ? "" : ", ") + std::string(slip.unit);
  }
  std::ostringstream line;
  line << "| " << row.section << " | `" << row.name << "` | " << (row.unit.empty() ? "-" : row.unit) << " | "
       << Bounds(row.lowest, row.highest, row.lowestExcluded) << " | " << Bounds(row.usualLow, row.usualHigh, false)
       << (row.zeroUsual ? " or 0" : "") << " | " << slips << " |";
  return line.str();
}

// docs/control-file.md shows the same rows as the program's table: every row in both, with the
// same unit, bounds and slips (bounds of a rain or radiation step are those of one hour).
TEST(ValueRanges, TheReferenceShowsTheProgramsTable) {
  std::ifstream doc(std::string(FLUMO_FIXTURES) + "/../../docs/control-file.md");
  ASSERT_TRUE(doc.good());
  std::set<std::string> documented;
  bool inside = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.starts_with("## Units and ranges of the values")) {
      inside = true;
    } else if (inside && line.starts_with("## ")) {
      break;
    } else if (inside && line.starts_with("| ") && !line.starts_with("| section") && !line.starts_with("|---")) {
      documented.insert(line);
    }
  }
  std::set<std::string> program;
  for (const ValueRange& row : AllValueRanges()) program.insert(DocumentedLine(row));
  for (const std::string& line : program) EXPECT_TRUE(documented.contains(line)) << "not in the docs: " << line;
  for (const std::string& line : documented) EXPECT_TRUE(program.contains(line)) << "not in the program: " << line;
}

// Every section of the reference (docs/control-file.md, its "### [section]" headings) that holds a
// number judges it by rows of the table: a new section without rows fails here. Sections of names
// alone need none.
TEST(ValueRanges, EverySectionWithNumbersHasRows) {
  const std::set<std::string> names_only = {"[meteo_names]"};
  std::set<std::string> with_rows;
  for (const ValueRange& row : AllValueRanges()) with_rows.insert(std::string(row.section));
  std::ifstream doc(std::string(FLUMO_FIXTURES) + "/../../docs/control-file.md");
  ASSERT_TRUE(doc.good());
  std::set<std::string> documented;
  for (std::string line; std::getline(doc, line);) {
    if (!line.starts_with("### [")) continue;
    for (std::size_t open = line.find('['); open != std::string::npos; open = line.find('[', open + 1)) {
      const std::size_t close = line.find(']', open);
      if (close == std::string::npos) break;
      documented.insert(line.substr(open, close - open + 1));
    }
  }
  ASSERT_GT(documented.size(), 25u);
  for (const std::string& section : documented) {
    const bool rows = with_rows.contains(section);
    const bool names = names_only.contains(section);
    EXPECT_TRUE(rows || names) << section << " is read without a row in the table of units and ranges";
    EXPECT_FALSE(rows && names) << section << " has rows: it holds numbers";
  }
}

}  // namespace

}  // namespace value_range_test
