// Set-up of evapotranspiration: the section, the checks of its coefficients, the input grids, the
// published grids with their statistics tables; flush and release.
#include "surface/evapotranspiration_model.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/input_places.h"
#include "framework/row_bounds.h"
#include "framework/set_up_guard.h"
#include "framework/unjudged_numbers.h"
#include "framework/value_range.h"

namespace {

// Grids smaller than this are filled on the calling thread: waking the threads costs more.
constexpr long kParallelCells = 16384;

// Data-set names this submodel publishes (per layer with the layer number appended) ...
constexpr const char* kPotTranspiration = "pot_transpiration";
constexpr const char* kRealTranspiration = "real_transpiration";
constexpr const char* kPotInterception = "potential_InterceptionEvap";
constexpr const char* kPotEvaporation = "potential_evaporation";
constexpr const char* kRealEvaporation = "real_evaporation";
constexpr const char* kSnowEvaporation = "snow_evaporation";
constexpr const char* kCorrectedRadiation = "AspectCorrectedGlobalRadiation";
constexpr const char* kCloudiness = "cloudiness";
constexpr const char* kSunshineOfDay = "SSDTemp";
// ... and reads.
constexpr const char* kTemperature14 = "temperature_14";
constexpr const char* kCorrTemperature = "corr_temperature";
constexpr const char* kTemperature = "temperature";
constexpr const char* kNightTemperature = "temperature_night";
constexpr const char* kElevation = "[elevation_model]";
constexpr const char* kLanduse = "landuse";
constexpr const char* kWind = "wind_speed";
constexpr const char* kSoilResistance = "SurfaceEvaporationResistance";
constexpr const char* kAlbedo = "albedo";
constexpr const char* kNetRadiation = "net_radiation";
constexpr const char* kGlobalRadiation = "global_radiation";
constexpr const char* kSunshine = "sunshine_duration";
constexpr const char* kAirPressure = "air_pressure";
constexpr const char* kPartition = "MPIRegions";
constexpr const char* kHru = "HydrologicResponseUnits";
constexpr const char* kHruMaster = "MasterHydrologicResponseUnits";

constexpr const char* kRule = "\n\n-----------------------------------------------------------------------\n";
constexpr const char* kErrorHead = "FATAL: \n---------------------- error in evapotranspiration model ------------------- \n";
constexpr double kStefanBoltzmann = 5.67e-8;  // W/(m2 K4)
constexpr double kNightTemperatureMinutes = 720;
constexpr std::size_t kSliceTableSize = 25;  // daylight slices of a day, 1..24

// "etp.asc" -> "etp_Layer_2.asc"; a name without '.' gets the suffix appended.
std::string LayerFileName(const std::string& name, int layer) {
  const std::size_t dot = name.rfind('.');
  const std::string suffix = "_Layer_" + std::to_string(layer);
  if (dot == std::string::npos) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

// The place of the next value of f: blanks and line ends are skipped first, so that the place is
// the line the value stands in.
std::string PlaceOfNextValue(std::FILE* f, const std::string& path) {
  int c = std::fgetc(f);
  while (c != EOF && std::isspace(c)) c = std::fgetc(f);
  if (c != EOF) std::ungetc(c, f);
  return ControlFilePlace(f, path);
}

}  // namespace

verdunstungsmodellklasse::verdunstungsmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                                   int registry_capacity, const std::string& module_name,
                                                   const std::string& control_file_path, GridStore* store,
                                                   const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  TimeShift = settings.TimeShift;
  multilayerTable_ = settings.MultilayerLanduseTable;
  if (IsOff() || !Store || !ZoneGrid) return;
  GuardSetUp(out_code, [&] {
    *logger << "file etpetr.cpp, compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    vegetationLayers = multilayerTable_ && multilayerTable_->size() > 1 ? (*multilayerTable_)[1].LayerCount : 1;
    const std::size_t n = static_cast<std::size_t>(vegetationLayers) + 1;
    for (auto* names : {&etpNames, &etrNames, &eipNames, &etpStatNames, &etrStatNames, &eipStatNames}) {
      names->assign(n, std::string());
    }
    ReadSection(ControlFile());
    if (std::fclose(control_file_.release()) != 0) {
      *logger << "FATAL: error closing " << ControlFilePath_ << "[end-entry]";
      throw 11;
    }
    BindInputs();
    stepRadiationFactor = TimeInterval / 60 * kStefanBoltzmann;
    RegisterOutputs();
    // Steps of several days have more daylight hours than one day.
    sinElevation.assign(std::max(kSliceTableSize, static_cast<std::size_t>(std::ceil(TimeInterval / 60)) + 2), 0.0);
  });
}

