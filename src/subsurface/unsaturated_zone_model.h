#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/flow_time_zones.h"
#include "framework/irrigation_rule.h"
#include "framework/landuse_record.h"
#include "framework/matrix.h"
#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/soil_type_record.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_record.h"
#include "subsurface/active_cell_index.h"
#include "subsurface/point_buffer.h"
#include "subsurface/soil_column_solute.h"
#include "subsurface/unsaturated_zone_storage_section.h"

class SoilStepWorkspace;
class SoilColumn;
struct SoilHeatSettings;

// Soil water and heat of every soil column, with the runoff of every subbasin and the storage
// content file. Its section is "[unsatzon_model]", followed by the side sections "[heat_transfer]",
// "[unsatzon_tuning]" and "[permafrost]". It ranks the zones of "zonegrid_soilmodel" (its
// subbasins, handed to irrigation, groundwater and discharge routing) and owns the runoff arrays and
// the river-flow table that the other submodels are wired with.
//
// Set-up is split by topic: unsaturated_zone_model_section.cpp (the section and the subbasin
// block), unsaturated_zone_model_side_sections.cpp, unsaturated_zone_model_grids.cpp (grid links and
// the grids registered after the state), unsaturated_zone_model_initial_state.cpp (state grids and
// stacks, warm and cold start) and unsaturated_zone_model_outputs.cpp (statistics tables, point
// files, glacier records, start-of-run report).
class unsatzonmodellklasse : public teilmodellklasse {
 public:
  static constexpr int kNotInitialized = 57;
  // Codes of the section checks.
  static constexpr int kBadControlRow = 8;
  static constexpr int kBadControlColumn = 9;
  static constexpr int kBadSubbasinBlock = 10;
  static constexpr int kBadMethod = 91;
  static constexpr int kBadStackLevels = 13;
  static constexpr int kPointFileError = 62;
  static constexpr int kLakeError = 215;  // "[lake_model]" without ponding, or an unknown method

  // Statistics tables per subbasin, in the order of the positional items of the section (QDRAIN to
  // INFILT), then the tables of soil method 3, of the heat model, of the river exchange (second set-up
  // stage) and of glacier resizing.
  enum StatTable {
    kStatQDRAIN,
    kStatGWSTAND,
    kStatGWN,
    kStatSB1,
    kStatSB2,
    kStatROOT,
    kStatINFEX,
    kStatPOND,
    kStatQD,
    kStatQI,
    kStatQB,
    kStatQg,
    kStatGWIN,
    kStatGWEX,
    kStatMACRO,
    kStatINFILT,
    kStatSUBSTEPS,
    kStatThawDepth,
    kStatGlacierResizing,
    kStatTableCount
  };
  // The 24 output grid and stack names of the section, in their order.
  enum OutputGrid {
    kOutSB1,
    kOutSB2,
    kOutROOT,
    kOutTheta,
    kOutHydraulicHeads,
    kOutGeodeticHeads,
    kOutQDown,
    kOutGWSTAND,
    kOutGWTheta,
    kOutGWN,
    kOutGWLEVEL,
    kOutQDRAIN,
    kOutSaturation,
    kOutINFEX,
    kOutQD,
    kOutQI,
    kOutBaseflow,
    kOutGWIN,
    kOutGWEX,
    kOutPOND,
    kOutUprise,
    kOutPercolation,
    kOutMacropore,
    kOutIRRIG,
    kOutputGridCount
  };
  // The point files of the control cell.
  enum PointFile {
    kPointQBottom,
    kPointTheta,
    kPointHHyd,
    kPointOtherData,
    kPointEtr,
    kPointInterflow,
    kPointTemperature,
    kPointFileCount
  };

  // One statistics table: file name and code from the control file, the per-subbasin accumulator
  // 0..N the writer sums into, and the writer (null when the table is not made).
  struct Statistic {
    std::string FileName;
    int StatCode = 0;
    std::vector<ZoneRecord> Zones;
    std::unique_ptr<zonalstatistic> Table;
  };
  // File name and write code of a registered grid or stack.
  struct OutputName {
    std::string FileName;
    int WriteCode = 0;
  };

