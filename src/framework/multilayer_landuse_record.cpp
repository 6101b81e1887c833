#include "framework/multilayer_landuse_record.h"

#include <cmath>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/parameter_entry_keys.h"
#include "framework/text_tools.h"

bool ReadLanduseLayers(const std::string& text, const std::string& key, std::vector<int>& codes, int& count) {
  std::string value;
  if (!FindEntryKey(text, key, value)) return false;
  std::vector<std::string> tokens;
  Tokenize(value, ",;", tokens, false);
  codes.assign(1, 0);
  for (const std::string& token : tokens) {
    int layer_code = 0;
    if (LeadingInteger(token, layer_code)) codes.push_back(layer_code);
  }
  count = static_cast<int>(codes.size()) - 1;
  codes[0] = count;
  return true;
}

void MultilayerLanduseRecord::ParseEntry(DiagnosticsLog& log, const std::string& text) {
  if (text.find("Landuse_Layers") == std::string::npos) {
    log << "FATAL: multiple landuse table: parameter Landuse_Layers not found " << text << "[end-entry]";
    throw 112;
  }
  const auto check = [&](bool ok) {
    if (ok) return;
    log << "FATAL: multilayer_landuse_table code " << code << ": some parameters could not be read\n"
        << text << "[end-entry]";
    throw 110;
  };
  std::istringstream head(text);
  int new_code = 0;
  check(static_cast<bool>(head >> new_code));
  code = new_code;
  CodeAsRead = code;
  std::string word;
  check(static_cast<bool>(head >> word));
  if (word.size() > static_cast<std::size_t>(kMaxNameLength)) word.resize(kMaxNameLength);
  name = word;
  int count = 0;
  // An entry without any layer code has nothing for the vegetation layers to read.
  check(ReadLanduseLayers(text, "Landuse_Layers", LayerCodes, count) && count >= 1);
  LayerCount = count;
  LayerCodesAsRead = LayerCodes;
  std::string value;
  k_extinct = FindEntryKey(text, "k_extinct", value) ? EntryNumber(value) : 0.3;
  LAI_scale = FindEntryKey(text, "LAI_scale", value) ? EntryNumber(value) : 10;
  // "nan" or "inf" would pass as a value
  check(std::isfinite(k_extinct) && std::isfinite(LAI_scale));
}
