#include "routing/discharge_routing_model.h"

#include <cstdio>
#include <string>
#include <utility>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/grid_store.h"
#include "framework/set_up_guard.h"
#include "framework/text_file_reading.h"
#include "framework/tracer_decay.h"
#include "framework/tracer_record.h"
#include "framework/unjudged_numbers.h"
#include "routing/routing_description_reader.h"

namespace {

// Grid-store data sets of the discharge routing.
const char* const kLakeCodes = "lake_codes";
const char* const kPrecOnLakes = "PrecOnLakes";
const char* const kLakeSection = "[lake_model]";

}  // namespace

abflussmodellklasse::abflussmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                         int registry_capacity, const std::string& module_name,
                                         const std::string& control_file_path, GridStore* store,
                                         const GeneralSettings& settings, int spin_up, const HruList* hrus,
                                         const RankedZones& zones, int tracer_count, TracerRecord* tracers,
                                         int read_mode)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  routingActive = 1;
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    *logger << "file "
            << "abfluss"
            << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    observedInflowMode = FlowControlParameter == 2 ? 1 : 0;

    Subbasins = zones;
    // Without the subbasins of the unsaturated zone no code of a description could be resolved,
    // and there would be no runoff to route.
    if (Subbasins.count < 1) NoRunoffError();
    const auto n = static_cast<std::size_t>(Subbasins.count);
    RoutingTarget = {std::vector<int>(2 * n + 1, 0), std::vector<int>(n + 1, 0), std::vector<int>(n + 1, 0)};
    Abfrel = {std::vector<double>(n + 1, 0.0), std::vector<double>(n + 1, 1.0)};
    for (std::size_t k = 0; k <= n && k < Subbasins.zones.size(); ++k) Abfrel[0][k] = Subbasins.zones[k].area_fraction;
    gaugeColumn.assign(n + 1, 0);
    StateReadMode = read_mode;

    ReadSectionLines();
    CountDescriptions();

    int code = 0;
    InitTracerGrids(code, tracer_count, tracers, registry, registry_capacity);
    if (code != 0) throw code;

    const std::vector<double> per_subbasin(n + 1, 0.0);
    MaxIrrig.assign(static_cast<std::size_t>(TracerCount) + 1, per_subbasin);
    MaxIrrigFromReservoirs.assign(static_cast<std::size_t>(TracerCount) + 1, per_subbasin);
    irrigationReserve.assign(n + 1, 0.0);
    stretches.resize(static_cast<std::size_t>(stretchCount) + 1);

    ReadLakeModel(kLakeSection);
    CreatePrecOnLakes();
    BuildNetwork();
    for (int s = 1; s <= stretchCount; ++s) {
      stretches[static_cast<std::size_t>(s)]->InitReservoirRules(ControlFile());
      stretches[static_cast<std::size_t>(s)]->InitAbstractionRules(ControlFile());
    }
    maxStorageElements = 0;
    for (int s = 1; s <= stretchCount; ++s) {
      maxStorageElements = stretches[static_cast<std::size_t>(s)]->MaxStorageElements(maxStorageElements);
    }
    for (int s = 1; s <= stretchCount; ++s) {
      routingclass& stretch = *stretches[static_cast<std::size_t>(s)];
      stretch.DistributeAreas();
      stretch.WriteWQTables();
      stretch.SetIrrigationSupply(&MaxIrrig, &MaxIrrigFromReservoirs);
    }
    CreateStatistics();

    const std::size_t slots = n + static_cast<std::size_t>(totalZL) + 1;
    auxiliaryFlow.assign(static_cast<std::size_t>(TracerCount) + 1, std::vector<std::vector<double>>(slots));
    subIntervalFlow.assign(
        static_cast<std::size_t>(TracerCount) + 1,
        std::vector<std::vector<double>>(static_cast<std::size_t>(SubIntervals) + 1, std::vector<double>(slots, 0.0)));
    OpenObservedFile();

    std::FILE* f = control_file_.release();
    if (f && std::fclose(f) != 0) {
      *logger << "FATAL: error closing " << ControlFilePath_ << "[end-entry]";
      throw kCloseError;
    }
  });
}

