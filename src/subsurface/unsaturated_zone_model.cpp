#include "subsurface/unsaturated_zone_model.h"

#include <algorithm>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/set_up_guard.h"

unsatzonmodellklasse::unsatzonmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                           int registry_capacity, const std::string& module_name,
                                           const std::string& control_file_path, GridStore* store,
                                           const GeneralSettings& settings, int spin_up, const HruList* hrus,
                                           int substeps)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, substeps,
                       true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  IrrigationRules = settings.IrrigationRules;
  SoilTypes = settings.SoilTypes;
  if (SoilTypes) {
    for (std::size_t s = 1; s < SoilTypes->size(); ++s) LayerCount = std::max(LayerCount, (*SoilTypes)[s].LayerCount);
  }
  if (IsOff()) return;
  GuardSetUp(out_code, [&] {
    RankZones(Subbasins.grid, Subbasins.zones, Subbasins.code_map, Subbasins.count, Subbasins.max_code);
    Kelsqd.assign(static_cast<std::size_t>(Subbasins.count) + 1, 0.0);
    Kelsqi.assign(static_cast<std::size_t>(Subbasins.count) + 1, 0.0);
    for (std::vector<double>* v : {&DrainageDensity, &Kelsqlat, &Q0, &SnowRunoffFraction}) {
      v->assign(static_cast<std::size_t>(Subbasins.count) + 1, 0.0);
    }
    CloseControlFile();
  });
}

void unsatzonmodellklasse::UpdateMaxPumping() {}

void unsatzonmodellklasse::SetDumpMode(bool dump, bool close_after_dump, bool repair_after_dump, long max_files) {
  DumpMode = dump;
  CloseAfterDump = close_after_dump;
  RepairAfterDump = repair_after_dump;
  MaxDumpFiles = max_files;
}

PerTracerArray* unsatzonmodellklasse::Checked(PerTracerArray& array, const char* name) {
  if (array.empty()) {
    *logger << "FATAL: " << name << " not initialized (may be, tracer module not linked? -> programmers error!)"
            << "[end-entry]";
    throw kNotInitialized;
  }
  if (array[0].empty()) {
    *logger << "FATAL: " << name << "[0] not initialized (may be, tracer module not linked? -> programmers error!)"
            << "[end-entry]";
    throw kNotInitialized;
  }
  return &array;
}

PerTracerArray* unsatzonmodellklasse::GetQg() { return IsOff() ? nullptr : Checked(Qg, "Qg"); }

PerTracerArray* unsatzonmodellklasse::GetQBb() { return IsOff() ? nullptr : Checked(QBb, "QBb"); }

std::vector<double>* unsatzonmodellklasse::GetKelsqd() { return IsOff() ? nullptr : &Kelsqd; }

std::vector<double>* unsatzonmodellklasse::GetKelsqi() { return IsOff() ? nullptr : &Kelsqi; }

const std::string* unsatzonmodellklasse::GetStorageFileName() const { return IsOff() ? nullptr : &StorageFileName; }

RiverflowTable* unsatzonmodellklasse::GetRiverflowTable() {
  return IsOff() || Riverflow.empty() ? nullptr : &Riverflow;
}

void unsatzonmodellklasse::PrepareStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
  AdvanceFlowTimeZones();
}

void unsatzonmodellklasse::RunStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void unsatzonmodellklasse::ApplyExternalGWTable(int) {}

void unsatzonmodellklasse::PreSpinUpStep(std::int64_t, std::int64_t, std::int64_t, std::int64_t) {}

void unsatzonmodellklasse::FinishPreSpinUp() {}

