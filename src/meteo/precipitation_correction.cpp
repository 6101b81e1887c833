#include "meteo/precipitation_correction.h"

#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/set_up_guard.h"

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

    control_file_.reset(std::fopen(ControlFilePath_.c_str(), "r"));
    if (!control_file_) {
      *logger << "FATAL: error opening " << ControlFilePath_ << "[end-entry]";
      throw 28;
    }
    FindSection("[precipitation_correction]", true);
    std::FILE* file = control_file_.get();
    ReadValue(file, "%d", &DoIt, "do_it fuer ");
    ReadValue(file, "%lf", &ThresholdTemperature, "Grenztemperatur fuer ");
    ReadValue(file, "%lf", &RainConstant, "Konstante Regen fuer ");
    ReadValue(file, "%lf", &RainSlope, "Anstieg Regen fuer ");
    ReadValue(file, "%lf", &SnowConstant, "Konstante Schnee fuer ");
    ReadValue(file, "%lf", &SnowSlope, "Anstieg Schnee fuer ");
    if (std::fclose(control_file_.release()) != 0) {
      *logger << "FATAL: error closing " << ControlFilePath_ << "[end-entry]";
      throw 11;
    }
  });
}

// Nothing to correct while off, in grid mode, or before the correction of the station values is built.
void precicorrclass::CorrectStationData() {}

// Nothing to correct while off or before the correction of the grid is built.
void precicorrclass::CorrectGrid() {}

void precicorrclass::Release() { modelobject::Release(); }
