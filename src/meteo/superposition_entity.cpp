// One entity of the regional superposition: parsing of its block, its grid and its statistics.
#include "meteo/superposition_entity.h"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "framework/submodel_frame.h"
#include "framework/value_range.h"
#include "framework/zonal_statistic.h"

namespace {

// Grids looked up by name: the process of every cell and the region levels 1 to 3.
constexpr const char* kRegionGridName = "MPIRegions";
constexpr const char* kLevelRegionNames[4] = {"", "regression_regions", "regression_regions2",
                                              "regression_regions3"};
constexpr const char* kLevelWeightNames[4] = {"", "regression_weights1", "regression_weights2",
                                              "regression_weights3"};

constexpr const char* kInputKeyword = "entityinputgrid";
constexpr const char* kRegionsKeyword = "regions";
constexpr const char* kWeightsKeyword = "weights";
constexpr const char* kListSeparators = "\n\t ;,\r";
constexpr double kWeightSumTolerance = 1e-4;
constexpr int kStatisticsPrecision = 4;
constexpr std::size_t kTablePathChars = 1199;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first word of text (leading white space skipped).
std::string FirstWord(const std::string& text) {
  std::size_t b = 0;
  while (b < text.size() && IsBlank(text[b])) ++b;
  std::size_t e = b;
  while (e < text.size() && !IsBlank(text[e])) ++e;
  return text.substr(b, e - b);
}

// The text between the next "=" and the next ";" after it; false when there is none.
bool ValueText(const std::string& text, std::string& value) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  const std::size_t end = text.find(';', eq + 1);
  if (end == std::string::npos) return false;
  value = text.substr(eq + 1, end - eq - 1);
  return true;
}

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::size_t b = 0;
  while (b < list.size()) {
    b = list.find_first_not_of(kListSeparators, b);
    if (b == std::string::npos) break;
    const std::size_t e = list.find_first_of(kListSeparators, b);
    items.push_back(list.substr(b, e == std::string::npos ? std::string::npos : e - b));
    if (e == std::string::npos) break;
    b = e;
  }
  return items;
}

}  // namespace

cSuperposition::cSuperposition(teilmodellklasse& owner, const std::string& block, int region_count,
                               int max_region_code, const std::vector<int>& region_rank, int registry_capacity)
    : owner_(owner), regionCount(region_count), maxRegionCode(max_region_code), regionRank(region_rank) {
  firstRow = owner.FirstRow > 0 ? owner.FirstRow : 1;
  lastRow = owner.LastRow > 0 ? owner.LastRow : owner.nrows;
  levels = regionCount;
  codeOfRank.assign(static_cast<std::size_t>(std::max(regionCount, 0)) + 1, 0);
  for (int code = 0; code <= maxRegionCode && code < static_cast<int>(regionRank.size()); ++code) {
    const int rank = regionRank[static_cast<std::size_t>(code)];
    if (rank >= 1 && rank <= regionCount) codeOfRank[static_cast<std::size_t>(rank)] = code;
  }
  if (const int index = owner.FindGrid(kRegionGridName, false)) regionsOfProcess = (*owner.Store)[index].Data;

  const std::size_t brace = block.find('{');
  if (brace == std::string::npos) {
    Fail("FATAL: error in control file, [" + owner.ModuleName + "]: no \"{\" in the entity block\n" + block, 17);
  }
  name = FirstWord(block.substr(0, brace));
  ParseInputs(block.substr(brace + 1));
  CheckWeightSums();
  RegisterResult();
  CreateStatistics(registry_capacity);
  BindLevelGrids();
}

cSuperposition::~cSuperposition() = default;

void cSuperposition::Fail(const std::string& text, int code) const {
  *owner_.logger << text << "[end-entry]";
  throw code;
}

