// The snow model object: its set-up in the fixed order and the section [snow_model].
#include "snow/snow_model.h"

#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/set_up_guard.h"
#include "framework/text_file_reading.h"

schneemodellklasse::schneemodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                       int registry_capacity, const std::string& module_name,
                                       const std::string& control_file_path, GridStore* store,
                                       const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  for (int& r : Role) r = -1;
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    *logger << "DEBUG: snow model of " << __FILE__ << ", built " << __DATE__ << " " << __TIME__ << "[end-entry]";
    elevation_ = (*Store)[2].Data;
    RankZones(soil_zone_grid_, soil_zones_, soil_code_map_, soil_zone_count_, soil_max_code_);
    mpi_regions_ = BoundIfPresent("MPIRegions");
    BoundIfPresent("MPIHelper");
    landuse_table_ = settings.LanduseTable;
    const auto* multilayer = settings.MultilayerLanduseTable;
    layer_count_ = multilayer && multilayer->size() > 1 ? (*multilayer)[1].LayerCount : 1;

    ReadSection(ControlFile());
    if (std::fclose(control_file_.release()) != 0) {
      *logger << "FATAL: cannot close " << ControlFilePath_ << "[end-entry]";
      throw 11;
    }
    CreateStatisticsTables();
    MeltFactorMean = (RMFMAX + RMFMIN) / 2;
    MeltFactorAmplitude = (RMFMAX - RMFMIN) / 2;
    BindInputGrids();
    RegisterOwnGrids();
    RegisterGlacierGrids();
    SetUpPermafrost();

    if (T0 > T0R) {
      *logger << "ERROR: \n-----------------------------------------------------------------------\n"
              << "   T0R (threshold temperature rain/snow) < T0 (threshold temperature snow melt)  \n"
              << "   because these thresholds are contradicting each other, T0R was set to T0!                    \n"
              << "-----------------------------------------------------------------------"
              << "[end-entry]";
      T0R = T0;
    }
    ready = 0;
    if (Hrus && Hrus->Count() > 0 && !hru_grid_) {
      hru_grid_ = Bound("HydrologicResponseUnits");
      hru_master_ = Bound("MasterHydrologicResponseUnits");
    }
  });
}

namespace {

// Reads "<file name> <statistics code>" of one line; code 17 naming label when either is missing.
void ReadStatisticsLine(modelobject& object, std::FILE* file, std::string& name, int& code, const std::string& label) {
  char buffer[modelobject::kLineLength];
  const long line_start = std::ftell(file);
  if (std::fscanf(file, "%1199s%d", buffer, &code) != 2) object.ControlFileError(label, object.ModuleName);
  object.JudgeStatisticsCode(file, line_start, code);
  name = buffer;
  SkipRestOfLine(file, nullptr, modelobject::kLineLength);
}

}  // namespace

void schneemodellklasse::ReadTableLine(std::FILE* file, TableRole role, const std::string& label) {
  ReadStatisticsLine(*this, file, Tables[role].file, Tables[role].code, label);
}

void schneemodellklasse::ReadGridLine(std::FILE* file, GridRole role, const char* name_label,
                                      const char* code_label) {
  ReadValue(file, "%s", &Outputs_[role].file, name_label);
  ReadJudgedValue(file, &Outputs_[role].write_code, code_label, "submodel sections", "write code", 0);
}

