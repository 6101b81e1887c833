#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/block_shares.h"
#include "framework/flow_time_zones.h"
#include "framework/matrix.h"
#include "framework/row_bounds.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"
#include "framework/zonal_statistic.h"
#include "routing/surface_routing_cell.h"

struct LanduseRecord;
class StorageContentFile;

// Two-dimensional surface runoff from cell to cell. Its section is "[SurfaceRoutingModel]"; while
// on it takes over the runoff concentration per subbasin from the unsaturated zone, and discharge
// routing takes its runoff.
//
// Sources by topic: surface_routing_model.cpp (set-up, tracer grids, hand-overs),
// _resistance.cpp and _cell_flow.cpp (the work of one cell), _cells.cpp (plan curvature and the
// per-cell operations on the grids), _level_scheme.cpp (flow-path method 6), _step.cpp (sub-step
// loop), _tracers.cpp (tracers of method 6), _concentration.cpp (flow-time zones, runoff, end of
// run), _storage.cpp (state section).
class surfaceroutingclass : public teilmodellklasse {
 public:
  static constexpr int kNotInitialized = 57;
  static constexpr int kGlacierCode = 2;
  static constexpr int kInvalidMethodCode = 10;
  static constexpr int kCloseErrorCode = 11;
  static constexpr int kStoreFullCode = 12;

  enum StatTable { kStatQD, kStatQI, kStatQB, kStatQG, kStatStorage, kStatCount };