abflussmodellklasse::~abflussmodellklasse() {
  if (precOnLakesEntry > 0) ReleaseGrid(precOnLakesEntry);
}

void abflussmodellklasse::ReadSectionLines() {
  std::FILE* file = ControlFile();
  int k_sub = 0;
  const long line3 = std::ftell(file);
  const std::string line3_item = "min/max specific discharge and discharge intervals in " + ModuleName;
  bool read = true;
  for (double* value : {&qSpecMin, &qSpecMax, &tableIntervals}) read = read && ReadNumber(file, value, line3_item);
  if (!read || !ReadNumber(file, &k_sub, line3_item)) {
    *logger << "FATAL: values for min/max specific discharge and/or discharge and time interval splitting   \n"
               "not found in control file"
            << "[end-entry]";
    throw kSectionError;
  }
  RefuseNonFinite(*this, file, {qSpecMin, qSpecMax, tableIntervals}, line3_item);
  SkipRestOfLine(file);
  // Outside these ranges the table would take the logarithm of a non-positive number, divide by
  // zero or never end.
  auto line3_error = [&](const char* what, double value, const char* expected) {
    *logger << "FATAL: error in control file, [" << ModuleName << "], third line: " << what << " " << value << " ("
            << expected << ")"
            << "[end-entry]";
    throw kSectionError;
  };
  if (!(qSpecMin > 0)) line3_error("smallest specific discharge", qSpecMin, "must be greater than 0");
  if (!(qSpecMax > qSpecMin))
    line3_error("largest specific discharge", qSpecMax, "must be greater than the smallest specific discharge");
  if (!(tableIntervals >= 1 && tableIntervals <= kMaxTableIntervals))
    line3_error("number of table intervals", tableIntervals, "must be 1 to 100000");
  if (k_sub < 1 || k_sub > kMaxSubIntervals) line3_error("number of sub-intervals", k_sub, "must be 1 to 100000");
  SubIntervals = k_sub;
  // The checks above keep their texts; the rows judge what they let pass (a table in m3/s/km2).
  const std::pair<double, const char*> line3_rows[] = {{qSpecMin, "smallest specific discharge"},
                                                       {qSpecMax, "largest specific discharge"},
                                                       {tableIntervals, "table intervals"},
                                                       {k_sub, "sub-intervals"}};
  for (const auto& [value, row] : line3_rows)
    JudgeControlValue(file, line3, value, "[routing_model]", row, 0, kSectionError);

  const std::string stat_label = "name of the Qstatfiles for ";
  const long stat_line = std::ftell(file);
  if (!ReadWord(file, statFileName, kLineLength) || std::fscanf(file, "%d", &statWriteCode) != 1) {
    ControlFileError(stat_label, ModuleName);
  }
  JudgeStatisticsCode(file, stat_line, statWriteCode);
  SkipRestOfLine(file);
  ReadValue(file, "%s", &observedFileName, "name of spec.discharge files for ");
  ReadCountOfRow(*this, file, &gaugeCount, "the number of gauges of [" + ModuleName + "]", "[routing_model]",
                 "number of gauges");
  if (gaugeCount < 0) {
    *logger << "FATAL: error in control file, [" << ModuleName << "]: number of gauges " << gaugeCount
            << " (must be 0 or more)"
            << "[end-entry]";
    throw kSectionError;
  }
  for (int g = 1; g <= gaugeCount; ++g) {
    int code = 0;
    int column = 0;
    const long gauge_line = std::ftell(file);
    if (!ReadNumber(file, &code, "subbasin index of gauge " + std::to_string(g))) {
      *logger << "FATAL: error reading a subbasin index for column indexing in routing model"
              << "[end-entry]";
      throw kSectionError;
    }
    if (!ReadNumber(file, &column, "column of gauge " + std::to_string(g))) {
      *logger << "FATAL: error reading a column number for column indexing in routing model"
              << "[end-entry]";
      throw kSectionError;
    }
    const int index = code >= 0 && code <= Subbasins.max_code && code < static_cast<int>(Subbasins.code_map.size())
                          ? Subbasins.code_map[static_cast<std::size_t>(code)]
                          : 0;
    if (index < 1 || index > Subbasins.count) {
      *logger << "FATAL: error in control file, [" << ModuleName << "], gauge " << g
              << ": there is no subbasin with code " << code << "[end-entry]";
      throw kSectionError;
    }
    if (column < 0) {
      *logger << "FATAL: error in control file, [" << ModuleName << "], gauge " << g << " (subbasin " << code
              << "): column " << column << " (must be 0 or more)"
              << "[end-entry]";
      throw kSectionError;
    }
    JudgeControlValue(file, gauge_line, code, "[routing_model]", "gauge subbasin", 0, kSectionError);
    JudgeControlValue(file, gauge_line, column, "[routing_model]", "gauge column", 0, kSectionError);
    gaugeColumn[static_cast<std::size_t>(index)] = column;
  }
  if (gaugeCount > 0) SkipRestOfLine(file);
  ReadJudgedValue(file, &rSquareOffset, "Zeitoffset fuer Beginn der R-square-Berechnung fuer ", "[routing_model]",
                  "R-square offset", 0);
}

