#include "setup/user_grid_ranges.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>

#include "framework/diagnostics_log.h"

namespace {

constexpr std::string_view kSection = "grids";
constexpr std::string_view kLayerMark = "<k>";
constexpr std::string_view kFixedHead = "gw_boundary_fix_h_<k>";
constexpr std::string_view kFixedHeadOverGround = "gw_boundary_fix_h_<k> over the ground";
constexpr std::string_view kDrainageDepth = "drainage_depth";
constexpr std::string_view kDrainageInColumn = "drainage_depth over the soil column's depth";
constexpr std::string_view kRiverWidth = "river_width";
constexpr std::string_view kRiverInCell = "river_width over the cell size";
constexpr std::string_view kFlowTimes = "flow_times";
constexpr std::string_view kLargestFlowTime = "flow_times, largest";
constexpr int kBadGridCode = 22;

// The first cell of a kind in reading order, and how many there are.
struct Tally {
  long count = 0;
  long row = 0;
  long column = 0;
  double value = 0;  // the value judged (a difference or a share for the bounds from other inputs)
  double cell = 0;   // the cell's own value
  double other = 0;  // the other input's value at the cell

  void Add(long i, long j, double judged, double cell_value, double other_value = 0) {
    if (count++ > 0) return;
    row = i;
    column = j;
    value = judged;
    cell = cell_value;
    other = other_value;
  }
};

// The level of value in row without building the text (grids have many cells; grid rows are
// not scaled with the step).
RangeLevel LevelOf(const ValueRange& row, double value) {
  const bool above_lowest = row.lowestExcluded ? value > row.lowest : value >= row.lowest;
  if (!(above_lowest && value <= row.highest)) return RangeLevel::kImpossible;
  const bool usual = (value >= row.usualLow && value <= row.usualHigh) || (row.zeroUsual && value == 0);
  return usual ? RangeLevel::kUsual : RangeLevel::kUnusual;
}

// Calls visit(row, column, value) for every judged cell in reading order.
template <typename Visit>
void ForEachCell(const JudgedGrid& g, Visit visit) {
  const Matrix& grid = *g.grid;
  const Matrix& zone = *g.zone;
  for (long i = 1; i <= g.rows; ++i) {
    if (i < grid.FirstRow() || i > grid.LastRow() || i < zone.FirstRow() || i > zone.LastRow()) continue;
    for (long j = 1; j <= g.columns && j <= grid.LastColumn() && j <= zone.LastColumn(); ++j) {
      const double v = grid[i][j];
      if (zone[i][j] == g.nodata || v == g.nodata || std::isnan(v)) continue;
      visit(i, j, v);
    }
  }
}

// "the grid grids/kx.asc (gw_k_x_1)" or, for a created grid, its defaultValue.
std::string GridName(const JudgedGrid& g) {
  std::ostringstream text;
  text << "the grid " << g.file_name << " (" << g.data_set_name << ")";
  if (g.created) text << ", created with defaultValue = " << g.default_value << " (readcode = 0),";
  return text.str();
}

std::string Place(const Tally& t) {
  return "the first at row " + std::to_string(t.row) + ", column " + std::to_string(t.column) +
         " (rows from the top, columns from the left, from 1)";
}

std::string Bounds(const ValueRange& row) {
  const std::string unit = row.unit.empty() ? "" : " " + std::string(row.unit);
  if (std::isinf(row.lowest)) return "above " + RangeNumber(row.highest) + unit;
  return "outside " + std::string(row.lowestExcluded ? "above " : "") + RangeNumber(row.lowest) + " .. " +
         RangeNumber(row.highest) + unit;
}

std::string Cells(long count) { return std::to_string(count) + (count == 1 ? " cell" : " cells"); }

// One WARNING for the cells of a grid whose value strays from a bound that follows from another
// input: what names the cells ("fixed heads far from the ground of the elevation model"), where
// the first cell's values.
void WarnAgainstOtherInput(DiagnosticsLog& log, const JudgedGrid& g, const ValueRange& row, const Tally& t,
                           const std::string& what, const std::string& where) {
  if (t.count == 0) return;
  ValueRange named = row;
  const std::string name = g.data_set_name + std::string(row.name.substr(row.name.find(' ')));
  named.name = name;
  log << "WARNING: " << GridName(g) << " holds " << what << " in " << Cells(t.count) << ", " << Place(t) << ", "
      << where << ": " << JudgeValue(named, t.value).text << "[end-entry]";
}

}  // namespace

