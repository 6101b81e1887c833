#include "meteo/meteo_interpolator.h"

#include "framework/general_settings.h"
#include "framework/set_up_guard.h"

meteointerpol::meteointerpol(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                             const std::string& name, double min_to_int_end_min, const GeneralSettings& settings,
                             const std::string& control_file_path, GridStore* store, int result_index, int spin_up,
                             const HruList* hrus)
    : modelobject(log, control_file_path, settings.WriteAsciiGrids, settings.WriteDoubleGrids,
                  settings.InitialStateDirectory, settings.DefaultOutputDirectory),
      ResultIndex(result_index),
      Registry(registry),
      RegistryCapacity(registry_capacity),
      SpinUp(spin_up),
      Hrus(hrus) {
  out_code = 0;
  GuardSetUp(out_code, [&] {
    ModuleName = name.substr(0, name.find(' '));
    Store = store;
    min_to_int_end = min_to_int_end_min;
    min_to_int_end_hours = min_to_int_end_min / 60;
    ReportInterval = settings.ReportInterval;
    ncols = settings.Columns;
    nrows = settings.Rows;
    FirstRow = settings.FirstRow;
    LastRow = settings.LastRow;
    xllcorner = settings.XllCorner;
    yllcorner = settings.YllCorner;
    cellsize = settings.CellSize;
    nodata = settings.NodataValue;
    Bounds = settings.Bounds;
    StartDate = settings.Start;
    SetEndDate(settings.End.year, settings.End.month, settings.End.day, settings.End.hour);
  });
}

void meteointerpol::GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                  std::int64_t& year) const {
  hour = CurrentDate.hour;
  day = CurrentDate.day;
  month = CurrentDate.month;
  year = CurrentDate.year;
}

void meteointerpol::InterpolateStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void meteointerpol::ReadNextRecord() {
  // Without inputs there is no further record.
  Finished = true;
}

void meteointerpol::SetEndDateToActual() {
  SetEndDate(CurrentDate.year, CurrentDate.month, CurrentDate.day, CurrentDate.hour);
}

void meteointerpol::FlushStatistics() {}

void meteointerpol::RewindInputs() { Finished = false; }

void meteointerpol::ComputeStationRegression(int) {}

void meteointerpol::WriteResultGrid() {}

void meteointerpol::Release() { modelobject::Release(); }