void verdunstungsmodellklasse::ReadNamePair(std::FILE* f, std::string& name, int& code, const std::string& prompt) {
  char buffer[kLineLength + 1] = {0};
  const long line_start = f ? std::ftell(f) : -1;
  if (!f || std::fscanf(f, "%1200s%d", buffer, &code) != 2) ControlFileError(prompt, ModuleName);
  JudgeStatisticsCode(f, line_start, code);
  name = buffer;
  for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
  }
}

void verdunstungsmodellklasse::ReadMonthly(std::FILE* f, std::array<double, 14>& values, int code,
                                           const std::string& message, const char* row) {
  for (int m = 1; m <= 12; ++m) {
    double& value = values[static_cast<std::size_t>(m)];
    const std::string item = "value " + std::to_string(m) + " of 12 (" + message + ") in " + ModuleName;
    const long start = std::ftell(f);
    if (!ReadNumber(f, &value, item)) {
      *logger << kErrorHead << message << kRule << "[end-entry]";
      throw code;
    }
    RefuseNonFinite(*this, f, {value}, item);
    JudgeControlValue(f, start, value, "[evapotranspiration]", row, 0, code);
  }
}

void verdunstungsmodellklasse::ReadSection(std::FILE* f) {
  const auto skip_line = [f] {
    for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
    }
  };
  ReadJudgedValue(f, &method, "Methode fuer ", "submodel sections", "method", 0);
  if (method > 1 && vegetationLayers > 1) {
    *logger << kErrorHead
            << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\nfor unlayered "
               "Vegetation. Actual parameters: method: "
            << method << ", number of layers: " << vegetationLayers << kRule << "[end-entry]";
    throw 44;
  }
  if (method > 1 && TimeInterval < 1440) {
    *logger << kErrorHead
            << "\nModelling evapotranspiration after HAMON, WENDLING or HAUDE is only possible\nfor daily time steps "
               "or larger. The actual time step is less than 1440 min.\nactual parameters: method: "
            << method << ", timestep: " << TimeInterval << " minutes" << kRule << "[end-entry]";
    throw 44;
  }
  // The monthly lines hold numbers only: the rest of a line is not skipped.
  ReadMonthly(f, PEC, 45, "there have to be 12 (monthly) values for the PEC-parameter for \nHAMON-evaporation in the "
                          "control file.",
              "PEC");
  ReadMonthly(f, fh, 45, "there have to be 12 (monthly) values for the fh-parameter for \nHAUDE-evaporation in the "
                         "control file.",
              "fh");
  ReadJudgedValue(f, &fk, "fk - Coastfactor (WENDLING) for", "[evapotranspiration]", "fk", 0);
  ReadValue(f, "%s", &etpNames[0], "Name of the ETP-Grids for ");
  ReadJudgedValue(f, &etpWriteCode, "Writegrid ETP for ", "submodel sections", "write code", 0);
  ReadNamePair(f, etpStatNames[0], etpStatCode, "Name of ETP-stat.file for ");
  ReadValue(f, "%s", &etrNames[0], "Name of the ETR-Grids for ");
  ReadJudgedValue(f, &etrWriteCode, "Writegrid ETR for    ", "submodel sections", "write code", 0);
  ReadNamePair(f, etrStatNames[0], etrStatCode, "Name of the ETR-stat.file for ");
  ReadValue(f, "%s", &potEvapFile, "Name of the evaporation_potential-grid for ");
  ReadJudgedValue(f, &potEvapWriteCode, "Writegrid EVAP for    ", "submodel sections", "write code", 0);
  ReadNamePair(f, potEvapStatFile, potEvapStatCode, "Name of the evaporation_potential-stat.files for ");
  ReadValue(f, "%s", &realEvapFile, "Name of the evaporation_real grid for ");
  ReadJudgedValue(f, &realEvapWriteCode, "Writegrid evaporation real for    ", "submodel sections", "write code", 0);
  ReadNamePair(f, realEvapStatFile, realEvapStatCode, "Name of the evaporation_real-stat.files for ");
  ReadValue(f, "%s", &snowEvapFile, "Name of the snow evaporation grid for ");
  ReadJudgedValue(f, &snowEvapWriteCode, "Writegrid snow evaporation for    ", "submodel sections", "write code", 0);
  ReadNamePair(f, snowEvapStatFile, snowEvapStatCode, "Name of the evaporation_real-stat.files for ");
  ReadValue(f, "%s", &eipNames[0], "Name of the EIP-Grids for ");
  ReadJudgedValue(f, &eipWriteCode, "Writegrid ETP for ", "submodel sections", "write code", 0);
  ReadNamePair(f, eipStatNames[0], eipStatCode, "Name of EIP-stat.file for ");
  ReadNamePair(f, corrRadStatFile, corrRadStatCode, "Name of the RGEX-stat.file for ");

  // Bare number lines; their counts are not checked, except the day/night split: a number missing
  // keeps its value. Each is judged by its row where read, but the day's share and the diffuse
  // fraction, which CheckCoefficients judges for the methods that use them.
  const auto bare = [&](double& target, const char* row) {
    const long start = std::ftell(f);
    if (!ReadNumber(f, &target, std::string(row) + " in " + ModuleName)) return false;
    if (std::string_view(row) == "amplitude_fraction_day" || std::string_view(row) == "fraction of diffuse radiation")
      UnjudgedNumbers::NoteJudged(f, start);
    else
      JudgeControlValue(f, start, target, "[evapotranspiration]", row, 0, 10);
    return true;
  };
  CoefficientPlaces places;
  places.radiation = PlaceOfNextValue(f, ControlFilePath_);
  for (double& c : radiationCoef)
    bare(c, &c == &radiationCoef[0] ? "fraction of diffuse radiation" : "radiation coefficient");
  skip_line();
  places.sunshine = PlaceOfNextValue(f, ControlFilePath_);
  for (double& c : CS) bare(c, "CS");
  skip_line();
  if (bare(transmissivityMean, "transmissivity mean")) bare(transmissivityAmplitude, "transmissivity amplitude");
  skip_line();
  bare(amplitudeScaleHeight, "amplitudeScaleHeight");
  skip_line();
  for (int m = 1; m <= 12; ++m) bare(temperatureAmplitude[static_cast<std::size_t>(m)], "temperature amplitude");
  skip_line();
  places.day_share = PlaceOfNextValue(f, ControlFilePath_);
  if (!bare(amplitude_fraction_day, "amplitude_fraction_day") ||
      !bare(amplitudeAnnualVariation, "amplitudeAnnualVariation")) {
    *logger << "FATAL: error reading fraction for temperature amplitude for day/night\n"
            << "or the annual variability\n(reading [" << ModuleName << "] at " << places.day_share << ")"
            << "[end-entry]";
    throw 10;
  }
  const std::string bare_lines = "radiation coefficients, CS, transmissivity, amplitude scale height, temperature "
                                 "amplitudes or day/night fraction in " + ModuleName;
  for (const double c : radiationCoef) RefuseNonFinite(*this, {c}, bare_lines);
  for (const double c : CS) RefuseNonFinite(*this, {c}, bare_lines);
  for (const double c : temperatureAmplitude) RefuseNonFinite(*this, {c}, bare_lines);
  RefuseNonFinite(*this, {transmissivityMean, transmissivityAmplitude, amplitudeScaleHeight, amplitude_fraction_day,
                   amplitudeAnnualVariation},
                  bare_lines);
  skip_line();
  // Optional: the cloudiness table.
  char line[kLineLength + 1] = {0};
  const long cloud_line = std::ftell(f);
  if (std::fgets(line, sizeof line, f) && std::strlen(line) >= 3) {
    char name[kLineLength + 1] = {0};
    int code = 0;
    if (std::sscanf(line, "%1200s%d", name, &code) == 2) {
      JudgeStatisticsCode(f, cloud_line, code);
      cloudStatFile = name;
      cloudStatCode = code;
    }
  }
  for (auto* table : {&PEC, &fh, &temperatureAmplitude}) {
    (*table)[0] = (*table)[12];
    (*table)[13] = (*table)[1];
  }
  CheckCoefficients(places);
}

