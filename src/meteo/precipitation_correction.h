#pragma once

#include <string>
#include <vector>

#include "framework/model_object.h"
#include "meteo/undercatch_factors.h"

class DiagnosticsLog;
class GridStore;
class HruList;
class meteointerpol;
struct GeneralSettings;

// Corrects precipitation for gauge undercatch by the factor (constant + slope * wind speed) of rain
// or of snow, chosen by the air temperature. Station mode: before the interpolation of the step,
// the station values of the precipitation interpolator are corrected with the temperature and
// wind speed interpolated to each station, and an elevation regression of precipitation is
// refitted to the corrected values. Grid mode (precipitation, temperature or wind speed come as
// grids, or the regional superposition is on): after the interpolation the grid "precipitation"
// is corrected cell by cell with the grids "temperature" and "wind_speed".
class precicorrclass : public modelobject {
 public:
  // Reads [precipitation_correction] and, when on, binds the interpolators and grids. interpolators
  // and names: the run's interpolators and [meteo_names] entries, 1..count (entry 0 unused).
  // out_code receives 0 or the code of a failed set-up (103 for an exception that is no code).
  precicorrclass(int& out_code, DiagnosticsLog* log, const std::vector<meteointerpol*>& interpolators,
                 const std::vector<std::string>& names, const std::string& control_file_path,
                 const GeneralSettings& settings, int count, GridStore* store, int spin_up, const HruList* hrus);

  // Top of the elevation range over which the upper regression segment is refitted, m.
  virtual void SetMaximumElevation(double elevation_m) { MaximumElevation = elevation_m; }
  // Station mode, before the interpolation of the step.
  virtual void CorrectStationData();
  // After the interpolation of the step: corrects the precipitation grid in place.
  virtual void CorrectGrid();
  void Release() override;

  bool IsOff() const { return DoIt == 0; }
  const UndercatchFactors& Factors() const { return factors_; }

  bool GridMode = false;            // correct the interpolated grid instead of the station values
  int DoIt = 0;                     // 0 switches the correction off
  double ThresholdTemperature = 0;  // degC; above it precipitation is rain
  double RainConstant = 0;
  double RainSlope = 0;  // per m/s
  double SnowConstant = 0;
  double SnowSlope = 0;                       // per m/s
  double MaximumElevation = 0;                // m
  std::vector<meteointerpol*> Interpolators;  // 1..InterpolatorCount; not owned
  std::vector<std::string> MeteoNames;        // 1..InterpolatorCount
  int InterpolatorCount = 0;
  int SpinUp = 0;
  const HruList* Hrus = nullptr;

  // Position of the interpolator of each variable in Interpolators; -1 for temperature and wind
  // speed when the variable is neither interpolated nor a grid.
  int PrecipitationIndex = 0;
  int TemperatureIndex = -1;
  int WindIndex = -1;
  bool NoTemperature = false;
  bool NoWind = false;
  int PrecipitationMethod = 0;
  int StationCount = 0;  // stations of the precipitation interpolator's first file; 1 for methods 2, 10
  // Temperature (degC) and wind speed (m/s) at the stations in the last station correction, 1..StationCount.
  std::vector<double> StationTemperature;
  std::vector<double> StationWind;

 private:
  // Index of the [meteo_names] entry that is exactly name; 0 when there is none.
  int EntryOf(const std::string& name) const;
  // Binds the grid and interpolator of temperature or wind speed (name).
  void BindOptionalVariable(const std::string& name, int& index, bool& none, Matrix*& grid);
  // Temperature (degC) and wind speed (m/s) at a point, with the replacements for missing values.
  double TemperatureAt(double x, double y, double z) const;
  double WindAt(double x, double y, double z) const;
  void RefitRegression();
  // Finds the section in the open control file and reads its six values, each checked against
  // its meaning (code 17 naming the value, its line and its bounds), and refuses a further value
  // before the next section (precipitation_correction_section.cpp).
  void ReadSection();

  UndercatchFactors factors_;
  Matrix* precipitationGrid_ = nullptr;
  Matrix* temperatureGrid_ = nullptr;
  Matrix* windGrid_ = nullptr;
  const Matrix* regionGrid_ = nullptr;
  long firstRow_ = 1;
  long lastRow_ = 0;
};