void cSuperposition::ParseInputs(std::string rest) {
  const std::string& module = owner_.ModuleName;
  auto missing = [&](const char* what) {
    Fail("FATAL: error in control file, [" + module + "] entity: " + name + ": \"" + what + "\" not found", 17);
  };
  for (std::size_t at; (at = rest.find(kInputKeyword)) != std::string::npos;) {
    rest = rest.substr(at + std::strlen(kInputKeyword));
    std::string value;
    if (!ValueText(rest, value)) missing(kInputKeyword);
    SuperpositionInput input;
    input.gridName = FirstWord(value);
    input.gridIndex = owner_.GridIndex(input.gridName);
    input.grid = (*owner_.Store)[input.gridIndex].Data;

    // Every keyword but the first needs one character between it and its "=".
    at = rest.find(kRegionsKeyword);
    if (at == std::string::npos) missing(kRegionsKeyword);
    rest = rest.substr(std::min(rest.size(), at + std::strlen(kRegionsKeyword) + 1));
    if (!ValueText(rest, value)) missing(kRegionsKeyword);
    input.regions = ParseRegions(value, input.gridName);

    at = rest.find(kWeightsKeyword);
    if (at == std::string::npos) missing(kWeightsKeyword);
    rest = rest.substr(std::min(rest.size(), at + std::strlen(kWeightsKeyword) + 1));
    if (!ValueText(rest, value)) missing(kWeightsKeyword);
    input.weights = ParseWeights(value, input.gridName);
    inputs.push_back(std::move(input));
  }

  // The output statements follow the last weights, in any order.
  outputFile = OutputValue(rest, "outputgrid");
  const std::string write_code = OutputValue(rest, "writecode");
  tableFile = OutputValue(rest, "outputtable");
  if (tableFile.size() > kTablePathChars) tableFile.resize(kTablePathChars);
  const std::string stat_code = OutputValue(rest, "statcode");
  writeCode = static_cast<int>(std::strtol(write_code.c_str(), nullptr, 10));
  statCode = static_cast<int>(std::strtol(stat_code.c_str(), nullptr, 10));
}

std::string cSuperposition::OutputValue(const std::string& text, const char* keyword) const {
  const std::size_t at = text.find(keyword);
  std::string value;
  if (at == std::string::npos ||
      !ValueText(text.substr(std::min(text.size(), at + std::strlen(keyword) + 1)), value) ||
      FirstWord(value).empty()) {
    Fail("FATAL: error in control file, [" + owner_.ModuleName + "] entity: " + name + ": \"" + keyword +
             "\" not found",
         17);
  }
  return FirstWord(value);
}

std::vector<int> cSuperposition::ParseRegions(const std::string& list, const std::string& grid) const {
  const std::string head =
      "FATAL: \nerror reading regions in " + owner_.ModuleName + " entity: " + name + ", inputgrid " + grid;
  const std::vector<std::string> items = SplitList(list);
  if (static_cast<int>(items.size()) != regionCount) {
    std::ostringstream s;
    s << head << "\nThe number of regions here (" << items.size() << ") does not equal the number of"
      << "\nregions in the regiongrid (" << regionCount << ")\n";
    Fail(s.str(), 134);
  }
  std::vector<int> codes;
  for (std::size_t k = 1; k <= items.size(); ++k) {
    const long code = std::strtol(items[k - 1].c_str(), nullptr, 10);
    const bool known = code >= 0 && code <= maxRegionCode && code < static_cast<long>(regionRank.size()) &&
                       regionRank[static_cast<std::size_t>(code)] != 0;
    if (known && regionRank[static_cast<std::size_t>(code)] == static_cast<int>(k)) {
      codes.push_back(static_cast<int>(code));
      continue;
    }
    std::ostringstream s;
    s << head << "\nregion on position " << k;
    if (known) {
      s << " in the region list should have value " << codeOfRank[k] << "\nbut was read as " << code
        << "\nAll regions must be listet in ascending order here\n";
    } else {
      s << " was read as " << code << "\nThere is now region with this code in the region grid\n"
        << "\nOnly the region codes from the region grid must be listet in ascending order here\n";
    }
    s << "regardless of their actual weight for this superposition instance\n";
    Fail(s.str(), 134);
  }
  return codes;
}

