// The vegetation parameter grids of the land-use layers: made at set-up from the land-use table,
// refreshed once per day, with the daily temperatures and the dynamic phenology.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "setup/defaultini.h"
#include "setup/dynamic_phenology.h"

namespace {

constexpr const char* kAlbedo = "albedo";
constexpr const char* kEvaporationResistance = "SurfaceEvaporationResistance";
constexpr const char* kTemperature = "temperature";
constexpr const char* kMeanTheta = "MeanThetaInRootZone";
constexpr const char* kTemperatureAvg = "TemperatureAVG";
constexpr const char* kLeafFall = "StartDayOfLeaveFall";
constexpr const char* kTemperatureAvg7 = "TemperatureMOVAVG7";
constexpr const char* kPartition = "MPIRegions";
constexpr const char* kLanduseLayer = "landuse";
constexpr const char* kStartTimes = "MultipleStartTimes";

// Bits of InternalParameterMask: which grids the table fills.
constexpr int kUseRoughness = 128;
constexpr int kUseRootDepth = 64;
constexpr int kUseCoverage = 32;
constexpr int kUseLai = 16;
constexpr int kUseIntercepResistance = 8;
constexpr int kUseCanopyResistance = 4;
constexpr int kUseEvaporationResistance = 2;
constexpr int kUseAlbedo = 1;

constexpr double kMinRootDepth = 0.01;  // m
constexpr double kMinRoughness = 0.01;  // m
constexpr int kStartTimesWriteCode = 3;

std::string LayerName(const char* stem, int layer) { return stem + std::to_string(layer); }

bool IsDynamic(const LanduseRecord& r) {
  return r.method >= LanduseRecord::kDynamicPhenology1 && r.method <= LanduseRecord::kDynamicPhenology4;
}
bool HasDynamicFixPoint(const LanduseRecord& r) {
  return IsDynamic(r) && r.method != LanduseRecord::kDynamicPhenology3;
}
bool HasStartTimes(const LanduseRecord& r) {
  return r.method == LanduseRecord::kDynamicPhenology3 || r.method == LanduseRecord::kDynamicPhenology4;
}

// The cells of this instance: zone value above nodata, partition value equal to the instance.
struct InstanceCells {
  const Matrix* zone = nullptr;
  const Matrix* partition = nullptr;  // none: every cell belongs to the instance
  double nodata = 0;
  int instance = 0;

