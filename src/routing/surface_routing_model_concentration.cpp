// Runoff concentration of surface routing: flow-time zones per subbasin, their advance at the start
// of a step, the linear storages and the total runoff at its end, and the end of the run.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/linear_storage.h"
#include "framework/link_safe_file.h"
#include "framework/row_bounds.h"
#include "routing/surface_routing_model.h"

namespace {


std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The record of a subbasin shows value over its area share.
void ShowSubbasinValue(std::vector<ZoneRecord>& zones, int i, double value) {
  if (U(i) >= zones.size()) return;
  ZoneRecord& record = zones[U(i)];
  const double a = record.area_fraction;
  record.area_sum = a;
  record.weight_sum = a;
  record.cell_count = a * value;
}

}  // namespace

void surfaceroutingclass::FlowTimeZones() {
  const int n = ZoneCount;
  *logger << "looking for longest flow travel time" << "[end-entry]";
  maxzeit.assign(U(n) + 1, 0.0);
  const int grid_index = FlowTimes ? FindGrid("flow_times", false) : 0;
  const std::string grid_file = grid_index > 0 ? (*Store)[grid_index].FileName.value_or("flow_times") : "";
  const auto each_cell = [&](auto&& f) {
    for (long r = 1; r <= nrows; ++r)
      for (long c = std::max(Bounds->First(r), 1); c <= Bounds->Last(r); ++c) {
        if (!IsActive(r, c)) continue;
        const int i = SubbasinOf(r, c);
        if (i >= 1 && i <= n) f(r, c, i);
      }
  };
  // The grid holds flow-time zones already: the unsaturated zone converted it at its set-up.
  if (!FlowTimes) {
    for (int i = 1; i <= n; ++i) maxzeit[U(i)] = 1;
  } else {
    each_cell([&](long r, long c, int i) {
      maxzeit[U(i)] = std::max(maxzeit[U(i)], std::max(1.0, std::floor((*FlowTimes)[r][c])));
    });
  }
  zoneFZT_QD.Allocate(TracerCount, maxzeit);
  zoneFZT_QI.Allocate(TracerCount, maxzeit);
  const std::string log_name = "modell_" + std::to_string(ProcessNumber) + ".log";
  if (!FlowTimes) {
    for (FlowTimeZoneArray* a : {&zoneFZT_QD, &zoneFZT_QI})
      for (int t = 0; t <= TracerCount; ++t)
        for (int i = 1; i <= n; ++i) a->Zones(t, i)[1].rel = 1;
    if (ProcessNumber == 0) {
      FilePtr log_file(LinkSafeFile::OpenStream(log_name, "a+"));
      if (log_file) {
        std::fprintf(log_file.get(), "flow time distribution will not be calculated (no flow time grid provided)\n");
      } else {
        *logger << "WARNING: log-file " << log_name << " could not be opened" << ": " << std::strerror(errno) << "[end-entry]";
      }
    }
    return;
  }
  each_cell([&](long r, long c, int i) {
    const double w = CellWeight(r, c);
    const int zone = std::max(1, static_cast<int>((*FlowTimes)[r][c]));
    for (FlowTimeZoneArray* a : {&zoneFZT_QD, &zoneFZT_QI}) a->Add(0, i, zone, 0.0, w, w);
  });
  FilePtr log_file;
  if (ProcessNumber == 0) {
    log_file.reset(LinkSafeFile::OpenStream(log_name, "a+"));
    if (log_file) {
      std::fprintf(log_file.get(), "Flow time distribution:\n");
    } else {
      *logger << "WARNING:warning: error opening log-file " << log_name << ": " << std::strerror(errno) << "[end-entry]";
    }
  }
  std::vector<int> codes(U(n) + 1, 0);
  for (int m = 1; m <= n; ++m) codes[U(m)] = static_cast<int>((*ZoneTable)[U(m)].zone_code);
  DistributeFlowTimeShares(zoneFZT_QD, zoneFZT_QI, maxzeit, codes, TracerCount, log_file.get(), *logger, grid_file);
}

void surfaceroutingclass::PrepareStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  teilmodellklasse::RunStep(hour, day, month, year);
  if (IsOff()) return;
  StepDay = day;
  StepMonth = month;
  StepYear = year;
  for (auto& table : StatTables)
    if (table) table->BeginStep();
  for (std::size_t k = 1; k < TracerStates.size(); ++k)
    if (TracerStates[k].Statistics) TracerStates[k].Statistics->BeginStep();
  zoneFZT_QD.Advance();
  zoneFZT_QI.Advance();
}

