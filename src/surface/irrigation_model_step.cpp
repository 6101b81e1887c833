// The time step of irrigation: amounts by rule in parallel over rows (the subbasins' sums, which go
// on to the routing, then serially in cell order), groundwater capped by "Max_Pumping", surface
// water shared out among reservoirs and rivers, the water added to "precipitation" (in parallel
// over rows without tracers), tracers and outputs.
#include <algorithm>
#include <cstddef>

#include "framework/row_bounds.h"
#include "framework/zonal_statistic.h"
#include "surface/irrigation_cell.h"
#include "surface/irrigation_model.h"

namespace {
inline std::size_t U(long i) { return static_cast<std::size_t>(i); }
// Grids smaller than this are done on the calling thread: waking the threads costs more.
constexpr long kParallelCells = 16384;
}  // namespace

int irrigationclass::SubbasinOf(long row, long column) const {
  const int code = static_cast<int>((*ZoneGrid)[row][column]);
  if (code < 0 || U(code) >= Subbasins.code_map.size()) return 0;
  const int e = Subbasins.code_map[U(code)];
  return e >= 1 && e <= Subbasins.count ? e : 0;
}

const IrrigationRule* irrigationclass::RuleOf(long row, long column) const {
  const double code = (*IrrigationCodes)[row][column];
  const int n = RuleCount();
  if (!(code >= 1) || code >= static_cast<double>(n) + 1) return nullptr;
  const IrrigationRule& rule = (*Rules)[static_cast<std::size_t>(code)];
  return rule.method < 1 ? nullptr : &rule;
}

double irrigationclass::CellWeight(long row, long column) const {
  if (!RelCellArea) return 1.0;
  const double a = (*RelCellArea)[row][column];
  return a > zonalstatistic::kWeightThreshold ? a : 1.0;
}

// The sums of zonalstatistic::AddValue with weight 1, over terms[0..n) in their order: a term adds
// its amount to the groundwater sums or to the surface-water demand by its origin, and 0 to the
// other. A run of terms of one subbasin is added up in locals: the same additions in the same
// order, without a round trip through memory for each.
void irrigationclass::AddTermSums(const CellSumTerm* terms, std::size_t n) {
  std::size_t k = 0;
  while (k < n) {
    const int zone = terms[k].subbasin;
    std::size_t end = k + 1;
    while (end < n && terms[end].subbasin == zone) ++end;
    const bool in_groundwater = zone >= 0 && U(zone) < GroundwaterSums.size();
    const bool in_surface = zone >= 0 && U(zone) < SurfaceWaterDemand.size();
    ZoneRecord g = in_groundwater ? GroundwaterSums[U(zone)] : ZoneRecord{};
    ZoneRecord s = in_surface ? SurfaceWaterDemand[U(zone)] : ZoneRecord{};
    for (; k < end; ++k) {
      const CellSumTerm& t = terms[k];
      g.area_sum += 1.0;
      g.cell_count += (t.origin == kFromGroundwater ? t.amount_mm : 0.0) * t.weight;
      g.weight_sum += t.weight;
      s.area_sum += 1.0;
      s.cell_count += (t.origin == kFromSurfaceWater ? t.amount_mm : 0.0) * t.weight;
      s.weight_sum += t.weight;
    }
    if (in_groundwater) GroundwaterSums[U(zone)] = g;
    if (in_surface) SurfaceWaterDemand[U(zone)] = s;
  }
}

void irrigationclass::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (Inert()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
  for (int i = 1; i <= TracerCount && U(i) < TracerStates.size(); ++i) {
    if (TracerStates[U(i)].Statistics) TracerStates[U(i)].Statistics->BeginStep();
  }
  GroundwaterTable->writer->BeginStep();
  SurfaceWaterTable->writer->BeginStep();
  for (std::vector<ZoneRecord>* sums : {&GroundwaterSums, &SurfaceWaterDemand}) {
    for (ZoneRecord& z : *sums) z.area_sum = z.cell_count = z.weight_sum = 0;
  }
  if (ProcessNumber == 0) {
    ComputeAmounts(month, day);
    ShareOutSurfaceWater();
    AddToPrecipitation();
  }
  WriteOutputs();
}

