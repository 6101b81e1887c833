#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/landuse_record.h"
#include "framework/matrix.h"
#include "framework/submodel_frame.h"
#include "framework/zonal_statistic.h"
#include "surface/interception_bucket.h"

// Interception storage per vegetation layer. Its section is "[interception_model]"; a method above
// 10 makes interception run before snow (InterceptionFirst).
//
// Source files by phase: interception_model.cpp (section, bound and registered grids, statistics
// tables, flush, release), interception_model_step.cpp (the time step and its cell loop); the
// bucket of one cell is in interception_bucket.cpp.
class interzeptionsmodellklasse : public teilmodellklasse {
 public:
  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  interzeptionsmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                            const std::string& module_name, const std::string& control_file_path, GridStore* store,
                            const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // Tracer grids of interception; nothing (null) while off.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  void ReleaseTracerGrids() override;
  // The step; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Writes the buffered statistics rows.
  virtual void FlushStatistics();
  // The interception method (1, 2, 11 or 12); 0 while off.
  virtual int GetInterceptionMethod() const { return FlowControlParameter > 0 ? method : 0; }
  // Frees grids and statistics, then the base release.
  void Release() override;

  // Settings of the section.
  int method = 0;
  int vegetationLayers = 1;  // L; layers 1..L from the top down, 0 the totals of the cell
  std::vector<std::string> throughfallFiles, evaporationFiles, storageFiles;     // 0..L
  std::vector<std::string> throughfallTables, evaporationTables, storageTables;  // 0..L
  int throughfallWriteCode = 0, evaporationWriteCode = 0, storageWriteCode = 0;
  int throughfallStatCode = 0, evaporationStatCode = 0, storageStatCode = 0;
  double maxLayerThickness = 0;  // mm per unit of leaf area index, where the land-use table gives no capacity
  int readGrid = 0;              // 1: the storage grids are read from their files at set-up

  // Registered grids of layers 0..L (mm per step) and their store entries.
  std::vector<Matrix> Storage, Evaporation, Throughfall;
  std::vector<int> storageIndex, evaporationIndex, throughfallIndex;

 private:
  // One statistics table with its own zone accumulators.
  using Table = OwnedZoneTable;

  void ReadSection(std::FILE* f);
  void BindInputs();
  void RegisterOutputs();
  std::unique_ptr<Table> NewTable(const std::string& file, int statcode, const std::string& title);
  bool Active(long i, long j) const;
  int ZoneIndexOf(long i, long j) const;
  double GlacierFractionAt(long i, long j) const;
  // The bucket capacity (mm) of layer k in the cell, from the land-use table or maxLayerThickness.
  double CapacityAt(int k, long i, long j) const;
  // The bucket of the cell (i, j); cell and tracers are the work of the calling thread.
  void ComputeCell(long i, long j, std::span<InterceptionLayer> cell, std::span<InterceptionTracer> tracers);
  // Adds the cell to the row sums of the statistics tables (row i).
  void AddCellStatistics(long i, long j, std::span<const InterceptionLayer> cell, double weight, bool zeros);
  // Calls f with every statistics table (layers and tracers).
  template <typename F>
  void ForEachTable(F&& f);

  std::vector<std::unique_ptr<Table>> evaporationStats, storageStats, throughfallStats;  // 0..L

  // Bound grids of other components (not owned). Layers 1..L, or 0..L for the evapotranspiration grids.
  std::vector<const Matrix*> landuse_, lai_, coverage_;
  std::vector<Matrix*> potTranspiration_;
  std::vector<const Matrix*> potInterception_, realTranspiration_;
  const Matrix* waterInput_ = nullptr;
  const Matrix* elevation_ = nullptr;
  const Matrix* glacier_ = nullptr;
  const Matrix* regions_ = nullptr;
  const Matrix* hruGrid_ = nullptr;
  const Matrix* hruMaster_ = nullptr;
  const std::vector<LanduseRecord>* landuseTable_ = nullptr;

  std::vector<InterceptionLayer> cell_;  // the shape of the work of a cell, 0..L (copied per thread)
  // Tracers: concentration of the incoming water per tracer 1..T (not owned), the decay per step
  // (kept here, not in the shared records), and the work of the cell, tracer k at k - 1.
  std::vector<const Matrix*> tracerInputs_;
  std::vector<double> tracerDecay_;
  std::vector<InterceptionTracer> cellTracers_;
  void AddTracerStatistics(long i, long j, std::span<const InterceptionLayer> cell, double weight);
};
