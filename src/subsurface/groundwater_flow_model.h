#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/soil_type_record.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_record.h"
#include "subsurface/groundwater_aquifer.h"

// Head difference (m) that drives leakage from a lower layer into the layer above, clamped to
// [-1, 1]: h_u, h_l the heads of the upper and lower layer, top_l the upper limit of the lower one.
// An unconfined lower layer under a higher upper head takes water down only to its top.
double LeakageHeadDifference(double h_u, double h_l, double top_l);

// Two-dimensional multi-layer groundwater flow below the soil columns. Its section is
// "[groundwater_flow]"; its flow control parameter switches the unsaturated zone's groundwater model.
// Layer 1 is the groundwater of the soil columns: its head is imposed from "groundwater_distance" at
// every sub-step, and its drop by lateral flow leaves as "baseflow".
//
// Split by topic: groundwater_flow_model.cpp (set-up: section, grids, initial heads, control-point
// file, lake check), groundwater_flow_model_step.cpp (sub-step: leakage, start heads, solution loop,
// flows, baseflow, balances, control point), groundwater_flow_model_outputs.cpp (grids, flush,
// release); the solvers are groundwater_solvers.{h,cpp}.
class gwflowclass : public teilmodellklasse {
 public:
  static constexpr long kBufferBytes = 2097152;  // control-point buffer
  static constexpr double kOutsideGrid = -8888;  // control-point value of a neighbour off the grid
  static constexpr int kBadControlRow = 8;
  static constexpr int kBadControlColumn = 9;
  static constexpr int kCloseError = 11;
  static constexpr int kNoFreeGrid = 12;
  static constexpr int kOpenError = 28;
  static constexpr int kControlPointCreateError = 62;
  static constexpr int kControlPointAppendError = 65;
  static constexpr int kLakeError = 214;

