#include "setup/landuse_table_reader.h"

#include <exception>
#include <string>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/model_object.h"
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

}  // namespace

int ReadLanduseTable(modelobject& setup, int model_variant, std::vector<LanduseRecord>& table) {
  DiagnosticsLog& log = *setup.logger;
  setup.FindSection("[landuse_table]", true);
  std::FILE* file = setup.ControlFile();
  int count = 0;
  std::string rest;
  ReadBoundedCount(setup, file, &count, "the number of land-use types of [landuse_table]",
                   CountBound{10000, "land-cover maps hold some dozens of classes"}, &rest, 29);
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
    if (!ReadControlLine(file, text)) {
      log << "FATAL: [landuse_table]: land-use type " << i << " of " << count
          << " is missing at the end of the control file"
          << "[end-entry]";
      throw 29;
    }
    const char* method = BlockMethod(text);
    if (!method) {
      record.ParseLegacyEntry(log, text, model_variant);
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
