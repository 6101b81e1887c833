#pragma once

#include <string>
#include <vector>

class DiagnosticsLog;

// One multilayer land-use type: the land-use codes of the vegetation layers of a cell and the
// canopy parameters of evapotranspiration. The table is a vector of N+1 records whose entry 0 is a
// header holding N in its code; without the table the model has one vegetation layer.
struct MultilayerLanduseRecord {
  static constexpr int kMaxNameLength = 199;  // characters

  std::string name;
  int code = 0;                 // multilayer code; entry 0: the number of entries N
  std::vector<int> LayerCodes;  // land-use codes (later table indices) of layers 1..n; 0 = n
  int LayerCount = 1;
  std::vector<int> LayerCodesAsRead;  // LayerCodes as read, kept for the code check
  int CodeAsRead = 0;
  double k_extinct = 0.3;  // light extinction coefficient
  double LAI_scale = 10;

  // Fills the record from the text of one entry: code, name and the items "Landuse_Layers",
  // "k_extinct" and "LAI_scale". Logs and throws 112 without "Landuse_Layers", 110 on any other
  // failure.
  void ParseEntry(DiagnosticsLog& log, const std::string& text);
};

// Reads the comma-separated code list of key in text into codes[1..n] (codes[0] = n) and sets
// count to n; tokens that do not begin with an integer are passed over. False when the key is
// absent.
bool ReadLanduseLayers(const std::string& text, const std::string& key, std::vector<int>& codes, int& count);
