// Runoff concentration of the unsaturated zone: the flow-time zones of every subbasin, their
// advance at the start of a step and the linear storages at its end.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/linear_storage.h"
#include "framework/link_safe_file.h"
#include "framework/row_bounds.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

constexpr const char* kFlowTimes = "flow_times";

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void unsatzonmodellklasse::ForEachActiveCell(const std::function<void(long, long, int, double)>& f) {
  const Matrix* zones = Subbasins.grid;
  if (!zones || !Bounds) return;
  for (long r = 1; r <= nrows; ++r) {
    for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
      if (!IsActiveCell(r, c)) continue;
      const int k = static_cast<int>((*zones)[r][c]);
      const int i = k >= 0 && k < static_cast<int>(Subbasins.code_map.size()) ? Subbasins.code_map[U(k)] : 0;
      if (i < 1 || i > Subbasins.count) continue;
      const double w = RelCellArea ? (*RelCellArea)[r][c] : 1.0;
      f(r, c, i, w);
    }
  }
}

void unsatzonmodellklasse::FlowTimeZones() {
  const int n = Subbasins.count;
  *logger << "looking for longest flow travel time" << "[end-entry]";
  maxzeit.assign(U(n) + 1, 0.0);
  Matrix* flow_times = FlowTimes;
  const int grid_index = flow_times ? FindGrid(kFlowTimes, false) : 0;
  const std::string grid_file = grid_index > 0 ? (*Store)[grid_index].FileName.value_or(kFlowTimes) : "";

  if (!flow_times) {
    for (int i = 1; i <= n; ++i) maxzeit[U(i)] = 1;
  } else {
    // Seconds to time steps, in place: surface routing reads the converted grid later.
    ForEachActiveCell([&](long r, long c, int i, double) {
      bool non_positive = false;
      const int zone = FlowTimeZoneArray::ZoneOfFlowTime((*flow_times)[r][c], TimeInterval, non_positive);
      if (non_positive && !FlowTimesMended) {
        FlowTimesMended = true;
        *logger << "WARNING: flow time " << (*flow_times)[r][c] << " s (0 or less) in " << grid_file << " at row " << r
                << ", column " << c
                << ": such cells deliver their runoff in the time step it is produced (flow-time zone 1)"
                << "[end-entry]";
      }
      (*flow_times)[r][c] = zone;
      maxzeit[U(i)] = std::max(maxzeit[U(i)], static_cast<double>(zone));
    });
  }

  zoneFZT_QD.Allocate(TracerCount, maxzeit);
  zoneFZT_QI.Allocate(TracerCount, maxzeit);
  const std::string log_name = "modell_" + std::to_string(ProcessNumber) + ".log";

  if (!flow_times) {
    for (FlowTimeZoneArray* a : {&zoneFZT_QD, &zoneFZT_QI}) {
      for (int t = 0; t <= TracerCount; ++t) {
        for (int i = 1; i <= n; ++i) a->Zones(t, i)[1].rel = 1;
      }
    }
    if (ProcessNumber == 0) {
      FilePtr log_file(LinkSafeFile::OpenStream(log_name, "a+"));
      if (log_file) {
        std::fprintf(log_file.get(), "flow time distribution will not be calculated since no flow time grid was provided\n");
      } else {
        *logger << "WARNING: log file " << log_name << " could not be opened" << ": " << std::strerror(errno) << "[end-entry]";
      }
    }
    return;
  }

  long row_shown = 0;
  ForEachActiveCell([&](long r, long c, int i, double w) {
    if (r != row_shown) {
      *logger << ".";
      row_shown = r;
    }
    const int zone = static_cast<int>((*flow_times)[r][c]);
    for (FlowTimeZoneArray* a : {&zoneFZT_QD, &zoneFZT_QI}) a->Add(0, i, zone, 0.0, w, w);
  });
  *logger << "[end-entry]";

  FilePtr log_file;
  if (ProcessNumber == 0) {
    log_file.reset(LinkSafeFile::OpenStream(log_name, "a+"));
    if (log_file) {
      std::fprintf(log_file.get(), "flow time distribution:\n");
    } else {
      *logger << "WARNING: error opening log-file " << log_name << ": " << std::strerror(errno) << "[end-entry]";
    }
  }
  std::vector<int> codes(U(n) + 1, 0);
  for (int m = 1; m <= n; ++m) codes[U(m)] = static_cast<int>(Subbasins.zones[U(m)].zone_code);
  DistributeFlowTimeShares(zoneFZT_QD, zoneFZT_QI, maxzeit, codes, TracerCount, log_file.get(), *logger, grid_file);
}

int unsatzonmodellklasse::FlowTimeZoneOfCell(long row, long column) const {
  if (!FlowTimes || ImmediateRunoff) return 1;
  return static_cast<int>((*FlowTimes)[row][column]);
}