std::vector<double> cSuperposition::ParseWeights(const std::string& list, const std::string& grid) const {
  const std::vector<std::string> items = SplitList(list);
  if (static_cast<int>(items.size()) != regionCount) {
    std::ostringstream s;
    s << "FATAL: \nerror reading weights for regions in " << owner_.ModuleName << " entity: " << name
      << ", inputgrid " << grid << "\nThe number of regions (" << regionCount
      << ") does not equal the number of weights (" << items.size() << ")\n";
    Fail(s.str(), 135);
  }
  std::vector<double> weights;
  for (const std::string& item : items) {
    weights.push_back(std::strtod(item.c_str(), nullptr));
    if (!std::isfinite(weights.back())) {
      Fail("FATAL: error in control file, [" + owner_.ModuleName + "] entity: " + name + ", inputgrid " + grid +
               ": the weight \"" + item + "\" is no finite number",
           17);
    }
    owner_.JudgeValueAt("[" + owner_.ModuleName + "] entity: " + name + ", inputgrid " + grid, weights.back(),
                        ValueRangeOf("[RegionalSuperposition]", "weight"), 0, 135);
  }
  return weights;
}

void cSuperposition::CheckWeightSums() const {
  for (int r = 1; r <= std::max(regionCount, 1); ++r) {
    double sum = 0;
    for (const SuperpositionInput& input : inputs) {
      if (r <= static_cast<int>(input.weights.size())) sum += input.weights[static_cast<std::size_t>(r - 1)];
    }
    if (std::fabs(sum - 1) <= kWeightSumTolerance) continue;
    std::ostringstream s;
    s << "FATAL: \nerror reading weights for regions in " << owner_.ModuleName << "\nentity: " << name << "\nregion "
      << r << ": The sum of all weights is not 1.0 but " << sum << " \n";
    Fail(s.str(), 135);
  }
}

void cSuperposition::RegisterResult() {
  GridStore& store = *owner_.Store;
  gridIndex = store.FirstFreeIndex();
  if (gridIndex >= GridStore::kRefusedIndex) {
    Fail("FATAL: no free grid anymore, allowed number of grids is " + std::to_string(GridStore::kRefusedIndex) + "!",
         12);
  }
  result = owner_.matrix(firstRow, lastRow, 1, owner_.ncols);
  owner_.RegisterGrid(gridIndex, outputFile, &result, nullptr, 1, name, writeCode, firstRow, lastRow);
  // Cells outside the domain hold nodata (whatever their process number, so that the written grid
  // shows nodata there), the domain cells 0 until the first step.
  const Matrix* zones = owner_.ZoneGrid;
  for (long i = firstRow; i <= lastRow; ++i) {
    for (long j = 1; j <= owner_.ncols; ++j) result[i][j] = zones && (*zones)[i][j] == owner_.nodata ? owner_.nodata : 0;
  }
}

void cSuperposition::CreateStatistics(int registry_capacity) {
  const int zone_count = std::max(owner_.ZoneCount, 0);
  zoneTable.assign(static_cast<std::size_t>(zone_count) + 1, ZoneRecord{});
  if (owner_.ZoneTable) {
    for (std::size_t k = 0; k < zoneTable.size() && k < owner_.ZoneTable->size(); ++k) {
      zoneTable[k].zone_code = (*owner_.ZoneTable)[k].zone_code;
      zoneTable[k].area_fraction = (*owner_.ZoneTable)[k].area_fraction;
      zoneTable[k].weight_sum = (*owner_.ZoneTable)[k].weight_sum;
    }
  }
  if (statCode > 1000) owner_.ClaimOutputFile(tableFile);
  int code = 0;
  statistics = std::make_unique<zonalstatistic>(code, owner_.logger, nullptr, owner_.nrows, owner_.ncols,
                                                std::span<ZoneRecord>(zoneTable), zone_count, statCode,
                                                kStatisticsPrecision, tableFile, owner_.DefaultOutputDirectory,
                                                owner_.OutputList);
  if (code != 0) throw code;
  statistics->WriteHeader(name, owner_.ModuleName, owner_.Registry, registry_capacity);
}