const ValueRange* GridValueRangeOf(std::string_view data_set_name) {
  std::string_view stem = data_set_name;
  while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.remove_suffix(1);
  const bool layered = stem.size() < data_set_name.size();
  for (const ValueRange& row : AllValueRanges()) {
    if (row.section != kSection) continue;
    if (!layered && row.name == data_set_name) return &row;
    if (layered && row.name.size() == stem.size() + kLayerMark.size() && row.name.starts_with(stem) &&
        row.name.ends_with(kLayerMark)) {
      return &row;
    }
  }
  return nullptr;
}

void RequireGridValuesInRange(DiagnosticsLog& log, const JudgedGrid& g) {
  if (!g.grid || !g.zone) return;
  const ValueRange* row = GridValueRangeOf(g.data_set_name);
  if (!row) return;
  ValueRange named = *row;
  named.name = g.data_set_name;

  Tally impossible;
  Tally unusual;
  double largest = -std::numeric_limits<double>::infinity();
  ForEachCell(g, [&](long i, long j, double v) {
    largest = std::max(largest, v);
    const RangeLevel level = LevelOf(named, v);
    if (level == RangeLevel::kImpossible) impossible.Add(i, j, v, v);
    if (level == RangeLevel::kUnusual) unusual.Add(i, j, v, v);
  });
  // A created grid holds one value: its defaultValue names it, not its first cell.
  const auto at = [&](const Tally& t) { return g.created ? std::string() : " in " + Cells(t.count) + ", " + Place(t); };
  if (impossible.count > 0) {
    log << "FATAL: " << GridName(g) << " holds values " << Bounds(named) << " under active cells of the zone grid"
        << at(impossible) << ": " << JudgeValue(named, impossible.value).text << "[end-entry]";
    throw kBadGridCode;
  }
  if (unusual.count > 0) {
    log << "WARNING: " << GridName(g) << " holds values few basins hold" << at(unusual) << ": "
        << JudgeValue(named, unusual.value).text << "[end-entry]";
  }

  if (row->name == kFixedHead && g.ground) {
    const ValueRange& over = ValueRangeOf(kSection, kFixedHeadOverGround);
    Tally far;
    ForEachCell(g, [&](long i, long j, double v) {
      if (i < g.ground->FirstRow() || i > g.ground->LastRow() || j > g.ground->LastColumn()) return;
      const double ground = (*g.ground)[i][j];
      if (ground == g.nodata || std::isnan(ground)) return;
      if (LevelOf(over, v - ground) != RangeLevel::kUsual) far.Add(i, j, v - ground, v, ground);
    });
    WarnAgainstOtherInput(log, g, over, far, "fixed heads far from the ground of the elevation model",
                          "a head of " + RangeNumber(far.cell) + " m a.s.l. where the ground lies at " +
                              RangeNumber(far.other) + " m");
  }
  if (row->name == kDrainageDepth && g.column_depth_m) {
    const ValueRange& share = ValueRangeOf(kSection, kDrainageInColumn);
    Tally below;
    ForEachCell(g, [&](long i, long j, double v) {
      const double column = g.column_depth_m(i, j);
      if (!(column > 0)) return;
      if (LevelOf(share, v / column) != RangeLevel::kUsual) below.Add(i, j, v / column, v, column);
    });
    WarnAgainstOtherInput(log, g, share, below, "drains below the bottom of the soil column",
                          "a drain " + RangeNumber(below.cell) + " m deep in a soil column of " +
                              RangeNumber(below.other) + " m (the soil table)");
  }
  if (row->name == kRiverWidth && g.cell_size_m > 0) {
    const ValueRange& share = ValueRangeOf(kSection, kRiverInCell);
    Tally wide;
    ForEachCell(g, [&](long i, long j, double v) {
      if (LevelOf(share, v / g.cell_size_m) != RangeLevel::kUsual) wide.Add(i, j, v / g.cell_size_m, v);
    });
    WarnAgainstOtherInput(log, g, share, wide, "rivers wider than their cells",
                          "a river " + RangeNumber(wide.cell) + " m wide in a cell of " +
                              RangeNumber(g.cell_size_m) + " m");
  }
  if (row->name == kFlowTimes && !g.created && std::isfinite(largest)) {
    const ValueRange& longest = ValueRangeOf(kSection, kLargestFlowTime);
    if (const RangeVerdict verdict = JudgeValue(longest, largest); verdict.level != RangeLevel::kUsual) {
      log << "WARNING: " << GridName(g) << ": its largest flow time under active cells of the zone grid is "
          << RangeNumber(largest) << " s: " << verdict.text << "[end-entry]";
    }
  }
}
