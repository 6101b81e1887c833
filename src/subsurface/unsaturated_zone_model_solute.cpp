// Tracers of the unsaturated zone: the soil stores per tracer and layer, the concentration grids
// of direct runoff and interflow, the hand-over between the grids and the thread's soil column,
// the per-subbasin aggregation into the flow-time zones and the baseflow records, the top-layer
// concentration and the point files of the control cell.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/output_registry.h"
#include "framework/grid_store.h"
#include "framework/riverflow_record.h"
#include "framework/soil_type_record.h"
#include "framework/tracer_decay.h"
#include "framework/tracer_record.h"
#include "subsurface/soil_column.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

constexpr int kTracerPointFileError = 65;
// Shown for an amount whose water content is too small for a concentration.
constexpr double kNoConcentrationPoint = 1e9;
constexpr double kNoConcentrationTop = 99999;

}  // namespace

void unsatzonmodellklasse::InitSoluteGrids(OutputRegistry* registry, int capacity) {
  if (TracerCount < 1) return;
  int code = 0;
  // The base builds each tracer's statistics table and its two plain grids.
  teilmodellklasse::InitTracerGrids(code, TracerCount, Tracers, registry, capacity);
  if (code != 0) throw code;
  const int n = TracerCount;
  SoluteStore.clear();
  SoluteStore.resize(U(n) + 1);
  ConcQD.clear();
  ConcQD.resize(U(n) + 1);
  ConcQI.clear();
  ConcQI.resize(U(n) + 1);
  ConcQB.clear();
  ConcQB.resize(U(n) + 1);
  SoluteInput.assign(U(n) + 1, nullptr);
  GwTracerStore.assign(U(n) + 1, nullptr);
  SolutePoints.clear();
  SolutePoints.resize(U(n) + 1);
  SoluteSettings.tracers.assign(U(n), SoilSoluteSettings::Tracer{});
  const double substep_days = TimeInterval / (Substeps > 0 ? Substeps : 1) / 60 / 24;
  for (int k = 1; k <= n; ++k) {
    const TracerRecord& tracer = Tracers[k];
    TracerGridState& state = TracerStates[U(k)];
    // The unsaturated zone keeps its own decay per sub-step: the record's factor is per step.
    SoilSoluteSettings::Tracer& settings = SoluteSettings.tracers[U(k - 1)];
    settings.evaporating = tracer.evaporating == 1;
    settings.max_conc = tracer.max_conc;
    settings.decay_per_substep = tracer.radioactive == 1 ? TracerDecayFactor(substep_days, tracer.half_time) : 1.0;

    // Concentration of the water that reaches the soil.
    const std::string number = std::to_string(k);
    int input = 0;
    for (const char* source : {"interception_model", "snow_model", "irrigation", "input"}) {
      input = FindGrid("concflux_tracer_" + number + "_" + source, false);
      if (input > 0) break;
    }
    if (input <= 0) input = GridIndex("concflux_tracer_" + number + "_input");  // reports the missing grid
    SoluteInput[U(k)] = (*Store)[input].Data;

    if (ControlCellInInstance()) MakeSolutePointFile(k);

    // The soil store is a stack of L levels: the base's plain grid stays as its companion, the
    // concentration of the groundwater layer.
    Matrix3D& stack = SoluteStore[U(k)];
    if (ReadMode == 1) {
      ReadStateStack(OutputName{state.GridFileName, tracer.gridcode}, stack);
      CheckStateStack(state.GridFileName, stack, 0, LayerCount, StateRange::kNotNegative,
                      "soil store of tracer " + number, [this](long row, long col) { return IsActiveCell(row, col); });
    } else {
      stack = NewStack();
      for (long row = 1; row <= nrows; ++row) {
        for (long col = 0; col <= ncols; ++col) {
          double* levels = stack[row][col];
          const SoilTypeRecord* soil = IsActiveCell(row, col) ? SoilOf(row, col) : nullptr;
          if (!soil) {
            for (int j = 0; j <= LayerCount; ++j) levels[j] = nodata;
            continue;
          }
          const int g = static_cast<int>(GroundwaterLevel.Empty() ? 1 : GroundwaterLevel[row][col]);
          levels[0] = 0;
          for (int j = 1; j <= LayerCount; ++j) {
            const double initial = j < g ? tracer.soilini : tracer.gwini;
            const double d = j < static_cast<int>(soil->thickness.size()) ? soil->thickness[U(j)] : 0.0;
            levels[j] = tracer.evaporating == 1 ? initial : initial * Theta[row][col][j] * 1000 * d;
          }
        }
      }
    }
    if (state.StorageIndex) ReleaseGrid(state.StorageIndex);
    state.StorageIndex = FreeGridIndex();
    RegisterGrid(state.StorageIndex, state.GridFileName, &state.Storage, &stack, LayerCount,
                 "concstor_tracer_" + number + "_" + ModuleName, tracer.gridcode, 1, nrows);
    // The stack of the layers' tracer stores replaces the frame's plane: a continued run reads it.
    MarkAsState(state.StorageIndex);

    for (auto [grid, stem] : {std::pair{&ConcQD, "_CONC_QD_"}, std::pair{&ConcQI, "_CONC_QI_"}}) {
      Matrix& m = (*grid)[U(k)];
      m = ActiveGrid(0);
      const std::string name = stem + number + "_";
      const int index = FreeGridIndex();
      RegisterGrid(index, name, &m, nullptr, 1, name, 0, 1, nrows);
      SoluteGridIndices.push_back(index);
    }
    ConcQB[U(k)] = ActiveGrid(0);
  }
  GwTracerStoreRead.assign(U(n) + 1, false);
  if (GroundwaterSwitch) {
    for (int k = 1; k <= n; ++k) {
      const GridEntry& store =
          (*Store)[GridIndex("concstor_tracer_" + std::to_string(k) + "_layer_1_groundwater_flow")];
      GwTracerStore[U(k)] = store.Data;
      GwTracerStoreRead[U(k)] = store.ReadCode == 1;
    }
  }
  ShowTopLayerConcentration(true);
}