void irrigationclass::ComputeAmounts(std::int64_t month, std::int64_t day) {
  const double dt = TimeInterval;
  Matrix& amounts = *IrrigationAmounts;
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const auto rows = static_cast<std::size_t>(std::max(last - first + 1, 0L));
  rowTermStart_.resize(rows + 1);
  rowTermCount_.assign(rows, 0);
  rowTermStart_[0] = 0;
  for (long i = first; i <= last; ++i) {
    const long width = std::min(Bounds->Last(i), ncols) - std::max(Bounds->First(i), 1) + 1;
    rowTermStart_[U(i - first) + 1] = rowTermStart_[U(i - first)] + U(std::max(width, 0L));
  }
  if (cellTerms_.size() < rowTermStart_[rows]) cellTerms_.resize(rowTermStart_[rows]);

  // Each cell writes only its own amount and its own term.
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    CellSumTerm* const terms = cellTerms_.data() + rowTermStart_[U(i - first)];
    std::size_t n = 0;
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (!((*ZoneGrid)[i][j] > nodata)) {
        amounts[i][j] = nodata;
        continue;
      }
      // Zone 0 belongs to no subbasin, and no river or reservoir serves it.
      const int e = SubbasinOf(i, j);
      const IrrigationRule* rule = e >= 1 ? RuleOf(i, j) : nullptr;
      if (!rule) {
        amounts[i][j] = 0;
        if (e >= 1) terms[n++] = CellSumTerm{e, 0, 0.0, CellWeight(i, j)};
        continue;
      }
      const IrrigationSoilState soil{(*SoilMoisture)[i][j], (*SoilMoistureLow)[i][j], (*SoilMoistureHigh)[i][j],
                                     (*RootDepth)[i][j], (*EtRatio)[i][j]};
      double a = IrrigationAmountByRule(*rule, amounts[i][j], soil, dt, month, day);
      if (rule->origin == kFromGroundwater) a = std::min(a, (*MaxPumping)[i][j]);
      if (rule->origin == kFromGroundwater || rule->origin == kFromSurfaceWater) {
        terms[n++] = CellSumTerm{e, rule->origin, a, CellWeight(i, j)};
      }
      amounts[i][j] = a;
    }
    rowTermCount_[U(i - first)] = n;
  }

  // The subbasins' sums in cell order.
  for (std::size_t r = 0; r < rows; ++r) {
    AddTermSums(cellTerms_.data() + rowTermStart_[r], rowTermCount_[r]);
  }
}

void irrigationclass::ShareOutSurfaceWater() {
  if (!MaxIrrigation || !MaxIrrigationFromReservoirs || !RoutingTarget || MaxIrrigation->empty() ||
      MaxIrrigationFromReservoirs->empty()) {
    return;
  }
  // Reservoirs reach this step only through maxirrigFromReservoirs, which the stretches fill at
  // their outlets in the routing step before.
  LastShares = ShareSurfaceWater(SurfaceWaterDemand, (*MaxIrrigation)[0], (*MaxIrrigationFromReservoirs)[0],
                                 (*RoutingTarget)[1], Riverflow, TimeInterval);
  bool any_short = false;
  for (int k = 1; k < static_cast<int>(LastShares.share.size()); ++k) any_short = any_short || LastShares.Short(k);
  if (!any_short) return;
  // Short subbasins: their surface-water cells receive the share that is there.
  Matrix& amounts = *IrrigationAmounts;
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
#pragma omp parallel for schedule(runtime) if ((last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (!((*ZoneGrid)[i][j] > nodata)) continue;
      const int e = SubbasinOf(i, j);
      if (e < 1 || U(e) >= LastShares.share.size() || !LastShares.Short(e)) continue;
      const IrrigationRule* rule = RuleOf(i, j);
      if (rule && rule->origin == kFromSurfaceWater) amounts[i][j] *= LastShares.share[U(e)];
    }
  }
  for (int k = 1; k < static_cast<int>(LastShares.share.size()) && U(k) < SurfaceWaterDemand.size(); ++k) {
    if (LastShares.Short(k)) SurfaceWaterDemand[U(k)].cell_count *= LastShares.share[U(k)];
  }
}