void verdunstungsmodellklasse::CheckCoefficients(const CoefficientPlaces& places) {
  const std::string head = "FATAL: error in control file, [" + ModuleName + "]: ";
  const auto at = [](const std::string& place) { return "\n(at " + place + ")"; };
  // The share of the day and the diffuse fraction take their bounds from the range table; neither
  // has a usual range narrower than its possible one, so only a refusal is worded.
  const auto refuse = [&](const char* name, double value, const std::string& place) {
    const RangeVerdict verdict = JudgeValue(ValueRangeOf("[evapotranspiration]", name), value);
    if (verdict.level != RangeLevel::kImpossible) return;
    *logger << head << verdict.text << at(place) << "[end-entry]";
    throw 10;
  };
  if (method == 1) refuse("amplitude_fraction_day", amplitude_fraction_day, places.day_share);
  // Hamon (2) and Haude (4) compute no radiation: these lines are read but not used.
  if (method != 1 && method != 3) return;
  const std::string radiation_line = "relative sunshine to relative global radiation";
  refuse("fraction of diffuse radiation", radiationCoef[0], places.radiation);
  const double sum = radiationCoef[0] + radiationCoef[1] + radiationCoef[2] + radiationCoef[3];
  if (std::fabs(sum - 1) > 0.01) {
    *logger << head << "the four coefficients of " << radiation_line << " must sum to 1\n current sum: "
            << radiationCoef[0] << " + " << radiationCoef[1] << " + " << radiationCoef[2] << " + " << radiationCoef[3]
            << " = " << sum << at(places.radiation) << "[end-entry]";
    throw 10;
  }
  const int result = SunshineThresholdOf(CS, sunshineThreshold);
  if (result == 1 || result == 2) {
    *logger << head << "the coefficients of relative global radiation to relative sunshine (CS) are wrong: "
            << (result == 1 ? "No null point (root) was found between 0 and 1"
                            : "There must be at minimum a linear relationship between radiation and sunshine duration")
            << "\nCS[0]=" << CS[0] << ", CS[1]=" << CS[1] << ", CS[2]=" << CS[2] << ", CS[3]=" << CS[3]
            << "; use e.g. 0.072 -0.808 1.749 -0.239" << at(places.sunshine) << "[end-entry]";
    throw 10;
  }
}

