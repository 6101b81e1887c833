// Correction of precipitation for gauge undercatch, on the station values or on the grid.
#include "meteo/precipitation_correction.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "framework/set_up_guard.h"
#include "meteo/meteo_interpolator.h"
#include "meteo/precipitation_regression_refit.h"

namespace {

// Data sets looked up by name; the first three are also the [meteo_names] entries sought.
constexpr const char* kPrecipitationName = "precipitation";
constexpr const char* kTemperatureName = "temperature";
constexpr const char* kWindName = "wind_speed";
constexpr const char* kRegionGridName = "MPIRegions";

}  // namespace

precicorrclass::precicorrclass(int& out_code, DiagnosticsLog* log, const std::vector<meteointerpol*>& interpolators,
                               const std::vector<std::string>& names, const std::string& control_file_path,
                               const GeneralSettings& settings, int count, GridStore* store, int spin_up,
                               const HruList* hrus)
    : modelobject(log, control_file_path, settings.WriteAsciiGrids, settings.WriteDoubleGrids,
                  settings.InitialStateDirectory, settings.DefaultOutputDirectory),
      Interpolators(interpolators),
      MeteoNames(names),
      InterpolatorCount(count),
      SpinUp(spin_up),
      Hrus(hrus) {
  out_code = 0;
  GuardSetUp(out_code, [&] {
    ModuleName = "precipitation_correction";
    Store = store;
    ncols = settings.Columns;
    nrows = settings.Rows;
    nodata = settings.NodataValue;
    Bounds = settings.Bounds;
    firstRow_ = settings.FirstRow > 0 ? settings.FirstRow : 1;
    lastRow_ = settings.LastRow > 0 ? settings.LastRow : settings.Rows;

    control_file_.reset(std::fopen(ControlFilePath_.c_str(), "r"));
    if (!control_file_) {
      *logger << "FATAL: error opening " << ControlFilePath_ << "[end-entry]";
      throw 28;
    }
    ReadSection();
    if (std::fclose(control_file_.release()) != 0) {
      *logger << "FATAL: error closing" << ControlFilePath_ << "[end-entry]";
      throw 11;
    }
    factors_ = UndercatchFactors{ThresholdTemperature, RainConstant, RainSlope, SnowConstant, SnowSlope};
    if (DoIt == 0) return;

    // Precipitation: without an interpolator of its own the grid is corrected after the interpolation.
    PrecipitationIndex = EntryOf(kPrecipitationName);
    if (PrecipitationIndex == 0) {
      GridMode = true;
      PrecipitationIndex = InterpolatorCount;
    }
    precipitationGrid_ = (*Store)[GridIndex(kPrecipitationName)].Data;

    BindOptionalVariable(kTemperatureName, TemperatureIndex, NoTemperature, temperatureGrid_);
    BindOptionalVariable(kWindName, WindIndex, NoWind, windGrid_);
    for (const int index : {WindIndex, TemperatureIndex}) {
      if (index >= 1 && Interpolators[static_cast<std::size_t>(index)]->Method == 9) GridMode = true;
    }

    if (!GridMode) {
      meteointerpol& precipitation = *Interpolators[static_cast<std::size_t>(PrecipitationIndex)];
      PrecipitationMethod = precipitation.Method;
      if (PrecipitationMethod == 9) {
        GridMode = true;
      } else if (PrecipitationMethod == 2 || PrecipitationMethod == 10) {
        StationCount = 1;
      } else {
        StationCount = precipitation.Inputs().StationFiles().front().stationCount;
      }
      StationTemperature.assign(static_cast<std::size_t>(StationCount) + 1, 0.0);
      StationWind.assign(static_cast<std::size_t>(StationCount) + 1, 0.0);
    }
  });
}

int precicorrclass::EntryOf(const std::string& name) const {
  for (int k = 1; k <= InterpolatorCount && k < static_cast<int>(MeteoNames.size()); ++k) {
    if (MeteoNames[static_cast<std::size_t>(k)] == name) return k;
  }
  return 0;
}

void precicorrclass::BindOptionalVariable(const std::string& name, int& index, bool& none, Matrix*& grid) {
  index = EntryOf(name);
  if (index != 0) {
    grid = (*Store)[GridIndex(name)].Data;
    return;
  }
  index = -1;
  const int found = FindGrid(name, false);
  if (found == 0) {
    none = true;
    grid = nullptr;
  } else {
    // A grid of another component: only the grid can be corrected.
    GridMode = true;
    grid = (*Store)[found].Data;
  }
}

double precicorrclass::TemperatureAt(double x, double y, double z) const {
  if (NoTemperature || TemperatureIndex < 1) return factors_.RainTemperature();
  meteointerpol& t = *Interpolators[static_cast<std::size_t>(TemperatureIndex)];
  const double value = t.ValueAtPoint(x, y, z);
  return value < -t.StationNodata ? factors_.RainTemperature() : value;
}

