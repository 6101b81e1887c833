// Set-up of interception: the section, the bound grids, the storage, evaporation and throughfall
// grids of every layer with their statistics tables; tracers, flush and release.
#include "surface/interception_model.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/tracer_decay.h"
#include "framework/tracer_record.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/set_up_guard.h"

namespace {

// Grids smaller than this are filled on the calling thread: waking the threads costs more.
constexpr long kParallelCells = 16384;

// Data-set names this submodel publishes (the layer number appended) ...
constexpr const char* kStorage = "interception_storage";
constexpr const char* kEvaporation = "interception_evaporation";
constexpr const char* kThroughfall = "throughfall";
// ... and reads.
constexpr const char* kLanduse = "landuse";
constexpr const char* kLeafAreaIndex = "leaf_area_index";
constexpr const char* kCoverage = "vegetation_coverage_degree";
constexpr const char* kPotTranspiration = "pot_transpiration";
constexpr const char* kPotInterception = "potential_InterceptionEvap";
constexpr const char* kRealTranspiration = "real_transpiration";
constexpr const char* kSnowcoverOutflow = "snowcover_outflow";
constexpr const char* kPrecipitation = "precipitation";
constexpr const char* kElevation = "[elevation_model]";
constexpr const char* kGlacierizedCells = "GlacierizedCells";
constexpr const char* kIceFirn = "ice_firn";
constexpr const char* kPartition = "MPIRegions";
constexpr const char* kPartitionHelper = "MPIHelper";
constexpr const char* kHru = "HydrologicResponseUnits";
constexpr const char* kHruMaster = "MasterHydrologicResponseUnits";

constexpr int kStatisticsPrecision = 5;

// "ic.asc" -> "ic_Layer_2.asc"; a name without '.' gets the suffix appended.
std::string LayerFileName(const std::string& name, int layer) {
  const std::size_t dot = name.rfind('.');
  const std::string suffix = "_Layer_" + std::to_string(layer);
  if (dot == std::string::npos) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

interzeptionsmodellklasse::interzeptionsmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                                     int registry_capacity, const std::string& module_name,
                                                     const std::string& control_file_path, GridStore* store,
                                                     const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  if (IsOff() || !Store || !ZoneGrid) {
    CloseControlFile();
    return;
  }
  GuardSetUp(out_code, [&] {
    if (const int index = FindGrid(kPartition, false)) regions_ = (*Store)[index].Data;
    FindGrid(kPartitionHelper, false);
    const auto* multilayer = settings.MultilayerLanduseTable;
    vegetationLayers = multilayer && multilayer->size() > 1 ? (*multilayer)[1].LayerCount : 1;
    landuseTable_ = settings.LanduseTable;
    const std::size_t n = static_cast<std::size_t>(vegetationLayers) + 1;
    for (auto* names : {&throughfallFiles, &evaporationFiles, &storageFiles, &throughfallTables, &evaporationTables,
                        &storageTables}) {
      names->assign(n, std::string());
    }
    ReadSection(ControlFile());
    for (int k = 1; k <= vegetationLayers; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      for (auto* names : {&throughfallFiles, &evaporationFiles, &storageFiles, &throughfallTables, &evaporationTables,
                          &storageTables}) {
        (*names)[kk] = LayerFileName((*names)[0], k);
      }
    }
    if (std::fclose(control_file_.release()) != 0) {
      *logger << "FATAL: error closing " << ControlFilePath_ << "[end-entry]";
      throw 11;
    }
    BindInputs();
    RegisterOutputs();
    cell_.assign(n, InterceptionLayer{});
  });
}

void interzeptionsmodellklasse::ReadSection(std::FILE* f) {
  const auto read_pair = [&](std::string& name, int& code, const std::string& prompt) {
    char buffer[kLineLength + 1] = {0};
    const long line_start = f ? std::ftell(f) : -1;
    if (!f || std::fscanf(f, "%1200s%d", buffer, &code) != 2) ControlFileError(prompt, ModuleName);
    JudgeStatisticsCode(f, line_start, code);
    name = buffer;
    for (int c = std::fgetc(f); c != EOF && c != '\n'; c = std::fgetc(f)) {
    }
  };
  ReadJudgedValue(f, &method, " method for ", "submodel sections", "method", 0);
  ReadValue(f, "%s", &throughfallFiles[0], "name outflow grid for ");
  ReadJudgedValue(f, &throughfallWriteCode, "write code outflow grid for ", "submodel sections", "write code", 0);
  read_pair(throughfallTables[0], throughfallStatCode, "name outflow statistics file for ");
  ReadValue(f, "%s", &evaporationFiles[0], "name potential interception evaporation grid for ");
  ReadJudgedValue(f, &evaporationWriteCode, "write code potential interception evaporation grid for ",
                  "submodel sections", "write code", 0);
  read_pair(evaporationTables[0], evaporationStatCode, "name potential interception statistics file for ");
  ReadValue(f, "%s", &storageFiles[0], "name interception storage grid for ");
  ReadJudgedValue(f, &storageWriteCode, "write code interception storage grid for ", "submodel sections", "write code",
                  0);
  read_pair(storageTables[0], storageStatCode, "name interception storage statistics file for ");
  ReadJudgedValue(f, &maxLayerThickness, "parameter interception storage maximum water layer thickness for ",
                  "[interception_model]", "water layer per unit of leaf area index", 0);
  ReadJudgedValue(f, &readGrid, "readgrid parameter for ", "submodel sections", "read switch", 0);
  ReadGridFlag = readGrid;
}

void interzeptionsmodellklasse::BindInputs() {
  const auto required = [&](const std::string& name) { return (*Store)[GridIndex(name)].Data; };
  const int layers = vegetationLayers;
  const std::size_t n = static_cast<std::size_t>(layers) + 1;
  landuse_.assign(n, nullptr);
  lai_.assign(n, nullptr);
  coverage_.assign(n, nullptr);
  for (int k = 1; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const std::string number = std::to_string(k);
    landuse_[kk] = required(kLanduse + number);
    lai_[kk] = required(kLeafAreaIndex + number);
    coverage_[kk] = required(kCoverage + number);
  }
  potTranspiration_.assign(n, nullptr);
  potInterception_.assign(n, nullptr);
  realTranspiration_.assign(n, nullptr);
  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const std::string number = std::to_string(k);
    potTranspiration_[kk] = required(kPotTranspiration + number);
    potInterception_[kk] = required(kPotInterception + number);
    realTranspiration_[kk] = required(kRealTranspiration + number);
  }
  const bool after_snow = method == 1 || method == 2;
  waterInput_ = (*Store)[after_snow ? GridIndex3(kSnowcoverOutflow, kPrecipitation, kPrecipitation)
                                    : GridIndex(kPrecipitation)]
                    .Data;
  elevation_ = required(kElevation);
}

