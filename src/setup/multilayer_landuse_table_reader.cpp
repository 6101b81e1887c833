#include "setup/multilayer_landuse_table_reader.h"

#include <exception>
#include <string>
#include <utility>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/model_object.h"
#include "framework/value_range.h"
#include "setup/control_file_lines.h"

void ReadMultilayerLanduseTable(modelobject& setup, int /*model_variant*/,
                                std::vector<MultilayerLanduseRecord>& table) {
  table.clear();
  if (!setup.FindSection("[multilayer_landuse]", false)) return;
  DiagnosticsLog& log = *setup.logger;
  std::FILE* file = setup.ControlFile();
  int count = 0;
  std::string rest;
  const long count_start = std::ftell(file);
  const ValueRange& count_row = ValueRangeOf("[multilayer_landuse]", "number of types");
  ReadBoundedCount(setup, file, &count, "the number of multilayer land-use types of [multilayer_landuse]",
                   CountBound{static_cast<long>(count_row.highest), "land-cover maps hold some dozens of classes"},
                   &rest, 110);
  // The table grows as entries are read, so that a count the file cannot hold ends at its last
  // entry instead of allocating the whole table first.
  table.assign(1, MultilayerLanduseRecord{});
  table[0].code = count;
  // The users of the table read the layers of entry 1: a present table needs one entry at least.
  if (count < 1) {
    log << "FATAL: multiple landuse table: [multilayer_landuse] holds " << count << " entries, at least 1 expected"
        << "[end-entry]";
    throw 112;
  }
  setup.JudgeControlValue(file, count_start, count, "[multilayer_landuse]", "number of types", 0, 110);
  for (int i = 1; i <= count; ++i) {
    try {
      table.emplace_back();
    } catch (const std::exception&) {
      setup.MemoryError(110);
    }
    MultilayerLanduseRecord& record = table.back();
    record.code = i;
    std::string text;
    if (!ReadControlLine(file, text)) {
      log << "FATAL: multiple landuse table: entry " << i << " of " << count
          << " is missing at the end of the control file"
          << "[end-entry]";
      throw 110;
    }
    if (text.find("Landuse_Layers") != std::string::npos) {
      for (std::string line; text.find('}') == std::string::npos; text += line) {
        if (!ReadControlLine(file, line)) {
          log << "FATAL: multilayer_landuse_table entry " << i << ": no closing \"}\" before the end of the "
              << "control file\n"
              << text << "[end-entry]";
          throw 110;
        }
      }
    }
    // A first line without "Landuse_Layers" fails here with 112.
    record.ParseEntry(log, text);
    const std::string where = "[multilayer_landuse], type " + std::to_string(record.code) + " (" + record.name + ")";
    const std::pair<const char*, double> values[] = {{"k_extinct", record.k_extinct}, {"LAI_scale", record.LAI_scale}};
    for (const auto& [row, value] : values) {
      setup.JudgeValueAt(where, value, ValueRangeOf("[multilayer_landuse]", row), 0, 110);
    }
    if (i >= 2) {
      const MultilayerLanduseRecord& before = table[static_cast<std::size_t>(i) - 1];
      if (record.LayerCount != before.LayerCount) {
        log << "FATAL: \nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n"
            << "(here: multilayer-landuse type " << record.code << ": " << record.LayerCount
            << " layers, but multilayer-landuse type " << before.code << ": " << before.LayerCount << " layers)\n\n"
            << "[end-entry]";
        throw 111;
      }
    }
  }
}
