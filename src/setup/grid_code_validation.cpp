// Validation of grid codes against the parameter tables and their replacement by table indices.
#include "setup/grid_code_validation.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framework/diagnostics_log.h"

const CodeGridKind kLanduseCodeGrid = {"1.: checking codes in land use grid",
                                       "2.:replacing codes in land use grid ",
                                       "land use ",
                                       "the land use table in the control file ",
                                       31,
                                       false};
const CodeGridKind kMultilayerLanduseCodeGrid = {"1.: checking codes in land use grid",
                                                 "2.:replacing codes in land use grid ",
                                                 "land use ",
                                                 "the multilayer-landuse-table in the control file ",
                                                 311,
                                                 false};
const CodeGridKind kSoilCodeGrid = {
    "1.: checking soil type codes", "2.:replacing soil type codes ", "soil type ", "the control file ", 32, false};
const CodeGridKind kIrrigationCodeGrid = {"1.: checking codes in irrigation grid",
                                          "2.:replacing codes in irrigation grid ",
                                          "irrigation type ",
                                          "the irrigation table in the control file ",
                                          31,
                                          true};

namespace {

const std::string kRule(71, '-');

// The integer a cell value stands for; false when it is no whole number of the int range.
bool WholeCode(double value, int& code) {
  if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())) return false;
  if (value != std::trunc(value)) return false;
  code = static_cast<int>(value);
  return true;
}

}  // namespace

void CheckAndRenumberCodes(DiagnosticsLog& log, const CodeGridKind& kind, const std::vector<int>& codes, Matrix& grid,
                           const Matrix& zone, int rows, int columns, double nodata, const std::string& file_name,
                           const std::string& data_set_name, Matrix* saved_copy) {
  const int count = static_cast<int>(codes.size()) - 1;
  const std::unordered_set<int> known(codes.begin() + (count >= 0 ? 1 : 0), codes.end());

  log << kind.checking_entry << "[end-entry]";
  for (long i = 1; i <= rows; ++i) {
    const double* zone_row = zone[i];
    const double* row = grid[i];
    for (long j = 1; j <= columns; ++j) {
      if (!(zone_row[j] > nodata)) continue;
      const double value = row[j];
      if (kind.positive_only && !(value > 0)) continue;
      int code = 0;
      if (WholeCode(value, code) && known.count(code) != 0) continue;
      log << "FATAL: \n"
          << kRule << "\n"
          << kind.what << value << " in grid " << file_name << " (" << data_set_name << ")\n"
          << "is not present in " << kind.table << "\n"
          << kRule << "\n\n"
          << "[end-entry]";
      throw kind.error_code;
    }
  }

  log << kind.replacing_entry << file_name << "[end-entry]";
  // Index each code ends up with; a later entry of the same code wins, as it would when the
  // entries were applied one after the other to the values as read.
  std::unordered_map<int, int> index_of;
  for (int k = 1; k <= count; ++k) {
    const int code = codes[static_cast<std::size_t>(k)];
    if (code == k) continue;
    log << code << " replaced by " << k << " ..."
        << "[end-entry]";
    index_of[code] = k;
  }
  if (index_of.empty()) return;
  auto renumber = [&](Matrix& target) {
    for (long i = 1; i <= rows; ++i) {
      double* row = target[i];
      for (long j = 1; j <= columns; ++j) {
        int code = 0;
        if (!WholeCode(row[j], code)) continue;
        if (const auto found = index_of.find(code); found != index_of.end()) row[j] = found->second;
      }
    }
  };
  renumber(grid);
  if (saved_copy && !saved_copy->Empty()) renumber(*saved_copy);
}

void CheckMultilayerLayerCodes(DiagnosticsLog& log, std::vector<MultilayerLanduseRecord>& multilayer,
                               const std::vector<int>& landuse_codes, double nodata) {
  const int entries = static_cast<int>(multilayer.size()) - 1;
  const int landuse_count = static_cast<int>(landuse_codes.size()) - 1;
  const std::unordered_set<int> known(landuse_codes.begin() + (landuse_count >= 0 ? 1 : 0), landuse_codes.end());

  for (int m = 1; m <= entries; ++m) {
    const MultilayerLanduseRecord& entry = multilayer[static_cast<std::size_t>(m)];
    for (int layer = 1; layer <= entry.LayerCount; ++layer) {
      const int code = entry.LayerCodesAsRead.at(static_cast<std::size_t>(layer));
      if (code > nodata) {
        if (known.count(code) != 0) continue;
        log << "FATAL: \n"
            << kRule << "\nError: not all layer codes from landuse " << entry.code
            << " from MultiLayer_Landuse-Table\nare present in the landuse-table in the control file: Here, code "
            << code << " is missing.\n"
            << kRule << "\n\n"
            << "[end-entry]";
        throw 312;
      }
      if (layer == 1) {
        log << "FATAL: \n\n"
            << kRule
            << "\nError: the first Layer code of each MultiLayer-Landuse Entry \nmust be a valid entry (not 9999 or "
               "larger):\nHere, line "
            << m << " contains " << code << " as first layer code.\n"
            << kRule << "\n\n"
            << "[end-entry]";
        throw 312;
      }
    }
  }

  for (int l = 1; l <= landuse_count; ++l) {
    const int code = landuse_codes[static_cast<std::size_t>(l)];
    if (code == l) continue;
    for (int m = 1; m <= entries; ++m) {
      MultilayerLanduseRecord& entry = multilayer[static_cast<std::size_t>(m)];
      for (int layer = 1; layer <= entry.LayerCount; ++layer) {
        if (entry.LayerCodesAsRead.at(static_cast<std::size_t>(layer)) != code) continue;
        entry.LayerCodes.at(static_cast<std::size_t>(layer)) = l;
        log << "Code replacement in MultiLayer-Landuse " << m << ": changed Layer-Code #" << layer << " from " << code
            << " to " << l << "[end-entry]";
      }
    }
  }
}