void cSuperposition::BindLevelGrids() {
  // A level whose grids do not exist is not used.
  for (int level = 1; level <= std::min(levels, 3); ++level) {
    const int regions = owner_.FindGrid(kLevelRegionNames[level], false);
    const int weights = owner_.FindGrid(kLevelWeightNames[level], false);
    if (regions == 0 || weights == 0) continue;
    regionGrids[level] = (*owner_.Store)[regions].Data;
    weightGrids[level] = (*owner_.Store)[weights].Data;
  }
}

bool cSuperposition::IsActive(long row, long column) const {
  const Matrix* zones = owner_.ZoneGrid;
  if (zones && (*zones)[row][column] == owner_.nodata) return false;
  return !regionsOfProcess || (*regionsOfProcess)[row][column] == owner_.ProcessNumber;
}

double cSuperposition::CellValue(long row, long column) const {
  double value = 0;
  for (int level = 1; level <= std::min(levels, 3); ++level) {
    if (!regionGrids[level] || !weightGrids[level]) continue;
    const double code_value = std::trunc((*regionGrids[level])[row][column]);
    if (level > 1 && code_value <= 0) continue;
    if (!(code_value >= 0 && code_value <= maxRegionCode && code_value < static_cast<double>(regionRank.size())))
      continue;
    const int rank = regionRank[static_cast<std::size_t>(code_value)];
    if (rank < 1) continue;
    const double cell_weight = (*weightGrids[level])[row][column];
    for (const SuperpositionInput& input : inputs)
      value += (*input.grid)[row][column] * input.weights[static_cast<std::size_t>(rank - 1)] * cell_weight;
  }
  return value;
}

void cSuperposition::ComputeCells() {
  const long first = firstRow;
  const long last = lastRow;
#pragma omp parallel
  {
#pragma omp for schedule(runtime) nowait
    for (long i = first; i <= last; ++i) {
      const int first_column = owner_.Bounds ? std::max(owner_.Bounds->First(i), 1) : 1;
      const int last_column = owner_.Bounds ? std::min(owner_.Bounds->Last(i), owner_.ncols) : owner_.ncols;
      for (long j = first_column; j <= last_column; ++j) {
        if (IsActive(i, j)) result[i][j] = CellValue(i, j);
      }
    }
  }
}

void cSuperposition::Compute(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  date[0] = year;
  date[1] = month;
  date[2] = day;
  date[3] = hour;
  if (statistics) statistics->BeginStep();
  ComputeCells();
}

void cSuperposition::WriteResults() {
  owner_.UpdateOutputGrids(gridIndex, 1, 0);
  if (!statistics) return;
  const std::vector<int>* code_map = owner_.ZoneCodeMap;
  if (statistics->Mode() > 0) {
    for (long i = firstRow; i <= lastRow; ++i) {
      const int first_column = owner_.Bounds ? std::max(owner_.Bounds->First(i), 1) : 1;
      const int last_column = owner_.Bounds ? std::min(owner_.Bounds->Last(i), owner_.ncols) : owner_.ncols;
      for (long j = first_column; j <= last_column; ++j) {
        if (!IsActive(i, j)) continue;
        const int code = owner_.ZoneGrid ? static_cast<int>((*owner_.ZoneGrid)[i][j]) : 0;
        int zone = 0;
        if (code_map && code >= 0 && code < static_cast<int>(code_map->size()))
          zone = (*code_map)[static_cast<std::size_t>(code)];
        statistics->AddValue(static_cast<int>(i), static_cast<int>(j), zone, result[i][j], 1);
      }
    }
  }
  statistics->EndStep(date[0], date[1], date[2], date[3]);
}

void cSuperposition::FlushStatistics() {
  if (statistics) statistics->FlushBuffer();
}

void cSuperposition::Close() {
  if (gridIndex != 0 && owner_.Store && (*owner_.Store)[gridIndex].Data == &result) owner_.ReleaseGrid(gridIndex);
  gridIndex = 0;
  owner_.free_matrix(result);
  if (statistics) statistics->Release();
  statistics.reset();
  zoneTable.clear();
}