void abflussmodellklasse::CountDescriptions() {
  RoutingDescriptionReader reader(ControlFile(), *logger);
  const RoutingDescriptionReader::Totals t = reader.CountDescriptions();
  stretchCount = t.stretches;
  totalOL = t.ol;
  totalAmpersand = t.ampersand;
  totalSUMTRIB = t.sumtrib;
  totalZL = t.zl;
  totalAL = t.al;
  totalSP = t.sp;
  *logger << "number inbetween areas (routings)    : " << stretchCount << "[end-entry]";
  *logger << "number tributaries  total      (OL)  : " << totalOL + totalAmpersand + totalSUMTRIB << "[end-entry]";
  *logger << " - flowing into another at the end   : " << totalOL << "[end-entry]";
  *logger << " - flowing into another at the start : " << totalAmpersand + totalSUMTRIB << "[end-entry]";
  *logger << "so the total of routingchannels is   : " << totalOL + totalSUMTRIB << "[end-entry]";
  *logger << "number of inflows              (ZL)  : " << totalZL << "[end-entry]";
  *logger << "number of abstractions         (AL)  : " << totalAL << "[end-entry]";
  *logger << "number reservoirs              (SP)  : " << totalSP << "[end-entry]";
}

int abflussmodellklasse::CountPattern(const std::string& text, const std::string& pattern) const {
  return RoutingDescriptionReader::CountPattern(text, pattern);
}

void abflussmodellklasse::ReadLakeModel(const std::string& section) {
  if (!Store || Store->IndexOf(kLakeCodes) == 0) {
    *logger << "INFO: no LAKE-grid was found in " << ModuleName << "\n"
            << "Lake modelling is switched off for " << ModuleName << ".\n"
            << "[end-entry]";
    lakeSwitch = 0;
    return;
  }
  FindSection(section, true);
  std::FILE* file = ControlFile();
  ReadJudgedValue(file, &lakeSwitch, "flow control parameter for ", "submodel sections",
                  "flow control parameter", 0);
  if (SpinUp) {
    lakeSwitch = 0;
    StateReadMode = 0;
  } else if (lakeSwitch != 0) {
    for (int i = 0; i < 3; ++i) SkipRestOfLine(file);
    ReadJudgedValue(file, &StateReadMode, "readgrids for ", "submodel sections", "read switch", 0);
  } else {
    StateReadMode = 0;
  }
}

void abflussmodellklasse::CreatePrecOnLakes() {
  if (!Store) return;
  const int index = Store->FirstFreeIndex();
  if (index >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no more free grids in memory, (max. " << GridStore::kRefusedIndex << ")!"
            << "[end-entry]";
    throw kNoFreeGrid;
  }
  precOnLakes = Matrix(1, nrows, ncols);
  RegisterGrid(index, kPrecOnLakes, &precOnLakes, nullptr, 0, kPrecOnLakes, 0, FirstRow, LastRow);
  precOnLakesEntry = index;
}