double precicorrclass::WindAt(double x, double y, double z) const {
  if (NoWind || WindIndex < 1) return 0;
  meteointerpol& w = *Interpolators[static_cast<std::size_t>(WindIndex)];
  const double value = w.ValueAtPoint(x, y, z);
  return value < -w.StationNodata ? 0 : value;
}

void precicorrclass::CorrectStationData() {
  if (DoIt == 0 || GridMode) return;
  meteointerpol& precipitation = *Interpolators[static_cast<std::size_t>(PrecipitationIndex)];
  const int method = PrecipitationMethod;
  if (method != 2 && method != 10) {
    StationFile& f = precipitation.Inputs().StationFiles().front();
    const double N = precipitation.StationNodata;
    for (int i = 1; i <= StationCount; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double t = TemperatureAt(f.stationX[k], f.stationY[k], f.stationAltitude[k]);
      const double u = WindAt(f.stationX[k], f.stationY[k], f.stationAltitude[k]);
      StationTemperature[k] = t;
      StationWind[k] = u;
      if (f.stationValue[k] >= -N) f.stationValue[k] *= factors_.Factor(t, u);
    }
    // Equal measurements may differ once corrected: the cells must not all take the first one.
    if (f.allEqual) {
      double smallest = 0, largest = 0;
      bool any = false;
      for (int i = 1; i <= StationCount; ++i) {
        const double v = f.stationValue[static_cast<std::size_t>(i)];
        if (v < -N) continue;
        smallest = any ? std::min(smallest, v) : v;
        largest = any ? std::max(largest, v) : v;
        any = true;
      }
      f.allEqual = smallest == largest;
    }
  }
  if (method == 2 || method == 3 || method == 10 || method == 11) RefitRegression();
}

void precicorrclass::RefitRegression() {
  meteointerpol& precipitation = *Interpolators[static_cast<std::size_t>(PrecipitationIndex)];
  PrecipitationRegressionRefit::Segments r;
  precipitation.GetRegressionParameters(1, r.zlow, r.zup, r.a, r.b);
  // Temperature and wind along elevation, without plane terms (x = y = grid nodata).
  const double g = nodata;
  const auto factor = [&](double z) { return factors_.Factor(TemperatureAt(g, g, z), WindAt(g, g, z)); };
  PrecipitationRegressionRefit(MaximumElevation, precipitation.StationNodata).Refit(r, factor);
  precipitation.SetRegressionParameters(1, r.a, r.b, r.zup);
}

void precicorrclass::CorrectGrid() {
  if (DoIt == 0 || !precipitationGrid_) return;
  if (!regionGrid_) {
    if (const int index = FindGrid(kRegionGridName, false)) regionGrid_ = (*Store)[index].Data;
  }
  // With no interpolator at all every value of the grid counts.
  double N = std::numeric_limits<double>::infinity();
  if (PrecipitationIndex >= 1 && PrecipitationIndex < static_cast<int>(Interpolators.size()) &&
      Interpolators[static_cast<std::size_t>(PrecipitationIndex)])
    N = Interpolators[static_cast<std::size_t>(PrecipitationIndex)]->StationNodata;
  const double G = nodata;
  const double rain = factors_.RainTemperature();
  Matrix& precipitation = *precipitationGrid_;
  const Matrix* temperature = NoTemperature ? nullptr : temperatureGrid_;
  const Matrix* wind = windGrid_;
  const Matrix* regions = regionGrid_;
  const long first = std::max(firstRow_, precipitation.FirstRow());
  const long last = std::min(lastRow_, precipitation.LastRow());
#pragma omp parallel
  {
#pragma omp for schedule(runtime) nowait
    for (long i = first; i <= last; ++i) {
      const int first_column = Bounds ? std::max(Bounds->First(i), 1) : 1;
      const int last_column = Bounds ? std::min(Bounds->Last(i), ncols) : ncols;
      double* p = precipitation[i];
      for (long j = first_column; j <= last_column; ++j) {
        if (regions && (*regions)[i][j] != ProcessNumber) continue;
        // Missing values and the grid's nodata cells stay as they are.
        if (p[j] < -N || p[j] == G) continue;
        const double t = temperature ? (*temperature)[i][j] : rain;
        const double u = wind ? (*wind)[i][j] : 0;
        p[j] *= factors_.Factor(t, u);
      }
    }
  }
}

void precicorrclass::Release() {
  StationTemperature.clear();
  StationWind.clear();
  precipitationGrid_ = temperatureGrid_ = windGrid_ = nullptr;
  regionGrid_ = nullptr;
  modelobject::Release();
}
