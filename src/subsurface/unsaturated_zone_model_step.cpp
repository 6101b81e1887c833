// One sub-step of the unsaturated zone: the soil columns of every active cell in parallel over rows,
// the copy of response-unit master cells, and the hand-over of the cell values to the statistics
// tables and flow-time zones per subbasin.
#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <span>
#include <sstream>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/landuse_record.h"
#include "framework/link_safe_file.h"
#include "framework/row_bounds.h"
#include "subsurface/river_exchange.h"
#include "subsurface/root_water_uptake.h"
#include "subsurface/soil_column_solver.h"
#include "subsurface/soil_groundwater_table.h"
#include "subsurface/soil_step_workspace.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

// Grids of other components that the step reads by data-set name.
const char* const kThroughfall0 = "throughfall0";
const char* const kSnowcoverOutflow = "snowcover_outflow";
const char* const kPrecipitation = "precipitation";

constexpr int kLogOpenError = 5;

double ValueOr(const Matrix* grid, long row, long column, double nodata, double fallback) {
  if (!grid || grid->Empty()) return fallback;
  const double v = (*grid)[row][column];
  return v == nodata || !std::isfinite(v) ? fallback : v;
}

void Put(Matrix& grid, long row, long column, double value) {
  if (!grid.Empty()) grid[row][column] = value;
}

void Put(Matrix* grid, long row, long column, double value) {
  if (grid && !grid->Empty()) (*grid)[row][column] = value;
}

}  // namespace

// Builds the workspace on the first sub-step: the settings of the section and the water input grid.
static SoilStepWorkspace& Workspace(unsatzonmodellklasse& m) {
  if (!m.StepWork) {
    auto w = std::make_shared<SoilStepWorkspace>();
    SoilColumnSettings& s = w->settings;
    s.time_step_min = m.TimeInterval;
    s.substeps = m.Substeps > 0 ? m.Substeps : 1;
    s.method = m.SoilMethod;
    s.min_dynamic_step_s = m.MinDynamicStep;
    s.max_error = m.max_error;
    s.max_iterations = m.max_iterations;
    s.groundwater_model = m.GroundwaterSwitch != 0;
    s.external_table = false;  // per cell: see GatherColumn
    s.heat = m.HeatSettings();
    s.clay_ksat_m_s = m.ClayKsat;
    s.reduced_ksat_m_s = m.ReducedKsat;
    s.cell_size_m = m.cellsize;
    s.region = m.InstanceNumber;
    s.surface_water_interaction = m.GroundwaterSwitch ? m.SurfaceWaterInteraction : 0;
    s.dump = m.DumpMode;
    s.close_after_dump = m.CloseAfterDump;
    s.repair_after_dump = m.RepairAfterDump;
    s.max_dump_files = m.MaxDumpFiles;
    s.solute = m.SoluteSettings;
    // Chosen at set-up; a submodel driven without it chooses now.
    if (m.WaterInputIndex == 0) m.SelectInputGrid(m.InterceptionFirst);
    w->water_input = (*m.Store)[m.WaterInputIndex].Data;
    w->threads.resize(static_cast<std::size_t>(std::max(1, omp_get_max_threads())));
    // Rows differ in their active length: without OMP_SCHEDULE the rows are handed out one by one.
    if (!std::getenv("OMP_SCHEDULE")) omp_set_schedule(omp_sched_dynamic, 1);
    m.StepWork = std::move(w);
  }
  return *m.StepWork;
}

void unsatzonmodellklasse::SelectInputGrid(bool interception_first) {
  InterceptionFirst = interception_first;
  if (IsOff() || WaterInputIndex != 0) return;
  WaterInputIndex = interception_first ? GridIndex3(kSnowcoverOutflow, kThroughfall0, kPrecipitation)
                                       : GridIndex3(kThroughfall0, kSnowcoverOutflow, kPrecipitation);
}

// River of a cell for the river exchange: depth, width, bed leakage and the record of the subbasin
// its river link names. An invalid link leaves the cell without river and is returned.
static int GatherRiver(unsatzonmodellklasse& m, const SoilStepWorkspace& w, long row, long col, SoilColumn& c) {
  c.river = nullptr;
  c.river_depth_m = c.river_width_m = c.kolmation_per_s = 0;
  c.river_infiltration_rate = c.river_exfiltration_rate = 0;
  c.cell_size_m = m.cellsize;
  if (w.settings.surface_water_interaction <= 0 || !m.RiverDepth) return 0;
  const double nd = m.nodata;
  c.river_depth_m = ValueOr(m.RiverDepth, row, col, nd, 0.0);
  c.river_width_m = ValueOr(m.RiverWidth, row, col, nd, 0.0);
  c.kolmation_per_s = ValueOr(m.Kolmation, row, col, nd, 0.0);
  const double link = ValueOr(m.RiverLinks, row, col, nd, 0.0);
  if (!(link > 0) || !(c.river_depth_m > 0) || !(c.river_width_m > 0)) return 0;
  const int i = RiverExchange::SubbasinOfLink(static_cast<int>(link), m.Subbasins.code_map, m.Subbasins.count);
  if (i < 1 || static_cast<std::size_t>(i) >= m.Riverflow.size()) return static_cast<int>(link);
  c.river = &m.Riverflow[static_cast<std::size_t>(i)];
  return 0;
}

