// Hand-overs of the snow model: getters and setters of the run's wiring, the seasonal factors,
// the lake switch and the tracer grids.
#include <cmath>
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/set_up_guard.h"
#include "snow/snow_model.h"

namespace {

constexpr double kAngularFrequency = 0.017214206;  // per day: one year
constexpr double kDayOffset = -80;                 // days: the sine crosses its mean in spring

}  // namespace

void schneemodellklasse::SetCorrectedRadiation(const Matrix* grid) {
  if (!IsOff()) CorrectedRadiation = grid;
}

Matrix* schneemodellklasse::GetSnowStorage() {
  Matrix* solid = IsOff() ? nullptr : Grid(kSolid);
  return solid && !solid->Empty() ? solid : nullptr;  // none after the release
}

void schneemodellklasse::SetUnsatzonQg(PerTracerArray* qg) {
  if (IsOff()) return;
  Qg = qg;
  ready = 1;
  StateSectionDue = true;
}

namespace {

// Day of the year of day and month, February with 28 days.
int DayOfYear(const int (&days_per_month)[13], int day, int month) {
  int d = day;
  for (int m = 1; m < month && m <= 12; ++m) d += days_per_month[m];
  return d;
}

double Seasonal(double mean, double amplitude, int day_of_year) {
  return mean + amplitude * std::sin((day_of_year + kDayOffset) * kAngularFrequency);
}

}  // namespace

double schneemodellklasse::SeasonalMeltFactor(int day, int month) const {
  return Seasonal(MeltFactorMean, MeltFactorAmplitude, DayOfYear(DaysPerMonth, day, month));
}

double schneemodellklasse::SeasonalIceRadFactor(int day, int month) const {
  return Seasonal(IceRadMean, IceRadAmplitude, DayOfYear(DaysPerMonth, day, month));
}

double schneemodellklasse::SeasonalSnowRadFactor(int day, int month) const {
  return Seasonal(SnowRadMean, SnowRadAmplitude, DayOfYear(DaysPerMonth, day, month));
}

void schneemodellklasse::ReadLakeParameters(const std::string& section) {
  if (!Store) return;
  if (FindGrid("lake_codes", false) == 0) {
    *logger << "INFO: no LAKE-grid was found in " << ModuleName << "\n"
            << "Lake modelling is switched off for " << ModuleName << "." << "[end-entry]";
    return;
  }
  control_file_.reset(std::fopen(ControlFilePath_.c_str(), "rt"));
  if (!control_file_) {
    *logger << "FATAL: error opening " << ControlFilePath_ << "[end-entry]";
    throw 28;
  }
  FindSection(section, true);
  ReadJudgedValue(control_file_.get(), &LakeFlowControl, "flow control parameter for ", "submodel sections",
                  "flow control parameter", 0);
  if (Hrus && Hrus->Count() > 0) {
    LakeFlowControl = 0;
  } else if (LakeFlowControl != 0) {
    lake_codes_ = Bound("lake_codes");
    ponds_ = BoundIfPresent("ponding_storage");
    if (!ponds_) ponds_ = BoundIfPresent("ponding_storage_top");
    if (!ponds_) {
      *logger << "FATAL: \n\n=======================================\n" << "!!!! ERROR !!!! \n\n"
              << "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
              << "\nboth grids as well as the MAXPOND grid must be present."
              << "\n\n=======================================\n" << "[end-entry]";
      throw 28;
    }
  }
  if (std::fclose(control_file_.release()) != 0) {
    *logger << "FATAL: error closing " << ControlFilePath_ << "after reading initialization method for " << section
            << "[end-entry]";
    throw 11;
  }
}

TracerGridState* schneemodellklasse::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                     OutputRegistry* registry, int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  TracerGridState* states = teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
  if (out_code != 0) return states;
  GuardSetUp(out_code, [&] {
    tracer_inputs_.assign(static_cast<std::size_t>(TracerCount) + 1, nullptr);
    for (int i = 1; i <= TracerCount; ++i) {
      char irrigation[64];
      char input[64];
      std::snprintf(irrigation, sizeof irrigation, "concflux_tracer_%1d_%s", i, "irrigation");
      std::snprintf(input, sizeof input, "concflux_tracer_%1d_%s", i, "input");
      // The third name never exists.
      tracer_inputs_[static_cast<std::size_t>(i)] = (*Store)[GridIndex3(irrigation, input, "\x01")].Data;
    }
  });
  return states;
}

void schneemodellklasse::ReleaseTracerGrids() {
  if (!IsOff()) teilmodellklasse::ReleaseTracerGrids();
}

void schneemodellklasse::SetPrecipitationSource(bool interception_first) {
  if (IsOff()) return;
  InterceptionFirst = interception_first;
  if (water_input_) return;
  const int index = interception_first ? GridIndex3("throughfall0", "precipitation", "\x01")
                                       : GridIndex("precipitation");
  water_input_ = (*Store)[index].Data;
}