  bool InDomain(long i, long j) const { return (*zone)[i][j] > nodata; }
  bool Ours(long i, long j) const { return !partition || (*partition)[i][j] == instance; }
  bool Active(long i, long j) const { return InDomain(i, j) && Ours(i, j); }
};

// The altitude of a cell (m); without an elevation model every cell stands at the reference altitude.
double AltitudeOf(const Matrix* elevation, long i, long j) {
  return elevation ? (*elevation)[i][j] : LanduseRecord::kReferenceAltitude;
}

// The record of a cell's land-use value in a layer grid (a table index), null without vegetation.
LanduseRecord* RecordOf(std::vector<LanduseRecord>& table, const Matrix* landuse, long i, long j) {
  if (!landuse || table.size() < 2) return nullptr;
  const double value = (*landuse)[i][j];
  if (!(value >= 1 && value < static_cast<double>(table.size()))) return nullptr;
  return &table[static_cast<std::size_t>(value)];
}

void SetAll(const VegetationLayerGrids& g, long i, long j, double value, bool with_duration) {
  for (Matrix* m : {g.root_depth, g.lai, g.coverage, g.intercep_resistance, g.canopy_resistance, g.roughness,
                    g.vegetation_start, g.vegetation_stop}) {
    if (m) (*m)[i][j] = value;
  }
  if (with_duration && g.vegetation_duration) (*g.vegetation_duration)[i][j] = value;
}

// The masked parameters of layer k of record r at a date, in the order of the table's lists.
void FillFromTable(DiagnosticsLog& log, const LanduseRecord& r, const VegetationLayerGrids& g, int k, int day,
                   int month, int year, double altitude, int i, int j) {
  if (r.UsesInternalParameter(kUseRootDepth))
    (*g.root_depth)[i][j] = r.RootDepthAt(log, day, month, year, k, altitude, i, j);
  if (r.UsesInternalParameter(kUseLai)) (*g.lai)[i][j] = r.LAIAt(log, day, month, year, k, altitude, i, j);
  if (r.UsesInternalParameter(kUseCoverage))
    (*g.coverage)[i][j] = r.VegetationCoverAt(log, day, month, year, k, altitude, i, j);
  if (r.UsesInternalParameter(kUseCanopyResistance))
    (*g.canopy_resistance)[i][j] = r.RscAt(log, day, month, year, k, altitude, i, j);
  if (r.UsesInternalParameter(kUseIntercepResistance))
    (*g.intercep_resistance)[i][j] = r.RsInterceptionAt(log, day, month, year, k, altitude, i, j);
  if (r.UsesInternalParameter(kUseRoughness))
    (*g.roughness)[i][j] = r.RoughnessLengthAt(log, day, month, year, k, altitude, i, j);
}

// Albedo and soil evaporation resistance of the cell from its layer-1 record.
void FillCellFromTable(DiagnosticsLog& log, const LanduseRecord& r, const VegetationGridSet& v, int day, int month,
                       int year, double altitude, int i, int j) {
  if (r.UsesInternalParameter(kUseAlbedo)) (*v.albedo)[i][j] = r.AlbedoAt(log, day, month, year, 1, altitude, i, j);
  if (r.UsesInternalParameter(kUseEvaporationResistance))
    (*v.evaporation_resistance)[i][j] = r.RsEvaporationAt(log, day, month, year, 1, altitude, i, j);
}

double AtLeast(double value, double lowest) { return value < lowest ? lowest : value; }

// The daily refresh of one cell in layer k from its record r, as the table gives it for the date.
void RefreshCell(DiagnosticsLog& log, const LanduseRecord& r, const VegetationGridSet& v,
                 const VegetationLayerGrids& g, int k, int d, int m, int y, double altitude, long i, long j) {
  const int row = static_cast<int>(i);
  const int column = static_cast<int>(j);
  if (k == 1) FillCellFromTable(log, r, v, d, m, y, altitude, row, column);
  FillFromTable(log, r, g, k, d, m, y, altitude, row, column);
  const int julian_day = r.JulianDay(d, m, y);
  double& start = (*g.vegetation_start)[i][j];
  double& stop = (*g.vegetation_stop)[i][j];
  if (julian_day == r.JDVegetationResetForBalance) {
    start = -1;
    stop = -1;
    (*g.vegetation_duration)[i][j] = 0;
  }
  if (start <= 0) start = r.VegetationStartTestAtDay(log, julian_day, k, row, column, altitude);
  if (stop < 0) stop = r.VegetationStopTestAtDay(log, julian_day, k, row, column, altitude);
}

// The lower bounds of the daily refresh.
void BoundCell(const VegetationLayerGrids& g, long i, long j) {
  (*g.root_depth)[i][j] = AtLeast((*g.root_depth)[i][j], kMinRootDepth);
  (*g.coverage)[i][j] = std::clamp((*g.coverage)[i][j], 0.0, 1.0);
  (*g.lai)[i][j] = AtLeast((*g.lai)[i][j], 0);
  (*g.intercep_resistance)[i][j] = AtLeast((*g.intercep_resistance)[i][j], 0);
  if ((*g.roughness)[i][j] <= 0) (*g.roughness)[i][j] = kMinRoughness;
}

// The seasonal values of a record of method 1 or 2 at one date. Such a course depends on the cell
// only through the whole-day altitude shifts trunc(AltDep[i] * (altitude - 400)) of its fix-point
// days, so cells with equal shifts (all cells when AltDep is 0) share one evaluation. Each thread
// keeps the values of the shifts it met last, per record.
struct SharedSeasonalValues {
  bool valid = false;
  std::vector<double> shifts;  // fix points 1..N at index 0..N-1
  int julian_day = 0;
  double albedo = 0, evaporation_resistance = 0, root_depth = 0, lai = 0, coverage = 0, canopy_resistance = 0,
         intercep_resistance = 0, roughness = 0, start = 0, stop = 0;
};

bool SharesSeasonalValues(const LanduseRecord& r) {
  return r.method == LanduseRecord::kOneLine || r.method == LanduseRecord::kVariableDayCount;
}

// The shifts of the cell's altitude; false when they are not those of memo.
bool SameShifts(const LanduseRecord& r, double altitude, std::vector<double>& shifts, const SharedSeasonalValues& memo) {
  bool same = memo.valid;
  for (int i = 1; i <= r.FixPointCount; ++i) {
    const double shift = std::trunc(r.GetAltDep(i) * (altitude - LanduseRecord::kReferenceAltitude));
    shifts[static_cast<std::size_t>(i) - 1] = shift;
    // A shift that is no number never matches: such a cell is evaluated (and fails) on its own.
    same = same && shift == memo.shifts[static_cast<std::size_t>(i) - 1];
  }
  return same;
}

// Evaluates every course the record's mask asks for, and both balance tests, at the cell's altitude.
void EvaluateShared(DiagnosticsLog& log, const LanduseRecord& r, int d, int m, int y, double altitude,
                    SharedSeasonalValues& memo) {
  memo.valid = false;
  constexpr int k = 1;  // a course of method 1 or 2 is the same in every layer and cell
  if (r.UsesInternalParameter(kUseAlbedo)) memo.albedo = r.AlbedoAt(log, d, m, y, k, altitude, 0, 0);
  if (r.UsesInternalParameter(kUseEvaporationResistance))
    memo.evaporation_resistance = r.RsEvaporationAt(log, d, m, y, k, altitude, 0, 0);
  if (r.UsesInternalParameter(kUseRootDepth)) memo.root_depth = r.RootDepthAt(log, d, m, y, k, altitude, 0, 0);
  if (r.UsesInternalParameter(kUseLai)) memo.lai = r.LAIAt(log, d, m, y, k, altitude, 0, 0);
  if (r.UsesInternalParameter(kUseCoverage)) memo.coverage = r.VegetationCoverAt(log, d, m, y, k, altitude, 0, 0);
  if (r.UsesInternalParameter(kUseCanopyResistance))
    memo.canopy_resistance = r.RscAt(log, d, m, y, k, altitude, 0, 0);
  if (r.UsesInternalParameter(kUseIntercepResistance))
    memo.intercep_resistance = r.RsInterceptionAt(log, d, m, y, k, altitude, 0, 0);
  if (r.UsesInternalParameter(kUseRoughness)) memo.roughness = r.RoughnessLengthAt(log, d, m, y, k, altitude, 0, 0);
  memo.julian_day = r.JulianDay(d, m, y);
  memo.start = r.VegetationStartTestAtDay(log, memo.julian_day, k, 0, 0, altitude);
  memo.stop = r.VegetationStopTestAtDay(log, memo.julian_day, k, 0, 0, altitude);
  memo.valid = true;
}

// The daily refresh of a cell from shared values: the same assignments, in the same order, as
// RefreshCell.
void RefreshCellShared(const LanduseRecord& r, const SharedSeasonalValues& s, const VegetationGridSet& v,
                       const VegetationLayerGrids& g, int k, long i, long j) {
  if (k == 1) {
    if (r.UsesInternalParameter(kUseAlbedo)) (*v.albedo)[i][j] = s.albedo;
    if (r.UsesInternalParameter(kUseEvaporationResistance)) (*v.evaporation_resistance)[i][j] = s.evaporation_resistance;
  }
  if (r.UsesInternalParameter(kUseRootDepth)) (*g.root_depth)[i][j] = s.root_depth;
  if (r.UsesInternalParameter(kUseLai)) (*g.lai)[i][j] = s.lai;
  if (r.UsesInternalParameter(kUseCoverage)) (*g.coverage)[i][j] = s.coverage;
  if (r.UsesInternalParameter(kUseCanopyResistance)) (*g.canopy_resistance)[i][j] = s.canopy_resistance;
  if (r.UsesInternalParameter(kUseIntercepResistance)) (*g.intercep_resistance)[i][j] = s.intercep_resistance;
  if (r.UsesInternalParameter(kUseRoughness)) (*g.roughness)[i][j] = s.roughness;
  double& start = (*g.vegetation_start)[i][j];
  double& stop = (*g.vegetation_stop)[i][j];
  if (s.julian_day == r.JDVegetationResetForBalance) {
    start = -1;
    stop = -1;
    (*g.vegetation_duration)[i][j] = 0;
  }
  if (start <= 0) start = s.start;
  if (stop < 0) stop = s.stop;
}

// A log for the parallel pass of the daily refresh, which must not write: a failing cell sends
// the refresh back to the serial pass, whose entry is the one the run reports. Null when there is
// no device to discard into (the refresh then runs serially only).
DiagnosticsLog* DiscardingLog() {
  static std::ostream nowhere(nullptr);
  static const std::unique_ptr<DiagnosticsLog> log = []() -> std::unique_ptr<DiagnosticsLog> {
    if (::access("/dev/null", W_OK) != 0) return nullptr;
    return std::make_unique<DiagnosticsLog>("/dev/null", DIAG_FATAL, nowhere);
  }();
  return log.get();
}

// Step 7 of the daily update: every active cell and layer from the land-use table.
// then_row(i), when given, runs for every row after all rows are refreshed, in the same parallel
// region (a second region would wake the threads once more every day); true when it ran.
bool RefreshVegetationGrids(DiagnosticsLog& log, std::vector<LanduseRecord>& table, const VegetationGridSet& v,
                            const Matrix* elevation, double nodata, int d, int m, int y, const InstanceCells& cells,
                            long first, long last, const RowBounds& bounds,
                            const std::function<void(long)>* then_row) {
  const auto clear_cell = [&](const VegetationLayerGrids& g, int k, long i, long j) {
    SetAll(g, i, j, nodata, false);
    if (k == 1) {
      (*v.albedo)[i][j] = nodata;
      (*v.evaporation_resistance)[i][j] = nodata;
    }
  };

  // The refresh of a cell is the same whatever the others do and whenever it runs again (every
  // assignment takes the table's value or keeps one the refresh would keep), so a failed parallel
  // pass is simply redone serially from the first cell: the serial pass stops at the first failing
  // cell in row order with that cell's entry and code, as the refresh always did.
  bool failed = false;
  if (DiagnosticsLog* quiet = DiscardingLog()) {
    const std::size_t record_count = table.size();
#pragma omp parallel
    {
      std::vector<SharedSeasonalValues> shared(record_count);
      std::vector<double> shifts;
      for (std::size_t n = 0; n < record_count; ++n) {
        const auto fix_points = static_cast<std::size_t>(std::max(table[n].FixPointCount, 0));
        shared[n].shifts.assign(fix_points, 0.0);
        shifts.resize(std::max(shifts.size(), fix_points));
      }
      bool thread_failed = false;
#pragma omp for schedule(runtime)
      for (long i = first; i <= last; ++i) {
        if (thread_failed) continue;
        try {
          for (long j = bounds.First(i); j <= bounds.Last(i); ++j) {
            if (!cells.Active(i, j)) continue;
            const double altitude = AltitudeOf(elevation, i, j);
            for (int k = 1; k <= v.layer_count; ++k) {
              const VegetationLayerGrids& g = v.layers[static_cast<std::size_t>(k)];
              const LanduseRecord* r = RecordOf(table, g.landuse, i, j);
              if (!r) {
                clear_cell(g, k, i, j);
                continue;
              }
              if (SharesSeasonalValues(*r)) {
                SharedSeasonalValues& memo = shared[static_cast<std::size_t>(r - table.data())];
                if (!SameShifts(*r, altitude, shifts, memo)) {
                  EvaluateShared(*quiet, *r, d, m, y, altitude, memo);
                  std::copy_n(shifts.begin(), memo.shifts.size(), memo.shifts.begin());
                }
                RefreshCellShared(*r, memo, v, g, k, i, j);
              } else {
                RefreshCell(*quiet, *r, v, g, k, d, m, y, altitude, i, j);
              }
              BoundCell(g, i, j);
            }
          }
        } catch (...) {
          thread_failed = true;
        }
      }
      if (thread_failed) {
#pragma omp atomic write
        failed = true;
      }
      if (then_row) {
#pragma omp barrier
        bool any_failed = false;
#pragma omp atomic read
        any_failed = failed;
        if (!any_failed) {
#pragma omp for schedule(runtime)
          for (long i = first; i <= last; ++i) (*then_row)(i);
        }
      }
    }
    if (!failed) return then_row != nullptr;
  }

  for (long i = first; i <= last; ++i) {
    for (long j = bounds.First(i); j <= bounds.Last(i); ++j) {
      if (!cells.Active(i, j)) continue;
      const double altitude = AltitudeOf(elevation, i, j);
      for (int k = 1; k <= v.layer_count; ++k) {
        const VegetationLayerGrids& g = v.layers[static_cast<std::size_t>(k)];
        const LanduseRecord* r = RecordOf(table, g.landuse, i, j);
        if (!r) {
          clear_cell(g, k, i, j);
          continue;
        }
        RefreshCell(log, *r, v, g, k, d, m, y, altitude, i, j);
        BoundCell(g, i, j);
      }
    }
  }
  return false;
}

// What the first values of the vegetation grids at the start date are made of.
struct FirstValues {
  std::vector<LanduseRecord>& table;
  const VegetationGridSet& v;
  const InstanceCells& cells;
  double nodata = 0;
  int day = 0, month = 0, year = 0;
  const Matrix* elevation = nullptr;  // none: every cell at the reference altitude
};

// The first values of cell (i, j) in layer k. A record whose cell already holds a chilling state
// (a grid read from a file) is marked in chilling_at_hand at its table index: the caller clears the
// record's ChillingUnknown once every cell is done, so that no two threads write one record.
void FirstValuesOfCell(DiagnosticsLog& log, const FirstValues& f, int k, long i, long j,
                       std::vector<char>& chilling_at_hand) {
  const VegetationGridSet& v = f.v;
  const VegetationLayerGrids& g = v.layers[static_cast<std::size_t>(k)];
  const double nodata = f.nodata;
  const LanduseRecord* r = f.cells.Active(i, j) ? RecordOf(f.table, g.landuse, i, j) : nullptr;
  if (!r) {
    SetAll(g, i, j, nodata, true);
    for (Matrix* m : {g.forcing_sum, g.pheno_start, g.chilling_sum, g.forcing_threshold}) {
      if (m) (*m)[i][j] = nodata;
    }
    if (k == 1) {
      (*v.evaporation_resistance)[i][j] = nodata;
      // Outside the instance the albedo keeps what it holds.
      if (f.cells.Active(i, j)) (*v.albedo)[i][j] = nodata;
    }
    return;
  }
  const double altitude = AltitudeOf(f.elevation, i, j);
  const int row = static_cast<int>(i);
  const int column = static_cast<int>(j);
  if (HasDynamicFixPoint(*r)) {
    double& sum = (*g.forcing_sum)[i][j];
    double& pheno_start = (*g.pheno_start)[i][j];
    double& chilling = (*g.chilling_sum)[i][j];
    double& threshold = (*g.forcing_threshold)[i][j];
    if (sum < 0) sum = 0;
    if (pheno_start < 0) pheno_start = r->PhenologyStartDay;
    if (chilling < 0) {
      chilling = 0;
    } else {
      chilling_at_hand[static_cast<std::size_t>(r - f.table.data())] = 1;
    }
    if (threshold < 0) threshold = r->FStar;
  }
  FillFromTable(log, *r, g, k, f.day, f.month, f.year, altitude, row, column);
  if ((*g.vegetation_start)[i][j] <= 0) {
    (*g.vegetation_start)[i][j] =
        r->VegetationStartTestAtDay(log, r->JulianDay(f.day, f.month, f.year), k, row, column, altitude);
  }
  (*g.vegetation_duration)[i][j] = 0;
  (*g.vegetation_stop)[i][j] = -1;
  if (k == 1) FillCellFromTable(log, *r, v, f.day, f.month, f.year, altitude, row, column);

  (*g.root_depth)[i][j] = AtLeast((*g.root_depth)[i][j], kMinRootDepth);
  (*g.coverage)[i][j] = std::clamp((*g.coverage)[i][j], 0.0, 1.0);
  for (Matrix* m : {g.lai, g.canopy_resistance, g.intercep_resistance}) (*m)[i][j] = AtLeast((*m)[i][j], 0);
  if (k == 1) (*v.evaporation_resistance)[i][j] = AtLeast((*v.evaporation_resistance)[i][j], 0);
  (*g.roughness)[i][j] = AtLeast((*g.roughness)[i][j], kMinRoughness);
}

// The first values of every cell of rows r0..r1 in every layer. The rows run in parallel with a
// log that does not write, as the daily refresh does; when a cell fails, the cells are done again
// serially, layer by layer and row by row, with the run's log: that pass stops at the first failing
// cell in that order with the entry and code the run reports. Doing a cell twice gives what doing it
// once gives (each assignment takes the table's value or keeps what it would keep), so the cells
// before the failing one end as in the serial pass alone.
void FirstValuesOfAllCells(DiagnosticsLog& log, const FirstValues& f, long r0, long r1, long ncols) {
  std::vector<char> chilling_at_hand(f.table.size(), 0);
  bool failed = true;
  if (DiagnosticsLog* quiet = DiscardingLog()) {
    failed = false;
#pragma omp parallel
    {
      std::vector<char> at_hand(f.table.size(), 0);
      bool thread_failed = false;
#pragma omp for schedule(runtime) nowait
      for (long i = r0; i <= r1; ++i) {
        if (thread_failed) continue;
        try {
          for (int k = 1; k <= f.v.layer_count; ++k) {
            for (long j = 1; j <= ncols; ++j) FirstValuesOfCell(*quiet, f, k, i, j, at_hand);
          }
        } catch (...) {
          thread_failed = true;
        }
      }
#pragma omp critical(first_vegetation_values)
      {
        failed = failed || thread_failed;
        for (std::size_t n = 0; n < at_hand.size(); ++n) chilling_at_hand[n] |= at_hand[n];
      }
    }
  }
  if (failed) {
    for (int k = 1; k <= f.v.layer_count; ++k) {
      for (long i = r0; i <= r1; ++i) {
        for (long j = 1; j <= ncols; ++j) FirstValuesOfCell(log, f, k, i, j, chilling_at_hand);
      }
    }
  }
  for (std::size_t n = 0; n < chilling_at_hand.size(); ++n) {
    if (chilling_at_hand[n]) f.table[n].ChillingUnknown = false;  // a chilling state is at hand
  }
}

}  // namespace