void unsatzonmodellklasse::MakeSolutePointFile(int k) {
  const TracerRecord& tracer = Tracers[k];
  char name[1400];
  std::snprintf(name, sizeof name, "%s%.3s%.5s.%s", tracer.path.c_str(), tracer.name.c_str(), "point",
                tracer.statext.c_str());
  char title[300];
  std::snprintf(title, sizeof title, "tracer concentration for tracer %d (%s) ", k, tracer.name.c_str());
  std::string header = "YY\tMM\tDD\tHH\t" + std::string(title) + "[" + std::to_string(ControlRow) + "][" +
                       std::to_string(ControlColumn) + "]";
  for (int j = 1; j <= LayerCount; ++j) header += "[" + std::to_string(j) + "]\t";
  header += "\n";
  SolutePoints[U(k)].Allocate(name, LayerCount + 1);
  const std::string path = name;
  const auto fail = [this, path](const std::string& reason) {
    *logger << "FATAL: error opening tracer concentration file " << path << ": " << reason << "[end-entry]";
    throw kTracerPointFileError;
  };
  // Emptied with its header only once the run's set-up has succeeded.
  if (Registry) {
    Registry->CreateHeaderFile(path, header, fail);
  } else {
    OutputRegistry().CreateHeaderFile(path, header, fail);
  }
}

void unsatzonmodellklasse::ShowTopLayerConcentration(bool at_set_up) {
  for (int k = 1; k <= TracerCount && U(k) < SoluteStore.size(); ++k) {
    const TracerRecord& tracer = Tracers[k];
    Matrix& top = TracerStates[U(k)].Storage;
    const Matrix3D& stack = SoluteStore[U(k)];
    if (top.Empty() || stack.Empty()) continue;
    for (long row = 1; row <= nrows; ++row) {
      for (long col = 1; col <= ncols; ++col) {
        const SoilTypeRecord* soil = IsActiveCell(row, col) ? SoilOf(row, col) : nullptr;
        if (!soil) continue;
        // At set-up the groundwater layer's, later the top layer's concentration.
        int j = 1;
        if (at_set_up && !GroundwaterLevel.Empty()) j = std::clamp(static_cast<int>(GroundwaterLevel[row][col]), 1, LayerCount);
        const double d = j < static_cast<int>(soil->thickness.size()) ? soil->thickness[U(j)] : 0.0;
        const double theta = Theta[row][col][j];
        double value;
        if (tracer.evaporating == 1) {
          value = stack[row][col][j];
        } else if (theta > 1e-4 && d > 0) {
          value = stack[row][col][j] / (theta * 1000 * d);
        } else {
          value = at_set_up ? 0.0 : kNoConcentrationTop;
        }
        if (at_set_up && tracer.max_conc > 0) value = std::min(value, tracer.max_conc);
        top[row][col] = value;
        // A fresh groundwater store starts from the columns' groundwater layer; one the groundwater
        // model read from the file of an earlier run keeps that state.
        if (at_set_up && GwTracerStore[U(k)] && !GwTracerStoreRead[U(k)]) (*GwTracerStore[U(k)])[row][col] = value;
      }
    }
  }
}