  // zones: the unsaturated zone's ranked zone list; substeps: sub-steps per model step. out_code
  // receives 0 or the code of a failed own set-up (103 for an exception that is no code); failures
  // of the section frame are thrown.
  gwflowclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
              const std::string& module_name, const std::string& control_file_path, GridStore* store,
              const GeneralSettings& settings, int spin_up, const HruList* hrus, const RankedZones& zones,
              int substeps);
  ~gwflowclass() override;

  // Per-layer tracer grids and the decay factors of radioactive tracers per sub-step; nothing
  // (null) while off or without tracers.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  void ReleaseTracerGrids() override;
  // Kept while on.
  virtual void SetRiverflowTable(RiverflowTable* table);
  virtual void SetUnsatzonQg(PerTracerArray* qg);

  // Per step; nothing while off. BeginStep starts the step, RunStep is one sub-step of the
  // groundwater solution, WriteGrids writes baseflow, layer grids and statistics after the sub-steps.
  virtual void BeginStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  virtual void WriteGrids(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Flushes the statistics and the control-point flux buffer.
  virtual void FlushStatistics();
  // Writes the control-point fluxes and frees the grids, then the base release.
  void Release() override;
  // Reads "[lake_model]": its flow control and initialisation method (only with "lake_codes").
  virtual void ReadLakeParameters(const std::string& section);
  // Appends rows 0..counter-1 of the control-point buffer to path and empties it; code 65 when the
  // file cannot be opened.
  virtual void WriteControlPointFluxes(const std::string& path, long& counter, const std::vector<double>& rows);

  // Parallel passes of the sub-step (public for the tests).
  void LeakageRows();
  void StartStepHeads();
  void PrepareLayers();
  // The per-layer solution loop: sweeps (method 1) or one row solution (method 2); returns the
  // number of iterations made.
  int SolveLayer(int k);
  void FinishLayers();
  void ExportBaseflow();
  void FlowBalanceRows(int k);
  void FillControlPointRow();
  // Number of oscillating cells of layer k; their summed and largest |change| go to the members.
  double CountOscillations(const Matrix& h, const Matrix& h_old, const Matrix& h_oo);

  // --- Settings of "[groundwater_flow]" ------------------------------------------------------
  int solverMethod = 0;  // 1 relaxation, 2 row by row, else nothing is solved
  int maxiter = 0;
  double maxerror_allowed = 0;  // m
  double alpha = 1;
  double sorParameter = 1;
  bool selfEstimateRelaxation = false;
  int gridReadParameter = 0;  // 1: initial heads from files
  int layerCount = 0;
  int controlRow = 0;
  int controlColumn = 0;
  std::string controlPointFile;
  int usePondFlag = 0;
  bool usePond = false;
  int lakeFlowControl = 0;
  int lakeInitMethod = 0;
  // Per layer 1..layerCount: output names and write codes.
  std::vector<std::string> HeadFile, OldHeadFile, FlowXFile, FlowYFile, BalanceFile;
  std::vector<int> HeadCode, FlowXCode, FlowYCode, BalanceCode;

  // --- Grids of other components (not owned) --------------------------------------------------
  Matrix* Elevation = nullptr;  // m
  Matrix* Recharge = nullptr;   // looked up, not used
  Matrix* GwDistance = nullptr;  // m, negative below the surface
  Matrix* SoilTypes = nullptr;
  Matrix* BaseflowGrid = nullptr;  // overwritten every sub-step, m/s
  Matrix* Ponding = nullptr;       // mm, with usePond
  Matrix* SiltingStorage = nullptr;  // "SurfStorSiltingUp", mm
  Matrix* LakeCodes = nullptr;
  const Matrix* MPIRegions = nullptr;
  const Matrix* MPIHelper = nullptr;
  std::vector<Matrix*> Thickness, Kx, Ky, StorageCoeff, FixedHead, FixedFlux, Kolmation;  // 1..n

  // --- Own grids, per layer 1..layerCount -----------------------------------------------------
  std::vector<Matrix> Head, HeadOld, HeadOldOld, HeadPrev, TransX, TransY, FlowX, FlowY, BalanceGrid, Leakage,
      UpperLimit;
  std::vector<int> OwnGridIndices;
  AquiferDomain Domain;  // the solvers' view of the grids

  // --- Per-sub-step results ----------------------------------------------------------------------
  double LastError = 0;     // of the last solution loop
  double LastOmega = 0;     // mean relaxation factor of the last sweep
  double OscillationSum = 0;
  double OscillationMax = 0;
  int InstanceNumber = 0;
  long FirstAllocRow = 1;  // row range of the allocations: active rows widened by one
  long LastAllocRow = 0;

  // --- Control point ----------------------------------------------------------------------------
  bool ControlPointOn = false;
  long ControlCapacity = 0;  // rows
  long ControlCounter = 0;
  std::vector<double> ControlRows;  // per row: year, month, day, hour, then 6 per layer

  // --- Tracers: private decay factor per sub-step (the shared record keeps routing's) ----------
  std::vector<double> DecayPerSubstep;  // 0..TracerCount
  // Storage per tracer and layer [i][k], concentration grid per tracer [i].
  std::vector<std::vector<Matrix>> TracerStorage;
  std::vector<Matrix> TracerConcentration;
  // Concentration per zone of every tracer and layer [i][k].
  struct LayerTracerTable {
    std::vector<ZoneRecord> zones;
    std::unique_ptr<zonalstatistic> table;
  };
  std::vector<std::vector<std::unique_ptr<LayerTracerTable>>> LayerTracerTables;
  // Mixes the tracers of every layer with the water exchanged in the sub-step (upwind, from the
  // stores of the start of the sub-step) and adds the concentrations to the layers' tables.
  void MixTracers();
  std::vector<Matrix> TracerMixed;  // per layer, work of MixTracers
  int ZoneIndexOf(long r, long c) const;
  void MakeLayerTracerTable(int i, int k, OutputRegistry* registry, int capacity);

  RankedZones Subbasins;
  RiverflowTable* Riverflow = nullptr;  // not owned
  PerTracerArray* Qg = nullptr;         // not owned
  bool SetUpComplete = false;
  const SoilTable* Soils = nullptr;  // shared with the set-up object

 private:
  void ReadSection(std::FILE* file);
  void ReadUsePondFlag(std::FILE* file);
  void LookUpGrids();
  void SetLayerOneThickness();
  void RegisterHeads();
  void RegisterWorkingGrids();
  void MakeControlPointFile();
  void BuildDomain();
  int RegisterOwn(const std::string& file_name, Matrix* data, const std::string& name, int write_code);
  Matrix* Optional(const std::string& name);
  double HeadFromTable(long r, long c) const;
};