void verdunstungsmodellklasse::BindInputs() {
  const auto found = [&](const char* name) -> Matrix* {
    const int index = FindGrid(name, false);
    return index > 0 ? (*Store)[index].Data : nullptr;
  };
  const auto required = [&](const std::string& name) { return (*Store)[GridIndex(name)].Data; };
  if (method == 1) {
    hasAirPressure = found(kAirPressure) != nullptr;
    hasHumidity = found("air_humidity") != nullptr;
    hasVapourPressure = found("vapor_pressure") != nullptr;
  } else if (method == 4) {
    hasHumidity = found("air_humidity_14") != nullptr;
    hasVapourPressure = found("vapor_pressure_14") != nullptr;
  }
  if (method == 1 || method == 3) {
    netRadiationGiven = found(kNetRadiation) != nullptr;
    hasRadiation = netRadiationGiven || found(kGlobalRadiation) != nullptr;
    hasSunshine = found(kSunshine) != nullptr;
  }
  if (!hasRadiation && !hasSunshine && method != 2 && method != 4) {
    *logger << "FATAL: --------------------------- ERROR ----------------------------------------\n"
            << "Evapotranspiration requires at least one of the following entities\n"
            << "erlative sunshine duration (SSD, in 1/1)  or global radiation  (RG, in Wh/m^2).\n"
            << "or net radiation (RN, in Wh/m^2) (either RG or RN!)\n"
            << "-------------------------------------------------------------------\n"
            << "[end-entry]";
    throw 46;
  }
  if ((method == 1 || method == 4) && !hasHumidity && !hasVapourPressure) {
    *logger << "FATAL: ---------------------------- ERROR ---------------------------------------\n"
            << "Evapotranspiration requires at least one of the following entities\n"
            << "vapor pressure (e, in mbar) or relative air humidity (RLF, in 1/1).\n"
            << "-------------------------------------------------------------------\n"
            << "[end-entry]";
    throw 46;
  }

  if (method == 4) {
    temperature_ = required(kTemperature14);
  } else {
    temperature_ = (*Store)[GridIndex3(kCorrTemperature, kTemperature, kTemperature)].Data;
  }
  nightTemperature_ =
      method == 1 && TimeInterval > kNightTemperatureMinutes ? required(kNightTemperature) : temperature_;
  elevation_ = required(kElevation);
  const int layers = vegetationLayers;
  if (layers > 1) multilayerLanduse_ = required(kLanduse);
  for (auto* grids : {&landuse_, &lai_, &rootDepth_, &coverage_, &canopyResistance_, &intercepResistance_,
                      &roughness_}) {
    grids->assign(static_cast<std::size_t>(layers) + 2, nullptr);
  }
  for (int k = 1; k <= layers; ++k) {
    const std::string number = std::to_string(k);
    const auto kk = static_cast<std::size_t>(k);
    landuse_[kk] = required(kLanduse + number);
    if (method != 1) continue;
    lai_[kk] = required("leaf_area_index" + number);
    rootDepth_[kk] = required("root_depth" + number);
    coverage_[kk] = required("vegetation_coverage_degree" + number);
    canopyResistance_[kk] = required("SurfaceCanopyResistance" + number);
    intercepResistance_[kk] = required("SurfaceIntercepResistance" + number);
    roughness_[kk] = required("RoughnessLength" + number);
  }
  if (method == 1) {
    wind_ = required(kWind);
    soilResistance_ = required(kSoilResistance);
    if (hasAirPressure) airPressure_ = required(kAirPressure);
    if (hasVapourPressure) vapourPressure_ = required("vapor_pressure");
    if (hasHumidity) humidity_ = required("air_humidity");
  }
  if (method == 4) {
    if (hasVapourPressure) vapourPressure_ = required("vapor_pressure_14");
    if (hasHumidity) humidity_ = required("air_humidity_14");
  }
  if (method == 1 || method == 3) {
    albedo_ = required(kAlbedo);
    if (hasRadiation) radiation_ = required(netRadiationGiven ? kNetRadiation : kGlobalRadiation);
    if (hasSunshine) sunshine_ = required(kSunshine);
  }
  glacier_ = found("GlacierizedCells");
  if (!glacier_) glacier_ = found("ice_firn");
  regions_ = found(kPartition);
  if (Hrus && Hrus->Count() > 0) {
    hruGrid_ = required(kHru);
    hruMaster_ = required(kHruMaster);
  }
}

