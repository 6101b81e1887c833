// Zone ranking of a submodel's own zone grid and cell copies between store grids.
#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "framework/submodel_frame.h"

namespace {

const std::string kOwnZoneGrid = "zonegrid_soilmodel";

bool Holds(const Matrix& m, long row, long col) {
  return row >= m.FirstRow() && row <= m.LastRow() && col >= 0 && col <= m.LastColumn();
}

// Zone code of a cell value: the nearest whole number; -1 outside 0..kMaxZoneCode (and for NaN).
int ZoneCodeOf(double value) {
  const double code = std::round(value);
  if (!(code >= 0 && code <= teilmodellklasse::kMaxZoneCode)) return -1;
  return static_cast<int>(code);
}

}  // namespace

void teilmodellklasse::RankZones(const Matrix*& zone_grid, std::vector<ZoneRecord>& zones, std::vector<int>& code_map,
                                 int& zone_count, int& max_zone_code) {
  zone_grid = nullptr;
  zones.clear();
  code_map.clear();
  zone_count = 0;
  max_zone_code = 0;

  const int index = GridIndex(kOwnZoneGrid);
  const GridEntry& entry = (*Store)[index];
  if (!entry.Data) {
    *logger << "FATAL: the grid " << kOwnZoneGrid << " needed by " << ModuleName << " holds no data"
            << "[end-entry]";
    throw 33;
  }
  const Matrix& grid = *entry.Data;
  zone_grid = &grid;
  if (ProcessNumber != 0) return;

  const std::string file_name = entry.FileName.value_or("");
  *logger << "ranking zones from " << file_name << " for " << ModuleName << "[end-entry]";

  // Calls f(row, column, value) for every domain cell within the active columns of its row.
  auto for_each_domain_cell = [&](auto&& f) {
    for (long row = 1; row <= nrows; ++row) {
      const long first = Bounds ? std::max(Bounds->First(row), 1) : 1;
      const long last = Bounds ? Bounds->Last(row) : ncols;
      for (long col = first; col <= last; ++col) {
        if (!Holds(grid, row, col)) continue;
        const double value = grid[row][col];
        if (value != nodata) f(row, col, value);
      }
    }
  };

  // Entry 0 keeps zone code 1 and, until the end, area fraction 1.
  std::vector<ZoneRecord> work(1, ZoneRecord{0, 0, 1, 1, 0});
  std::vector<int> work_map(kMaxZoneCode + 1, 0);
  int highest = 0;
  for_each_domain_cell([&](long, long, double value) {
    const int code = ZoneCodeOf(value);
    if (code < 0) {
      *logger << "FATAL: wrong zone index in " << file_name << "!\n Zones have to range from 0 to " << kMaxZoneCode
              << "!"
              << "[end-entry]";
      throw 3;
    }
    if (work_map[code] != 0) return;
    if (static_cast<int>(work.size()) - 1 >= kMaxRankedZones) {
      *logger << "FATAL: too much zones in " << file_name << ", (max. " << kMaxRankedZones << "!)"
              << "[end-entry]";
      throw 4;
    }
    // The record carries the whole-number code, so that every later lookup agrees with the map.
    work.push_back(ZoneRecord{0, 0, static_cast<double>(code), 0, 0});
    work_map[code] = static_cast<int>(work.size()) - 1;
    highest = std::max(highest, code);
  });

  const int n = static_cast<int>(work.size()) - 1;
  std::sort(work.begin() + 1, work.end(),
            [](const ZoneRecord& a, const ZoneRecord& b) { return a.zone_code < b.zone_code; });
  std::vector<int> map(static_cast<std::size_t>(highest) + 1, 0);
  for (int i = 1; i <= n; ++i) map[static_cast<std::size_t>(work[i].zone_code)] = i;

  // Areas stay in doubles: fractional cell weights sum exactly as they are.
  for_each_domain_cell([&](long row, long col, double value) {
    ZoneRecord& zone = work[static_cast<std::size_t>(map[static_cast<std::size_t>(ZoneCodeOf(value))])];
    const double weight = RelCellArea && Holds(*RelCellArea, row, col) ? (*RelCellArea)[row][col] : 1.0;
    zone.cell_count += 1;
    zone.area_sum += weight;
    zone.weight_sum += weight;
  });

  double total = 0;
  for (int i = 1; i <= n; ++i) total += work[i].area_sum;
  if (total == 0) {
    *logger << "FATAL: all cells in " << file_name << " are NODATA!"
            << "[end-entry]";
    throw 7;
  }
  if (n > kMaxSubbasins) {
    *logger << "FATAL: too much subbasins (" << n << ") in " << ModuleName << " (max. " << kMaxSubbasins << "). Ende!"
            << "[end-entry]";
    throw 4;
  }
  for (int i = 1; i <= n; ++i) work[i].area_fraction = work[i].area_sum / total;
  work[0].area_fraction = total * cellsize * cellsize / 1000000;

  zones = std::move(work);
  code_map = std::move(map);
  zone_count = n;
  max_zone_code = highest;
}

double teilmodellklasse::CopyWhereValid(int source, int reference, const void* /*ignored*/, Matrix* target,
                                        double value) {
  if (!target) return value;
  auto grid_at = [&](int index) -> const Matrix& {
    if (!Store || index < 1 || index >= GridStore::kRefusedIndex || !(*Store)[index].Data) {
      *logger << "FATAL: no grid at entry " << index << " of the grid store for " << ModuleName << "[end-entry]";
      throw 33;
    }
    return *(*Store)[index].Data;
  };
  const Matrix& from = grid_at(source);
  const Matrix& mask = grid_at(reference);
  for (long row = 1; row <= nrows; ++row) {
    const long first = Bounds ? Bounds->First(row) : 1;
    const long last = Bounds ? Bounds->Last(row) : ncols;
    for (long col = first; col <= last; ++col) {
      if (!Holds(mask, row, col)) continue;
      value = mask[row][col];
      if (value > nodata && Holds(from, row, col) && Holds(*target, row, col)) (*target)[row][col] = from[row][col];
    }
  }
  return value;
}

std::unique_ptr<teilmodellklasse::OwnedZoneTable> teilmodellklasse::NewZoneTable(const std::string& file, int statcode,
                                                                          int decimals, const std::string& title,
                                                                          const std::string& text) {
  auto table = std::make_unique<OwnedZoneTable>();
  table->zones.assign(static_cast<std::size_t>(std::max(ZoneCount, 0)) + 1, ZoneRecord{});
  if (ZoneTable) {
    for (std::size_t k = 0; k < table->zones.size() && k < ZoneTable->size(); ++k) {
      table->zones[k].zone_code = (*ZoneTable)[k].zone_code;
      table->zones[k].area_fraction = (*ZoneTable)[k].area_fraction;
      table->zones[k].weight_sum = (*ZoneTable)[k].weight_sum;
    }
  }
  if (statcode > 1000) ClaimOutputFile(file);
  int code = 0;
  table->writer = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols,
                                                   std::span<ZoneRecord>(table->zones), ZoneCount, statcode, decimals,
                                                   file, DefaultOutputDirectory, OutputList);
  if (code != 0) throw code;
  table->writer->WriteHeader(title, text, Registry, RegistryCapacity);
  return table;
}
