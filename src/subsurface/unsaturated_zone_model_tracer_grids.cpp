// Second set-up stage of the unsaturated zone: flow-time zones, runoff arrays with their initial
// values, the river-flow table and the state section of the storage content file.
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/set_up_guard.h"
#include "framework/tracer_decay.h"
#include "framework/tracer_record.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

TracerGridState* unsatzonmodellklasse::InitTracerGrids(int& out_code, int n, TracerRecord* tracers,
                                                       OutputRegistry* registry, int capacity) {
  out_code = 0;
  if (IsOff()) return nullptr;
  GuardSetUp(out_code, [&] {
    TracerCount = n > 0 && tracers ? n : 0;
    Tracers = tracers;
    FlowTimeZones();
    if (GroundwaterSwitch) SetUpRiverExchange();
    WarnOfGridsNeverMade(true);
    // Tracer stores and grids; the decay per sub-step stays private to the soil columns.
    InitSoluteGrids(registry, capacity);
    const std::vector<double> per_subbasin(U(Subbasins.count) + 1, 0.0);
    for (PerTracerArray* array : {&Qg, &QBb, &QD, &QDd, &QI, &QIi}) array->assign(U(TracerCount) + 1, per_subbasin);
    InitialRunoff();
    if (ReadMode == 1) ReadStorageSection();
  });
  return nullptr;
}

void unsatzonmodellklasse::SetUpRiverExchange() {
  const auto required = [&](const char* name) { return (*Store)[GridIndex(name)].Data; };
  if (SurfaceWaterInteraction > 0) {
    RiverDepth = required("river_depth");
    RiverWidth = required("river_width");
    RiverLinks = required("river_links");
    Kolmation = required("kolmation");
  }
  MakeStatistics(kStatGWIN, "re-infiltration from rivers [mm per Zone]", 6);
  MakeStatistics(kStatGWEX, "base flow (exfiltration into rivers, only with gw-module active) [mm per Zone]", 6);
  RiverInfiltration = ActiveGrid(0);
  RiverExfiltration = ActiveGrid(0);
  const OutputName& gwin = OutputNames[kOutGWIN];
  const OutputName& gwex = OutputNames[kOutGWEX];
  Register(gwin.FileName, &RiverInfiltration, nullptr, "river_infiltration", gwin.WriteCode);
  Register(gwex.FileName, &RiverExfiltration, nullptr, "river_exfiltration", gwex.WriteCode);
  // The groundwater model's first aquifer layer; looked up, not yet required, while the
  // groundwater model does not register it.
  const auto optional = [&](const char* name) -> Matrix* {
    const int index = FindGrid(name, false);
    return index > 0 ? (*Store)[index].Data : nullptr;
  };
  AquiferThickness = optional("aquifer_thickness_1");
  if (Matrix* coefficient = optional("gw_storage_coeff_1")) GwStorageCoeff = coefficient;
  Riverflow.assign(U(Subbasins.count) + 1, riverflow_table{});
}

void unsatzonmodellklasse::InitialRunoff() {
  Matrix& baseflow = Baseflow;
  const Matrix* distance = GroundwaterSwitch ? nullptr : &GroundwaterDistance;
  if (baseflow.Empty() || (distance && distance->Empty())) return;
  std::vector<double> sum(U(Subbasins.count) + 1, 0.0);
  std::vector<double> weight(U(Subbasins.count) + 1, 0.0);
  ForEachActiveCell([&](long r, long c, int i, double w) {
    // Without the groundwater model the baseflow follows the groundwater table.
    if (distance) baseflow[r][c] = QBRedFactor[U(i)] * std::exp(kelsqlat[U(i)] * (*distance)[r][c]);
    sum[U(i)] += baseflow[r][c] * w;
    weight[U(i)] += w;
  });
  // Routing starts from the mean initial baseflow of every subbasin.
  for (int i = 1; i <= Subbasins.count; ++i) {
    Qg[0][U(i)] = weight[U(i)] > 0 ? sum[U(i)] / weight[U(i)] : 0;
  }
  // Tracers: the baseflow-weighted concentration of the groundwater layers.
  for (int k = 1; k <= TracerCount && U(k) < TracerStates.size(); ++k) {
    const Matrix& conc = TracerStates[U(k)].Storage;
    if (conc.Empty()) continue;
    std::vector<double> load(U(Subbasins.count) + 1, 0.0);
    std::vector<double> flow(U(Subbasins.count) + 1, 0.0);
    ForEachActiveCell([&](long r, long c, int i, double w) {
      load[U(i)] += baseflow[r][c] * conc[r][c] * w;
      flow[U(i)] += baseflow[r][c] * w;
    });
    for (int i = 1; i <= Subbasins.count; ++i) Qg[U(k)][U(i)] = flow[U(i)] > 0 ? load[U(i)] / flow[U(i)] : 0;
  }
}

void unsatzonmodellklasse::ReleaseTracerGrids() {
  if (ready != 0 && ControlCellInInstance()) FlushSolutePoints();
  ReleaseSoluteGrids();
  for (PerTracerArray* array : {&Qg, &QD, &QDd, &QBb, &QI, &QIi}) array->clear();
  zoneFZT_QD.Clear();
  zoneFZT_QI.Clear();
  Riverflow.clear();
  teilmodellklasse::ReleaseTracerGrids();
}
