#include "framework/submodel_frame.h"

#include <cmath>
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/value_range.h"

teilmodellklasse::teilmodellklasse(DiagnosticsLog* log, const std::string& module_name,
                                   const std::string& control_file_path, GridStore* store, OutputRegistry* registry,
                                   const GeneralSettings& settings, bool spin_up, const HruList* hrus, int substeps,
                                   bool required, int* out_code, int initial_out_code, bool in_substeps)
    : modelobject(log, control_file_path, settings.WriteAsciiGrids, settings.WriteDoubleGrids,
                  settings.InitialStateDirectory, settings.DefaultOutputDirectory),
      Substeps(substeps) {
  if (!settings.ZoneCodeMap) return;

  if (out_code) *out_code = initial_out_code;
  min_to_int_end = settings.min_to_int_end;
  hours_to_step_end = settings.HoursToStepEnd;
  TakeGridGeometry(settings);
  ZoneTable = settings.Zones;
  ZoneCodeMap = settings.ZoneCodeMap;
  ZoneCount = settings.ZoneCount;
  MaxZoneCode = static_cast<int>(ZoneCodeMap->size()) - 1;
  StartDate = settings.Start;
  if (settings.OutputListCount > 0 && settings.OutputListCodes.size() > 1) {
    OutputList.assign(settings.OutputListCodes.begin() + 1, settings.OutputListCodes.end());
  }
  Store = store;
  Registry = registry;
  SpinUp = spin_up;
  Hrus = hrus;
  if (Store) {
    ZoneGrid = (*Store)[1].Data;
    if (const int index = FindGrid("RelCellArea", false)) RelCellArea = (*Store)[index].Data;
  }
  Solar.SetLocation(settings.Latitude, settings.Longitude, settings.ReferenceMeridian);
  ModuleName = module_name;

  *logger << "DEBUG: initializing module " << ModuleName << "[end-entry]";

  control_file_.reset(std::fopen(ControlFilePath_.c_str(), "r"));
  if (!control_file_) {
    *logger << "FATAL: error opening " << ControlFilePath_ << "[end-entry]";
    throw 28;
  }

  // A missing optional section is no error: one INFO entry, and the submodel is off.
  if (!FindSection("[" + ModuleName + "]", required)) {
    *logger << "INFO: no section [" << ModuleName << "] in the control file: " << ModuleName << " is off"
            << "[end-entry]";
    FlowControlParameter = 0;
    return;
  }

  std::FILE* file = control_file_.get();
  const long flow_line = std::ftell(file);
  ReadValue(file, "%d", &FlowControlParameter, "flow control parameter for ");
  const long interval_line = std::ftell(file);
  ReadValue(file, "%lf", &TimeInterval, "time interval for ");

  CheckTimeInterval(settings.ModelStepMinutes, in_substeps);
  // After the check of the intervals, whose messages name the model step.
  const std::string section = "[" + ModuleName + "]";
  JudgeControlRow(file, flow_line, FlowControlParameter, ValueRangeOf("submodel sections", "flow control parameter"),
                  section, 0);
  JudgeControlRow(file, interval_line, TimeInterval, ValueRangeOf("submodel sections", "time interval"), section, 0);

  min_to_int_end_hours = min_to_int_end / 60;
  // The whole hours of line 4 are already in the dates (StepEndDate); the check takes line 4 whole.
  const double line_4_minutes = 60.0 * static_cast<double>(settings.HoursToStepEnd) + min_to_int_end;
  if (line_4_minutes / 60 > TimeInterval / 60 + 0.00001) {
    *logger << "FATAL: \n-------- error --------\n\nthe time step " << TimeInterval
            << " minutes as given in the section for the module " << ModuleName
            << " \nis shorter than the parameter min_to_int_end with " << line_4_minutes
            << " minutes\nfrom the [program_output]-section which gives the shift from \n"
               "the hour entry of meteo-data to the time step end\n"
               "this parameter (the 4-th in the section [program_output])\n"
               "should be set to 0 if the hour markes the end of the time step\n"
               "e.g. like in \"1984 01 01 24\" for daily time steps -> parameter set to 0\n"
               "and it should set to the variable $time, if the hour marks the time step start\n"
               "e.g. like in \"1984 01 01 00\" for daily time steps -> parameter set to 1440 or $time\n\n"
               "-------- error --------"
            << "[end-entry]";
    throw 63;
  }
  StepsPerDay = 1440 / TimeInterval;

  if (FlowControlParameter == 0) {
    std::FILE* f = control_file_.release();
    if (std::fclose(f) != 0) {
      *logger << "FATAL: error closing " << ControlFilePath_ << "[end-entry]";
      throw 11;
    }
  }
}