// Inputs and state of one cell into the thread's column; false when the cell has no soil.
static bool GatherColumn(const unsatzonmodellklasse& m, const SoilStepWorkspace& w, long row, long col, int subbasin,
                         SoilColumn& c) {
  const SoilTypeRecord* soil = m.SoilOf(row, col);
  if (!soil || soil->LayerCount < 1 || soil->LayerCount > m.LayerCount) return false;
  const int n = soil->LayerCount;
  if (c.Layers() != n || c.LanduseLayers() != m.LanduseLayers) c.Resize(n, m.LanduseLayers);
  c.soil = soil;
  const double nd = m.nodata;
  const double* theta = m.Theta[row][col];
  const double* heads = m.HydraulicHeads[row][col];
  const double* z = m.GeodeticHeads[row][col];
  const double* q = m.QDown[row][col];
  for (int j = 0; j <= n; ++j) {
    c.theta[j] = theta[j];
    c.heads[j] = heads[j];
    c.z[j] = z[j];
    c.q[j] = q[j];
  }
  c.gw_distance_m = m.GroundwaterDistance[row][col];
  c.theta_in_gw = m.ThetaInGwLevel[row][col];
  c.gw_level = static_cast<int>(m.GroundwaterLevel[row][col]);
  if (c.gw_level < 1 || c.gw_level > n) c.gw_level = SoilGroundwaterTable::GroundwaterLayer(c);
  c.ponding_mm = m.PondSwitch == 1 ? ValueOr(&m.PondingStorage, row, col, nd, 0.0) : 0.0;

  c.water_input_mm = ValueOr(w.water_input, row, col, nd, 0.0);
  const Matrix* snow = m.SnowStorageSolidIndex > 0 ? (*m.Store)[m.SnowStorageSolidIndex].Data : nullptr;
  c.snow_storage_mm = ValueOr(snow, row, col, nd, -1.0);
  const std::size_t i = static_cast<std::size_t>(subbasin);
  c.snow_runoff_fraction = i < m.SnowRunoffFraction.size() ? m.SnowRunoffFraction[i] : 0.0;
  c.drainage_density = i < m.ChannelDensity.size() ? m.ChannelDensity[i] : 0.0;
  c.kelsqlat = i < m.kelsqlat.size() ? m.kelsqlat[i] : 0.0;
  c.q0_mm = i < m.QBRedFactor.size() ? m.QBRedFactor[i] : 0.0;
  // With the groundwater model, the rate at which the column follows the head of aquifer layer 1:
  // the baseflow the model exported in its last sub-step (m/s); none where it computes no head.
  c.gw_baseflow_m_s = 0;
  if (m.GroundwaterSwitch && m.GwHeadLayer1 && (*m.GwHeadLayer1)[row][col] != nd) {
    c.gw_baseflow_m_s = ValueOr(&m.Baseflow, row, col, nd, 0.0);
  }
  // Once an external program prescribes the groundwater table, a cell with a prescription keeps
  // the table it is given: no recession baseflow drains it between the coupling steps.
  c.external_table = m.ExternalTableApplied && !m.GWTableExtern.Empty() && m.GWTableExtern[row][col] > nd;
  // A surface storage is what is left at the start of this sub-step; a direct runoff is the amount of
  // the whole time step and is spread over its sub-steps like the water input, so that it is counted once.
  c.silting_mm = ValueOr(m.SiltingUpGrid, row, col, nd, 0.0) / (m.SiltingUpIsStorage ? 1 : std::max(m.Substeps, 1));
  c.silting_is_storage = m.SiltingUpIsStorage;
  // In the first sub-step that water is still part of silting-up's water split of the step.
  c.surface_storage_mm =
      m.RoutedSurfaceStorage && m.SubstepOfStep > 1 ? std::max(0.0, ValueOr(m.RoutedSurfaceStorage, row, col, nd, 0.0))
                                                    : 0.0;
  c.max_ponding_mm = m.PondSwitch == 1 ? ValueOr(m.MaxPondingStorage, row, col, nd, 0.0) : 0.0;
  c.clay_depth_m = m.ClaySwitch == 1 ? ValueOr(m.ClayDepth, row, col, nd, 0.0) : 0.0;
  c.drainage_layer = m.DrainageSwitch == 1 ? static_cast<int>(ValueOr(&m.DrainageLevel, row, col, nd, 0.0)) : 0;
  c.drainage_distance_m = m.DrainageSwitch == 1 ? ValueOr(m.DrainageDistance, row, col, nd, 0.0) : 0.0;
  c.tan_beta = ValueOr(&m.TangensBeta, row, col, nd, 0.0);
  c.thaw_depth_m = m.HeatSwitch == 0 ? ValueOr(m.PermafrostThawDepth, row, col, nd, -1.0) : -1.0;
  c.macropores = true;
  c.lake_switch = m.LakeSwitch;
  c.lake_cell = m.LakeCodes && (*m.LakeCodes)[row][col] != nd;
  c.pot_evaporation_mm = ValueOr(m.PotEvaporationGrid, row, col, nd, 0.0);
  const std::vector<LanduseRecord>* table = m.LanduseTable();
  for (int k = 1; k <= m.LanduseLayers; ++k) {
    LanduseLayerInput& lu = c.landuse[static_cast<std::size_t>(k - 1)];
    lu = LanduseLayerInput{};
    const std::size_t kk = static_cast<std::size_t>(k);
    const double code = kk < m.LanduseGrid.size() ? ValueOr(m.LanduseGrid[kk], row, col, nd, -1.0) : -1.0;
    if (!table || !(code >= 0) || code >= static_cast<double>(table->size())) continue;
    const LanduseRecord& record = (*table)[static_cast<std::size_t>(code)];
    lu.valid = true;
    lu.root_dist = record.GetRootDist();
    lu.h_redu_dry_m = record.GetHReduDry();
    lu.t_redu_wet = record.GetTReduWet();
    lu.limit_redu_wet = record.GetLimitReduWet();
    lu.root_depth_m = kk < m.RootDepthGrid.size() ? ValueOr(m.RootDepthGrid[kk], row, col, nd, 0.0) : 0.0;
    lu.coverage = kk < m.CoverageGrid.size() ? ValueOr(m.CoverageGrid[kk], row, col, nd, 1.0) : 1.0;
    lu.pot_transpiration_mm =
        kk < m.PotTranspirationGrid.size() ? ValueOr(m.PotTranspirationGrid[kk], row, col, nd, 0.0) : 0.0;
  }
  if (m.BareSoilTakesTheRate) {
    // One rate per cell: what the cover does not transpire evaporates from the bare soil (a cell
    // without land use is bare).
    const double rate_mm =
        m.PotTranspirationGrid.size() > 1 ? ValueOr(m.PotTranspirationGrid[1], row, col, nd, 0.0) : 0.0;
    const LanduseLayerInput* first = c.landuse.empty() ? nullptr : &c.landuse[0];
    const double cover = first && first->valid ? std::clamp(first->coverage, 0.0, 1.0) : 0.0;
    c.pot_evaporation_mm += (1 - cover) * std::max(0.0, rate_mm);
  }
  if (m.HeatSwitch > 0) m.GatherHeat(row, col, c);
  return true;
}