bool interzeptionsmodellklasse::Active(long i, long j) const {
  return (*ZoneGrid)[i][j] != nodata && (!regions_ || (*regions_)[i][j] == ProcessNumber);
}

int interzeptionsmodellklasse::ZoneIndexOf(long i, long j) const {
  const int code = static_cast<int>((*ZoneGrid)[i][j]);
  if (!ZoneCodeMap || code < 0 || code >= static_cast<int>(ZoneCodeMap->size())) return 0;
  return (*ZoneCodeMap)[static_cast<std::size_t>(code)];
}

std::unique_ptr<interzeptionsmodellklasse::Table> interzeptionsmodellklasse::NewTable(const std::string& file,
                                                                                        int statcode,
                                                                                        const std::string& title) {
  return NewZoneTable(file, statcode, kStatisticsPrecision, title, ModuleName);
}

void interzeptionsmodellklasse::RegisterOutputs() {
  const int layers = vegetationLayers;
  const std::size_t n = static_cast<std::size_t>(layers) + 1;
  if (Store->FirstFreeIndex() >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no free grid left" << GridStore::kRefusedIndex << "[end-entry]";
    throw 12;
  }
  for (auto* grids : {&Storage, &Evaporation, &Throughfall}) grids->assign(n, Matrix());
  for (auto* indices : {&storageIndex, &evaporationIndex, &throughfallIndex}) indices->assign(n, 0);
  evaporationStats.resize(n);
  storageStats.resize(n);
  throughfallStats.resize(n);
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const auto initial = [&](Matrix& grid) {
    grid = matrix(first, last, 1, ncols);
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
    for (long i = first; i <= last; ++i) {
      for (long j = 1; j <= ncols; ++j) grid[i][j] = (*ZoneGrid)[i][j] == nodata ? nodata : 0;
    }
  };
  // In a store without gaps the three grids of a layer take consecutive entries.
  for (int k = 0; k <= layers; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const std::string number = std::to_string(k);
    if (readGrid == 1) {
      ReadGrid(storageFiles[kk], Storage[kk], 0, true, true, 0, false, false);
      CheckStateGrid(storageFiles[kk], Storage[kk], StateRange::kNotNegative,
                     "interception storage in mm of layer " + number);
    } else {
      initial(Storage[kk]);
    }
    initial(Evaporation[kk]);
    initial(Throughfall[kk]);
    const long storage_first = Storage[kk].FirstRow();
    const long storage_last = Storage[kk].LastRow();
    storageIndex[kk] = Store->FirstFreeIndex();
    RegisterGrid(storageIndex[kk], storageFiles[kk], &Storage[kk], nullptr, 1, kStorage + number, storageWriteCode,
                 storage_first, storage_last);
    MarkAsState(storageIndex[kk]);
    evaporationIndex[kk] = Store->FirstFreeIndex();
    RegisterGrid(evaporationIndex[kk], evaporationFiles[kk], &Evaporation[kk], nullptr, 1, kEvaporation + number,
                 evaporationWriteCode, first, last);
    throughfallIndex[kk] = Store->FirstFreeIndex();
    RegisterGrid(throughfallIndex[kk], throughfallFiles[kk], &Throughfall[kk], nullptr, 1, kThroughfall + number,
                 throughfallWriteCode, first, last);
    evaporationStats[kk] = NewTable(evaporationTables[kk], evaporationStatCode,
                                    "interception_evaporation_in_mm_layer_" + number + "_");
    storageStats[kk] =
        NewTable(storageTables[kk], storageStatCode, "interception_storage_in_mm_layer_" + number + "_");
    throughfallStats[kk] =
        NewTable(throughfallTables[kk], throughfallStatCode, "throughfall_in_mm_layer_" + number + "_");
  }
  if (const int index = FindGrid(kGlacierizedCells, false)) {
    glacier_ = (*Store)[index].Data;
  } else if (const int ice = FindGrid(kIceFirn, false)) {
    glacier_ = (*Store)[ice].Data;
  }
  if (Hrus && Hrus->Count() > 0 && !hruGrid_) {
    hruGrid_ = (*Store)[GridIndex(kHru)].Data;
    hruMaster_ = (*Store)[GridIndex(kHruMaster)].Data;
  }
}