  // substeps: sub-steps per model step. out_code receives 0 or the code of a failed own set-up (103
  // for an exception that is no code); failures of the section frame are thrown.
  surfaceroutingclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                      const std::string& module_name, const std::string& control_file_path, GridStore* store,
                      const GeneralSettings& settings, int spin_up, const HruList* hrus, int substeps);
  ~surfaceroutingclass() override;

  // Second set-up stage: tracer grids, flow-time zones and the runoff arrays 0..n by subbasins
  // 0..N. Nothing (null) while off.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // Frees what InitTracerGrids built.
  void ReleaseTracerGrids() override;
  // The unsaturated zone's baseflow (mm per step) and storage constants of direct runoff and
  // interflow (minutes), kept while on.
  virtual void SetUnsatzonQBb(PerTracerArray* qbb);
  virtual void SetUnsatzonKelsqd(std::vector<double>* kelsqd);
  virtual void SetUnsatzonKelsqi(std::vector<double>* kelsqi);
  // Replace the zone-outflow arrays of interflow and direct runoff (no component calls them).
  virtual void SetInterflowConc(const PerTracerArray& values);
  virtual void SetDirectFlowConc(const PerTracerArray& values);
  // Name (null when the unsaturated zone is off) and read mode of the storage content file; read
  // modes 1 and 3 read the section "[SurfaceRoutingModel]".
  virtual void ReadStorageSection(const std::string* file_name, int read_mode);
  // Total runoff per tracer and subbasin, mm per step; null while off. Code 57 when on but not built.
  virtual PerTracerArray* GetQg();

  // Per step; nothing while off. PrepareStep starts the step, RunStep is one sub-step of the
  // overland flow, ConcentrateRunoff ends the step per subbasin.
  virtual void PrepareStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  virtual void ConcentrateRunoff(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Writes the buffered statistics rows.
  virtual void FlushStatistics();
  // End of the run: writes the section of the storage content file (appending when append), frees
  // what the submodel built, then the base release. The run calls no other release of this submodel.
  virtual void FinishRun(bool append);

  // Set-up helpers and per-cell operations on the grids (public for the tests).
  void FillFromNeighbours(long row, long column, Matrix& grid) const;
  void ComputePlanCurvature(Matrix& curvature) const;
  // Strickler coefficient [m^(1/3)/s] of a cell from its land use (index into the land-use table).
  double FlowResistance(long row, long column, int landuse, int cultivation, double v, double h, double c,
                        double r) const;
  // The land-use values of that coefficient for a cell and the section's settings of its iterations.
  FlowResistanceParameters ResistanceParametersOf(long row, long column, int landuse, int cultivation) const;
  FlowResistanceSettings ResistanceSettings() const;
  double MaxStableTimeStep() const;
  // Method 6: face conductances, one implicit sweep (largest level change [m]), face flows. They use
  // the cell classes of the last call of RunStep (made here when there are none yet). With
  // all_cells false, UpdateFlowState writes only the fluxes of the cells that are not land, made
  // from the levels (what the water sums read between inner sub-steps); the land cells' velocities
  // and fluxes keep their values of the last full call.
  void ComputeFaceConductances();
  // With conductances, a row's face conductances are made just before the sweep first changes a
  // level they read: the same values as ComputeFaceConductances before the sweep, in one pass.
  double HeadSweep(double dt_s, bool conductances = false);
  void UpdateFlowState(bool all_cells = true);
  // UpdateFlowState(false) that also returns MaxStableTimeStep of the velocities a full call would
  // leave, without writing them: the Courant search of the first inner sub-step.
  double UpdateFlowStateStableStep();
  // Storage content file section.
  void WriteStorageSection(bool append);
  void ReadStorageValue(std::FILE* file, double control, const std::string& label);
  [[noreturn]] void StorageMismatchError(const std::string& label, double control, double stored);

  // Inline: the cell loops ask these of every cell.
  bool IsActive(long row, long column) const {
    if (!Bounds || !ZoneGrid || row < 1 || row > nrows || column < std::max(Bounds->First(row), 1) ||
        column > Bounds->Last(row))
      return false;
    if ((*ZoneGrid)[row][column] == nodata) return false;
    return !MPIRegions || (*MPIRegions)[row][column] == ProcessNumber;
  }
  bool IsRiverCell(long row, long column) const {
    return RiverDepth && RiverWidth && (*RiverDepth)[row][column] > 0 && (*RiverWidth)[row][column] > 0;
  }
  // Subbasin index of an active cell (0 when its zone has none).
  int SubbasinOf(long row, long column) const;
  // Land-use record index of the topmost layer that is not -9999 (its layer in layer); 0 for none.
  int LanduseOf(long row, long column, int* layer = nullptr) const;
  double CellWeight(long row, long column) const;
  // Cell sizes [m] of the x and y direction: the cell-size grids with "RelCellArea", else the grid's.
  double CellSizeXOf(long row, long column) const;
  double CellSizeYOf(long row, long column) const;

  // Settings of the section.
  int FlowPathMethod = 0;
  struct StatisticsName {
    std::string name;
    int code = 0;
  };
  std::array<StatisticsName, kStatCount> StatNames;
  std::string VelocityStackName;
  int VelocityWriteCode = 0;
  std::string FluxStackName;
  int FluxWriteCode = 0;
  double AnlTolerance = 0;       // m
  int AnlLimit = 0;
  double VelocityTolerance = 0;  // m/s
  int VelocityLimit = 0;
  double MinSubStep = 0;  // s, an integer fraction of the sub-step after set-up
  double MaxSubStep = 0;  // s
  double MinCropDepth = 0;  // m
  double ConcentrationFactor = 1.0;
  int LanduseLayers = 1;
  // True: methods 1 to 5 compute every cell's neighbourhood, slope and weights in every inner
  // sub-step instead of keeping what did not move (the tests compare the two).
  bool RecomputeFlowPaths = false;

  // Grids of other components (not owned).
  const Matrix* Elevation = nullptr;
  std::vector<const Matrix*> LanduseGrids;   // layers 1..L
  std::vector<const Matrix*> CoverageGrids;  // layers 1..L
  Matrix* SurfaceStorage = nullptr;          // "SurfStorSiltingUp", mm
  Matrix* DirectFlow = nullptr;              // mm
  Matrix* InterflowGrid = nullptr;           // mm
  const Matrix* RiverDepth = nullptr;
  const Matrix* RiverWidth = nullptr;
  const Matrix* FlowTimes = nullptr;  // in time steps (converted by the unsaturated zone)
  const Matrix* CellSizeX = nullptr;
  const Matrix* CellSizeY = nullptr;
  const Matrix* MPIRegions = nullptr;
  const std::vector<LanduseRecord>* Landuse = nullptr;

  // Own grids and stacks ([row][column][level]), rows 0..nrows + 1, columns 0..ncols + 1.
  Matrix3D Velocity, Fluxes, Weights;
  Matrix VelocityPlane, FluxPlane, WeightPlane;  // level-less entries of the stacks in the store
  Matrix Head, HeadOld, RoughnessX, RoughnessY, ManningCoeff;
  Matrix OwnPlanCurvature, OwnQIn, OwnQOut, OwnCriticalShear;
  Matrix* PlanCurvature = nullptr;   // own or published by another component
  Matrix* QIn = nullptr;             // m3 of the sub-step, then mm
  Matrix* QOut = nullptr;
  Matrix* CriticalShear = nullptr;
  std::vector<int> OwnGridIndices;   // store entries registered here

  // Statistics tables and their zone copies.
  std::array<std::vector<ZoneRecord>, kStatCount> StatZones;
  std::array<std::unique_ptr<zonalstatistic>, kStatCount> StatTables;
  // Per-subbasin sums of one inner sub-step (method 6): water before and after the flow, river inflow.
  std::vector<double> WaterBefore, WaterAfter, RiverInflow;
  std::vector<double> RiverCells;     // river cells per subbasin
  std::vector<double> ZoneWaterLoss;  // mm summed over cells
  double SubStepLength = 0;           // s, the current inner sub-step
  int InnerSubStepsRun = 0;           // inner sub-steps of the last call (methods 1 to 5)
  double SerialSeconds = 0;           // wall time of the last call's serial passes (adding the rows' partial sums) [s] (benchmarks)

  // Runoff concentration: [tracer 0..n][subbasin 0..N], mm per step (tracers: concentrations).
  PerTracerArray DirectZoneOutflow, InterflowZoneOutflow, QDd, QIi;
  PerTracerArray Qg;  // total runoff, mm per step
  FlowTimeZoneArray zoneFZT_QD, zoneFZT_QI;
  std::vector<double> maxzeit;  // zones per subbasin 1..N

  PerTracerArray* UnsatzonQBb = nullptr;          // not owned
  std::vector<double>* UnsatzonKelsqd = nullptr;  // not owned
  std::vector<double>* UnsatzonKelsqi = nullptr;  // not owned
  std::optional<std::string> StorageFileName;     // none when the unsaturated zone is off
  int StorageReadMode = 0;

  // Tracers 1..n: inputs with direct runoff and interflow, the silting-up tracer storage (borrowed
  // or created here, store entry or -1 when borrowed).
  std::vector<Matrix*> ConcQD, ConcQI, SiltingTracerStorage;
  std::vector<int> CreatedTracerGrid;
  // Store entry of a borrowed silting-up tracer storage, 0 when it was created here. Surface routing
  // changes that grid last in a step, so it updates its output (the state a continued run reads).
  std::vector<int> BorrowedTracerGrid;
  std::vector<std::unique_ptr<Matrix>> CreatedTracerData;
  bool AllTracerGridsBorrowed = true;
  // Method 6: per tracer and subbasin, [k * (N + 1) + b], the tracer load and the water that
  // entered the river cells of an inner sub-step, and the fallback concentration of the subbasin.
  std::vector<double> RiverTracerLoad, RiverTracerWater, SubbasinTracerMean;

  // The 3 x 3 neighbourhood of a cell for methods 1 to 5.
  CellNeighbourhood NeighbourhoodOf(long row, long column) const;
  // Water level [m] of a cell inside the grid as the flow of methods 1 to 5 sees it: the ground,
  // plus the depth for methods 3 to 5 where with_depth (the depth of an invalid neighbour counts
  // as 0).
  double LevelOf(long r, long c, bool with_depth) const {
    return (*Elevation)[r][c] + (FlowPathMethod >= 3 && with_depth ? Head[r][c] : 0.0);
  }
  // The part of a cell's neighbourhood that the velocity iteration reads for the given weights
  // (levels 1..8 of a direction with a weight > 0 and of its opposite; the rest 0).
  CellNeighbourhood OutflowNeighbourhoodOf(long row, long column, const double* weights) const;

 private:
  void ReadSection(std::FILE* file);
  void LinkGrids();
  void RegisterOwnGrids();
  void MakeStatistics();
  int NextFreeEntry();
  Matrix NewGrid(double active_value, double other_value) const;
  void CellFlow(long row, long column, int substep_count, int forced_step);
  // What the flow of methods 1 to 5 keeps of a cell from one inner sub-step to the next: the
  // neighbours inside the grid whose zone is not nodata (bit j - 1 for direction j; they alone send
  // water to the cell), and the main direction and kind that went with the weights in the Weights
  // stack.
  struct FlowPathCell {
    std::uint8_t present = 0;
    std::int8_t main_direction = 0;
    std::int8_t kind = 0;
  };
  std::vector<FlowPathCell> FlowPathKept;  // rows and columns 0..n + 1
  // Whether the last collection (and, before the first inner sub-step, the input pass) changed a
  // cell's Head: for methods 3 to 5, whose levels hold the water, a cell's weights stand while none
  // of its nine cells moved.
  std::vector<std::uint8_t> LevelMoved;
  // Whether a cell sends water in any direction in the current inner sub-step (its fluxes after the
  // outflow limit): the collection of a cell none of whose neighbours sends reads no flux.
  std::vector<std::uint8_t> CellSends;
  // Whether a cell was idle after the last collection (dry, nothing in or out, velocities and
  // fluxes 0, weights stable), and whether this inner sub-step's flow pass left it as it was.
  std::vector<std::uint8_t> CellIdle, CellSkipped;
  // IsActive and IsRiverCell of every cell as the input pass of the call found them (the grids
  // they read stay within a call): the inner sub-steps' passes read a byte instead of the zone,
  // process and river grids.
  std::vector<std::uint8_t> CellActive, CellRiver;
  // Inline: the passes ask these of every cell in every inner sub-step.
  bool NeighbourSends(long row, long column) const { return AnyOfNine(CellSends, row, column, false); }
  // An idle cell whose flow paths stand: its flow and collection would write what it holds.
  bool IdleCellStays(long row, long column) const {
    return CellIdle[CellIndex(row, column)] && !RecomputeFlowPaths && !NeighbourhoodMoved(row, column);
  }
  // Whether a byte of the cell's eight neighbours (with itself: nine) is set.
  bool AnyOfNine(const std::vector<std::uint8_t>& flags, long row, long column, bool itself) const {
    const std::size_t stride = static_cast<std::size_t>(ncols + 2);
    const std::uint8_t* above = &flags[CellIndex(row - 1, column - 1)];
    const std::uint8_t* here = above + stride;
    const std::uint8_t* below = here + stride;
    return (above[0] | above[1] | above[2] | here[0] | (itself ? here[1] : 0) | here[2] | below[0] | below[1] |
            below[2]) != 0;
  }
  std::size_t CellIndex(long row, long column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(ncols + 2) + static_cast<std::size_t>(column);
  }
  // The grids besides the water that the flow paths are made of (zones, ground, plan curvature,
  // river depth and width) as the cells last took them; FlowPathTerrainFresh: they changed before
  // this call (or there was no call yet), and its first inner sub-step takes every cell afresh.
  std::vector<Matrix> FlowPathTerrain;
  bool FlowPathTerrainKept = false;
  bool FlowPathTerrainFresh = true;
  std::uint8_t PresentNeighbours(long row, long column) const;
  // Methods 1 and 2 look at the ground alone.
  bool NeighbourhoodMoved(long row, long column) const {
    return FlowPathMethod >= 3 && AnyOfNine(LevelMoved, row, column, true);
  }
  // Once per call, before the input pass.
  void PrepareFlowPathCells();
  // The velocities and fluxes of a cell from its weights (the cell's neighbourhood when the caller
  // has it), and the main direction's flux.
  void CellVelocities(long row, long column, int substep_count, int forced_step,
                      const CellNeighbourhood* neighbourhood);
  // The velocity iteration of a cell with water.
  void WetCellOutflow(long row, long column, const CellNeighbourhood& n);
  // Collection of methods 1 to 5, three passes: outflow cut to the storage, inflow and outflow
  // volumes, new storage.
  void LimitCellOutflow(long row, long column, double dt_s);
  void CollectCell(long row, long column, double dt_s);
  void ApplyCollection(long row, long column);
  // With all_cells false, a land cell's "directflow" (0 since the input pass) and surface storage
  // are left alone: nothing reads them before the last inner sub-step writes them.
  void CollectLevelSchemeCell(long row, long column, double dt_prev_s, bool all_cells);
  // The collection of every active cell, or with rivers_only of the river cells alone.
  void CollectLevelScheme(double dt_prev_s, bool all_cells, bool rivers_only);
  // Method 6: the water a river cell receives in an inner sub-step [mm], its share of the
  // subbasin's water loss.
  double LevelSchemeRiverInflow(long row, long column, double dt_prev_s) const;
  // Method 6: tracers moved with the face flows of an inner sub-step, before its collection
  // (surface_routing_model_tracers.cpp).
  void LevelSchemeTracers(double dt_s);
  // Water [mm] and tracer load [mm x concentration] that one cell receives through its faces from
  // the land cells around it, and the water it sends out through its own faces, in dt_s.
  struct FaceExchange {
    double in_mm = 0;
    double out_mm = 0;
  };
  FaceExchange LevelSchemeFaceExchange(long row, long column, double dt_s, int tracer, double* load_in) const;
  void InputPass();
  // Parts of the input and zone passes and the inner sub-steps of methods 1 to 5 for one region
  // over the whole step: the Rows functions and FlowPathSubSteps are run by every thread of a
  // parallel region (work-sharing loops inside); the others are serial.
  std::vector<double> InputDecayFactors() const;
  void InputRows(BlockShares& shares, const std::vector<double>& decay);
  void FlowPathStep();
  // flowing_cells: two counts shared by the threads, 0 on entry (see the source).
  void FlowPathSubSteps(double& stable_s, BlockShares (&pass_shares)[2], int (&flowing_cells)[2]);
  zonalstatistic* PrepareZonePass();
  void ZoneRows(BlockShares& shares, zonalstatistic* storage_table);
  void CombineZoneRows(zonalstatistic* storage_table);
  // The zone pass goes parallel over rows: each row gathers its cells into runs of one subbasin
  // and flow-time zone, and the runs are added to the flow-time zones in row order afterwards, so
  // the zones do not depend on the threads. The rows keep their capacity from call to call.
  struct ZonePassRow {
    std::vector<std::pair<int, int>> keys;  // subbasin and zone of each run
    std::vector<double> sums;               // per run and tracer 0..n: QD sx, n, weight; QI sx, n, weight
  };
  std::vector<ZonePassRow> ZonePassRows;  // rows 0..nrows
  void ZonePass();
  void FlowTimeZones();
  void ReadStorageFile();
  // The flow velocities at the end of the run (methods 1 to 5) in the storage section: cells that
  // have any, one line each.
  void WriteFlowVelocities(std::FILE* f) const;
  void ReadFlowVelocities(StorageContentFile& file, const std::string& path);
  void FreeOwnGrids();
  // Face geometry of method 6.
  bool ExcludedNeighbour(long row, long column, long nrow, long ncol) const;
  bool IsLandCell(long row, long column) const;
  // The face flows of method 6; with courant, also the shortest time to cross a cell.
  double FlowStatePass(bool all_cells, bool courant);
  // The flow [m3/s] of an active land cell through its face toward direction j (1, 3, 5, 7), as
  // the land cells' pass makes it.
  double LandFaceFlux(long row, long column, int j) const;
  struct EffectiveLevel {
    double level = 0;
    double depth = 0;
  };
  EffectiveLevel EffectiveNeighbour(long row, long column, long nrow, long ncol) const;
  struct FaceCoefficients {
    double n = 0, e = 0, s = 0, w = 0;
    bool any = false;
  };
  FaceCoefficients FacesOf(long row, long column, double dx, double dy) const;
  // Face conductances of one row from the current levels of it and the row below.
  void FaceConductanceRow(long row);
  // Method 6 reads the class of a cell and of its four neighbours many times per inner sub-step:
  // one byte per cell (rows and columns 0..n + 1, the frame marked outside) and the subbasin
  // index of every cell, refreshed at the start of every call.
  enum LevelCellFlags : std::uint8_t {
    kLevelActive = 1,
    kLevelRiver = 2,
    kLevelLand = 4,
    kLevelOutside = 8,   // beyond the grid
    kLevelOpenN = 16,    // the neighbour in that direction exists and is not excluded
    kLevelOpenE = 32,
    kLevelOpenS = 64,
    kLevelOpenW = 128,
  };
  std::vector<std::uint8_t> LevelCellClass;
  std::vector<int> LevelCellSubbasin;
  // The per-subbasin water sums of method 6 go parallel over rows: each stretch of a row whose
  // active cells lie in one subbasin (a run, made with the classes) gets its partial sums, and a
  // serial pass adds the partials in row order, so the sums do not depend on the threads.
  struct SubbasinRun {
    long first = 0, last = 0;  // columns; inactive cells between them are skipped
    int subbasin = 0;
    double water = 0;        // m of depth summed over the cells
    double inflow = 0;       // mm summed over the river cells
    double river_cells = 0;
  };
  std::vector<std::vector<SubbasinRun>> LevelRowRuns;  // rows 0..nrows
  std::vector<std::vector<long>> LevelRowRivers;       // columns of the active river cells of each row
  std::vector<std::vector<long>> LevelRowChannels;     // columns of the active cells that are not land
  // Adds the water of every active cell to `water` (after the flow: depths below the ground count
  // as 0, and the river cells and their face inflow over dt_prev_s are counted too). With
  // collect_others, every cell but the river cells is also collected (CollectLevelSchemeCell) once
  // counted: the river cells need the sums first.
  void SumLevelWater(bool after_flow, double dt_prev_s, std::vector<double>& water, bool collect_others = false,
                     bool all_cells = false);
  void ClassifyLevelSchemeCells();
  void EnsureLevelClasses();
  // Rows of a block of the level sweeps and of the passes over the cells of method 6 (even: a
  // block starts with an even row).
  static constexpr long kSweepBlockRows = 4;
  // The blocks of rows first..last, shared among the threads alike in every pass of method 6, so
  // that a row stays with one thread from pass to pass (see BlockShares).
  static BlockShares RowShares(long first, long last) {
    return BlockShares(first, last, kSweepBlockRows, omp_get_max_threads());
  }
  std::uint8_t LevelClass(long row, long column) const {
    return LevelCellClass[static_cast<std::size_t>(row * (ncols + 2) + column)];
  }

  std::int64_t StepDay = 1, StepMonth = 1, StepYear = 2000;
  bool Built = false;  // the set-up completed
};