void verdunstungsmodellklasse::RowRange(long& first, long& last) const {
  first = FirstRow > 0 ? FirstRow : 1;
  last = LastRow > 0 ? LastRow : nrows;
}

bool verdunstungsmodellklasse::Active(long i, long j) const {
  return (*ZoneGrid)[i][j] != nodata && (!regions_ || (*regions_)[i][j] == ProcessNumber);
}

bool verdunstungsmodellklasse::NonMaster(long i, long j) const { return hruMaster_ && (*hruMaster_)[i][j] == nodata; }

int verdunstungsmodellklasse::ZoneIndexOf(long i, long j) const {
  const int code = static_cast<int>((*ZoneGrid)[i][j]);
  if (!ZoneCodeMap || code < 0 || code >= static_cast<int>(ZoneCodeMap->size())) return 0;
  return (*ZoneCodeMap)[static_cast<std::size_t>(code)];
}

int verdunstungsmodellklasse::RegisterOwnGrid(int index, Matrix& grid, const std::string& file, const std::string& name,
                                              int write_code, double initial) {
  long first = 0;
  long last = 0;
  RowRange(first, last);
  grid = matrix(first, last, 1, ncols);
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    for (long j = 1; j <= ncols; ++j) grid[i][j] = Active(i, j) ? initial : nodata;
  }
  modelobject::RegisterGrid(index, file, &grid, nullptr, 1, name, write_code, first, last);
  return index;
}