void unsatzonmodellklasse::DeliverCellRunoff(int i, int zone, double directflow_mm, double interflow_mm, double g,
                                             double w) {
  // Before the second set-up stage there are no zones to deliver into.
  if (zoneFZT_QD.Empty() || i < 1 || i > zoneFZT_QD.Subbasins()) return;
  const double s = Substeps;
  if (g < 1) {
    const double d = 1 - g;
    zoneFZT_QD.Add(0, i, zone, w * directflow_mm * d * s, d, w * d);
    zoneFZT_QI.Add(0, i, zone, w * interflow_mm * d * s, d, w * d);
  }
  if (g > 0) {
    zoneFZT_QD.Add(0, i, zone, 0, g, w * g);
    zoneFZT_QI.Add(0, i, zone, 0, g, w * g);
  }
}

void unsatzonmodellklasse::AdvanceFlowTimeZones() {
  zoneFZT_QD.Advance();
  zoneFZT_QI.Advance();
}

void unsatzonmodellklasse::ConcentrateSubbasins() {
  const int n = Subbasins.count;
  if (ProcessNumber != 0 || n == 0) return;
  if (Qg.empty()) {
    *logger << "FATAL: Qg[" << 0 << "] not initialized (may be, tracer module not linked? -> programmers error!)"
            << "[end-entry]";
    throw kNotInitialized;
  }
  const bool immediate = ImmediateRunoff != 0;
  // Zone 1 of a subbasin: what leaves it in this step, mm (0 where nothing has delivered).
  const auto leaving = [](const ZoneFZT& z) { return z.RelCellSum > 0 ? z.sx / z.RelCellSum : 0.0; };
  for (int i = 1; i <= n; ++i) {
    const auto ui = U(i);
    for (auto [zones, inflow, storage, k_min, record] :
         {std::tuple{&zoneFZT_QD, &QD, &QDd, kelsqd[ui], StatisticsRecord(kStatQD, i)},
          std::tuple{&zoneFZT_QI, &QI, &QIi, kelsqi[ui], StatisticsRecord(kStatQI, i)}}) {
      for (int t = 0; t <= TracerCount; ++t) (*inflow)[U(t)][ui] = leaving(zones->Zones(t, i)[1]);
      const double m = LinearStorage::Recession(TimeInterval, k_min, immediate);
      const double q_in = (*inflow)[0][ui];
      const double previous = (*storage)[0][ui];
      const double out = LinearStorage::Outflow(q_in, previous, m);
      for (int t = 1; t <= TracerCount; ++t) {
        (*storage)[U(t)][ui] =
            LinearStorage::TracerValue(q_in, (*inflow)[U(t)][ui], previous, (*storage)[U(t)][ui], m, out);
      }
      (*storage)[0][ui] = out;
      ShowSubbasinValue(record, out);
    }
    ZoneRecord* baseflow_record = StatisticsRecord(kStatQB, i);
    const double baseflow =
        baseflow_record && baseflow_record->weight_sum != 0 ? baseflow_record->cell_count / baseflow_record->weight_sum : 0;
    QBb[0][ui] = std::max(0.0, baseflow);
    ShowSubbasinValue(baseflow_record, QBb[0][ui]);

    const double soil_runoff = QDd[0][ui] + QIi[0][ui] + QBb[0][ui];
    // Glacier outflow already placed there by the snow model stays part of the total.
    Qg[0][ui] = ui < GlacierRecords.size() && GlacierRecords[ui].HasGlacier ? soil_runoff + Qg[0][ui] : soil_runoff;
    ShowSubbasinValue(StatisticsRecord(kStatQg, i), Qg[0][ui]);
  }
}

void unsatzonmodellklasse::ShowSubbasinValue(ZoneRecord* record, double value) {
  if (!record) return;
  const double a = record->area_fraction;
  record->area_sum = a;
  record->weight_sum = a;
  record->cell_count = a * value;
}

void unsatzonmodellklasse::ConcentrateRunoff(std::int64_t hour, std::int64_t day, std::int64_t month,
                                             std::int64_t year) {
  if (IsOff()) return;
  ConcentrateSubbasins();
  EndStatisticsStep(year, month, day, hour);
  WriteStepGrids();
  ConcentrateTracers(year, month, day, hour);
}

PerTracerArray* unsatzonmodellklasse::GetQD() { return IsOff() ? nullptr : Checked(QD, "QD"); }

PerTracerArray* unsatzonmodellklasse::GetQI() { return IsOff() ? nullptr : Checked(QI, "QI"); }

