#include "setup/landuse_table_reader.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/model_object.h"
#include "framework/unjudged_numbers.h"
#include "framework/value_range.h"
#include "setup/control_file_lines.h"

namespace {

// Method keywords of block entries, in the order in which a first line is tested for them.
constexpr const char* kBlockMethods[] = {"VariableDayCount", "DynamicPhenology_1", "DynamicPhenology_2",
                                         "DynamicPhenology_3", "DynamicPhenology_4"};

// The method keyword of a block entry's first line, or null for a one-line entry.
const char* BlockMethod(const std::string& line) {
  if (line.find("method") == std::string::npos || line.find('{') == std::string::npos) return nullptr;
  for (const char* method : kBlockMethods)
    if (line.find(method) != std::string::npos) return method;
  return nullptr;
}

// Judges the values a unit slip would hide (albedo and cover in %, LAI x 10, root depth and
// roughness in cm, the phenology's shift per 100 m, fix-point days as months, the suction
// HReduDry in hPa, stems and crop distances in mm or cm) by their ranges: a value no vegetation
// has is code 29, an unusual one a WARNING. The entry began at offset entry_start of the control
// file. HReduDry is judged by its size, as tables write the suction with either sign.
void JudgeCourses(modelobject& setup, long entry_start, const LanduseRecord& record) {
  const struct {
    const char* name;
    const std::vector<double>& values;
  } courses[] = {{"Albedo", record.Albedo},
                 {"LAI", record.LAI},
                 {"VCF", record.VCF},
                 {"RootDepth", record.RootDepth},
                 {"Z0", record.Z0},
                 {"rsc", record.rsc},
                 {"rs_interception", record.rs_interception},
                 {"rs_evaporation", record.rs_evaporation},
                 {"AltDep", record.AltDep},
                 {"SR_StemDiameter", record.SR_StemDiameter},
                 {"SR_ResidCovrg", record.SR_ResidCovrg},
                 {"SR_rough_coeff1", record.SR_rough_coeff1},
                 {"SR_rough_coeff2", record.SR_rough_coeff2}};
  // k: the position in the course, 0 for a single value.
  const auto report = [&](const char* name, std::size_t k, const RangeVerdict& verdict) {
    std::FILE* file = setup.ControlFile();
    const long position = std::ftell(file);
    std::fseek(file, entry_start, SEEK_SET);
    const std::string place = ControlFilePlace(file, setup.ControlFilePath());
    std::fseek(file, position, SEEK_SET);
    const bool fatal = verdict.level == RangeLevel::kImpossible;
    *setup.logger << (fatal ? "FATAL: " : "WARNING: ") << "landuse table code " << record.code << " (" << record.name
                  << "), " << (k > 0 ? "value " + std::to_string(k) + " of " : std::string()) << name << ": "
                  << verdict.text << " ([landuse_table], the entry beginning at " << place << ")"
                  << "[end-entry]";
    if (fatal) throw 29;
  };
  const std::string entry = std::to_string(record.code);
  const auto judged = [&](std::string_view field) { UnjudgedNumbers::NoteFieldJudged("[landuse_table]", entry, field); };
  for (const auto& course : courses) {
    judged(course.name);
    const ValueRange& row = ValueRangeOf("[landuse_table]", course.name);
    // Position 0 repeats the last fix point of the year before. Every value is judged; an unusual
    // course is one WARNING, for its first unusual value.
    std::size_t first_unusual = 0;
    RangeVerdict unusual;
    for (std::size_t k = 1; k < course.values.size(); ++k) {
      RangeVerdict verdict = JudgeValue(row, course.values[k]);
      if (verdict.level == RangeLevel::kImpossible) report(course.name, k, verdict);
      if (verdict.level == RangeLevel::kUnusual && first_unusual == 0) {
        first_unusual = k;
        unusual = std::move(verdict);
      }
    }
    if (first_unusual > 0) report(course.name, first_unusual, unusual);
  }
  const int last_day = record.GetJulDay(record.FixPointCount);
  const struct {
    const char* name;
    double value;
    bool given;
  } singles[] = {{"TReduWet", record.TReduWet, true},
                 {"JulDays, last", static_cast<double>(last_day), last_day != -1},
                 // -1: not given (the interception takes its default capacity)
                 {"IntercepCap", record.IntercepCap, record.IntercepCap != -1},
                 {"RootDist", record.RootDist, true},
                 {"SR_CropDistX", record.SR_CropDistX, true},
                 {"SR_CropDistY", record.SR_CropDistY, true},
                 {"SR_K_ST", record.SR_K_ST, true},
                 {"SR_C_WR", record.SR_C_WR, true}};
  for (const auto& single : singles) {
    // JulDays is judged by its last day (a list of months ends at 12).
    const std::string_view name = single.name;
    judged(name.substr(0, name.find(',')));
    if (!single.given) continue;
    const RangeVerdict verdict = JudgeValue(ValueRangeOf("[landuse_table]", single.name), single.value);
    if (verdict.level != RangeLevel::kUsual) report(single.name, 0, verdict);
  }
  judged("HReduDry");
  judged("SoilTillage");
  const ValueRange& suction = ValueRangeOf("[landuse_table]", "HReduDry");
  const RangeVerdict dry = JudgeValue(suction, std::fabs(record.HReduDry), 0, RangeNumber(record.HReduDry));
  if (dry.level != RangeLevel::kUsual) report("HReduDry", 0, dry);
  const ValueRange& tillage = ValueRangeOf("[landuse_table]", "SoilTillage");
  for (int k = 1; k <= record.SoilTillageCount; ++k) {
    const RangeVerdict verdict = JudgeValue(tillage, record.SoilTillage[static_cast<std::size_t>(k)]);
    if (verdict.level != RangeLevel::kUsual) report("SoilTillage", static_cast<std::size_t>(k), verdict);
  }
}

}  // namespace