int defaultini::NextVegetationIndex() {
  const int index = Store->FirstFreeIndex();
  if (index >= GridStore::kRefusedIndex && first_vegetation_grid_) {
    *logger << "FATAL: no free grid found in memory (at position " << GridStore::kRefusedIndex << ")\n"
            << "[end-entry]";
    throw 12;
  }
  first_vegetation_grid_ = false;
  return index;
}

Matrix& defaultini::NewVegetationGrid(const std::string& name, int write_code, long first_row, long last_row) {
  const int index = NextVegetationIndex();
  auto& grid = vegetation_.owned_grids.emplace_back(std::make_unique<Matrix>(matrix(first_row, last_row, 1, ncols)));
  RegisterGrid(index, name, grid.get(), nullptr, 1, name, write_code, first_row, last_row);
  ++grid_count_;
  return *grid;
}

Matrix3D& defaultini::NewVegetationStack(int levels, long first_row, long last_row) {
  return *vegetation_.owned_stacks.emplace_back(
      std::make_unique<Matrix3D>(matrix_3d(first_row, last_row, 0, ncols, levels)));
}

Matrix* defaultini::VegetationGrid(const std::string& name, int write_code, long first_row, long last_row) {
  // A grid read from a file (standard or variable grid) is used as it stands.
  if (const int index = FindGrid(name, false); index > 0) return (*Store)[index].Data;
  return &NewVegetationGrid(name, write_code, first_row, last_row);
}