// State and outputs of the thread's column back into the cell's grids and stacks.
static void ScatterColumn(unsatzonmodellklasse& m, long row, long col, const SoilColumn& c) {
  Matrix* GwStorageCoeff = m.GwStorageCoeff;
  const int n = c.Layers();
  double* theta = m.Theta[row][col];
  double* heads = m.HydraulicHeads[row][col];
  double* q = m.QDown[row][col];
  for (int j = 1; j <= n; ++j) {
    theta[j] = c.theta[j];
    heads[j] = c.heads[j];
    q[j] = c.q[j];
  }
  q[0] = c.q[0];
  Put(m.GroundwaterDistance, row, col, c.gw_distance_m);
  Put(m.GroundwaterLevel, row, col, c.gw_level);
  Put(m.ThetaInGwLevel, row, col, c.theta_in_gw);
  if (m.PondSwitch == 1) Put(m.PondingStorage, row, col, c.ponding_mm);
  Put(m.RiverInfiltration, row, col, c.river_infiltration);
  Put(m.RiverExfiltration, row, col, c.river_exfiltration);
  Put(m.DirectFlow, row, col, c.directflow);
  Put(m.Interflow, row, col, c.interflow_total);
  Put(m.GroundwaterRecharge, row, col, c.recharge);
  Put(m.Percolation, row, col, c.percolation);
  Put(m.CapillarUprise, row, col, c.capillary_rise);
  Put(m.DrainageFlow, row, col, c.drainage_total);
  Put(m.MacroporeInfiltration, row, col, c.macropore_total);
  Put(m.InfiltrationExcess, row, col, c.infiltration_excess);
  Put(m.TotalInfiltration, row, col, c.total_infiltration);
  // "irrigation_amounts" belongs to irrigation's step: an event going on is read from it.
  if (m.SoilMethod == 3) Put(m.NumberOfSubsteps, row, col, c.internal_steps);
  Put(m.Baseflow, row, col, c.baseflow_mm);
  Put(m.SB1Grid, row, col, c.sb1);
  Put(m.SB2Grid, row, col, c.sb2_mm);
  Put(m.RootGrid, row, col, c.root_mm);
  Put(m.MeanThetaInRootZone, row, col, c.mean_suction_root_m);
  Put(m.RealEvaporationGrid, row, col, c.real_evaporation);
  for (int k = 1; k <= m.LanduseLayers; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    if (kk < m.RealTranspirationGrid.size()) Put(m.RealTranspirationGrid[kk], row, col, c.real_tr_mm[kk - 1]);
  }
  // The groundwater model's storage coefficient of aquifer layer 1: the drainable pore space of
  // the groundwater layer.
  if (GwStorageCoeff && c.gw_level >= 1) {
    const int g = c.gw_level;
    Put(GwStorageCoeff, row, col, std::max(0.01, c.soil->theta_sat[static_cast<std::size_t>(g)] - c.theta_fc[g]));
  }
  if (m.HeatSwitch > 0) m.ScatterHeat(row, col, c);
  // With irrigation, the ratio of real to potential transpiration of the sub-step drives the
  // irrigation of the next step (a ratio grid of another component is left alone).
  if (m.OwnsETR2ETP && m.ETR2ETP && !m.SBHighGrid.Empty()) {
    double real_mm = 0, potential_mm = 0;
    for (int k = 0; k < c.LanduseLayers(); ++k) {
      if (!c.landuse[static_cast<std::size_t>(k)].valid) continue;
      real_mm += c.real_tr_mm[static_cast<std::size_t>(k)];
      potential_mm += c.landuse[static_cast<std::size_t>(k)].pot_transpiration_mm / std::max(m.Substeps, 1);
    }
    (*m.ETR2ETP)[row][col] =
        RootWaterUptake::TranspirationRatio(real_mm, potential_mm, m.SBHighGrid[row][col], m.SB1Grid[row][col]);
  }
}

// The cell whose column the point files of the control cell show: the control cell, or with
// response units the master cell of its unit (the control cell takes that cell's values).
static void PlacePointDetail(const unsatzonmodellklasse& m, SoilStepWorkspace& w) {
  w.detail_row = w.detail_column = 0;
  if (!m.ControlCellInInstance()) return;
  const std::size_t size = static_cast<std::size_t>(m.LayerCount) + 2;
  w.detail_uptake_mm.assign(size, 0.0);
  w.detail_interflow_mm.assign(size, 0.0);
  long row = m.ControlRow;
  long col = m.ControlColumn;
  if (m.MasterHruGrid && (*m.MasterHruGrid)[row][col] == m.nodata) {
    const double unit = m.HruGrid && m.Hrus ? (*m.HruGrid)[row][col] : 0.0;
    if (!(unit >= 1) || unit > static_cast<double>(m.Hrus->Count())) return;
    const HruRecord& r = (*m.Hrus)[static_cast<std::int64_t>(unit)];
    row = r.row;
    col = r.column;
  }
  w.detail_row = row;
  w.detail_column = col;
}