ZoneRecord* unsatzonmodellklasse::StatisticsRecord(StatTable table, int i) {
  std::vector<ZoneRecord>& zones = Statistics[table].Zones;
  return U(i) < zones.size() ? &zones[U(i)] : nullptr;
}

void unsatzonmodellklasse::BeginRunoffStep() {
  // Without its file the baseflow table writes nothing, but its records still carry the
  // subbasins' baseflow into QBb.
  if (!BaseflowTableWrites()) {
    for (ZoneRecord& z : Statistics[kStatQB].Zones) z.area_sum = z.cell_count = z.weight_sum = 0;
  }
  for (std::size_t k = 1; k < TracerStates.size(); ++k) {
    if (TracerStates[k].Statistics) TracerStates[k].Statistics->BeginStep();
    // The records gather the baseflow concentration also when the table writes no file.
    for (ZoneRecord& z : TracerStates[k].Zones) z.area_sum = z.cell_count = z.weight_sum = 0;
  }
}

bool unsatzonmodellklasse::BaseflowTableWrites() const {
  const zonalstatistic* table = StatisticsTable(kStatQB);
  return table && table->Mode() > 0;
}

void unsatzonmodellklasse::AddBaseflow(ZoneRecord& z, long row, long column, double value, double weight) const {
  if (BaseflowTableWrites()) {
    StatisticsTable(kStatQB)->AddValueTo(z, static_cast<int>(row), static_cast<int>(column), value, weight);
    return;
  }
  // The same sums as the table's (weight count, weighted value, weight sum).
  const double a = RelCellArea && (*RelCellArea)[row][column] > zonalstatistic::kWeightThreshold
                       ? (*RelCellArea)[row][column]
                       : 1.0;
  z.area_sum += weight;
  z.cell_count += value * a * weight;
  z.weight_sum += a * weight;
}

double unsatzonmodellklasse::GlacierFractionOf(long row, long column) const {
  if (!GlacierFraction) return 0.0;
  const double g = (*GlacierFraction)[row][column];
  if (g == nodata || !(g > 0)) return 0.0;
  return std::min(g, 1.0);
}

double unsatzonmodellklasse::CellBaseflow(long row, long column, double S) const {
  const auto at = [&](const Matrix& grid) { return grid.Empty() ? 0.0 : grid[row][column]; };
  // With the groundwater model the river exfiltration is the baseflow.
  if (GroundwaterSwitch) return S * at(RiverExfiltration);
  // Groundwater-fed irrigation (mm per step) leaves the baseflow (mm of the sub-step): each
  // sub-step gives up its share of it.
  double pumped_mm = 0;
  if (!IrrigationAmounts.Empty() && IrrigationCodes && IrrigationRules) {
    const double rule = (*IrrigationCodes)[row][column];
    if (rule != nodata && rule >= 1 && rule < static_cast<double>(IrrigationRules->size()) &&
        (*IrrigationRules)[static_cast<std::size_t>(rule)].origin == 1) {
      pumped_mm = IrrigationAmounts[row][column];
    }
  }
  return S * at(Baseflow) - pumped_mm;
}

void unsatzonmodellklasse::DeliverSubbasin(int i, std::span<const ActiveCellIndex::Cell> cells, double S,
                                           std::vector<ZoneRecord>& tracer_records) {
  // The records are summed in locals and stored back at the end: the same additions in the same
  // order, without threads of neighbouring subbasins writing to one cache line cell by cell.
  std::vector<ZoneRecord>& baseflow_records = Statistics[kStatQB].Zones;
  const bool has_baseflow = U(i) < baseflow_records.size();
  ZoneRecord baseflow = has_baseflow ? baseflow_records[U(i)] : ZoneRecord{};
  const auto tracer_record = [&](int k) -> ZoneRecord* {
    return U(k) < TracerStates.size() && U(i) < TracerStates[U(k)].Zones.size() ? &TracerStates[U(k)].Zones[U(i)]
                                                                                  : nullptr;
  };
  if (TracerCount > 0) {
    tracer_records.assign(U(TracerCount) + 1, ZoneRecord{});
    for (int k = 1; k <= TracerCount; ++k) {
      if (const ZoneRecord* z = tracer_record(k)) tracer_records[U(k)] = *z;
    }
  }
  for (const ActiveCellIndex::Cell& cell : cells) {
    const long row = cell.row;
    const long col = cell.column;
    const double g = GlacierFractionOf(row, col);
    const int zone = FlowTimeZoneOfCell(row, col);
    // Direct runoff and interflow of the soil share enter the subbasin's flow-time zones.
    const double w_cell = RelCellArea ? (*RelCellArea)[row][col] : 1.0;
    const auto at = [&](const Matrix& grid) { return grid.Empty() ? 0.0 : grid[row][col]; };
    DeliverCellRunoff(i, zone, at(DirectFlow), at(Interflow), g, w_cell);
    if (TracerCount > 0) DeliverCellTracers(row, col, i, zone, g, w_cell, tracer_records);
    if (!has_baseflow) continue;
    if (g < 1) AddBaseflow(baseflow, row, col, CellBaseflow(row, col, S), 1.0 - g);
    if (g > 0) AddBaseflow(baseflow, row, col, 0.0, g);
  }
  if (has_baseflow) baseflow_records[U(i)] = baseflow;
  for (int k = 1; k <= TracerCount; ++k) {
    if (ZoneRecord* z = tracer_record(k)) *z = tracer_records[U(k)];
  }
}

