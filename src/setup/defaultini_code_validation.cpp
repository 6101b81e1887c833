// Grid codes of the land-use, soil and irrigation grids: checked against their parameter tables
// and replaced by table indices, at start-up and after every periodic re-read.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "setup/active_cell_coverage.h"
#include "setup/defaultini.h"
#include "setup/grid_code_validation.h"
#include "setup/grid_value_ranges.h"
#include "setup/user_grid_ranges.h"

namespace {

// Codes of the entries 1..N of a table (entry 0 holds the count and is left at 0).
template <typename Table>
std::vector<int> TableCodes(const Table& table) {
  std::vector<int> codes(table.empty() ? 1 : table.size(), 0);
  for (std::size_t k = 1; k < table.size(); ++k) codes[k] = table[k].code;
  return codes;
}

// Grids every active cell is computed with, whatever submodels are on. The grids of a submodel
// option (ponding, tile drainage, ...) are checked by the submodel that takes them; grids whose
// nodata has a meaning (no river, no irrigation, no lake) are not checked.
constexpr const char* kValueGrids[] = {"[elevation_model]", "elevation", "soil_types", "landuse", "landuse1",
                                       "zonegrid_soilmodel"};

}  // namespace

void defaultini::CheckValuesUnderActiveCells() {
  if (!zone_grid_ || ProcessNumber != 0) return;
  const std::string zone_file = (*Store)[1].FileName.value_or("");
  for (int index = 2; index <= grid_count_ + 2 && index < GridStore::kRefusedIndex; ++index) {
    const GridEntry& e = (*Store)[index];
    if (!e.Data || !e.DataSetName) continue;
    bool value_grid = false;
    for (const char* name : kValueGrids) value_grid = value_grid || *e.DataSetName == name;
    if (!value_grid) continue;
    RequireValuesUnderActiveCells(*logger, *e.Data, *zone_grid_, nrows, ncols, nodata, e.FileName.value_or(""),
                                  *e.DataSetName, zone_file);
    if (*e.DataSetName == "[elevation_model]" || *e.DataSetName == "elevation") {
      RequireElevationsInRange(*logger, *e.Data, *zone_grid_, nrows, ncols, nodata, e.FileName.value_or(""),
                               *e.DataSetName);
    }
  }
}

void defaultini::CheckGridValueRanges() {
  if (!zone_grid_ || ProcessNumber != 0) return;
  // The soil codes are still those of the table here (renumbered later): the depth of each
  // type's column, for the depths that must lie within it.
  std::map<double, double> column_depth_m;
  for (std::size_t k = 1; k < soil_table_.size(); ++k) {
    column_depth_m[soil_table_[k].code] = soil_table_[k].TotalThickness;
  }
  const int soil_index = FindGrid("soil_types", false);
  const Matrix* soil = soil_index > 0 ? (*Store)[soil_index].Data : nullptr;
  const auto depth_at = [&](long row, long column) {
    if (!soil || row < soil->FirstRow() || row > soil->LastRow() || column > soil->LastColumn()) return std::nan("");
    const auto found = column_depth_m.find((*soil)[row][column]);
    return found == column_depth_m.end() ? std::nan("") : found->second;
  };
  for (int index = 2; index <= grid_count_ + 2 && index < GridStore::kRefusedIndex; ++index) {
    const GridEntry& e = (*Store)[index];
    if (!e.Data || !e.DataSetName) continue;
    JudgedGrid g{.grid = e.Data, .zone = zone_grid_, .rows = nrows, .columns = ncols, .nodata = nodata,
                 .file_name = e.FileName.value_or(""), .data_set_name = *e.DataSetName, .created = e.ReadCode < 1,
                 .default_value = e.DefaultValue, .ground = (*Store)[2].Data, .cell_size_m = cellsize,
                 .column_depth_m = depth_at};
    RequireGridValuesInRange(*logger, g);
  }
}

void defaultini::CheckCodeGrid(int index, const CodeGridKind& kind, const std::vector<int>& codes) {
  GridEntry& e = (*Store)[index];
  if (!e.Data || !zone_grid_) return;
  CheckAndRenumberCodes(*logger, kind, codes, *e.Data, *zone_grid_, nrows, ncols, nodata, e.FileName.value_or(""),
                        e.DataSetName.value_or(""), &e.SavedCopy);
}

void defaultini::CheckLanduseCodes(int index) {
  if (index <= 0 || ProcessNumber != 0) return;
  landuse_code_index_ = index;
  landuse_code_grid_ = (*Store)[index].Data;
  if (multilayer_landuse_table_.empty()) {
    CheckCodeGrid(index, kLanduseCodeGrid, TableCodes(landuse_table_));
    return;
  }
  CheckCodeGrid(index, kMultilayerLanduseCodeGrid, TableCodes(multilayer_landuse_table_));
  CheckMultilayerLayerCodes(*logger, multilayer_landuse_table_, TableCodes(landuse_table_), nodata);
}

void defaultini::check_SOIL_Codes(int index) {
  if (index <= 0 || ProcessNumber != 0) return;
  soil_type_index_ = index;
  soil_type_grid_ = (*Store)[index].Data;
  CheckCodeGrid(index, kSoilCodeGrid, TableCodes(soil_table_));
}

void defaultini::check_irrig_Codes(int index) { DoCheckIrrigCodes(index); }

void defaultini::DoCheckIrrigCodes(int index) {
  if (index <= 0 || ProcessNumber != 0) return;
  irrigation_code_index_ = index;
  irrigation_code_grid_ = (*Store)[index].Data;
  CheckCodeGrid(index, kIrrigationCodeGrid, TableCodes(irrigation_table_));
}

void defaultini::RevalidateCodeGrid(int index) {
  if (ProcessNumber != 0 || index <= 0) return;
  if (index == landuse_code_index_) {
    // The layer codes of the multilayer entries were renumbered at start-up; only the grid is new.
    if (multilayer_landuse_table_.empty()) {
      CheckCodeGrid(index, kLanduseCodeGrid, TableCodes(landuse_table_));
    } else {
      CheckCodeGrid(index, kMultilayerLanduseCodeGrid, TableCodes(multilayer_landuse_table_));
    }
  } else if (index == soil_type_index_) {
    CheckCodeGrid(index, kSoilCodeGrid, TableCodes(soil_table_));
  } else if (index == irrigation_code_index_) {
    CheckCodeGrid(index, kIrrigationCodeGrid, TableCodes(irrigation_table_));
  }
}
