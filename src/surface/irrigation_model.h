#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/irrigation_rule.h"
#include "framework/matrix.h"
#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"
#include "framework/zonal_statistic.h"
#include "surface/irrigation_supply.h"

// Irrigation of the cells by the rule of their irrigation code, with water from groundwater or from
// the rivers and reservoirs of discharge routing. Its section is "[irrigation]". Irrigation needs
// discharge routing: the routing arrays it is wired with must exist while it is on (code 60).
//
// Each step gives every cell its amount by its rule, caps groundwater at "Max_Pumping", shares the
// surface-water demand of every subbasin out among reservoirs and rivers, scales the
// surface-water cells of short subbasins to what is there, and adds the amount to "precipitation".
class irrigationclass : public teilmodellklasse {
 public:
  static constexpr int kRoutingMissing = 60;
  // Origins of a rule's water.
  static constexpr int kFromGroundwater = 1;
  static constexpr int kFromSurfaceWater = 2;

  // zones: the unsaturated zone's ranked zone list, whose subbasins the demand record follows. The
  // rule table comes with the settings and is kept for the run. out_code receives 0 or the code of
  // a failed own set-up (103 for an exception that is no code); failures of the section frame are
  // thrown.
  irrigationclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                  const std::string& module_name, const std::string& control_file_path, GridStore* store,
                  const GeneralSettings& settings, int spin_up, const HruList* hrus, const RankedZones& zones);

  // Surface-water demand per subbasin (entries 0..n): the sums of the step's surface-water amounts;
  // null while off.
  virtual IrrigationDemand* GetIrrigationDemand();
  // Kept while on (table may be null).
  virtual void SetRiverflowTable(RiverflowTable* table);
  virtual void SetUnsatzonQg(PerTracerArray* qg);
  // Binds the unsaturated zone's tracer storage grids "concstor_tracer_<i>_unsatzon_model"
  // (code 33 when one is missing).
  virtual void LinkTracerStorage();
  // Routing arrays, kept while on; a null array while on stops the run with code 60.
  virtual void SetMaxIrrigation(PerTracerArray* max_irrigation, PerTracerArray* max_irrigation_from_reservoirs);
  virtual void SetRoutingTarget(RoutingTargetArrays* target);
  virtual void SetAbfrel(AbfrelArrays* abfrel);

  // Tracer grids of irrigation and the input concentrations "concflux_tracer_<i>_input"; nothing
  // (null) while off.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  void ReleaseTracerGrids() override;
  // The step; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Writes the buffered statistics rows.
  virtual void FlushStatistics();
  // Frees the statistics (writing their last rows), then the base release.
  void Release() override;

  // Off, or inert during a spin-up run.
  bool Inert() const { return IsOff() || SpinUp; }
  int RuleCount() const;
  // Subbasin index (1..n) of a cell; 0 for a cell of zone 0 or of a code the subbasins do not know.
  int SubbasinOf(long row, long column) const;

  const IrrigationTable* Rules = nullptr;  // entry 0 holds the number of rules; not owned
  RankedZones Subbasins;                   // copy of the unsaturated zone's ranked zones
  // Per subbasin 0..n: the step's sums of the amounts from groundwater and from surface water
  // (weight count, weighted sum, weight sum) with zone codes and area fractions (entry 0: domain
  // area, km2). The surface-water sums are the demand record that discharge routing reads and
  // rewrites; the statistics tables keep their own copies.
  std::vector<ZoneRecord> GroundwaterSums;
  IrrigationDemand SurfaceWaterDemand;
  SurfaceWaterShares LastShares;  // of the last step, for the look of tests and the report
  // Wired arrays; not owned.
  PerTracerArray* Qg = nullptr;
  RiverflowTable* Riverflow = nullptr;
  PerTracerArray* MaxIrrigation = nullptr;
  PerTracerArray* MaxIrrigationFromReservoirs = nullptr;
  RoutingTargetArrays* RoutingTarget = nullptr;
  AbfrelArrays* Abfrel = nullptr;
  std::vector<const Matrix*> TracerStorage;  // 1..TracerCount; entry 0 unused
  std::vector<const Matrix*> TracerInput;    // "concflux_tracer_<i>_input", 1..TracerCount

  // Grids bound at construction; not owned.
  Matrix* Precipitation = nullptr;
  const Matrix* IrrigationCodes = nullptr;
  const Matrix* MaxPumping = nullptr;
  Matrix* IrrigationAmounts = nullptr;
  const Matrix* SoilMoisture = nullptr;
  const Matrix* SoilMoistureLow = nullptr;
  const Matrix* SoilMoistureHigh = nullptr;
  const Matrix* EtRatio = nullptr;
  const Matrix* RootDepth = nullptr;
  int IrrigationAmountsIndex = 0;

  std::string GroundwaterFile, SurfaceWaterFile;
  int GroundwaterWriteCode = 0, SurfaceWaterWriteCode = 0;

 private:
  // A statistics table with its own zone records.
  struct Table {
    std::vector<ZoneRecord> zones;
    std::unique_ptr<zonalstatistic> writer;
  };
  // Logs that irrigation needs routing, with the line naming the missing array, and throws 60.
  [[noreturn]] void RoutingMissing(const char* array_line);
  void ReadSection();
  void BindGrids();
  std::unique_ptr<Table> NewTable(const std::string& file, int statcode, const std::string& title);
  // The rule of a cell, or null when its code names none (or a rule of a method below 1).
  const IrrigationRule* RuleOf(long row, long column) const;
  // Step parts: amounts per cell, surface-water shares, water input and tracers, outputs.
  void ComputeAmounts(std::int64_t month, std::int64_t day);
  void ShareOutSurfaceWater();
  void AddToPrecipitation();
  void WriteOutputs();
  double CellWeight(long row, long column) const;

  std::unique_ptr<Table> GroundwaterTable, SurfaceWaterTable;

  // One cell's part of the subbasin sums: its subbasin, the origin of its rule's water (0 for a
  // cell without rule), its amount (mm) and its cell weight.
  struct CellSumTerm {
    int subbasin = 0;
    int origin = 0;
    double amount_mm = 0;
    double weight = 0;
  };
  // Adds terms[0..n) to their subbasins' groundwater sums and surface-water demand.
  void AddTermSums(const CellSumTerm* terms, std::size_t n);
  // The terms of the rows first..last, each row from rowTermStart_ on in cell order, with
  // rowTermCount_ terms: the cells are computed in parallel over rows, and the subbasins' sums
  // are then taken serially in cell order (routing reads them, so their last bits must not depend
  // on the thread count).
  std::vector<CellSumTerm> cellTerms_;
  std::vector<std::size_t> rowTermStart_;
  std::vector<std::size_t> rowTermCount_;
};