std::unique_ptr<verdunstungsmodellklasse::Table> verdunstungsmodellklasse::NewTable(const std::string& file,
                                                                                      int statcode, int decimals,
                                                                                      const std::string& title,
                                                                                      const std::string& text) {
  return NewZoneTable(file, statcode, decimals, title, text);
}

void verdunstungsmodellklasse::RegisterOutputs() {
  static const char* kMethodText[] = {"", "(Penman/Monteith)_", "(HAMON)_", "(WENDLING)_", "(HAUDE)_"};
  const std::string method_text = method >= 1 && method <= 4 ? kMethodText[method] : "";
  const int layers = vegetationLayers;
  const std::size_t n = static_cast<std::size_t>(layers) + 1;
  for (auto* grids : {&EtpGrids, &EtrGrids, &EipGrids}) grids->assign(n, Matrix());
  for (auto* indices : {&etpIndex, &etrIndex, &eipIndex}) indices->assign(n, 0);
  etpTables.resize(n);
  etrTables.resize(n);
  eipTables.resize(n);

  // Every grid takes the first free entry: in a store without gaps the three grids of a layer and
  // the six cell grids stand at consecutive entries, and no taken entry is ever overwritten.
  int free = 0;
  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const std::string number = std::to_string(k);
    free = Store->FirstFreeIndex();
    if (free >= 1000) {
      *logger << "FATAL: no free grid left" << 1000 << "[end-entry]";
      throw 12;
    }
    etpIndex[kk] = RegisterOwnGrid(free, EtpGrids[kk], etpNames[kk], kPotTranspiration + number, etpWriteCode, 0);
    etpTables[kk] = NewTable(etpStatNames[kk], etpStatCode, 5, kPotTranspiration + number + method_text, ModuleName);
    free = Store->FirstFreeIndex();
    if (free >= 1000) {
      *logger << "FATAL: no free grid left of " << 1000 << "!\n" << "[end-entry]";
      throw 12;
    }
    // Real transpiration covers all rows of the grid on the first process.
    etrIndex[kk] = RegisterOwnGrid(free, EtrGrids[kk], etrNames[kk], kRealTranspiration + number, etrWriteCode, 0);
    etrTables[kk] =
        NewTable(etrStatNames[kk], etrStatCode, 5,
                 k == 0 ? "total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_and_EVRS_" : kRealTranspiration + number,
                 ModuleName);
    free = Store->FirstFreeIndex();
    if (free >= 1000) {
      *logger << "FATAL: no free ghrid left of " << 1000 << "!\n" << "[end-entry]";
      throw 12;
    }
    eipIndex[kk] = RegisterOwnGrid(free, EipGrids[kk], eipNames[kk], kPotInterception + number, eipWriteCode, 0);
    eipTables[kk] = NewTable(eipStatNames[kk], eipStatCode, 5, kPotInterception + number, ModuleName);
    if (k < layers) {
      const auto next = kk + 1;
      etpNames[next] = LayerFileName(etpNames[0], k + 1);
      eipNames[next] = LayerFileName(eipNames[0], k + 1);
      etrNames[next] = LayerFileName(etrNames[0], k + 1);
      etpStatNames[next] = LayerFileName(etpStatNames[0], k + 1);
      eipStatNames[next] = LayerFileName(eipStatNames[0], k + 1);
      etrStatNames[next] = LayerFileName(etrStatNames[0], k + 1);
    }
  }
  const auto next_free = [&] {
    const int index = Store->FirstFreeIndex();
    if (index >= 1000) {
      *logger << "FATAL: no free grid left" << 1000 << "[end-entry]";
      throw 12;
    }
    return index;
  };
  potEvapIndex = RegisterOwnGrid(next_free(), PotentialEvaporation, potEvapFile, kPotEvaporation, potEvapWriteCode, 0);
  realEvapIndex = RegisterOwnGrid(next_free(), RealEvaporation, realEvapFile, kRealEvaporation, realEvapWriteCode, 0);
  snowEvapIndex = RegisterOwnGrid(next_free(), SnowEvaporation, snowEvapFile, kSnowEvaporation, snowEvapWriteCode, 0);
  corrRadIndex = RegisterOwnGrid(next_free(), CorrectedGlobalRadiation, "correctedradiation", kCorrectedRadiation, 0, 0);
  cloudIndex = RegisterOwnGrid(next_free(), Cloudiness, "cloudiness", kCloudiness, 0, 0);
  ssdIndex = RegisterOwnGrid(next_free(), SSDTemp, kSunshineOfDay, kSunshineOfDay, 0, 0.5);
  potEvapTable = NewTable(potEvapStatFile, potEvapStatCode, 5, kPotEvaporation, "");
  realEvapTable = NewTable(realEvapStatFile, realEvapStatCode, 5, kRealEvaporation, "");
  snowEvapTable = NewTable(snowEvapStatFile, snowEvapStatCode, 5, kSnowEvaporation, "");
  corrRadTable = NewTable(corrRadStatFile, corrRadStatCode, 2, "Global_Radiation_corrected_by_Exposition_", ModuleName);
  cloudTable = NewTable(cloudStatFile, cloudStatCode, 2, kCloudiness, ModuleName);
}