void unsatzonmodellklasse::BindSurfaceTracers() {
  const std::size_t size = TracerCount > 0 ? U(TracerCount) + 1 : 0;
  SurfaceWaterConc.assign(size, nullptr);
  SiltingDirectConc.assign(size, nullptr);
  InfiltratingConc.assign(size, Matrix{});
  if (!Store) return;
  const bool silting_direct = SiltingUpGrid && !SiltingUpIsStorage;
  for (int k = 1; k <= TracerCount; ++k) {
    const std::string number = std::to_string(k);
    const int storage = Store->IndexOf("concstor_tracer_" + number + "_SiltingUpModel");
    const int flux = Store->IndexOf("concflux_tracer_" + number + "_SiltingUpModel");
    if (storage > 0) SurfaceWaterConc[U(k)] = (*Store)[storage].Data;
    if (silting_direct && flux > 0 && storage > 0) SiltingDirectConc[U(k)] = (*Store)[flux].Data;
  }
}

void unsatzonmodellklasse::TakeInfiltratingConcentration() {
  for (int k = 1; k <= TracerCount && U(k) < SiltingDirectConc.size(); ++k) {
    if (SiltingDirectConc[U(k)] && SurfaceWaterConc[U(k)]) InfiltratingConc[U(k)] = *SurfaceWaterConc[U(k)];
  }
}

void unsatzonmodellklasse::GatherSolute(long row, long col, SoilColumn& c) const {
  const int n = c.Layers();
  const int t = TracerCount;
  if (c.solute.Tracers() != t || static_cast<int>(c.solute.water_m.size()) < n + 2 ||
      c.solute.store.size() != U(t) * (U(n) + 2)) {
    c.solute.Resize(n, t);
  }
  for (int k = 1; k <= t; ++k) {
    const double* levels = SoluteStore[U(k)][row][col];
    for (int j = 0; j <= n; ++j) c.solute.Store(k, j) = levels[j] == nodata ? 0.0 : levels[j];
    // With silting-up on, the water input is the part of the surface water that infiltrates.
    const bool infiltrating = U(k) < InfiltratingConc.size() && !InfiltratingConc[U(k)].Empty();
    const Matrix* input = infiltrating ? &InfiltratingConc[U(k)] : SoluteInput[U(k)];
    const double in = input && !input->Empty() ? (*input)[row][col] : 0.0;
    c.solute.conc_input[U(k)] = in == nodata || !std::isfinite(in) ? 0.0 : in;
    const auto known = [&](const Matrix* grid) {
      const double v = grid && !grid->Empty() ? (*grid)[row][col] : -1.0;
      return v == nodata || !std::isfinite(v) || v < 0 ? -1.0 : v;
    };
    c.solute.conc_surface[U(k)] = known(U(k) < SurfaceWaterConc.size() ? SurfaceWaterConc[U(k)] : nullptr);
    c.solute.conc_silting_direct[U(k)] = known(U(k) < SiltingDirectConc.size() ? SiltingDirectConc[U(k)] : nullptr);
    c.solute.conc_river[U(k)] = c.river && k < 10 ? c.river->flow_mm[U(k)] : 0.0;
    // The groundwater model's concentration of aquifer layer 1 under the cell (none: -1).
    const Matrix* ground = GroundwaterSwitch && U(k) < GwTracerStore.size() ? GwTracerStore[U(k)] : nullptr;
    const double gw = ground && !ground->Empty() ? (*ground)[row][col] : -1.0;
    c.solute.conc_groundwater[U(k)] = gw == nodata || !std::isfinite(gw) || gw < 0 ? -1.0 : gw;
  }
}

void unsatzonmodellklasse::ScatterSolute(long row, long col, const SoilColumn& c) {
  const int n = c.Layers();
  const SoilColumnSolute& x = c.solute;
  const double base_mm = c.baseflow_mm + c.river_exfiltration;
  for (int k = 1; k <= TracerCount && k <= x.Tracers(); ++k) {
    const auto uk = U(k);
    double* levels = SoluteStore[uk][row][col];
    for (int j = 0; j <= n; ++j) levels[j] = x.Store(k, j);
    ConcQD[uk][row][col] = c.directflow > 0 ? x.load_direct[uk] / c.directflow : 0.0;
    ConcQI[uk][row][col] = c.interflow_total > 0 ? x.load_inter[uk] / c.interflow_total : 0.0;
    const int g = std::clamp(c.gw_level, 1, n);
    ConcQB[uk][row][col] =
        base_mm > 0 ? x.load_base[uk] / base_mm : SoilColumnSolute::Concentration(c, SoluteSettings, k, g);
  }
}