void irrigationclass::AddToPrecipitation() {
  Matrix& amounts = *IrrigationAmounts;
  Matrix& precipitation = *Precipitation;
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  // Each cell adds to its own precipitation; the rows go to the threads unless tracers sum their
  // zones cell by cell.
#pragma omp parallel for schedule(runtime) if (TracerCount == 0 && (last - first + 1) * ncols >= kParallelCells)
  for (long i = first; i <= last; ++i) {
    for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
      if (!((*ZoneGrid)[i][j] > nodata)) continue;
      const int e = SubbasinOf(i, j);
      const double code = (*IrrigationCodes)[i][j];
      if (e < 1 || !(code >= 0) || code >= static_cast<double>(RuleCount()) + 1) continue;
      const IrrigationRule* rule = RuleOf(i, j);
      const double p = precipitation[i][j];
      const double irrigation = amounts[i][j];
      for (int k = 1; k <= TracerCount && U(k) < TracerStates.size() && U(k) < TracerInput.size(); ++k) {
        TracerGridState& state = TracerStates[U(k)];
        const double in = TracerInput[U(k)] ? (*TracerInput[U(k)])[i][j] : 0.0;
        double& out = state.Flux[i][j];
        if (irrigation > 0) {
          if (rule && rule->origin == kFromGroundwater && U(k) < TracerStorage.size() && TracerStorage[U(k)]) {
            out = WeightedMean(in, (*TracerStorage[U(k)])[i][j], p, irrigation);
          } else if (rule && rule->origin == kFromSurfaceWater && MaxIrrigation && U(k) < MaxIrrigation->size()) {
            out = WeightedMean(in, (*MaxIrrigation)[U(k)][U(e)], p, irrigation);
          }
        } else {
          out = p > 0 ? in : 0.0;
        }
        if (U(e) < state.Zones.size()) {
          const double c = CellWeight(i, j);
          ZoneRecord& z = state.Zones[U(e)];
          z.cell_count += out * c * (irrigation + p);
          z.area_sum += p + irrigation;
          z.weight_sum += (p + irrigation) * c;
        }
      }
      precipitation[i][j] = p + irrigation;
    }
  }
}

void irrigationclass::WriteOutputs() {
  UpdateOutputGrids(IrrigationAmountsIndex, 1, 0);
  // The tables take the step's sums; the demand record stays the step's, whatever their rows sum.
  for (auto [table, sums] : {std::pair{GroundwaterTable.get(), &GroundwaterSums},
                             std::pair{SurfaceWaterTable.get(), &SurfaceWaterDemand}}) {
    const std::size_t n = std::min(table->zones.size(), sums->size());
    for (std::size_t k = 0; k < n; ++k) {
      table->zones[k].area_sum += (*sums)[k].area_sum;
      table->zones[k].cell_count += (*sums)[k].cell_count;
      table->zones[k].weight_sum += (*sums)[k].weight_sum;
    }
    table->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
  }
  for (int k = 1; k <= TracerCount && U(k) < TracerStates.size(); ++k) {
    TracerGridState& state = TracerStates[U(k)];
    if (state.Statistics) state.Statistics->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    if (state.FluxIndex > 0) UpdateOutputGrids(state.FluxIndex, 1, 0);
  }
}