void verdunstungsmodellklasse::SetCorrectedRadiation(const Matrix* grid) {
  if (!IsOff()) CorrectedRadiation = grid;
}

void verdunstungsmodellklasse::SetSnowStorage(Matrix* grid) {
  if (!IsOff()) SnowStorage = grid;
}

void verdunstungsmodellklasse::FlushStatistics() {
  if (IsOff()) return;
  for (std::size_t k = 0; k < etpTables.size(); ++k) {
    for (auto* tables : {&etpTables, &eipTables, &etrTables}) {
      if ((*tables)[k]) (*tables)[k]->writer->FlushBuffer();
    }
  }
  for (auto* table : {&corrRadTable, &cloudTable, &realEvapTable, &potEvapTable, &snowEvapTable}) {
    if (*table) (*table)->writer->FlushBuffer();
  }
}

void verdunstungsmodellklasse::Release() {
  if (!IsOff()) {
    sinElevation.clear();
    for (std::size_t k = 0; k < etpTables.size(); ++k) {
      for (auto* tables : {&etpTables, &eipTables, &etrTables}) {
        if ((*tables)[k]) (*tables)[k]->writer->Release();
        (*tables)[k].reset();
      }
    }
    etpTables.clear();
    eipTables.clear();
    etrTables.clear();
    for (auto* table : {&corrRadTable, &cloudTable, &realEvapTable, &potEvapTable, &snowEvapTable}) {
      if (*table) (*table)->writer->Release();
      table->reset();
    }
    for (std::size_t k = 0; k < etpIndex.size(); ++k) {
      for (int index : {etpIndex[k], etrIndex[k], eipIndex[k]}) {
        if (index > 0) ReleaseGrid(index);
      }
    }
    etpIndex.clear();
    etrIndex.clear();
    eipIndex.clear();
    EtpGrids.clear();
    EtrGrids.clear();
    EipGrids.clear();
    StepSums.clear();
    for (int* index : {&potEvapIndex, &realEvapIndex, &snowEvapIndex, &corrRadIndex, &ssdIndex, &cloudIndex}) {
      if (*index > 0) ReleaseGrid(*index);
      *index = 0;
    }
    for (Matrix* grid :
         {&PotentialEvaporation, &RealEvaporation, &SnowEvaporation, &CorrectedGlobalRadiation, &SSDTemp, &Cloudiness}) {
      free_matrix(*grid);
    }
  }
  teilmodellklasse::Release();
}