void unsatzonmodellklasse::DeliverCellTracers(long row, long col, int i, int zone, double g, double w,
                                              std::span<ZoneRecord> baseflow) {
  if (g >= 1 || zoneFZT_QD.Empty() || i < 1 || i > zoneFZT_QD.Subbasins()) return;
  const double d = 1 - g;
  const double direct = DirectFlow.Empty() ? 0.0 : DirectFlow[row][col];
  const double inter = Interflow.Empty() ? 0.0 : Interflow[row][col];
  // The flow that carries the baseflow concentration: the exfiltration into rivers with the
  // groundwater model, else the baseflow of the column.
  const Matrix& carrier = GroundwaterSwitch ? RiverExfiltration : Baseflow;
  const double f = carrier.Empty() ? 0.0 : carrier[row][col];
  for (int k = 1; k <= TracerCount && U(k) < ConcQD.size(); ++k) {
    const auto uk = U(k);
    // Flow-weighted: the zones' tracer value is the concentration of the water they hold.
    zoneFZT_QD.Add(k, i, zone, w * d * ConcQD[uk][row][col] * direct, direct * d, w * direct * d);
    zoneFZT_QI.Add(k, i, zone, w * d * ConcQI[uk][row][col] * inter, inter * d, w * inter * d);
    if (!(f > 0) || uk >= TracerStates.size() || U(i) >= TracerStates[uk].Zones.size() || uk >= baseflow.size()) {
      continue;
    }
    ZoneRecord& z = baseflow[uk];
    z.cell_count += w * ConcQB[uk][row][col] * f * d;
    z.weight_sum += w * f * d;
    z.area_sum += f * d;
  }
}

void unsatzonmodellklasse::AppendSolutePoints(std::int64_t hour, std::int64_t day, std::int64_t month,
                                              std::int64_t year) {
  const long r = ControlRow;
  const long c = ControlColumn;
  const SoilTypeRecord* soil = SoilOf(r, c);
  for (int k = 1; k <= TracerCount && U(k) < SolutePoints.size(); ++k) {
    PointBuffer& b = SolutePoints[U(k)];
    if (!b.Active()) continue;
    if (b.LineCount >= b.Capacity) FlushPointFile(b.FileName, b, 1, 0);
    std::int64_t* date = &b.Dates[static_cast<std::size_t>(4 * b.LineCount)];
    date[0] = year;
    date[1] = month;
    date[2] = day;
    date[3] = hour;
    double* values = &b.Values[static_cast<std::size_t>(b.LineCount * b.ValuesPerLine)];
    std::fill(values, values + b.ValuesPerLine, 0.0);
    for (int j = 1; j <= LayerCount; ++j) {
      const double stored = SoluteStore[U(k)][r][c][j];
      const double theta = Theta[r][c][j];
      const double d = soil && j < static_cast<int>(soil->thickness.size()) ? soil->thickness[U(j)] : 0.0;
      if (Tracers[k].evaporating == 1) {
        values[j] = stored;
      } else {
        values[j] = theta > 1e-5 && d > 0 ? stored / (theta * 1000 * d) : kNoConcentrationPoint;
      }
    }
    ++b.LineCount;
    if (b.LineCount >= b.Capacity) FlushPointFile(b.FileName, b, 1, 0);
  }
}

void unsatzonmodellklasse::FlushSolutePoints() {
  for (std::size_t k = 1; k < SolutePoints.size(); ++k) {
    if (SolutePoints[k].Active()) FlushPointFile(SolutePoints[k].FileName, SolutePoints[k], 1, 0);
  }
}

void unsatzonmodellklasse::ReleaseSoluteGrids() {
  for (const int index : SoluteGridIndices) ReleaseGrid(index);
  SoluteGridIndices.clear();
  for (Matrix3D& stack : SoluteStore) free_matrix_3d(stack);
  SoluteStore.clear();
  for (std::vector<Matrix>* grids : {&ConcQD, &ConcQI, &ConcQB}) {
    for (Matrix& m : *grids) free_matrix(m);
    grids->clear();
  }
  SoluteInput.clear();
  GwTracerStore.clear();
  GwTracerStoreRead.clear();
  SurfaceWaterConc.clear();
  SiltingDirectConc.clear();
  InfiltratingConc.clear();
  SolutePoints.clear();
  SoluteSettings.tracers.clear();
}