int ReadLanduseTable(modelobject& setup, int model_variant, std::vector<LanduseRecord>& table) {
  DiagnosticsLog& log = *setup.logger;
  setup.FindSection("[landuse_table]", true);
  std::FILE* file = setup.ControlFile();
  int count = 0;
  std::string rest;
  ReadCountOfRow(setup, file, &count, "the number of land-use types of [landuse_table]", "[landuse_table]",
                 "number of types", &rest, 29);
  if (count < 0) {
    log << "FATAL: [landuse_table]: the number of land-use types is " << count << ", not 0 or more"
        << "[end-entry]";
    throw 29;
  }
  // The table grows as entries are read: a count the file cannot hold ends at its last entry
  // (code 29) instead of allocating the whole table first.
  table.assign(1, LanduseRecord{});
  table[0].code = count;

  for (int i = 1; i <= count; ++i) {
    try {
      table.emplace_back();
    } catch (const std::exception&) {
      setup.MemoryError(29);
    }
    LanduseRecord& record = table.back();
    record.code = i;
    std::string text;
    const long entry_start = std::ftell(file);
    if (!ReadControlLine(file, text)) {
      log << "FATAL: [landuse_table]: land-use type " << i << " of " << count
          << " is missing at the end of the control file"
          << "[end-entry]";
      throw 29;
    }
    const char* method = BlockMethod(text);
    if (!method) {
      record.ParseLegacyEntry(log, text, model_variant);
      JudgeCourses(setup, entry_start, record);
      continue;
    }
    for (std::string line; text.find('}') == std::string::npos; text += line) {
      if (!ReadControlLine(file, line)) {
        log << "FATAL: [landuse_table]: land-use type " << i << " has no closing \"}\" before the end of the "
            << "control file\n"
            << text << "[end-entry]";
        throw 29;
      }
    }
    record.ParseBlockEntry(log, text, method);
    JudgeCourses(setup, entry_start, record);
  }

  // The balance days of the whole table: the first positive value in table order.
  table[0].JDVegetationResetForBalance = 1;
  table[0].JDVegetationWriteForBalance = 365;
  for (int i = count; i >= 1; --i) {
    const LanduseRecord& record = table[static_cast<std::size_t>(i)];
    if (record.JDVegetationResetForBalance > 0)
      table[0].JDVegetationResetForBalance = record.JDVegetationResetForBalance;
    if (record.JDVegetationWriteForBalance > 0)
      table[0].JDVegetationWriteForBalance = record.JDVegetationWriteForBalance;
  }
  return count + 1;
}