void teilmodellklasse::CheckTimeInterval(double model_step_min, bool in_substeps) {
  const std::string section = "[" + ModuleName + "]";
  // A negative interval is refused also in a section that is off (it would otherwise be taken
  // for one shorter than min_to_int_end); 0 only matters where the submodel runs.
  if (TimeInterval < 0 || (FlowControlParameter != 0 && !(TimeInterval > 0 && std::isfinite(TimeInterval)))) {
    *logger << "FATAL: error in control file, " << section << ": the time interval must be positive (here "
            << TimeInterval << " minutes)"
            << "[end-entry]";
    throw 17;
  }
  // A section that is off computes nothing, whatever its interval.
  if (FlowControlParameter == 0) return;
  // Each call of the submodel computes its time interval (in a sub-step: the interval divided by
  // the sub-step count), and the time loop calls it once per model step (or once per sub-step).
  // Any other interval computes a part of each step, or more than the step, and the water of the
  // rest is lost or made up. The sub-step count holds also while the model step is unknown.
  const bool no_substep = in_substeps && Substeps < 1;
  const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * b; };
  if (!no_substep && (!(model_step_min > 0) || same(TimeInterval, model_step_min))) return;
  auto& entry = *logger << "FATAL: error in control file, " << section << ": the time interval of " << TimeInterval
                        << " minutes";
  if (in_substeps) {
    entry << " with " << Substeps << (Substeps == 1 ? " sub-step" : " sub-steps")
          << " per model step ([soil_surface_groundwater_substeps]) covers " << (no_substep ? 0.0 : TimeInterval)
          << " minutes of each model time step";
  } else {
    entry << " covers " << TimeInterval << " minutes of each model time step";
  }
  if (model_step_min > 0) {
    entry << " of " << model_step_min << " minutes (the distance between the records of the meteorological input)";
  }
  if (no_substep) {
    entry << ": the submodel runs once per sub-step, and the sub-step count must be at least 1";
  } else if (in_substeps) {
    entry << ": every sub-step computes the time interval divided by the sub-step count, so the time interval must "
             "equal the model step, "
          << model_step_min << " minutes";
  } else {
    entry << ": the submodel runs once per model step, without sub-steps, so the time interval must equal the model "
             "step, "
          << model_step_min << " minutes";
  }
  if (TimeInterval < 60) {
    entry << "; dates hold whole hours, so a model step below an hour cannot be set up (the shortest model step is "
             "60 minutes; [soil_surface_groundwater_substeps] divides a step)";
  }
  entry << "[end-entry]";
  throw 17;
}

teilmodellklasse::~teilmodellklasse() {
  // Grids still registered would leave the store pointing at freed data.
  try {
    FreeTracerStates();
  } catch (...) {
    // A table that cannot be written at this point has been reported in the log.
  }
}

void teilmodellklasse::ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4,
                                 double a5) {
  if (FpeFlag == 1) {
    *logger << "INFO: fpe in i1: " << i1 << ", i2: " << i2 << ", i3: " << i3 << ", i4: " << i4 << "\na1: " << a1
            << " a2: " << a2 << " a3: " << a3 << " a4: " << a4 << " a5: " << a5 << " "
            << "[end-entry]";
    FpeFlag = 2;
  } else {
    FpeFlag = 0;
  }
}

int teilmodellklasse::DaylightFraction() {
  return Solar.DaylightFraction(static_cast<double>(ActDate.hour), static_cast<int>(ActDate.day),
                                static_cast<int>(ActDate.month), TimeInterval, min_to_int_end_hours);
}

double teilmodellklasse::WeightedMean(double a, double b, double wa, double wb) const {
  if (wa + wb == 0) return 0;
  return (a * wa + b * wb) / (wa + wb);
}

double teilmodellklasse::Ratio(double a, double b, double c) const {
  if (b == c) return 0;
  return a * b / (b - c);
}

bool teilmodellklasse::ProgressDue(std::int64_t hour) const {
  // A report interval of 0 or less reports every hour, as 1 does.
  const std::int64_t interval = ReportInterval > 0 ? ReportInterval : 1;
  if (interval == 1) return true;
  const auto shift_h = static_cast<std::int64_t>(min_to_int_end_hours);
  return (hour + shift_h) % interval == 0;
}

void teilmodellklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (FlowControlParameter == 0) return;
  ActDate = ModelDate{hour, day, month, year};
  if (!ProgressDue(hour)) return;
  std::string name_field = ModuleName;
  if (name_field.size() < 20) name_field.insert(0, 20 - name_field.size(), ' ');
  *logger << name_field << " " << static_cast<long>(day) << "." << static_cast<long>(month) << "."
          << static_cast<long>(year) << " " << static_cast<long>(hour) << ". h "
          << "(time of meteo data)"
          << "[end-entry]";
}