// A floating-point error signalled while the columns were computed is reported once, with the
// first column (in row order) after which it was seen; without one the flag is cleared again.
static void ReportFloatingPointError(unsatzonmodellklasse& m, SoilStepWorkspace& w) {
  const SoilStepWorkspace::ThreadRecord* first = nullptr;
  for (SoilStepWorkspace::ThreadRecord& t : w.threads) {
    if (t.fpe_seen &&
        (!first || t.fpe_row < first->fpe_row || (t.fpe_row == first->fpe_row && t.fpe_column < first->fpe_column))) {
      first = &t;
    }
  }
  if (first) {
    const double* a = first->fpe_values;
    m.ReportFPE(static_cast<int>(first->fpe_row), static_cast<int>(first->fpe_column), first->fpe_steps,
                first->fpe_level, a[0], a[1], a[2], a[3], a[4]);
  } else {
    m.ReportFPE(0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  for (SoilStepWorkspace::ThreadRecord& t : w.threads) t.fpe_seen = false;
}

// Dump mode: where the thread's column is computed (the date is set per sub-step).
static void PlaceDump(const unsatzonmodellklasse& m, SoilStepWorkspace::ThreadRecord& t, long row, long col,
                      SoilColumn& c) {
  SoilColumnDump::Place& p = t.dump;
  p.row = row;
  p.column = col;
  p.soil_index = m.SoilTypeGrid ? static_cast<int>((*m.SoilTypeGrid)[row][col]) : 0;
  p.landuse_codes.resize(static_cast<std::size_t>(m.LanduseLayers));
  for (int k = 1; k <= m.LanduseLayers; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    p.landuse_codes[kk - 1] = kk < m.LanduseGrid.size() ? ValueOr(m.LanduseGrid[kk], row, col, m.nodata, m.nodata)
                                                        : m.nodata;
  }
  c.dump_place = &p;
}

// Dump mode after the column loop: the repair messages in the order of the counter, then the
// stop of -closeAfterDump.
static void FinishDumps(unsatzonmodellklasse& m, SoilStepWorkspace& w) {
  std::vector<std::int64_t> repairs;
  bool stop = false;
  for (SoilStepWorkspace::ThreadRecord& t : w.threads) {
    repairs.insert(repairs.end(), t.dump.repairs.begin(), t.dump.repairs.end());
    t.dump.repairs.clear();
    stop = stop || t.dump.stop_code != 0;
    t.dump.stop_code = 0;
  }
  std::sort(repairs.begin(), repairs.end());
  const long long most = w.settings.max_dump_files;
  for (const std::int64_t count : repairs) {
    if (most != 0 && count > most) break;
    *m.logger << "DEBUG: \n ---- command line option -repairAfterDump active! --------\n"
              << "setting the misbehaving parameter back to what is expected of it :-)"
              << (count == most ? "\n continuing from now on without that message..." : "") << "[end-entry]";
  }
  if (stop) {
    *m.logger << "FATAL: \n\n -------- command line option -closeAfterDump active! "
                 "---------------------------------------------\n\n"
              << " a dumpfile has been written and Flumo aborts now.\n"
              << "-------------------------------------------------------------\n\n"
              << "[end-entry]";
    throw 199;
  }
}

// Outputs of a fully glacierized cell: no water leaves it; its state stays.
static void ZeroGlacierCell(unsatzonmodellklasse& m, long row, long col) {
  for (Matrix* grid :
       {&m.DrainageFlow, &m.DirectFlow, &m.Interflow, &m.MacroporeInfiltration, &m.GroundwaterRecharge, &m.Percolation,
        &m.CapillarUprise, &m.IrrigationAmounts, &m.InfiltrationExcess, &m.TotalInfiltration, &m.PondingStorage}) {
    Put(*grid, row, col, 0.0);
  }
  Put(m.RealEvaporationGrid, row, col, 0.0);
  for (Matrix* grid : m.RealTranspirationGrid) Put(grid, row, col, 0.0);
}

// Opens the run log for appending; before the first column line of the run, the line that marks
// the run's start (wall-clock time and the time step), so that the lines of a run are told from
// those of earlier runs in the same folder.
static std::FILE* OpenRunLog(unsatzonmodellklasse& m, SoilStepWorkspace& w, std::int64_t hour, std::int64_t day,
                             std::int64_t month, std::int64_t year) {
  const std::string name = "modell_0.log";
  std::FILE* file = LinkSafeFile::OpenStream(name, "a+");
  if (!file) {
    *m.logger << "FATAL: error opening log-file " << name << ": " << std::strerror(errno) << "[end-entry]";
    throw kLogOpenError;
  }
  if (!w.log_marked) {
    w.log_marked = true;
    char started[32] = "?";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(file, "---- %s: soil-column lines of the run started %s, from %2d.%2d.%4d, %2d h ----\n",
                 m.ModuleName.c_str(), started, static_cast<int>(day), static_cast<int>(month), static_cast<int>(year),
                 static_cast<int>(hour));
  }
  return file;
}

// The slow-iteration lines of all threads, in row and column order, appended to the run log.
static void WriteSlowIterationLines(unsatzonmodellklasse& m, SoilStepWorkspace& w, std::int64_t hour, std::int64_t day,
                                    std::int64_t month, std::int64_t year) {
  std::vector<SoilStepWorkspace::SlowCell> cells;
  for (SoilStepWorkspace::ThreadRecord& t : w.threads) {
    cells.insert(cells.end(), t.slow.begin(), t.slow.end());
    t.slow.clear();
  }
  if (cells.empty() || w.settings.region != 0) return;
  std::sort(cells.begin(), cells.end(),
            [](const auto& a, const auto& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
  for (const SoilStepWorkspace::SlowCell& s : cells) {
    std::FILE* file = OpenRunLog(m, w, hour, day, month, year);
    std::fprintf(file, "%2d.%2d., %2d h r=%3ld, c=%3ld : ziter=%3d, max_err = %lg \n", static_cast<int>(day),
                 static_cast<int>(month), static_cast<int>(hour), s.row, s.column, s.passes, s.change);
    std::fclose(file);
  }
}

// Non-converged and restored columns of the sub-step: one line each in the run log, in row and
// column order, and the run's totals for the one report at its end (ReportUnconvergedColumns).
static void RecordNonConvergence(unsatzonmodellklasse& m, SoilStepWorkspace& w, std::int64_t hour, std::int64_t day,
                                 std::int64_t month, std::int64_t year) {
  std::vector<SoilStepWorkspace::SlowCell> cells;
  long restored = 0, refined = 0;
  for (SoilStepWorkspace::ThreadRecord& t : w.threads) {
    cells.insert(cells.end(), t.unconverged.begin(), t.unconverged.end());
    t.unconverged.clear();
    restored += t.restored;
    t.restored = 0;
    refined += t.refined;
    t.refined = 0;
  }
  SoilStepWorkspace::Unconverged& run = w.run_unconverged;
  run.restored += restored;
  run.refined += refined;
  if (cells.empty()) return;
  std::sort(cells.begin(), cells.end(),
            [](const auto& a, const auto& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
  const std::int64_t key = year * 93000 + month * 7750 + day * 250 + hour;
  if (key != run.last_key) ++run.time_steps;
  run.last_key = key;
  run.column_steps += static_cast<long>(cells.size());
  for (const SoilStepWorkspace::SlowCell& s : cells) {
    if (s.change > run.largest.change) {
      run.largest = s;
      run.hour = static_cast<int>(hour);
      run.day = static_cast<int>(day);
      run.month = static_cast<int>(month);
      run.year = static_cast<int>(year);
    }
  }
  if (w.settings.region != 0) return;
  std::FILE* file = OpenRunLog(m, w, hour, day, month, year);
  for (const SoilStepWorkspace::SlowCell& s : cells) {
    std::fprintf(file, "%2d.%2d.%4d, %2d h r=%3ld, c=%3ld : no convergence after %d passes, max_err = %lg\n",
                 static_cast<int>(day), static_cast<int>(month), static_cast<int>(year), static_cast<int>(hour), s.row,
                 s.column, s.passes, s.change);
  }
  std::fclose(file);
}

void unsatzonmodellklasse::ReportUnconvergedColumns() {
  if (!StepWork) return;
  SoilStepWorkspace::Unconverged& run = StepWork->run_unconverged;
  if (run.column_steps + run.restored == 0) {
    if (run.refined > 0) {
      *logger << ModuleName << ": " << run.refined << " column-steps of the soil-water iteration converged only in "
              << "shorter internal steps[end-entry]";
    }
    run = SoilStepWorkspace::Unconverged{};
    return;
  }
  // The test of a pass: the largest change of a layer's content from the pass before, at most
  // max_error, from the solver's kLooseTolerancePass on kLooseToleranceFactor times that: a column
  // ending between the two counts as converged. The second is named only where max_iterations
  // lets an iteration reach that pass.
  const double max_error = StepWork->settings.max_error;
  std::ostringstream tolerance;
  tolerance << "test: no content changes by more than " << max_error << " from one pass to the next";
  if (SoilColumnSolver::FinalTolerance(max_error, StepWork->settings.max_iterations) != max_error) {
    tolerance << ", from pass " << SoilColumnSolver::kLooseTolerancePass << " on "
              << SoilColumnSolver::kLooseToleranceFactor * max_error;
  }
  *logger << "WARNING: " << ModuleName << ": the soil-water iteration did not converge in " << run.column_steps
          << " column-steps on " << run.time_steps << " time steps (largest change left " << run.largest.change
          << " at row " << run.largest.row << ", column " << run.largest.column << " on " << run.day << "." << run.month
          << "." << run.year << " " << run.hour << " h; " << tolerance.str() << "); " << run.refined
          << " column-steps were computed again in shorter internal "
          << "steps; " << run.restored << " column-steps kept their state after a non-finite result; each "
          << "unconverged one is listed in modell_" << InstanceNumber << ".log below the line that marks this "
          << "run's start[end-entry]";
  run = SoilStepWorkspace::Unconverged{};
}

// Columns whose explicit heat scheme left the possible temperature range: they kept the start
// profile of the sub-step; one WARNING per sub-step names the first of them.
static void ReportHeatBlowUp(unsatzonmodellklasse& m, SoilStepWorkspace& w, std::int64_t hour, std::int64_t day,
                             std::int64_t month, std::int64_t year) {
  long count = 0;
  SoilStepWorkspace::SlowCell first;
  for (SoilStepWorkspace::ThreadRecord& t : w.threads) {
    if (t.heat_blown_up > 0 && (count == 0 || t.first_blown_up.row < first.row ||
                                (t.first_blown_up.row == first.row && t.first_blown_up.column < first.column))) {
      first = t.first_blown_up;
    }
    count += t.heat_blown_up;
    t.heat_blown_up = 0;
  }
  if (count == 0 || m.KelvinBoundaryReported) return;
  // A lower boundary in K heats every column from below at every step: one WARNING names the slip
  // instead of one per step that blames the heat step.
  const double lower = m.TLowerBoundary && first.row > 0 ? (*m.TLowerBoundary)[first.row][first.column] : 0;
  if (lower > 100 && lower - 273.15 >= -100 && lower - 273.15 <= 100) {
    m.KelvinBoundaryReported = true;
    *m.logger << "WARNING: " << m.ModuleName << ": the lower temperature boundary of the soil heat model is " << lower
              << " degC at row " << first.row << ", column " << first.column << " (dTModLowBoundBase of [heat_transfer] "
              << m.dTModLowBoundBase << " degC plus dTModLapseRate x the elevation, or the grid "
              << "T_Lower_Boundary_Condition): that looks like K (" << lower << " K = " << lower - 273.15
              << " degC); write it in degC. Its heat drives the soil temperatures out of the possible range of -100 to "
              << "100 degC (" << count << " columns at " << static_cast<long>(day) << "." << static_cast<long>(month)
              << "." << static_cast<long>(year) << " " << static_cast<long>(hour)
              << " h); they keep the temperatures of the start of each sub-step, and this run says it once[end-entry]";
    return;
  }
  *m.logger << "WARNING: " << m.ModuleName << ": soil temperatures left the possible range of -100 to 100 degC in "
            << count << " columns (first at row " << first.row << ", column " << first.column << ") at "
            << static_cast<long>(day) << "." << static_cast<long>(month) << "." << static_cast<long>(year) << " "
            << static_cast<long>(hour) << " h; they keep the temperatures of the start of the sub-step (heat steps "
            << "too long for the explicit scheme: shorten dTModLongestStep or use the implicit method)[end-entry]";
}

void unsatzonmodellklasse::PrepareStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  // The groundwater head of aquifer layer 1 ("gw_head_1") is bound on the first call once the
  // groundwater model provides it; the initial soil temperature profile of the heat model is
  // computed here on the first step.
  if (!GwHeadBound) {
    GwHeadBound = true;
    const int index = Store ? Store->IndexOf("gw_head_1") : 0;
    GwHeadLayer1 = GroundwaterSwitch && index > 0 ? (*Store)[index].Data : nullptr;
    // Surface routing registers its weights at construction, after this submodel.
    if (SiltingUpGrid && !SiltingUpIsStorage && Store && Store->IndexOf("SurfaceRoutingWeights") > 0) {
      const int storage = Store->IndexOf("SurfStorSiltingUp");
      RoutedSurfaceStorage = storage > 0 ? (*Store)[storage].Data : nullptr;
    }
    BindSurfaceTracers();
  }
  TakeInfiltratingConcentration();
  SubstepOfStep = 0;
  PrepareHeatStep(day, month, year);
  ActDate = ModelDate{hour, day, month, year};
  if (ProgressDue(hour)) {
    std::string name_field = ModuleName;
    if (name_field.size() < 20) name_field.insert(0, 20 - name_field.size(), ' ');
    *logger << name_field << " " << static_cast<long>(day) << "." << static_cast<long>(month) << "."
            << static_cast<long>(year) << " " << static_cast<long>(hour) << ". h "
            << "(time of meteo data)" << MethodTag << "[end-entry]";
  }
  AdvanceFlowTimeZones();
  std::vector<StatTable> tables = {kStatGWSTAND, kStatGWN, kStatMACRO};
  if (SoilMethod == 3) tables.push_back(kStatSUBSTEPS);
  for (StatTable t : {kStatINFILT, kStatSB1, kStatSB2}) tables.push_back(t);
  if (GlacierFractionOld) tables.push_back(kStatGlacierResizing);
  for (StatTable t : {kStatROOT, kStatINFEX, kStatQD, kStatQI, kStatQB}) tables.push_back(t);
  if (GroundwaterSwitch) {
    tables.push_back(kStatGWIN);
    tables.push_back(kStatGWEX);
  }
  tables.push_back(kStatQg);
  if (DrainageSwitch == 1) tables.push_back(kStatQDRAIN);
  if (PondSwitch == 1) tables.push_back(kStatPOND);
  for (StatTable t : tables) {
    if (zonalstatistic* table = StatisticsTable(t)) table->BeginStep();
  }
  // Baseflow records without a table file, and each tracer's table.
  BeginRunoffStep();
  if (HeatSwitch > 0) {
    if (zonalstatistic* table = StatisticsTable(kStatThawDepth)) table->BeginStep();
  }
}

// The cells the threads left for their rivers' turns, by river and in row order, and the rivers
// with the most cells first.
static void GatherRiverCells(SoilStepWorkspace& w) {
  using RiverCell = SoilStepWorkspace::RiverCell;
  w.river_cells.clear();
  for (SoilStepWorkspace::ThreadRecord& t : w.threads) {
    w.river_cells.insert(w.river_cells.end(), t.river_cells.begin(), t.river_cells.end());
    t.river_cells.clear();
  }
  std::sort(w.river_cells.begin(), w.river_cells.end(), [](const RiverCell& a, const RiverCell& b) {
    return a.river != b.river ? a.river < b.river : a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  w.river_starts.clear();
  for (std::size_t i = 0; i < w.river_cells.size(); ++i) {
    if (i == 0 || w.river_cells[i].river != w.river_cells[i - 1].river) w.river_starts.push_back(i);
  }
  w.river_starts.push_back(w.river_cells.size());
  const std::size_t rivers = w.river_starts.size() - 1;
  w.river_turns.resize(rivers);
  for (std::size_t k = 0; k < rivers; ++k) w.river_turns[k] = static_cast<int>(k);
  const auto size = [&](int k) {
    return w.river_starts[static_cast<std::size_t>(k) + 1] - w.river_starts[static_cast<std::size_t>(k)];
  };
  std::stable_sort(w.river_turns.begin(), w.river_turns.end(), [&](int a, int b) { return size(a) > size(b); });
}

// The active cells of the rows the step computes, with their subbasins (0: none).
static void BuildCellIndex(const unsatzonmodellklasse& m, SoilStepWorkspace& w, long first_row, long last_row) {
  const auto columns = [&](long row) {
    return std::pair<long, long>(std::max(m.Bounds ? m.Bounds->First(row) : 1, 1),
                                 std::min(m.Bounds ? m.Bounds->Last(row) : m.ncols, static_cast<int>(m.ncols)));
  };
  const auto subbasin_of = [&](long row, long col) {
    if (!m.IsActiveCell(row, col)) return -1;
    const int code = static_cast<int>((*m.Subbasins.grid)[row][col]);
    return code >= 0 && code < static_cast<int>(m.Subbasins.code_map.size())
               ? m.Subbasins.code_map[static_cast<std::size_t>(code)]
               : 0;
  };
  w.cells.Build(first_row, last_row, columns, subbasin_of);
}

void unsatzonmodellklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  ++SubstepOfStep;
  SoilStepWorkspace& w = Workspace(*this);
  if (w.threads.size() < static_cast<std::size_t>(omp_get_max_threads())) {
    w.threads.resize(static_cast<std::size_t>(omp_get_max_threads()));
  }
  const SoilColumnSolver solver(w.settings);
  const long first_row = FirstRow > 0 ? FirstRow : 1;
  const long last_row = LastRow > 0 ? LastRow : nrows;
  const int slow_threshold = w.settings.slow_iteration_passes;
  if (!w.cells.Built()) BuildCellIndex(*this, w, first_row, last_row);
  PlacePointDetail(*this, w);
  // Every run marks its start in the run log, with or without column lines to follow: else the
  // last block of a log after a run that ended early would hold an earlier run's lines.
  if (!w.log_marked && w.settings.region == 0) std::fclose(OpenRunLog(*this, w, hour, day, month, year));

  // The sub-step runs in one parallel region (each start of a region wakes the sleeping threads):
  // 1. the soil columns, in parallel over rows, each cell writing only its own values, and their
  // reports on the driver's thread; 2. the response units; 3. the statistics rows and the
  // subbasins. What the region shares out is set up before it.

  // 2. Response units: every cell takes the state and results of its unit's master cell; the grids
  // and stacks it copies.
  const bool copy_units = MasterHruGrid && HruGrid && Hrus;
  std::vector<Matrix*> grids;
  std::vector<Matrix3D*> stacks;
  if (copy_units) {
    grids = {&DirectFlow,
             &Interflow,
             &Baseflow,
             &GroundwaterRecharge,
             &InfiltrationExcess,
             &TotalInfiltration,
             &MacroporeInfiltration,
             &GroundwaterDistance,
             &GroundwaterLevel,
             &ThetaInGwLevel,
             &SB1Grid,
             &SB2Grid,
             &RootGrid,
             &NumberOfSubsteps,
             &DrainageFlow,
             &PondingStorage,
             &IrrigationAmounts,
             &Percolation,
             &CapillarUprise,
             &MeanThetaInRootZone,
             &RiverInfiltration,
             &RiverExfiltration,
             GwStorageCoeff,
             RealEvaporationGrid};
    for (Matrix* g : RealTranspirationGrid) grids.push_back(g);
    if (OwnsETR2ETP) grids.push_back(ETR2ETP);
    stacks = {&Theta, &GeodeticHeads, &HydraulicHeads, &QDown};
    for (Matrix3D& s : SoluteStore) stacks.push_back(&s);
    for (std::vector<Matrix>* concentrations : {&ConcQD, &ConcQI, &ConcQB}) {
      for (Matrix& m : *concentrations) grids.push_back(&m);
    }
    if (HeatSwitch > 0) {
      stacks.push_back(&SoilTemperature);
      grids.push_back(&ThawDepth);
      grids.push_back(&FrozenSoilInGroundwater);
    }
  }

  // 3. The cell values per subbasin into the statistics tables, in parallel over rows through the
  // tables' row sums (added up in row order: the same at every thread count); then what the run
  // goes on with: the runoff into the flow-time zones and the baseflow records, which carry the
  // subbasins' baseflow to the routing. These sums take the cells one by one in row-major order
  // (another order would change the routed discharge in its last bits), and each belongs to one
  // subbasin: the subbasins run in parallel, each on one thread in the old order.
  const double S = w.settings.substeps;
  StatTable summed[kStatTableCount];
  int summed_count = 0;
  for (StatTable t : {kStatSB1, kStatSB2, kStatROOT, kStatINFEX, kStatGWN, kStatMACRO, kStatINFILT, kStatGWSTAND}) {
    summed[summed_count++] = t;
  }
  if (GlacierFractionOld) summed[summed_count++] = kStatGlacierResizing;
  if (SoilMethod == 3) summed[summed_count++] = kStatSUBSTEPS;
  if (GroundwaterSwitch) {
    summed[summed_count++] = kStatGWIN;
    summed[summed_count++] = kStatGWEX;
  }
  if (PondSwitch == 1) summed[summed_count++] = kStatPOND;
  if (DrainageSwitch == 1) summed[summed_count++] = kStatQDRAIN;
  if (HeatSwitch > 0) summed[summed_count++] = kStatThawDepth;
  const std::span<const StatTable> tables(summed, static_cast<std::size_t>(summed_count));
  for (StatTable t : tables) {
    if (zonalstatistic* table = StatisticsTable(t)) table->PrepareRowSums(first_row, last_row);
  }
  const std::vector<int>& subbasins = w.cells.SubbasinsBySize();
  const long subbasin_count = static_cast<long>(subbasins.size());
  // Cells that rivers give water to take it in a fixed order (below).
  const bool rivers_in_turn = w.settings.groundwater_model && w.settings.surface_water_interaction > 1 &&
                              RiverDepth != nullptr && !Riverflow.empty();
  std::exception_ptr fault;
#pragma omp parallel
  {
    const int thread = omp_get_thread_num();
    SoilStepWorkspace::ThreadRecord& t = w.threads[static_cast<std::size_t>(thread)];
    t.dump.counter = &w.dump_count;
    t.dump.hour = static_cast<int>(hour);
    t.dump.day = static_cast<int>(day);
    t.dump.month = static_cast<int>(month);
    t.dump.year = static_cast<int>(year);
    // One cell's column: gathered, solved and written back, its reports in the thread's record. A
    // cell of an infiltrating river is only noted, while defer_rivers, for its river's turn.
    const auto compute_cell = [&](long row, long col, int subbasin, bool defer_rivers) {
      SoilColumn& c = t.column;
      if (!GatherColumn(*this, w, row, col, subbasin, c)) return;
      // The infiltration a cell takes is reserved in its river's record inside the solver, in
      // the one unnamed critical section.
      if (const int bad = GatherRiver(*this, w, row, col, c); bad != 0 && t.bad_river_link == 0) {
        t.bad_river_link = bad;
      }
      if (defer_rivers && c.river) {
        t.river_cells.push_back({static_cast<int>(c.river - Riverflow.data()), row, col, subbasin});
        return;
      }
      if (w.settings.dump) PlaceDump(*this, t, row, col, c);
      if (TracerCount > 0) GatherSolute(row, col, c);
      solver.Solve(c);
      if (c.max_passes > slow_threshold) t.slow.push_back({row, col, c.max_passes, c.last_change});
      if (!c.converged) t.unconverged.push_back({row, col, c.max_passes, c.unconverged_change});
      if (c.restored) ++t.restored;
      if (c.refinements > 0) ++t.refined;
      if (c.heat.blown_up && t.heat_blown_up++ == 0) t.first_blown_up = {row, col, 0, 0};
      if (!t.fpe_seen && FpeFlag == 1) {
        t.fpe_seen = true;
        t.fpe_row = row;
        t.fpe_column = col;
        t.fpe_steps = c.internal_steps;
        t.fpe_level = c.gw_level;
        const double values[5] = {c.directflow, c.interflow_total, c.recharge, c.real_evaporation, c.baseflow_mm};
        std::copy(values, values + 5, t.fpe_values);
      }
      if (row == w.detail_row && col == w.detail_column) {
        std::copy(c.uptake_mm.begin(), c.uptake_mm.begin() + c.Layers() + 1, w.detail_uptake_mm.begin());
        std::copy(c.interflow_mm.begin(), c.interflow_mm.begin() + c.Layers() + 1, w.detail_interflow_mm.begin());
      }
      ScatterColumn(*this, row, col, c);
      if (TracerCount > 0) ScatterSolute(row, col, c);
    };
#pragma omp for schedule(runtime)
    for (long row = first_row; row <= last_row; ++row) {
      for (const ActiveCellIndex::Cell& cell : w.cells.Row(row)) {
        const long col = cell.column;
        if (MasterHruGrid && (*MasterHruGrid)[row][col] == nodata) continue;
        if (GlacierFractionOf(row, col) >= 1) {
          ZeroGlacierCell(*this, row, col);
          continue;
        }
        compute_cell(row, col, cell.subbasin, rivers_in_turn);
      }
    }
    if (rivers_in_turn) {
      // A river that runs short gives its water first come, first served: to the cells of its
      // subbasin in row order, as one thread computes them. Taken in the threads' order, what each
      // cell got, and so the soil, the tables and the discharge, changed with the thread count.
      // So each river's cells come after the others, on one thread in row order; the rivers share
      // the threads, as no cell takes water from another's river.
#pragma omp master
      GatherRiverCells(w);
#pragma omp barrier
      const long turns = static_cast<long>(w.river_turns.size());
#pragma omp for schedule(dynamic, 1)
      for (long k = 0; k < turns; ++k) {
        const std::size_t river = static_cast<std::size_t>(w.river_turns[static_cast<std::size_t>(k)]);
        for (std::size_t i = w.river_starts[river]; i < w.river_starts[river + 1]; ++i) {
          const SoilStepWorkspace::RiverCell& cell = w.river_cells[i];
          compute_cell(cell.row, cell.column, cell.subbasin, false);
        }
      }
    }
    // The reports of the columns, on the driver's thread; a stop they raise ends the sub-step here.
#pragma omp master
    {
      try {
        for (SoilStepWorkspace::ThreadRecord& t : w.threads) {
          if (t.bad_river_link != 0) {
            const int link = t.bad_river_link;
            t.bad_river_link = 0;
            RiverExchange::ReportInvalidLink(*logger, link);
          }
        }
        if (w.settings.dump) FinishDumps(*this, w);
        ReportFloatingPointError(*this, w);
        WriteSlowIterationLines(*this, w, hour, day, month, year);
        RecordNonConvergence(*this, w, hour, day, month, year);
        ReportHeatBlowUp(*this, w, hour, day, month, year);
      } catch (...) {
        fault = std::current_exception();
      }
    }
#pragma omp barrier
    if (!fault) {
      if (copy_units) {
#pragma omp for schedule(runtime)
        for (long row = first_row; row <= last_row; ++row) {
          for (const ActiveCellIndex::Cell& cell : w.cells.Row(row)) {
            const long col = cell.column;
            if ((*MasterHruGrid)[row][col] != nodata) continue;
            const double unit = (*HruGrid)[row][col];
            if (!(unit >= 1) || unit > static_cast<double>(Hrus->Count())) continue;
            const HruRecord& r = (*Hrus)[static_cast<std::int64_t>(unit)];
            for (Matrix* g : grids) {
              if (g && !g->Empty()) (*g)[row][col] = (*g)[r.row][r.column];
            }
            for (Matrix3D* s : stacks) {
              if (s->Empty()) continue;
              std::copy((*s)[r.row][r.column], (*s)[r.row][r.column] + LayerCount + 1, (*s)[row][col]);
            }
          }
        }
      }
#pragma omp for schedule(runtime)
      for (long row = first_row; row <= last_row; ++row) {
        for (StatTable t : tables) {
          if (zonalstatistic* table = StatisticsTable(t)) table->ClearRowSums(row);
        }
        for (const ActiveCellIndex::Cell& cell : w.cells.Row(row)) {
          const int i = cell.subbasin;
          if (i < 1) continue;
          const long col = cell.column;
          const double g = GlacierFractionOf(row, col);
          const double soil_share = 1.0 - g;
          auto add = [&](StatTable t, double value, double weight) {
            if (zonalstatistic* table = StatisticsTable(t))
              table->AddRowValue(row, static_cast<int>(col), i, value, weight);
          };
          auto at = [&](const Matrix& grid) { return grid.Empty() ? 0.0 : grid[row][col]; };
          double resizing = 0;
          if (GlacierFractionOld && GlacierFraction) {
            const double old_g = (*GlacierFractionOld)[row][col];
            const double new_g = (*GlacierFraction)[row][col];
            if (old_g != new_g && old_g >= 0 && new_g >= 0) resizing = (old_g - new_g) * at(SB2Grid);
          }
          if (g < 1) {
            add(kStatSB1, at(SB1Grid), soil_share);
            add(kStatSB2, at(SB2Grid), soil_share);
            if (GlacierFractionOld) add(kStatGlacierResizing, resizing, soil_share);
            add(kStatROOT, at(RootGrid), soil_share);
            add(kStatINFEX, S * at(InfiltrationExcess), soil_share);
            add(kStatGWN, S * at(GroundwaterRecharge), soil_share);
            add(kStatMACRO, S * at(MacroporeInfiltration), soil_share);
            if (SoilMethod == 3) add(kStatSUBSTEPS, at(NumberOfSubsteps), soil_share);
            add(kStatINFILT, S * at(TotalInfiltration), soil_share);
            add(kStatGWSTAND, at(GroundwaterDistance), soil_share);
            if (GroundwaterSwitch) {
              add(kStatGWIN, S * at(RiverInfiltration), soil_share);
              add(kStatGWEX, S * at(RiverExfiltration), soil_share);
            }
            if (PondSwitch == 1) add(kStatPOND, at(PondingStorage), soil_share);
            if (DrainageSwitch == 1) add(kStatQDRAIN, S * at(DrainageFlow), soil_share);
          }
          if (HeatSwitch > 0) add(kStatThawDepth, at(ThawDepth), 1.0);
          if (g > 0) {
            for (StatTable t :
                 {kStatSB1, kStatSB2, kStatROOT, kStatINFEX, kStatGWN, kStatMACRO, kStatINFILT, kStatGWSTAND}) {
              add(t, 0.0, g);
            }
            if (SoilMethod == 3) add(kStatSUBSTEPS, 0.0, g);
            if (GroundwaterSwitch) {
              add(kStatGWIN, 0.0, g);
              add(kStatGWEX, 0.0, g);
            }
            if (PondSwitch == 1) add(kStatPOND, 0.0, g);
            if (DrainageSwitch == 1) add(kStatQDRAIN, 0.0, g);
            if (GlacierFractionOld) add(kStatGlacierResizing, resizing, g);
          }
        }
      }
#pragma omp master
      for (StatTable t : tables) {
        if (zonalstatistic* table = StatisticsTable(t)) table->CombineRowSums();
      }
#pragma omp barrier
      // Each subbasin's cells in row-major order on one thread: every sum keeps its order.
#pragma omp for schedule(dynamic, 1) nowait
      for (long k = 0; k < subbasin_count; ++k) {
        const int i = subbasins[static_cast<std::size_t>(k)];
        DeliverSubbasin(i, w.cells.OfSubbasin(i), S,
                        w.threads[static_cast<std::size_t>(omp_get_thread_num())].tracer_records);
      }
    }
  }
  if (fault) std::rethrow_exception(fault);
  // Point lines of the control cell.
  AppendPointLines(hour, day, month, year);
}