void schneemodellklasse::ReadSection(std::FILE* file) {
  Tables.resize(kTableCount);
  const auto grid = [&](GridRole role, const char* name_label, const char* code_label) {
    ReadGridLine(file, role, name_label, code_label);
  };
  const auto table = [&](TableRole role, const char* label) {
    ReadTableLine(file, role, label);
  };
  ReadJudgedValue(file, &method, "method for ", "submodel sections", "method", 0);
  // The values a unit slip would hide (thresholds in K, holding capacity in %, a degree-day
  // factor per hour or in m, a roughness in cm) are judged by their ranges; the melt factors are
  // per day in every run.
  const auto judged = [&](double& target, const char* label, const char* name) {
    ReadJudgedValue(file, &target, label, "[snow_model]", name, TimeInterval);
  };
  judged(transzone, "transzone for ", "transzone");
  judged(T0R, "T0R for ", "T0R");
  judged(T0, "T0 for ", "T0");
  judged(CWH, "CWH for ", "CWH");
  judged(CRFR, "CRFR for ", "CRFR");
  judged(C0, "C0 for ", "C0");
  judged(C1, "C1 for ", "C1");
  judged(C2, "C2 for ", "C2");
  judged(z0, "z0 for ", "z0");
  judged(RMFMIN, "RMFMIN for ", "RMFMIN");
  judged(RMFMAX, "RMFMAX for ", "RMFMAX");
  judged(ALBsnow_min, "ALBsnow_min for ", "ALBsnow_min");
  judged(ALBsnow_max, "ALBsnow_max for ", "ALBsnow_max");
  grid(kRainFraction, "Name of the rain-grid for ", "Writegrid of rain-grid for ");
  table(kRainTable, "Name of the rain statistics for ");
  grid(kSnowFraction, "Name of the snow grid for ", "Writegrid of the snow grid for ");
  table(kSnowTable, "Name of the snow statistics for ");
  grid(kDaysSnow, "Name of the snowdays grid for ", "Writegrid of the snowdays grid for ");
  table(kDaysTable, "Name of the snowdays statistics for ");
  grid(kSnowAge, "Name of the snow age grid for ", "Writegrid of the snow age grid for ");
  table(kAgeTable, "Name of the snow age statistics for ");
  table(kAlbedoTable, "name of the albedo statistics for ");
  grid(kOutflow, "Name of the snow outflow grid for ", "Writegrid of the snow outflow grid for ");
  table(kOutflowTable, "Name of the snow outflow statistics for ");
  grid(kMeltOutflow, "Name of the snow melt only outflow grid for ",
       "Writegrid of the snow melt only outflow grid for ");
  table(kMeltTable, "Name of the snow melt only outflow statistics for ");
  grid(kSolid, "Name of the snow storage grids for ", "Writegrid of the snow storage grids for ");
  grid(kLiquid, "Name of the liquid storage grids for ", "Writegrid of the liquid storage grids for ");
  table(kStorageTable, "Name of the total snow storage statistics for ");
  grid(kTotal, "name of the total snow storage grid for ", "Writegrid of the total snow storage grid for ");
  ReadJudgedValue(file, &readgrid, "readgrid forr storage grids for ", "submodel sections", "read switch", 0);
  // The tracer stores of the snow are read back by the common tracer set-up, which tests the frame's flag.
  ReadGridFlag = readgrid;
  if (method <= 4) return;

  // Methods above 4: the temperatures of the energy balance, slides and deposition.
  std::string line;
  const bool read = ReadLine(file, line, kLineLength);
  const std::size_t with_line_end = line.size() + (read && !std::feof(file) ? 1 : 0);
  if (!read || with_line_end < 3) {
    *logger << "FATAL: cannot read additional parameters for snow model methods 5 to 11 from " << ControlFilePath_
            << "[end-entry]";
    throw 404;
  }
  char word[kLineLength];
  Outputs_[kSnowTemp].file = std::sscanf(line.c_str(), "%1199s", word) == 1 ? word : "";
  ReadJudgedValue(file, &Outputs_[kSnowTemp].write_code, "Writegrid of the snow pack temperature grid for ",
                  "submodel sections", "write code", 0);
  table(kSnowTempTable, "Name of the snow pack temperature statistics for ");
  grid(kSurfTemp, "Name of the snow surface temperature grid for ",
       "Writegrid of the snow surface temperature grid for ");
  table(kSurfTempTable, "Name of the snow surface temperature statistics for ");
  grid(kInputMass, "Name of the input mass grid for ", "Writegrid of the input mass grid for ");
  table(kInputMassTable, "Name of the input mass statistics for ");
  grid(kMobileMass, "Name of the mobile mass grid for ", "Writegrid of the mobile mass grid for ");
  table(kMobileMassTable, "Name of the mobile mass statistics for ");
  grid(kDeposition, "Name of the deposition grid for ", "Writegrid of the deposition grid for ");
  table(kDepositionTable, "Name of the deposition statistics for ");
  // Slopes, shares and factors of the deposition, the slides and the long-wave balance, judged by
  // their ranges; each keeps the code and the text of its own, the table's explanation after it.
  const auto judged_code = [&](double& target, const char* label, const char* name, int code, const char* text) {
    ReadJudgedValue(file, &target, label, "[snow_model]", name, TimeInterval, code, text);
  };
  judged_code(maxDepositionSlope, "maximum slope for deposition for ", "maxDepositionSlope", 405,
              "maxDepositionSlope not within parameter bounds of [0...90] Here: ");
  judged_code(maxDepositionFactor, "maximum deposition factor for ", "maxDepositionFactor", 406,
              "maxDepositionFactor not within parameter bounds of (0...inf). Here: ");
  judged_code(minSlideSlope, "minimum slope for slides for ", "minSlideSlope", 407,
              "minSlideSlope not within parameter bounds of [0...90]. Here: ");
  judged_code(slideMassFrac, "slide mass fraction for ", "slideMassFrac", 408,
              "slideMassFrac not within parameter bounds of (0...1.0]. Here: ");
  judged_code(LWINcorr, "incoming long wave radiation correction factor for ", "LWINcorr", 408,
              "incoming long wave radiation correction factor LWINcorr not within parameter bounds of (0...3.0]. Here: ");
  judged_code(LWOUTcorr, "outgoing long wave radiation correction factor for ", "LWOUTcorr", 408,
              "outgoing long wave radiation correction factor LWOUTcorr not within parameter bounds of (0...3.0]. "
              "Here: ");
  const long scaling_line = std::ftell(file);
  if (ReadNumber(file, &EnBalScaling, "EnBalScaling for " + ModuleName)) {
    JudgeControlValue(file, scaling_line, EnBalScaling, "[snow_model]", "EnBalScaling", TimeInterval);
  } else {
    EnBalScaling = 1.0;
    // UTF-8, so that the diagnostics file stays well-formed.
    *logger << "WARNING: \n------------- warning: -------------\n"
            << "Could not read the optional parameter EnBalScaling (double),\n"
            << "for snow melt methods with energy ba\xC3\xB6" "ance that will be used for scaling the energy balance "
               "(i.e. affect melt rates)\n"
            << "Setting default values of 1.0" << "[end-entry]";
  }
  RefuseNonFinite(*this, file, {EnBalScaling}, "EnBalScaling for " + ModuleName);
  SkipRestOfLine(file, nullptr, kLineLength);
}