void surfaceroutingclass::ConcentrateRunoff(std::int64_t hour, std::int64_t day, std::int64_t month,
                                            std::int64_t year) {
  if (IsOff()) return;
  const auto zone_outflow = [](const ZoneFZT& z) { return z.RelCellSum > 0 ? z.sx / z.RelCellSum : 0.0; };
  const auto baseflow = [&](int t, int z) {
    return UnsatzonQBb && U(t) < UnsatzonQBb->size() && U(z) < (*UnsatzonQBb)[U(t)].size() ? (*UnsatzonQBb)[U(t)][U(z)]
                                                                                            : 0.0;
  };
  if (ProcessNumber == 0 && !Qg.empty()) {
    for (int z = 1; z <= ZoneCount; ++z) {
      const auto uz = U(z);
      struct Part {
        FlowTimeZoneArray* zones;
        PerTracerArray* inflow;
        PerTracerArray* storage;
        std::vector<double>* k_min;
        StatTable table;
      };
      for (const Part& p : {Part{&zoneFZT_QD, &DirectZoneOutflow, &QDd, UnsatzonKelsqd, kStatQD},
                            Part{&zoneFZT_QI, &InterflowZoneOutflow, &QIi, UnsatzonKelsqi, kStatQI}}) {
        for (int t = 0; t <= TracerCount; ++t) (*p.inflow)[U(t)][uz] = zone_outflow(p.zones->Zones(t, z)[1]);
        const double k = p.k_min && uz < p.k_min->size() ? (*p.k_min)[uz] : 0.0;
        const double m = LinearStorage::Recession(TimeInterval, k, !(k > 0));
        const double q_in = (*p.inflow)[0][uz];
        const double previous = (*p.storage)[0][uz];
        const double out = LinearStorage::Outflow(q_in, previous, m);
        for (int t = 1; t <= TracerCount; ++t)
          (*p.storage)[U(t)][uz] =
              LinearStorage::TracerValue(q_in, (*p.inflow)[U(t)][uz], previous, (*p.storage)[U(t)][uz], m, out);
        (*p.storage)[0][uz] = out;
        ShowSubbasinValue(StatZones[p.table], z, out);
      }
      Qg[0][uz] = QDd[0][uz] + QIi[0][uz] + baseflow(0, z);
      ShowSubbasinValue(StatZones[kStatQB], z, baseflow(0, z));
      ShowSubbasinValue(StatZones[kStatQG], z, Qg[0][uz]);
    }
  }
  for (StatTable t : {kStatQD, kStatQI, kStatQG, kStatQB, kStatStorage})
    if (StatTables[t]) StatTables[t]->EndStep(year, month, day, hour);
  for (int k = 1; k <= TracerCount && U(k) < TracerStates.size() && !Qg.empty(); ++k) {
    TracerGridState& state = TracerStates[U(k)];
    for (int z = 1; z <= ZoneCount; ++z) {
      const auto uz = U(z);
      const double qb = baseflow(0, z);
      const double qi = QIi[0][uz];
      const double qd = QDd[0][uz];
      const double total = qb + qi + qd;
      Qg[U(k)][uz] = total > 0 ? (qb * baseflow(k, z) + qi * QIi[U(k)][uz] + qd * QDd[U(k)][uz]) / total : 0;
      if (uz < state.Zones.size()) {
        state.Zones[uz].area_sum = 1;
        state.Zones[uz].cell_count = Qg[U(k)][uz];
        state.Zones[uz].weight_sum = 1;
      }
    }
    if (state.Statistics) state.Statistics->EndStep(year, month, day, hour);
    if (U(k) < CreatedTracerGrid.size() && CreatedTracerGrid[U(k)] > 0) UpdateOutputGrids(CreatedTracerGrid[U(k)], 1, 0);
    // A borrowed silting-up storage holds the surface water's tracer state after this step; the own
    // storage grid (0 between steps) is written as well, since a continued run reads it back.
    if (U(k) < BorrowedTracerGrid.size() && BorrowedTracerGrid[U(k)] > 0) {
      UpdateOutputGrids(BorrowedTracerGrid[U(k)], 1, 0);
      if (state.StorageIndex > 0) UpdateOutputGrids(state.StorageIndex, 1, 0);
    }
  }
  if (!OwnGridIndices.empty()) {
    WriteGridAtInterval(OwnGridIndices[0]);
    WriteGridAtInterval(OwnGridIndices[1]);
  }
}

void surfaceroutingclass::FlushStatistics() {
  if (IsOff()) return;
  for (auto& table : StatTables)
    if (table) table->FlushBuffer();
  for (std::size_t k = 1; k < TracerStates.size(); ++k)
    if (TracerStates[k].Statistics) TracerStates[k].Statistics->FlushBuffer();
}

void surfaceroutingclass::FinishRun(bool append) {
  if (!IsOff()) {
    if (ready && Built) WriteStorageSection(append);
    ReleaseTracerGrids();
    for (auto& table : StatTables) {
      if (table) table->Release();
      table.reset();
    }
    FreeOwnGrids();
    WaterBefore.clear();
    WaterAfter.clear();
    RiverInflow.clear();
    RiverCells.clear();
    ZoneWaterLoss.clear();
    LanduseGrids.clear();
    CoverageGrids.clear();
  }
  teilmodellklasse::Release();
}
