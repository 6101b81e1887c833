// Regional superposition: the section, the entities and the per-step calls.
#include "meteo/regional_superposition.h"

#include <cstdlib>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/value_range.h"
#include "meteo/input_text_fields.h"

namespace {

constexpr const char* kCountKeyword = "NumberOfEntities";
constexpr std::size_t kLineChars = 1200;

}  // namespace

RegionalSuperposition::RegionalSuperposition(int& out_code, DiagnosticsLog* log, OutputRegistry* registry,
                                             int registry_capacity, const std::string& module_name,
                                             const std::string& control_file_path, GridStore* store,
                                             const GeneralSettings& settings, int spin_up, const HruList* hrus)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, 1, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  regionCount = settings.RegionCount;
  maxRegionCode = settings.HighestRegionCode;
  if (settings.RegionCodeMap) regionRank = *settings.RegionCodeMap;
  regionRank.resize(static_cast<std::size_t>(std::max(maxRegionCode, 0)) + 1, 0);
  if (!IsOff() && ControlFile()) {
    try {
      ReadEntities();
    } catch (...) {
      // The entities built so far take their grids out of the store before they go.
      for (auto& entity : entities) entity->Close();
      entities.clear();
      CloseControlFile();
      throw;
    }
  }
  CloseControlFile();
}

RegionalSuperposition::~RegionalSuperposition() = default;

void RegionalSuperposition::ReadEntities() {
  std::FILE* file = ControlFile();
  std::string line;
  ReadTextLine(file, line);
  if (line.size() > kLineChars) line.resize(kLineChars);
  const std::size_t at = line.find(kCountKeyword);
  if (at == std::string::npos) {
    *logger << "FATAL: could not read \"" << kCountKeyword << "\" keyword in section [" << ModuleName << "]\n\n"
            << "[end-entry]";
    throw 133;
  }
  // The value stands between the first "=" and the first ";" of the line.
  const std::size_t eq = line.find('=');
  entityCount = eq == std::string::npos ? 0 : static_cast<int>(std::strtol(line.c_str() + eq + 1, nullptr, 10));
  JudgeValueAt("[" + ModuleName + "], " + std::string(kCountKeyword), entityCount,
               ValueRangeOf("[RegionalSuperposition]", kCountKeyword), 0);
  for (int k = 0; k < entityCount; ++k) {
    std::string block;
    while (block.find('}') == std::string::npos) {
      std::string next;
      if (!ReadTextLine(file, next)) {
        *logger << "FATAL: error in control file, [" << ModuleName << "]: entity " << k + 1 << " of " << entityCount
                << " ends without \"}\"" << "[end-entry]";
        throw 17;
      }
      block += next;
      block += '\n';
    }
    entities.push_back(
        std::make_unique<cSuperposition>(*this, block, regionCount, maxRegionCode, regionRank, RegistryCapacity));
  }
}

void RegionalSuperposition::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  ActDate = ModelDate{hour, day, month, year};
  if (IsOff()) return;
  for (auto& entity : entities) entity->Compute(hour, day, month, year);
}

void RegionalSuperposition::WriteResults() {
  if (IsOff()) return;
  for (auto& entity : entities) entity->WriteResults();
}

void RegionalSuperposition::FlushStatistics() {
  if (IsOff()) return;
  for (auto& entity : entities) entity->FlushStatistics();
}

void RegionalSuperposition::Release() {
  if (!IsOff()) {
    for (auto& entity : entities) entity->Close();
  }
  entities.clear();
  teilmodellklasse::Release();
}