void abflussmodellklasse::CreateStatistics() {
  if (statWriteCode > 1000) ClaimOutputFile(statFileName);
  int code = 0;
  // Six significant digits, not a fixed number of decimals: the discharge of a plot of a few hundred
  // m2 is a few 1e-6 m3/s, which five decimals would write as 0, and the tools sum these values.
  routedStatistics = std::make_unique<routstatistic>(
      code, logger, nullptr, 0, 0, std::span<ZoneRecord>(Subbasins.zones), std::span<const double>(Abfrel[0]),
      Subbasins.count, statWriteCode, zonalstatistic::kSignificantDigits, statFileName, DefaultOutputDirectory,
      OutputList);
  if (code != 0) throw code;

  FindSection("[output_interval]", true);
  std::FILE* file = ControlFile();
  SkipRestOfLine(file);
  SkipRestOfLine(file);
  const long unit_line = std::ftell(file);
  ReadValue(file, "%d", &outputUnit, "unit of routed discharge (third line of [output_interval]) for ");
  // Judged by its row where the set-up read it first: this second reading only titles the table.
  UnjudgedNumbers::NoteJudged(file, unit_line);

  const char* title = outputUnit == 0   ? "routed discharge [mm per subbasin] "
                      : outputUnit == 1 ? "routed discharge [ m3 per sec ] "
                                        : "routed discharge (unknown measure)";
  observedEntry = routedStatistics->WriteHeader(ModuleName, title, Registry, RegistryCapacity);
}

TracerGridState* abflussmodellklasse::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                      OutputRegistry* registry, int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  TracerCount = n > 0 && tracers ? n : 0;
  if (TracerCount == 0) return nullptr;
  Tracers = tracers;
  const double step_days = TimeInterval / 60 / 24;
  const double sub_interval_days = step_days / (SubIntervals > 0 ? SubIntervals : 1);
  for (int i = 1; i <= n; ++i) {
    TracerRecord& tracer = tracers[i];
    if (tracer.radioactive != 1) continue;
    tracer.DecayFactor = TracerDecayFactor(step_days, tracer.half_time);
    tracer.RoutingDecayFactor = TracerDecayFactor(sub_interval_days, tracer.half_time);
  }
  // The tracer tables per subbasin (the base's tracer set-up).
  return teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
}

void abflussmodellklasse::SetRunoffInput(PerTracerArray* runoff) {
  if (IsOff()) return;
  RunoffInput = runoff;
  const std::size_t slots = static_cast<std::size_t>(Subbasins.count) + static_cast<std::size_t>(totalZL + totalAL) + 3;
  routedFlow.assign(static_cast<std::size_t>(TracerCount) + 1, std::vector<double>(slots, 0.0));
  if (!runoff) NoRunoffError();
}

void abflussmodellklasse::NoRunoffError() {
  *logger << "FATAL: No valid discharges for discharge routing!\n"
             "You have to run the model including at least precipitation interpolation and soil model\n"
             "if discharges are wished."
          << "[end-entry]";
  throw kNoRunoff;
}

PerTracerArray* abflussmodellklasse::GetMaxIrrig() { return IsOff() ? nullptr : &MaxIrrig; }

PerTracerArray* abflussmodellklasse::GetMaxIrrigFromReservoirs() { return IsOff() ? nullptr : &MaxIrrigFromReservoirs; }

RoutingTargetArrays* abflussmodellklasse::GetRoutingTarget() { return IsOff() ? nullptr : &RoutingTarget; }

AbfrelArrays* abflussmodellklasse::GetAbfrel() { return IsOff() ? nullptr : &Abfrel; }

void abflussmodellklasse::FlushOutputs() {
  if (IsOff()) return;
  if (routedStatistics) routedStatistics->FlushBuffer();
  for (std::size_t t = 1; t < TracerStates.size(); ++t) {
    if (TracerStates[t].Statistics) TracerStates[t].Statistics->FlushBuffer();
  }
  for (auto& stretch : stretches) {
    if (stretch) stretch->FlushMemberOutputs();
  }
}

