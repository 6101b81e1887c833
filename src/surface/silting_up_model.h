#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/landuse_record.h"
#include "framework/matrix.h"
#include "framework/soil_type_record.h"
#include "framework/submodel_frame.h"
#include "framework/zonal_statistic.h"
#include "surface/silting_up_cell.h"

class ExpressionParser;

// Silting-up (crusting) of the soil surface. Its section is "[SiltingUpModel]". In every step the
// water arriving at the soil surface (plus the surface storage while surface routing runs) is split
// into the part that may infiltrate, left in the water-input grid, and a direct runoff
// ("DirectRunoffSiltingUp"). The crust comes from fixed formulas (methods 1 and 2) or from the
// expressions of a "SiltingUpExpressions" block evaluated by ExpressionParser (method 3).
//
// Source files by phase: silting_up_model.cpp (set-up, grids, statistics, tracers, release),
// silting_up_model_section.cpp (the section with its subbasin and expression blocks),
// silting_up_model_step.cpp (the step and its parallel cell loop); the physics of one cell are in
// silting_up_cell.cpp.
class siltingupclass : public teilmodellklasse {
 public:
  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  siltingupclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                 const std::string& module_name, const std::string& control_file_path, GridStore* store,
                 const GeneralSettings& settings, int spin_up, const HruList* hrus);
  ~siltingupclass() override;

  // Stores the flag and binds the water input (interception runs before snow when true).
  virtual void SetInterceptionFirst(bool first);
  // Binds the water input once: the first existing of "snowcover_outflow", "throughfall0",
  // "precipitation" with interception first, else of "throughfall0", "snowcover_outflow",
  // "precipitation"; none: code 33.
  void SelectInputGrid(bool first);
  // Tracer grids of silting-up and their input concentrations; nothing (null) while off.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  void ReleaseTracerGrids() override;
  // The step; nothing while off. Code 403 (after the cell loop) when an expression fails.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Writes the buffered statistics rows.
  virtual void FlushStatistics();
  // Frees grids and statistics, then the base release.
  void Release() override;

  bool InterceptionFirst = false;

  // Settings of the section.
  int method = 1;  // 1, 2 or 3; any other value behaves as 1
  SiltingUpParameters parameters;
  std::vector<double> minRainPause;  // days, per subbasin index 1..n
  std::vector<int> listedCodes;      // per subbasin index: its code, -1 repeating the one before, 0
  std::vector<std::string> expressions;
  std::string dispositionTableName, directRunoffTableName;
  int dispositionStatCode = 0, directRunoffStatCode = 0;
  std::string gridFiles[5];  // disposition, rain pause, kinetic energy, time since tillage, direct runoff
  int gridWriteCodes[5] = {0, 0, 0, 0, 0};
  int readGrid = 0;

  // Owned grids in the order of gridFiles, and their store entries.
  enum OwnGrid { kDisposition, kRainPause, kKineticEnergy, kTillage, kDirectRunoff };
  Matrix Grids[5];
  int GridIndices[5] = {0, 0, 0, 0, 0};

  // Whether "SurfaceRoutingWeights" existed at the first step: then "SurfStorSiltingUp" is carried.
  bool SurfaceRoutingPresent = false;

 private:
  using Table = OwnedZoneTable;
  // The water of one cell on its way through the step (see ComputeCell).
  struct CellWork;

  void ReadSection(std::FILE* f);
  void ReadStatisticsLine(std::FILE* f, std::string& name, int& code, const std::string& item);
  void ReadSubbasinBlock(std::FILE* f);
  [[noreturn]] void SubbasinBlockError(const std::string& text);
  void ReadExpressionBlock(std::FILE* f);
  void BindInputs(const GeneralSettings& settings);
  void RegisterOutputs();
  std::unique_ptr<Table> NewTable(const std::string& file, int statcode, const std::string& title);

  bool Active(long i, long j) const;
  bool IsMasterCell(long i, long j) const;
  int ZoneIndexOf(long i, long j) const;
  // The cell computation; false when a method-3 expression failed (the message has been logged).
  bool ComputeCell(long i, long j, ExpressionParser* parser);
  // Evaluates expressions [first, last) with the parser for cell (i, j); false (logged once,
  // naming the section, the expression, the cell and the date) on an error result or when an
  // expression assigns a quantity (V, W, X, Y, Z) a value it cannot take.
  bool EvaluateExpressions(ExpressionParser& parser, std::size_t first, std::size_t last, long i, long j);
  // Logs the FATAL entry of a failed expression once per run (any thread).
  void LogExpressionFailure(const std::string& text);
  void CopyFromMaster(long i, long j);
  // Adds the cell to the row sums of the zone tables (row i).
  void AddCellStatistics(long i, long j);
  // The tracers' zone sums of the cell's direct runoff (one thread, cell by cell).
  void AddTracerSums(long i, long j);

  std::unique_ptr<Table> dispositionStats_, directRunoffStats_;
  std::size_t firstVExpression_ = 0;  // index of the first expression holding "V="
  bool firstStepDone_ = false;
  int failure_ = 0;  // 403 once an expression failed in this step
  bool failureLogged_ = false;

  // Bound grids of other components (not owned).
  Matrix* waterInput_ = nullptr;
  Matrix* surfaceStorage_ = nullptr;
  const Matrix* elevation_ = nullptr;
  const Matrix* soilTypes_ = nullptr;
  const Matrix* regions_ = nullptr;
  const Matrix* hruGrid_ = nullptr;
  const Matrix* hruMaster_ = nullptr;
  std::vector<const Matrix*> landuse_, coverage_;  // layers 1..N
  int landuseLayers_ = 1;
  const std::vector<LanduseRecord>* landuseTable_ = nullptr;
  const SoilTable* soilTable_ = nullptr;
  std::vector<const Matrix*> tracerInputs_;  // input concentration per tracer 1..T
};