  // substeps: sub-steps per model step. out_code receives 0 or the code of a failed own set-up (103
  // for an exception that is no code); failures of the section frame are thrown.
  unsatzonmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                       const std::string& module_name, const std::string& control_file_path, GridStore* store,
                       const GeneralSettings& settings, int spin_up, const HruList* hrus, int substeps);
  // Clears the grid-store entries that still point to this submodel's grids.
  ~unsatzonmodellklasse() override;

  // Refreshes the grid "Max_Pumping" in the cells whose irrigation rule takes groundwater (the only
  // cells that read it); nothing while off or when no rule takes groundwater.
  virtual void UpdateMaxPumping();
  // Picks the grid of water reaching the soil (interception runs before snow when true): the first
  // present of the throughfall of interception layer 0, "snowcover_outflow" and "precipitation"
  // (snow before throughfall when interception runs first). Code 33 naming them when none is
  // present; a grid already chosen stays. Nothing while off.
  virtual void SelectInputGrid(bool interception_first);
  int WaterInputIndex = 0;  // store entry of the water reaching the soil; 0: not chosen yet
  // Dump mode of the soil columns; max_files 0 means no limit.
  virtual void SetDumpMode(bool dump, bool close_after_dump, bool repair_after_dump, long max_files);
  // Second set-up stage: runoff arrays 0..n by subbasins 0..N, the river-flow table (only with the
  // groundwater switch set) and the decay factors of radioactive tracers per sub-step. Nothing while
  // off. Failures go to out_code (103 for an exception that is no code); the result is null.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // Frees what InitTracerGrids built.
  void ReleaseTracerGrids() override;

  // Total runoff, baseflow, direct runoff and interflow per tracer and subbasin, mm per step; null
  // while off. Code 57 when on but not built.
  virtual PerTracerArray* GetQg();
  virtual PerTracerArray* GetQBb();
  virtual PerTracerArray* GetQD();
  virtual PerTracerArray* GetQI();
  // Storage constants of direct runoff and interflow per subbasin 0..N, minutes; null while off.
  virtual std::vector<double>* GetKelsqd();
  virtual std::vector<double>* GetKelsqi();
  // Name of the storage content file ("<name>_<instance>"); null while off.
  virtual const std::string* GetStorageFileName() const;
  // Read mode of the initial state; 0 while off.
  virtual int GetReadgridParameter() const { return IsOff() ? 0 : ReadMode; }
  // Null while off or without the groundwater model.
  virtual RiverflowTable* GetRiverflowTable();
  // 1: runoff leaves the cells at once (surface routing takes over the flow-time zones and storages).
  virtual void SetImmediateRunoff(int immediate) { ImmediateRunoff = immediate; }

  // Per step; nothing while off. PrepareStep starts the step, RunStep is one sub-step of every
  // soil column, ConcentrateRunoff ends the step per subbasin.
  virtual void PrepareStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  virtual void ConcentrateRunoff(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Moves each column's groundwater table to the externally given one. From the first call on, the
  // columns of cells with a prescription take no recession baseflow and book as recharge the flux
  // into their groundwater layer.
  virtual void ApplyExternalGWTable(int external_time_step_min);
  bool ExternalTableApplied = false;
  // One step of the temperature pre-spin-up, and its end.
  virtual void PreSpinUpStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void FinishPreSpinUp();
  // Heat model (unsaturated_zone_model_heat.cpp): the settings the soil columns share; the
  // n-factor of every land use for the date; the initial soil temperature profile of the first
  // step; a cell's temperatures and boundaries into its column and back.
  SoilHeatSettings HeatSettings() const;
  void PrepareHeatStep(std::int64_t day, std::int64_t month, std::int64_t year);
  void InitialSoilTemperatures();
  void GatherHeat(long row, long column, SoilColumn& c) const;
  void ScatterHeat(long row, long column, const SoilColumn& c);
  std::vector<double> NFactorOfLanduse;  // per land-use code for the current date; below -9999: none
  // Temperature pre-spin-up (unsaturated_zone_model_pre_spin_up.cpp): degree days and air
  // temperature sums per cell, registered while it runs, and the step counters.
  Matrix FreezingDegreeDays, ThawingDegreeDays, DailyTemperature, AnnualTemperature;
  std::vector<int> PreSpinUpGridIndices;
  long PreSpinUpDaySteps = 0;
  long PreSpinUpSteps = 0;
  // Writes the buffered point files and statistics rows.
  virtual void FlushStatistics();
  // End of the run: writes the section of the storage content file (appending when append, else
  // creating the file) and the end-of-run outputs, frees what InitTracerGrids built, then the base
  // release. The run calls no other release of this submodel.
  virtual void FinishRun(bool append);

  // Second set-up stage: the flow-time zones of every subbasin from the grid "flow_times" (converted
  // in place from seconds to time steps), with their distribution in the run log.
  virtual void FlowTimeZones();
  // Storage content file: the section "[unsatzon_model]" (see UnsatzonStorageSection). Writing
  // appends when append, else creates the file; a file that cannot be opened is a warning. Reading
  // happens in read mode 1 only: code 64 without the file, 71 without the section or on a mismatch.
  virtual void WriteStorageSection(bool append);
  virtual void ReadStorageSection();
  // Appends the buffered lines of a point buffer (values first..last of each line, last 0 meaning
  // the layer count) to path and empties the buffer; nothing at all for an empty buffer. Code 65
  // when the file cannot be opened.
  virtual void FlushPointFile(const std::string& path, PointBuffer& buffer, int first, int last);

  // Flow-time zone of a cell: 1 without a flow-time grid or with immediate runoff, else the cell's
  // converted flow time.
  int FlowTimeZoneOfCell(long row, long column) const;
  // One sub-step's direct runoff and interflow (mm) of a cell of subbasin i into its flow-time zone
  // z: the soil share 1 - g delivers sx += w*q*(1 - g)*S, n += 1 - g, RelCellSum += w*(1 - g); a
  // glacierized share g adds only its weight (n += g, RelCellSum += w*g). w: relative cell area.
  void DeliverCellRunoff(int i, int zone, double directflow_mm, double interflow_mm, double g, double w);

  // Whether (row, column) is an active cell: within its row's bounds, in the zone grid of the
  // submodel and in this instance's region.
  bool IsActiveCell(long row, long column) const;
  // The glacierized share of a cell, 0..1 (0 without glacier grid or where it holds nodata).
  double GlacierFractionOf(long row, long column) const;
  // The soil record of a cell; null where "soil_types" holds no table index.
  const SoilTypeRecord* SoilOf(long row, long column) const;
  // Whether the control cell is set (row above 0) and lies in this instance.
  bool ControlCellInInstance() const;
  // Whether an irrigation rule table with at least one rule is given.
  bool HasIrrigationRules() const;
  const std::vector<LanduseRecord>* LanduseTable() const { return Landuse; }
  // The statistics writer of a table; null when it was not made.
  zonalstatistic* StatisticsTable(StatTable t) const { return Statistics[t].Table.get(); }

  // --- Switches and counts of "[unsatzon_model]" --------------------------------------------
  int SoilMethod = 0;               // 2 fixed internal step, 3 dynamic internal step
  int SurfaceWaterInteraction = 0;  // 0 or less off; 1, or above 1 (method tag)
  int PondSwitch = 0;               // 1: ponding, grid "max_ponding_storage" required
  int DrainageSwitch = 0;           // 1: tile drainage, "drainage_depth" and "drainage_distance" required
  int ClaySwitch = 0;               // 1: clay layer, "clay_depth" required
  double ClayKsat = 0;              // m/s, saturated conductivity of the clay layer
  double IniGwLevel = 0;            // divisor of the initial groundwater layer of a cold start (> 1)
  double MinDynamicStep = 0;        // s, soil method 3 only
  std::string MethodTag;            // option tags of the progress line, at most 29 characters
  int ReadMode = 0;                 // readgrid parameter: 1, 3 warm start; 2 groundwater distance; else cold
  int LakeSwitch = 0;               // flow control parameter of "[lake_model]"; 0 lakes off
  int LakeInitMethod = 0;           // 1 grids kept, 2 elevation, slope and drainage adjusted
  const Matrix* LakeCodes = nullptr;  // "lake_codes" while lakes are on; not owned
  std::string StorageFileName;      // "<name>_<instance>"

  // --- Outputs named in the section ----------------------------------------------------------
  std::array<Statistic, kStatTableCount> Statistics;
  std::array<OutputName, kOutputGridCount> OutputNames;
  OutputName SubstepsGridName;  // "number_of_substeps", soil method 3
  int ControlRow = 0;           // control cell of the point files; row 0: none
  int ControlColumn = 0;
  std::array<std::string, kPointFileCount> PointFileNames;  // output directory prefixed
  std::array<PointBuffer, kPointFileCount> PointBuffers;    // allocated with the point files

  // --- Per-subbasin parameters, index 1..N (0 belongs to no subbasin) ------------------------
  RankedZones Subbasins;                   // ranked from "zonegrid_soilmodel" while on
  std::vector<double> SubbasinCode;        // zone code of each subbasin index
  std::vector<double> kelsqd;              // minutes, storage constant of direct runoff
  std::vector<double> kelsqi;              // minutes, storage constant of interflow
  std::vector<double> ChannelDensity;      // channel network (drainage) density
  std::vector<double> kelsqlat;            // 1/recession constant of baseflow (0 for a negative value)
  std::vector<double> QBRedFactor;         // maximum baseflow (Q0 of the storage content file)
  std::vector<double> SnowRunoffFraction;  // surface-runoff fraction of snowmelt

  // --- "[heat_transfer]", "[unsatzon_tuning]", "[permafrost]" --------------------------------
  int HeatSwitch = 0;  // above 0: soil heat model on
  int HeatMethod = 0;
  double dTModLowBoundBase = 12;   // degC at elevation 0, lower temperature boundary
  bool KelvinBoundaryReported = false;  // the WARNING of a lower boundary in K was given
  double dTModLapseRate = -0.007;  // K per m of elevation
  double dTModCDrySoil = 800;      // J/(kg K)
  double dTModRhoDrySoil = 1500;   // kg/m3
  double dTModLamDrySoil = 0.58;   // W/(m K)
  double dTModKmin = 1e-10;        // minimum conductivity of frozen soil
  double dTModLamWat = 0.5562;     // W/(m K)
  double dTModLamIce = 2.33;       // W/(m K)
  double dTModCWater = 4187;       // J/(kg K)
  double dTModCIce20 = 1940;       // J/(kg K) at -20 degC
  double dTModCIce0 = 2090;        // J/(kg K) at 0 degC
  double dTModLatHeat = 334000;    // J/kg
  double dTModRhoWater = 1000;     // kg/m3
  double dTModFactor = 1.22;       // handed to the freezing tables
  double dTModSEForStat = 0.5;     // liquid-fraction threshold of the thaw depth
  double dTModShortestStep = 60;   // s
  double dTModLongestStep = 1800;  // s
  double dTModNFactorFreezing = 1;
  double dTModNFactorThawing = 1;
  OutputName SoilTemperatureStackName;   // "Soil_Temperature_Stack"
  OutputName ThawDepthGridName;          // "ThawDepthTMod"
  int HeatFluxBoundary = 0;              // 1 when "HeatFlux_Lower_Boundary_Condition" exists
  bool SoilTemperaturesPending = false;  // the first step computes the initial temperature profile
  double max_error = 1e-5;               // of the soil-water iteration
  double max_iterations = 100;
  const Matrix* PermafrostThawDepth = nullptr;  // "PermafrostThawDepth"; not owned
  double ReducedKsat = 1e-9;                    // m/s below the permafrost thaw depth

  // --- Soil and land use ---------------------------------------------------------------------
  SoilTable* SoilTypes = nullptr;                       // shared with the set-up object
  int LayerCount = 0;                                   // L, the largest layer count of the soil table
  int LanduseLayers = 1;                                // nL
  const std::vector<LanduseRecord>* Landuse = nullptr;  // shared with the set-up object
  const IrrigationTable* IrrigationRules = nullptr;     // null without an irrigation table; not owned

  // --- Grids of other components (not owned; per land-use layer indexed 1..nL, transpiration 0..nL) -
  std::vector<Matrix*> LanduseGrid, RootDepthGrid, CoverageGrid, LaiGrid, CanopyResistanceGrid, IntercepResistanceGrid,
      RoughnessGrid;
  std::vector<Matrix*> PotTranspirationGrid, RealTranspirationGrid;
  Matrix* EvaporationResistanceGrid = nullptr;
  Matrix* AlbedoGrid = nullptr;
  Matrix* PotEvaporationGrid = nullptr;
  Matrix* RealEvaporationGrid = nullptr;
  Matrix* SlopeGrid = nullptr;  // degrees
  Matrix* SoilTypeGrid = nullptr;
  Matrix* ElevationGrid = nullptr;  // m, store entry 2
  const Matrix* MPIRegions = nullptr;
  Matrix* GwStorageCoeff = nullptr;  // aquifer layer 1, optional
  // Head of aquifer layer 1 ("gw_head_1"), bound at the first step when the groundwater model
  // publishes it: the columns then follow that head through the baseflow it exports.
  const Matrix* GwHeadLayer1 = nullptr;
  bool GwHeadBound = false;  // the look-up of the first step has run
  Matrix* GwKx = nullptr;
  Matrix* GwKy = nullptr;
  Matrix* MaxPondingStorage = nullptr;  // mm after set-up
  Matrix* DrainageDepth = nullptr;      // m
  Matrix* DrainageDistance = nullptr;   // m
  Matrix* ClayDepth = nullptr;          // m
  int SnowStorageSolidIndex = 0;        // store entry of "snowstorage_solid" (its data may come later)
  Matrix* FlowTimes = nullptr;
  Matrix* AirTemperature = nullptr;  // degC, heat model
  Matrix* TLowerBoundary = nullptr;  // degC; own or found
  Matrix* HeatFluxLowerBoundary = nullptr;
  Matrix* IrrigationCodes = nullptr;
  Matrix* ETR2ETP = nullptr;  // own or found
  bool OwnsETR2ETP = false;
  Matrix* SiltingUpGrid = nullptr;       // "DirectRunoffSiltingUp", else "SurfStorSiltingUp"
  bool SiltingUpIsStorage = false;       // the grid found is "SurfStorSiltingUp"
  // With a silting-up direct runoff and surface routing on: "SurfStorSiltingUp", the surface water
  // that surface routing left at the end of the previous sub-step of the same time step (bound at
  // the first step; silting-up itself takes up what is left after the last sub-step).
  const Matrix* RoutedSurfaceStorage = nullptr;
  int SubstepOfStep = 0;  // 1..S: the sub-step of the current time step
  Matrix* GlacierFraction = nullptr;     // "GlacierizedCells" or "ice_firn"
  Matrix* GlacierFractionOld = nullptr;  // "GlacierizedCellsOld"
  Matrix* HruGrid = nullptr;
  Matrix* MasterHruGrid = nullptr;

  // --- Own grids and stacks (registered in the grid store; stacks [row][column][0..L]) --------
  Matrix3D Theta, HydraulicHeads, GeodeticHeads, QDown, SoilTemperature;  // m3/m3, m, m, m/s, degC
  Matrix ThetaPlane, HydraulicHeadsPlane, GeodeticHeadsPlane, QDownPlane, SoilTemperaturePlane;
  Matrix GroundwaterDistance;  // m, negative below the surface
  Matrix GroundwaterLevel;     // layer holding the groundwater table
  Matrix ThetaInGwLevel;
  Matrix Baseflow, PondingStorage, QDownExt, SB1Grid, MeanThetaInRootZone, IrrigationAmounts, MaxPumping, SBLowGrid,
      SBHighGrid, OwnETR2ETP, GWTableExtern, Balance, TangensBeta, SB2Grid, MacroporeInfiltration, NumberOfSubsteps,
      RootGrid, GroundwaterRecharge, CapillarUprise, Percolation, DirectFlow, Interflow, InfiltrationExcess,
      TotalInfiltration, InfiltrationSaturation, FrozenSoilInGroundwater, ThawDepth, DrainageFlow, DrainageLevel,
      OwnTLowerBoundary;
  std::vector<int> OwnGridIndices;  // store entries this submodel registered

  // --- Glacier records per subbasin 0..N ------------------------------------------------------
  struct GlacierRecord {
    bool HasGlacier = false;
    double FractionSum = 0;
    double SoilCount = 0;  // count of non-glacierized cell area
  };
  std::vector<GlacierRecord> GlacierRecords;

  // --- Wiring and run-time switches ----------------------------------------------------------
  int GroundwaterSwitch = 0;  // 1 when the groundwater model is on; set by the run before InitTracerGrids
  // Set by the run when evapotranspiration gives one rate per cell (Hamon, Wendling, Haude): the
  // columns take the bare share (1 - coverage of land-use layer 1) of "pot_transpiration1" as
  // potential soil evaporation besides "potential_evaporation", as the covered share transpires.
  bool BareSoilTakesTheRate = false;
  bool InterceptionFirst = false;
  int ImmediateRunoff = 0;
  bool DumpMode = false;
  bool CloseAfterDump = false;
  bool RepairAfterDump = false;
  long MaxDumpFiles = 0;   // 0: no limit
  int InstanceNumber = 0;  // region number of the run
  // Runoff per tracer and subbasin, mm per step: total, direct runoff, interflow, baseflow.
  PerTracerArray Qg;
  PerTracerArray QD;
  PerTracerArray QI;
  PerTracerArray QBb;
  RiverflowTable Riverflow;  // 0..N, only with the groundwater model
  // Outflows of the linear storages of direct runoff and interflow per tracer and subbasin, mm per
  // step; also their state for the next step.
  PerTracerArray QDd;
  PerTracerArray QIi;
  // Flow-time zones of direct runoff and interflow, [tracer][subbasin 1..N][zone 1..maxzeit].
  FlowTimeZoneArray zoneFZT_QD;
  FlowTimeZoneArray zoneFZT_QI;
  std::vector<double> maxzeit;     // flow-time zones per subbasin, 0..N
  bool FlowTimesMended = false;    // a flow time of 0 or less has been reported
  std::vector<int> OutputIndices;  // store entries of the grids written each step, looked up once
  // River exchange (groundwater model on; the river grids only with surface-water interaction).
  Matrix* RiverDepth = nullptr;        // m below the surface; not owned
  Matrix* RiverWidth = nullptr;        // m
  Matrix* RiverLinks = nullptr;        // zone code of the subbasin whose river the cell drains to
  Matrix* Kolmation = nullptr;         // leakage coefficient of the river bed, 1/s
  Matrix* AquiferThickness = nullptr;  // "aquifer_thickness_1" of the groundwater model, m
  Matrix RiverInfiltration;            // "river_infiltration", mm per sub-step
  Matrix RiverExfiltration;            // "river_exfiltration", mm per sub-step

  // Work of the soil-column step (unsaturated_zone_model_step.cpp): solver settings, the water input
  // grid and one column per thread; made at the first RunStep.
  std::shared_ptr<SoilStepWorkspace> StepWork;

  // --- Tracers in the soil columns (unsaturated_zone_model_solute.cpp); empty without tracers ---
  std::vector<Matrix3D> SoluteStore;        // 1..T "concstor_tracer_<k>_unsatzon_model": per layer 0..L an
                                            // amount (mm times concentration), a concentration when evaporating
  std::vector<Matrix> ConcQD, ConcQI;       // 1..T "_CONC_QD_<k>_", "_CONC_QI_<k>_": concentration of the sub-step
  std::vector<Matrix> ConcQB;               // 1..T concentration of the cell's baseflow of the sub-step
  std::vector<Matrix*> SoluteInput;         // 1..T concentration of the water reaching the soil; not owned
  std::vector<Matrix*> GwTracerStore;       // 1..T groundwater layer 1 (groundwater model on); not owned
  std::vector<bool> GwTracerStoreRead;      // 1..T: that store holds the state an earlier run wrote
  // Surface water of silting-up and surface routing, 1..T, bound at the first step (surface routing
  // is built after this submodel): the concentration of the water left on the surface
  // ("concstor_tracer_<k>_SiltingUpModel"), of silting-up's direct runoff ("concflux_tracer_<k>_
  // SiltingUpModel", silting-up on), and a copy, taken at the start of every step, of the
  // concentration of the water silting-up lets infiltrate (before surface routing overwrites it).
  std::vector<const Matrix*> SurfaceWaterConc, SiltingDirectConc;
  std::vector<Matrix> InfiltratingConc;
  void BindSurfaceTracers();
  void TakeInfiltratingConcentration();
  std::vector<PointBuffer> SolutePoints;    // 1..T point files of the control cell
  SoilSoluteSettings SoluteSettings;        // what the columns need; a private decay per sub-step
  std::vector<int> SoluteGridIndices;       // store entries of the concentration grids
  // Second set-up stage of the tracers: tables, stores (initial or read in read mode 1), grids.
  void InitSoluteGrids(OutputRegistry* registry, int capacity);
  void MakeSolutePointFile(int k);
  // Companion grid of each store: at set-up the groundwater layer's concentration (also into the
  // groundwater model's layer 1), every step the top layer's.
  void ShowTopLayerConcentration(bool at_set_up);
  // Stores and input concentrations of a cell into the thread's column (after the river is known),
  // and the stores and outflow concentrations back.
  void GatherSolute(long row, long col, SoilColumn& c) const;
  void ScatterSolute(long row, long col, const SoilColumn& c);
  // A cell's tracer loads of the sub-step into its subbasin's zones and into baseflow[k], the
  // baseflow record of tracer k for subbasin i (or a copy of it that is stored back afterwards);
  // baseflow has entries 0..TracerCount.
  void DeliverCellTracers(long row, long col, int i, int zone, double g, double w, std::span<ZoneRecord> baseflow);
  void AppendSolutePoints(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void FlushSolutePoints();
  void ReleaseSoluteGrids();

 private:
  // Code 57 when the array or its water entry has not been built.
  PerTracerArray* Checked(PerTracerArray& array, const char* name);

  // Runoff concentration (unsaturated_zone_model_runoff.cpp).
  // Calls f(row, column, subbasin index, relative cell area) for every active cell of this instance.
  void ForEachActiveCell(const std::function<void(long, long, int, double)>& f);
  void AdvanceFlowTimeZones();
  void ConcentrateSubbasins();
  void ConcentrateTracers(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  void EndStatisticsStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  // Start of a step besides the tables' own: the baseflow records when the QB table writes no
  // file, and the tracer tables.
  void BeginRunoffStep();
 public:
  // Adds a cell's baseflow value (mm per step) of the sub-step to z, the QB record of its subbasin
  // (or a copy of it that is stored back afterwards), as the QB table adds it; the records sum it
  // also when the table writes no file, since QBb is taken from them.
  void AddBaseflow(ZoneRecord& z, long row, long column, double value, double weight) const;
  bool BaseflowTableWrites() const;
  // The baseflow of the soil share of an active cell (mm of the step); S: sub-steps of the step.
  double CellBaseflow(long row, long column, double S) const;
  // The hand-over of one subbasin's cells (row-major) at the end of a sub-step: direct runoff and
  // interflow into its flow-time zones, tracer loads, baseflow records. It touches only that
  // subbasin's records, so subbasins may run on different threads; tracer_records is the
  // thread's scratch for the tracers' baseflow records.
  void DeliverSubbasin(int i, std::span<const ActiveCellIndex::Cell> cells, double S,
                       std::vector<ZoneRecord>& tracer_records);

 private:
  void WriteStepGrids();
  // The record shows value as the subbasin value: count and weight the area fraction a, sum a*value.
  static void ShowSubbasinValue(ZoneRecord* record, double value);
  // Zone record of subbasin i of a statistics table; null without the table.
  ZoneRecord* StatisticsRecord(StatTable table, int i);

  // Second set-up stage (unsaturated_zone_model_tracer_grids.cpp): initial baseflow and Qg.
  void InitialRunoff();
  // With the groundwater model: river grids, GWIN and GWEX tables and the river-flow table.
  void SetUpRiverExchange();
  // The storage section bound to the arrays of this run (unsaturated_zone_model_storage.cpp).
  UnsatzonStorageSection StorageSection();
  // End of the run (unsaturated_zone_model_finish.cpp): the model-end lines of the run log.
  void WriteModelEndReport();
  void WriteControlPointReport();
  // Flushes the point buffers of the control cell when it lies in this instance.
  void FlushPointBuffers();
 public:
  // One WARNING at the end of the run (FinishRun) when any column's iteration ended above the
  // tolerance (or a column kept its state after a non-finite result): how many column-steps, on
  // how many time steps, and the largest change left with its cell and date; the run log lists
  // each of them. Once: the totals start again afterwards.
  void ReportUnconvergedColumns();
  // End of a sub-step: one line per layer file of the control cell (q_down, theta, hydraulic heads,
  // soil temperatures with the heat model), then every full buffer is written.
  void AppendPointLines(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);

 private:

  // Set-up steps, in the order of the constructor.
  void ReadSection(std::FILE* file);
  // The clay layer's conductivity (m/s) within its range; line_start: the offset of its line.
  void RequireClayKsat(std::FILE* file, long line_start);
  void ReadSubbasinBlock(std::FILE* file);
  void CheckControlPoint();
  void ReadHeatTransfer();
  void ReadTuning();
  void ReadPermafrost();
  void ReopenControlFile();
  void CloseControlFileChecked();
  void ApplySoilHeatDefaults();
  void LinkGrids();
  void MakeStatistics(StatTable t, const char* title, int precision);
  void MakeEarlyStatistics();
  void MakeLateStatistics();
  // A WARNING for each output grid of the section with a write code that this configuration never
  // makes (pond, drainage and irrigation grids at construction; with river_exchange_known, the river
  // exchange grids, which need the groundwater model).
  void WarnOfGridsNeverMade(bool river_exchange_known);
  void RegisterOwnGrids();
  void RegisterStateGrids();
  void ComputeGeodeticHeads();
  void ComputeColdStart(bool distance_from_file);
  void MakeLowerTemperatureBoundary();
  // Water of a column's layers, m: with the water contents of "theta", or saturated.
  double ColumnWater(long row, long column, bool saturated) const;
  void RegisterFollowingGrids();
  void MakeGlacierRecords();
  void MakePointFiles();
  void ReportStartOfRun();
  void LinkHruGrids();
  void BuildMethodTag();
  // Lake cells (unsaturated_zone_model_lakes.cpp): reads the lake switch and method of the section
  // and saturates the lake cells; with method 2 also lowers their elevation by the maximum ponding
  // and clears slope, drainage level and irrigation of the saturated ones.
 public:
  void InitLakeModel(const std::string& section);
  // Whether an active cell is a lake cell of the set-up: a "lake_codes" value of 0 or more.
  bool IsLakeCell(long row, long column) const;

 private:
  void SaturateLakeCells();

  // Registers a grid or stack in the next free store entry (code 12 when none is left).
  int Register(const std::string& file_name, Matrix* data, Matrix3D* stack, const std::string& name, int write_code);
  // A grid of the model geometry holding value in the active cells and nodata elsewhere.
  Matrix ActiveGrid(double value);
  // A stack of L levels, zero.
  Matrix3D NewStack();
  // Reads a stack and checks its levels (code 13).
  void ReadStateStack(const OutputName& name, Matrix3D& target);
  // The water contents of a warm start: each within [theta_r, theta_s] of its soil and layer (with
  // a rounding tolerance), every value finite; code 71 naming the file, cell and layer otherwise.
  void CheckThetaStack();
};

// Name of the glacier-resizing table beside the SB_2 table: a.b becomes a_immo.b; a name without a
// '.' in its file-name part gets "_immo" appended.
std::string ImmobilisedTableName(const std::string& sb2_name);