void defaultini::generateMultiLayerParameterGrids(int layer_count) {
  if (layer_count < 1 || !Store || !(*Store)[1].Data) return;
  VegetationGridSet& v = vegetation_;
  std::vector<LanduseRecord>& table = landuse_table_;
  const int records = static_cast<int>(table.size()) - 1;
  const ModelDate& start = settings_.Start;
  const int start_day = static_cast<int>(start.day);
  const int start_month = static_cast<int>(start.month);
  const int start_year = static_cast<int>(start.year);

  // 1. Table-wide facts and the start of the phenology.
  v.max_fix_points = 0;
  v.dynamic_phenology = false;
  v.start_time_stacks = false;
  for (int k = 1; k <= records; ++k) {
    LanduseRecord& r = table[static_cast<std::size_t>(k)];
    v.max_fix_points = std::max(v.max_fix_points, r.FixPointCount);
    v.dynamic_phenology = v.dynamic_phenology || IsDynamic(r);
    v.start_time_stacks = v.start_time_stacks || HasStartTimes(r);
    if (HasDynamicFixPoint(r)) r.InitDynamicStart(start_day, start_month, start_year);
  }
  const int w = v.max_fix_points;

  // 2. Per-layer arrays.
  v.layer_count = layer_count;
  v.layers.assign(static_cast<std::size_t>(layer_count) + 1, VegetationLayerGrids{});
  v.pheno_start_links.assign(static_cast<std::size_t>(layer_count) + 1, nullptr);
  v.forcing_threshold_links.assign(static_cast<std::size_t>(layer_count) + 1, nullptr);
  v.forcing_sum_links.assign(static_cast<std::size_t>(layer_count) + 1, nullptr);
  v.start_time_links.assign(static_cast<std::size_t>(layer_count) + 1, nullptr);
  for (int k = 1; k <= layer_count; ++k) {
    const int index = FindGrid(LayerName(kLanduseLayer, k), false);
    v.layers[static_cast<std::size_t>(k)].landuse = index > 0 ? (*Store)[index].Data : nullptr;
  }

  // 3. The albedo grid must be there; it is filled from the table.
  const int albedo = FindGrid(kAlbedo, false);
  if (albedo < 1) {
    *logger << "FATAL: Albedo Grid not found for use within Landuse-Table.\n This grid must be read in as standard "
               "or variable grid (there, it can be created automatically)"
            << "[end-entry]";
    throw 12;
  }
  v.albedo = (*Store)[albedo].Data;

  // New grids cover the instance's rows with one more row above and below.
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const long r0 = std::max(1L, first - 1);
  const long r1 = std::min(static_cast<long>(nrows), last + 1);
  const Matrix& zone = *(*Store)[1].Data;

  // 4. Grids of the cell.
  v.evaporation_resistance = VegetationGrid(kEvaporationResistance, 0, r0, r1);
  if (v.dynamic_phenology) {
    v.temperature_avg = VegetationGrid(kTemperatureAvg, 0, r0, r1);
    v.leaf_fall = VegetationGrid(kLeafFall, 0, r0, r1);
    const auto fill_new = [&](Matrix* grid, Matrix3D& buffer) {
      for (long i = r0; i <= r1; ++i) {
        for (long j = 1; j <= ncols; ++j) {
          const double value = zone[i][j] == nodata ? nodata : 0.0;
          if (grid) (*grid)[i][j] = value;
          std::fill_n(buffer[i][j], VegetationGridSet::kTemperatureSlots, value);
        }
      }
    };
    Matrix3D& buffer = NewVegetationStack(VegetationGridSet::kTemperatureSlots - 1, r0, r1);
    v.temperature_buffer = &buffer;
    if (const int existing = FindGrid(kTemperatureAvg7, false); existing > 0) {
      // A grid read from a file keeps its values; the buffer of daily means starts empty.
      v.temperature_avg7_index = existing;
      v.temperature_avg7 = (*Store)[existing].Data;
      fill_new(nullptr, buffer);
    } else {
      const int average = FindGrid(kTemperatureAvg, false);
      const int write_code = average > 0 ? (*Store)[average].WriteMode : 0;
      const int index = NextVegetationIndex();
      auto& grid = v.owned_grids.emplace_back(std::make_unique<Matrix>(matrix(r0, r1, 1, ncols)));
      RegisterGrid(index, kTemperatureAvg7, grid.get(), &buffer, VegetationGridSet::kTemperatureSlots - 1,
                   kTemperatureAvg7, write_code, r0, r1);
      // The plane is filled here, not from level 1 of the buffer.
      (*Store)[index].OwnerAggregates = 1;
      ++grid_count_;
      v.temperature_avg7_index = index;
      v.temperature_avg7 = grid.get();
      fill_new(grid.get(), buffer);
    }
  }

  // 5. Grids of every layer.
  const Matrix* elevation = (*Store)[2].Data;
  const int partition_index = FindGrid(kPartition, false);
  const InstanceCells cells{&zone, partition_index > 0 ? (*Store)[partition_index].Data : nullptr, nodata,
                            ProcessNumber};
  // The start day counts with the set-up object's calendar.
  int start_julian_day = start_day;
  for (int m = 1; m < std::clamp(start_month, 1, 12); ++m) start_julian_day += DaysPerMonth[m];

  for (int k = 1; k <= layer_count; ++k) {
    VegetationLayerGrids& g = v.layers[static_cast<std::size_t>(k)];
    g.root_depth = VegetationGrid(LayerName("root_depth", k), 0, r0, r1);
    g.coverage = VegetationGrid(LayerName("vegetation_coverage_degree", k), 0, r0, r1);
    g.lai = VegetationGrid(LayerName("leaf_area_index", k), 0, r0, r1);
    g.canopy_resistance = VegetationGrid(LayerName("SurfaceCanopyResistance", k), 0, r0, r1);
    g.intercep_resistance = VegetationGrid(LayerName("SurfaceIntercepResistance", k), 0, r0, r1);
    g.roughness = VegetationGrid(LayerName("RoughnessLength", k), 0, r0, r1);
    g.vegetation_start = VegetationGrid(LayerName("VegetationStart", k), 0, r0, r1);
    g.vegetation_stop = VegetationGrid(LayerName("VegetationStop", k), 0, r0, r1);
    g.vegetation_duration = VegetationGrid(LayerName("VegetationDuration", k), 0, r0, r1);
    if (v.dynamic_phenology) {
      g.forcing_sum = VegetationGrid(LayerName("SumOfForcingUnits", k), 0, r0, r1);
      g.pheno_start = VegetationGrid(LayerName("Pheno_start", k), 0, r0, r1);
      g.chilling_sum = VegetationGrid(LayerName("SumOfChillingUnits", k), 0, r0, r1);
      g.forcing_threshold = VegetationGrid(LayerName("FStar_ForcingThreshold", k), 0, r0, r1);
    }
    if (v.start_time_stacks) {
      Matrix3D& stack = NewVegetationStack(w, r0, r1);
      g.start_times = &stack;
      const std::string name = LayerName(kStartTimes, k);
      // A name already taken in the store keeps its entry; the stack then serves the phenology alone.
      if (FindGrid(name, true) == 0) {
        g.start_times_index = NextVegetationIndex();
        RegisterGrid(g.start_times_index, name, nullptr, &stack, w, name, kStartTimesWriteCode, r0, r1);
        ++grid_count_;
      }
      for (long i = r0; i <= r1; ++i) {
        for (long j = 1; j <= ncols; ++j) {
          double* s = stack[i][j];
          const LanduseRecord* r = cells.Active(i, j) ? RecordOf(table, g.landuse, i, j) : nullptr;
          if (!r) {
            std::fill(s + 1, s + w + 1, nodata);
            continue;
          }
          const bool method5 = r->method == LanduseRecord::kDynamicPhenology3;
          s[0] = 0;
          for (int m = 1; m <= w; ++m) {
            if (m > r->FixPointCount) {
              s[m] = nodata;
            } else if (method5 && r->GetForcingThreshold(m) >= 0 && start_julian_day < r->GetJulDay(m)) {
              s[m] = -1;
            } else {
              s[m] = r->GetJulDay(m) +
                     std::trunc((AltitudeOf(elevation, i, j) - LanduseRecord::kReferenceAltitude) * r->GetAltDep(m));
            }
            if (method5 && m <= r->FixPointCount && start_julian_day >= r->GetJulDay(m) &&
                r->GetForcingThreshold(m) > 0) {
              s[0] = r->GetForcingThreshold(m);
            }
          }
        }
      }
    }
    v.pheno_start_links[static_cast<std::size_t>(k)] = g.pheno_start;
    v.forcing_threshold_links[static_cast<std::size_t>(k)] = g.forcing_threshold;
    v.forcing_sum_links[static_cast<std::size_t>(k)] = g.forcing_sum;
    v.start_time_links[static_cast<std::size_t>(k)] = g.start_times;
    if (k == 1) {
      for (int n = 1; n <= records; ++n) {
        LanduseRecord& r = table[static_cast<std::size_t>(n)];
        if (!IsDynamic(r)) continue;
        r.MaxFixPointCount = w;
        r.StartTimeStacks = v.start_time_stacks ? &v.start_time_links : nullptr;
        r.PhenoStartGrids = &v.pheno_start_links;
        r.ForcingThresholdGrids = &v.forcing_threshold_links;
        r.ForcingSumGrids = &v.forcing_sum_links;
      }
    }
  }

  // 6. First values at the start date.
  const FirstValues first_values{table, v, cells, nodata, start_day, start_month, start_year, elevation};
  FirstValuesOfAllCells(*logger, first_values, r0, r1, ncols);
}