void unsatzonmodellklasse::EndStatisticsStep(std::int64_t year, std::int64_t month, std::int64_t day,
                                             std::int64_t hour) {
  for (StatTable t : {kStatGWSTAND, kStatGWN, kStatINFILT, kStatMACRO, kStatSUBSTEPS, kStatSB1, kStatSB2,
                      kStatGlacierResizing, kStatROOT, kStatINFEX, kStatQD, kStatQI, kStatQB, kStatGWIN, kStatGWEX,
                      kStatQg, kStatQDRAIN, kStatPOND, kStatThawDepth}) {
    // Tables of options that are off were never made.
    if (zonalstatistic* table = StatisticsTable(t)) table->EndStep(year, month, day, hour);
  }
}

void unsatzonmodellklasse::WriteStepGrids() {
  // In this order; stacks through WriteGridAtInterval. Grids of options that are off were never
  // registered and are passed over.
  struct Output {
    const char* name;
    bool stack;
  };
  static constexpr Output kOutputs[] = {
      {"SB_1_grid", false},          {"SB_2_grid", false},          {"ROOTgrid", false},
      {"theta", true},               {"hydraulic_heads", true},     {"geodetic_heads", true},
      {"q_down", true},              {"groundwater_distance", false}, {"Theta_in_GWLEVEL", false},
      {"groundwater_recharge", false}, {"macropore_infiltration", false}, {"number_of_substeps", false},
      {"Capillar_Uprise", false},    {"Percolation", false},        {"groundwater_level", false},
      {"infiltration_excess", false}, {"infiltration_saturation", false}, {"directflow", false},
      {"interflow", false},          {"baseflow", false},           {"river_infiltration", false},
      {"river_exfiltration", false}, {"ponding_storage", false},    {"drainage_flow", false},
      {"Soil_Temperature_Stack", true}, {"ThawDepthTMod", false}};
  if (OutputIndices.empty()) {
    // Only this submodel's own entries: another component may publish a grid of the same name.
    for (const Output& o : kOutputs) {
      int found = 0;
      for (const int index : OwnGridIndices) {
        if ((*Store)[index].DataSetName == o.name) found = index;
      }
      OutputIndices.push_back(found);
    }
  }
  std::vector<int> grids;
  for (std::size_t j = 0; j < OutputIndices.size(); ++j) {
    const int index = OutputIndices[j];
    if (index <= 0) continue;
    if (kOutputs[j].stack) {
      WriteGridAtInterval(index);
    } else {
      grids.push_back(index);
    }
  }
  UpdateOutputGridList(grids);
}

void unsatzonmodellklasse::ConcentrateTracers(std::int64_t year, std::int64_t month, std::int64_t day,
                                              std::int64_t hour) {
  if (ProcessNumber != 0) return;
  // Top-layer concentration of every tracer, and its soil store written at its interval.
  ShowTopLayerConcentration(false);
  for (int k = 1; k <= TracerCount && static_cast<std::size_t>(k) < TracerStates.size(); ++k) {
    WriteGridAtInterval(TracerStates[U(k)].StorageIndex);
  }
  const int n = Subbasins.count;
  for (int k = 1; k <= TracerCount && static_cast<std::size_t>(k) < TracerStates.size(); ++k) {
    TracerGridState& state = TracerStates[U(k)];
    for (int i = 1; i <= n && U(i) < state.Zones.size(); ++i) {
      const auto ui = U(i);
      ZoneRecord& record = state.Zones[ui];
      QBb[U(k)][ui] = record.weight_sum > 0 ? record.cell_count / record.weight_sum : 0;
      const double b = QBb[0][ui];
      const double in = QIi[0][ui];
      const double d = QDd[0][ui];
      const double total = b + in + d;
      Qg[U(k)][ui] = total > 0 ? (QBb[U(k)][ui] * b + QIi[U(k)][ui] * in + QDd[U(k)][ui] * d) / total : 0;
      record.area_sum = 1;
      record.weight_sum = 1;
      record.cell_count = Qg[U(k)][ui];
    }
    if (state.Statistics) state.Statistics->EndStep(year, month, day, hour);
  }
}