TracerGridState* interzeptionsmodellklasse::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                            OutputRegistry* registry, int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  TracerGridState* states = teilmodellklasse::InitTracerGrids(out_code, n, tracers, registry, capacity);
  if (out_code != 0 || TracerCount < 1) return states;
  try {
    const auto count = static_cast<std::size_t>(TracerCount);
    tracerInputs_.assign(count + 1, nullptr);
    tracerDecay_.assign(count + 1, 1.0);
    cellTracers_.assign(count, InterceptionTracer{});
    const double step_days = TimeInterval / 60 / 24;
    for (int i = 1; i <= TracerCount; ++i) {
      const TracerRecord& tracer = Tracers[i];
      const auto u = static_cast<std::size_t>(i);
      if (tracer.radioactive == 1) tracerDecay_[u] = TracerDecayFactor(step_days, tracer.half_time);
      char snow[64], irrigation[64], input[64];
      std::snprintf(snow, sizeof snow, "concflux_tracer_%1d_%s", i, "snow_model");
      std::snprintf(irrigation, sizeof irrigation, "concflux_tracer_%1d_%s", i, "irrigation");
      std::snprintf(input, sizeof input, "concflux_tracer_%1d_%s", i, "input");
      tracerInputs_[u] = (*Store)[GridIndex3(snow, irrigation, input)].Data;
    }
  } catch (int code) {
    out_code = code;
  } catch (...) {
    out_code = 103;
  }
  return states;
}

void interzeptionsmodellklasse::ReleaseTracerGrids() {
  if (IsOff()) return;
  tracerInputs_.clear();
  tracerDecay_.clear();
  cellTracers_.clear();
  teilmodellklasse::ReleaseTracerGrids();
}

void interzeptionsmodellklasse::FlushStatistics() {
  if (IsOff()) return;
  for (std::size_t k = 0; k < evaporationStats.size(); ++k) {
    for (auto* tables : {&evaporationStats, &storageStats, &throughfallStats}) {
      if ((*tables)[k]) (*tables)[k]->writer->FlushBuffer();
    }
  }
  for (int i = 1; i <= TracerCount && static_cast<std::size_t>(i) < TracerStates.size(); ++i) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(i)];
    if (state.Statistics) state.Statistics->FlushBuffer();
  }
}

void interzeptionsmodellklasse::Release() {
  if (FlowControlParameter > 0) {
    for (std::size_t k = 0; k < throughfallStats.size(); ++k) {
      for (auto* tables : {&throughfallStats, &evaporationStats, &storageStats}) {
        if ((*tables)[k]) (*tables)[k]->writer->Release();
        (*tables)[k].reset();
      }
    }
    throughfallStats.clear();
    evaporationStats.clear();
    storageStats.clear();
    for (std::size_t k = 0; k < storageIndex.size(); ++k) {
      for (int index : {storageIndex[k], evaporationIndex[k], throughfallIndex[k]}) {
        if (index > 0) ReleaseGrid(index);
      }
    }
    storageIndex.clear();
    evaporationIndex.clear();
    throughfallIndex.clear();
    Storage.clear();
    Evaporation.clear();
    Throughfall.clear();
  }
  teilmodellklasse::Release();
}