void defaultini::UpdateDynamicPhenology(int julian_day, int layer_count) {
  if (!vegetation_.dynamic_phenology || !Store || !(*Store)[1].Data) return;
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  static const RowBounds kNoBounds;
  DynamicPhenology phenology(landuse_table_, vegetation_, *(*Store)[1].Data, Bounds ? *Bounds : kNoBounds, first, last,
                             nodata);
  phenology.AdvanceDay(julian_day, layer_count);
}

void defaultini::UpdateParameters(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year,
                                  int step_minutes) {
  if (!Store || !(*Store)[1].Data) return;
  ActDate = ModelDate{hour, day, month, year};
  VegetationGridSet& v = vegetation_;
  const Matrix& zone = *(*Store)[1].Data;
  const int partition_index = FindGrid(kPartition, false);
  const InstanceCells cells{&zone, partition_index > 0 ? (*Store)[partition_index].Data : nullptr, nodata,
                            ProcessNumber};
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  static const RowBounds kNoBounds;
  const RowBounds& bounds = Bounds ? *Bounds : kNoBounds;
  // Every cell's work touches that cell alone: the rows run in parallel.
  const auto for_active_cells = [&](auto&& work) {
#pragma omp parallel for schedule(runtime)
    for (long i = first; i <= last; ++i) {
      for (long j = bounds.First(i); j <= bounds.Last(i); ++j) {
        if (cells.Active(i, j)) work(i, j);
      }
    }
  };

  const auto count_period_row = [&](long i) {
    for (long j = bounds.First(i); j <= bounds.Last(i); ++j) {
      if (!cells.Ours(i, j)) continue;
      const bool in_domain = cells.InDomain(i, j);
      for (int k = 1; k <= v.layer_count; ++k) {
        const VegetationLayerGrids& g = v.layers[static_cast<std::size_t>(k)];
        double& duration = (*g.vegetation_duration)[i][j];
        if (!in_domain) {
          duration = nodata;
        } else if ((*g.vegetation_start)[i][j] >= 0 && (*g.vegetation_stop)[i][j] <= 0) {
          duration += 1;
        }
      }
    }
  };
  bool period_counted = false;

  // 1. The mean temperature of the day so far.
  if (v.dynamic_phenology) {
    if (!v.inputs_looked_up) {
      const int index = FindGrid(kTemperature, false);
      if (index < 1 || index >= GridStore::kRefusedIndex) {
        *logger << "FATAL: could not find grid with label \"" << kTemperature
                << "\". \nThis grid must be present (either by interpolating "
                << "or by reading or as standard grid) for using dynamic phenology"
                << "[end-entry]";
        throw 33;
      }
      v.temperature = (*Store)[index].Data;
      const int theta = FindGrid(kMeanTheta, false);
      v.mean_theta = theta > 0 ? (*Store)[theta].Data : nullptr;
      v.inputs_looked_up = true;
    }
    // Each step weighs with its length: the mean stays right when the given length is not the
    // model's own (1440 minutes for every step without evapotranspiration).
    const double minutes = step_minutes > 0 ? step_minutes : 1440.0;
    v.day_minutes += minutes;
    const double weight = minutes / v.day_minutes;
    Matrix& average = *v.temperature_avg;
    const Matrix& temperature = *v.temperature;
    for_active_cells([&](long i, long j) { average[i][j] += weight * (temperature[i][j] - average[i][j]); });
  }

  // 2.
  const int n = v.HasLayers() ? v.layer_count : LanduseLayerCount();

  // 3. The rest of the daily work belongs to the last step of the day.
  const auto shift = static_cast<std::int64_t>(min_to_int_end_hours);
  if (hour + shift == 24) {
    // 4. Progress line.
    std::string name_field = "actual parameters";
    name_field.insert(0, 20 - name_field.size(), ' ');
    if (ReportInterval <= 1) {
      *logger << "INFO: " << name_field << " " << static_cast<long>(day) << "." << static_cast<long>(month) << "."
              << static_cast<long>(year) << " " << static_cast<long>(hour) << ". h"
              << "[end-entry]";
    } else if ((shift + v.last_daily_update.hour) % ReportInterval == 0) {
      *logger << "INFO: " << name_field << " " << static_cast<long>(day) << "." << static_cast<long>(month) << "."
              << static_cast<long>(year) << " " << static_cast<long>(hour) << ". h "
              << "(time of meteo data)"
              << "[end-entry]";
    }

    // 5. The 7-day mean temperature.
    if (v.dynamic_phenology) {
      v.buffered_days = std::min(v.buffered_days + 1, 7);
      const Matrix& average = *v.temperature_avg;
      Matrix& average7 = *v.temperature_avg7;
      Matrix3D& buffer = *v.temperature_buffer;
      for_active_cells([&](long i, long j) {
        double* slot = buffer[i][j];
        std::copy_backward(slot + 1, slot + 7, slot + 8);
        slot[1] = average[i][j];
        double sum = 0;
        for (int s = 1; s <= 7; ++s) sum += slot[s];
        average7[i][j] = sum / v.buffered_days;
      });
      UpdateOutputGrids(v.temperature_avg7_index, 1, 0);
    }

    const int d = static_cast<int>(day);
    const int m = static_cast<int>(month);
    const int y = static_cast<int>(year);
    if (v.HasLayers()) {
      // 6. Phenology of the day.
      v.last_daily_update = ActDate;
      if (v.dynamic_phenology) {
        int julian_day = d;
        for (int mm = 1; mm < std::clamp(m, 1, 12); ++mm) julian_day += DaysPerMonth[mm];
        UpdateDynamicPhenology(julian_day, n);
      }

      // 7. The grids from the table. Step 10 reads only the grids of its own cell that this step
      // writes, and steps 8 and 9 touch neither: it runs once every row is refreshed, in the same
      // region.
      const std::function<void(long)> then_row = count_period_row;
      period_counted = RefreshVegetationGrids(*logger, landuse_table_, v, (*Store)[2].Data, nodata, d, m, y, cells,
                                              first, last, bounds, &then_row);
    }

    // 8. A new day begins.
    if (v.dynamic_phenology) {
      Matrix& average = *v.temperature_avg;
      for_active_cells([&](long i, long j) { average[i][j] = 0; });
      v.day_minutes = 0;
    }

    // 9. Vegetation-period marks of the output aggregation.
    if (!landuse_table_.empty()) {
      const LanduseRecord& header = landuse_table_[0];
      const int julian_day = header.JulianDay(d, m, y);
      const bool reset = julian_day == header.JDVegetationResetForBalance;
      const bool write = julian_day == header.JDVegetationWriteForBalance;
      for (int index = 1; (reset || write) && index < GridStore::kRefusedIndex; ++index) {
        GridEntry& e = (*Store)[index];
        if (!e.DataSetName) continue;
        if (reset) e.VegetationResetMark = 1;
        if (write) e.VegetationWriteMark = 1;
      }
    }
  }

  // 10. Steps of the balance vegetation period: with the grids' refresh when there is one.
  if (v.HasLayers() && !period_counted) {
#pragma omp parallel for schedule(runtime)
    for (long i = first; i <= last; ++i) count_period_row(i);
  }
}

void defaultini::WriteFinalStartTimes() {
  if (!vegetation_.start_time_stacks || vegetation_.layers.size() < 2 || !Store) return;
  const VegetationLayerGrids& g = vegetation_.layers[1];
  if (!g.start_times || g.start_times_index < 1) return;
  const std::string name = (*Store)[g.start_times_index].FileName.value_or("") + "_End";
  WriteStack(name, *g.start_times, vegetation_.max_fix_points, WriteAsciiGrids, WriteDoubleGrids);
}
