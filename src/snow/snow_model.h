#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/landuse_record.h"
#include "framework/matrix.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"
#include "framework/zonal_statistic.h"
#include "snow/glacier_list.h"
#include "snow/snow_pack.h"

// Snow accumulation and melt of every cell by one of fourteen methods. Its module name, its
// control-file section and its section of the storage content file are "snow_model".
//
// Source files by phase: snow_model.cpp (object, section [snow_model]), snow_model_grids.cpp
// (bound and registered grids, initial state, statistics tables), snow_model_handovers.cpp
// (getters, setters, seasonal factors, lakes, tracers), snow_model_step.cpp (time step and cell
// loop), snow_model_state.cpp (state section, flush, release); the pack of one cell is in
// snow_pack.cpp. The glacier part: snow_model_glacier_setup.cpp ([ice_firn], glacier grids),
// snow_model_glacier_list.cpp (glacier list, bands, yearly update, mass-balance correction),
// snow_model_glacier_step.cpp (glacier cells, statistics, runoff, yearly evaluation); the melt of
// one glacier cell is in glacier_melt.cpp.
class schneemodellklasse : public teilmodellklasse {
 public:
  // A glacier lying in more than one subbasin.
  static constexpr int kGlacierInTwoSubbasins = 84;
  static constexpr int kBadGlacierSetUp = 80;

  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  schneemodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                     const std::string& module_name, const std::string& control_file_path, GridStore* store,
                     const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // One pack of one cell in one step or part of it (see snow::CalcSnowCell), with the inputs of
  // cell (row, column) of the bound grids. Returns the potential melt, mm.
  virtual double CalcSnowCell(int row, int column, double& snow_fraction, double& solid, double& liquid, double t_air,
                              double b, double& total, double& pack_temperature, double& surface_temperature,
                              double& snow_evaporation, bool glacier_part);
  // Writes the buffered rows of the snow and tracer statistics.
  virtual void FlushStatistics();
  // Exposure-correction grid of the radiation correction (may be null); kept while on.
  virtual void SetCorrectedRadiation(const Matrix* grid);
  // Solid snow storage "snowstorage_solid", mm; null while off.
  virtual Matrix* GetSnowStorage();
  // Keeps the runoff array of the unsaturated zone (may be null) and marks the model ready.
  virtual void SetUnsatzonQg(PerTracerArray* qg);
  // Seasonal factors of a date: mean + half amplitude * sin((d - 80) * 0.017214206), d the day
  // of the year.
  virtual double SeasonalMeltFactor(int day, int month) const;
  virtual double SeasonalIceRadFactor(int day, int month) const;
  virtual double SeasonalSnowRadFactor(int day, int month) const;
  // Saturation vapour pressure over ice, hPa, at t_c degC.
  virtual double SatVapourPressureIce(double t_c) const { return snow::SatVapourPressureIce(t_c); }
  // Lake switch from section ("[lake_model]") and the lake and pond grids; runs also while off.
  virtual void ReadLakeParameters(const std::string& section);
  // Name and read mode of the storage content file (name null: none); reads the state section.
  virtual void ReadStorageSection(const std::string* file_name, int read_mode);
  // Writes the state section, appending when append.
  virtual void WriteStorageSection(bool append);
  [[noreturn]] virtual void StorageMismatchError(const std::string& label, double expected, double stored);
  // Reads one number of the open storage content file and compares it with expected.
  virtual void ReadStorageValue(double expected, const std::string& label);
  // The snow method; 0 while off.
  virtual int GetSnowMethod() const { return FlowControlParameter > 0 ? method : 0; }
  // True: the throughfall of layer 0 is the water input; false: "precipitation".
  virtual void SetPrecipitationSource(bool interception_first);

  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  void ReleaseTracerGrids() override;
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  void Release() override;

  // Parameters of [snow_model].
  int method = 0;
  double transzone = 0, T0R = 0, T0 = 0, CWH = 0, CRFR = 0, C0 = 0, C1 = 0, C2 = 0, z0 = 0;
  double RMFMIN = 0, RMFMAX = 0, ALBsnow_min = 0, ALBsnow_max = 0;
  int readgrid = 0;
  double maxDepositionSlope = 0, maxDepositionFactor = 0, minSlideSlope = 0, slideMassFrac = 0;
  double LWINcorr = 1, LWOUTcorr = 1, EnBalScaling = 1.0;

  // Parameters of [permafrost]; the part is on when both of its input grids exist.
  bool PermafrostOn = false;
  int PermafrostMethod = 0;
  double Min_Snow_Age_Refreeze = 0, Max_SWE_SnowFree = 0;
  double ReducedKsat = 0;  // m/s; read, used by no computation of the snow model

  // Parameters of [ice_firn]; the glacier part is on when a glacier fraction grid is bound
  // ("ice_firn" for the static methods 1 and 2, "GlacierizedCells" for the dynamic 11 to 13).
  int GlacierMethod = 0;
  bool GlacierOn() const { return glacier_fraction_ != nullptr; }
  bool DynamicGlaciers() const { return GlacierOn() && GlacierMethod > 10; }
  double DDFice = 0, DDFfirn = 0, DDFsnow = 0, MF = 0;  // mm/(degC day); MF per day
  double Aice_min = 0, Aice_max = 0, Asnow_min = 0, Asnow_max = 0;
  double kice_els = 1, kfirn_els = 1, ksnow_els = 1;  // storage constants, steps
  int ReadGlacierGrids = 0;                            // 1: glacier state grids from files
  int firn_levels = 0;
  double firn_base = 0;         // m
  double deltafirnper100m = 0;  // mm per layer and m above firn_base
  int GMBEvalDay = 0, GMBEvalMonth = 0;
  double VAscaling = 28.5, VAexponent = 1.36;
  int numElevBands = 1, extraWeightFactorBand0 = 0;
  double DebrisScaling = 1.0;
  double maxSnowPackToCreateGlacier = 1000;  // mm
  double relSizeNewGlacier = 0.25;
  // Per subbasin of "zonegrid_soilmodel" (1..N): whether it holds glacier, and the sums of the
  // clipped glacierized fractions and of their complements over its cells.
  struct GlacierShareRecord {
    bool glacier = false;
    double glacier_share = 0;
    double free_share = 0;
  };
  std::vector<GlacierShareRecord> GlacierShares;
  std::vector<double> IceInflow, FirnInflow, SnowInflow;  // mm per step of the last step
  GlacierList Glaciers;                                   // dynamic glaciers
  Matrix3D FirnStack;  // [row][column][layer]: layer 0 the total, 1..firn_levels from the top, mm
  // Times the yearly glacier evaluation ran (for the log and the tests).
  int GlacierEvaluations = 0;

  // The yearly glacier update and its parts (snow_model_glacier_list.cpp); code -1: all glaciers.
  void BuildGlacierList();
  void RescanGlacierCells(int code, bool update_range);
  void RescanGlacierCellsIfDynamic(int code, bool update_range);
  void RebuildGlacierBands(int code);
  void GlacierBalance();
  void GrowGlacier(int code);
  void CorrectGlacierMassBalance(int code);
  // Whether the yearly evaluation runs in the step of this date and hour.
  bool GlacierEvaluationDue(std::int64_t hour, std::int64_t day, std::int64_t month) const;
  void EvaluateGlaciers();

  // Seasonal coefficients: mean and half amplitude.
  double MeltFactorMean = 0, MeltFactorAmplitude = 0;
  double SnowRadMean = 0, SnowRadAmplitude = 0;
  double IceRadMean = 0, IceRadAmplitude = 0;

  // Hand-overs.
  const Matrix* CorrectedRadiation = nullptr;  // not owned
  bool InterceptionFirst = false;
  PerTracerArray* Qg = nullptr;  // not owned; glacier runoff goes here
  bool StateSectionDue = false;  // set with the ready flag: the section is written at release
  std::optional<std::string> StorageFileName;
  int StorageReadMode = 0;
  int LakeFlowControl = 0;
  // Glacier runoff storages per subbasin 1..N, mm; empty without the glacier part.
  std::vector<double> Qice_els, Qfirn_els, Qsnow_els;
  bool HasGlacierStorages() const { return !Qice_els.empty(); }
  std::FILE* StorageReading = nullptr;  // the storage content file while a value is read from it
  // The glacier list after the storage lines of the section (dynamic glaciers): order, codes and
  // the volumes and areas of the last yearly update replace those derived from the grids.
  void ReadGlacierList(std::FILE* in, const std::string& path);

  // Output grid of the section: file name and write code.
  struct OutputName {
    std::string file;
    int write_code = 0;
  };
  // Statistics table of the section: its line, its zone records and its writer.
  struct Table {
    std::string file;
    int code = 0;
    std::vector<ZoneRecord> zones;
    std::unique_ptr<zonalstatistic> writer;
  };
  // A grid this model registered: its data and its store entry.
  struct OwnGrid {
    Matrix data;
    int index = 0;
  };

  // Registered grids, by role (index into OwnGrids, -1 when absent).
  enum GridRole {
    kSolid, kLiquid, kTotal, kDaysSnow, kSnowAge, kSnowTemp, kSurfTemp, kMaxDeposition, kElevOrderRow,
    kElevOrderCol, kInputMass, kMobileMass, kDeposition, kSnowFraction, kRainFraction, kOutflow, kMeltOutflow,
    kMeltFromFirn, kMeltFromIce, kFirn, kMassBalance, kOldMassBalance, kGlacierSolid, kGlacierLiquid, kGlacierTotal,
    kGlacierSurfTemp, kGlacierSnowTemp, kGlacierizedOld, kGlacierCodesOld, kGlacierSnowMelt, kGlacierSnowEvaporation,
    kSnowFreeDays, kSnowCoverDays, kRoleCount
  };
  std::vector<OwnGrid> OwnGrids;  // in registration order; sized once
  int Role[kRoleCount] = {};      // position in OwnGrids, -1 when not registered
  Matrix* Grid(GridRole role) { return Role[role] >= 0 ? &OwnGrids[static_cast<std::size_t>(Role[role])].data : nullptr; }

  // Statistics tables, in the order of the flush.
  enum TableRole {
    kOutflowTable, kMeltTable, kStorageTable, kDaysTable, kAgeTable, kSnowTable, kRainTable, kAlbedoTable,
    kSnowTempTable, kSurfTempTable, kInputMassTable, kMobileMassTable, kDepositionTable, kWithoutGlaciersTable,
    kFirnMeltTable, kIceMeltTable, kGlacierTotalTable, kSnowOnIceTable, kFirnTable, kMassBalanceTable,
    kMassBalanceGlacierTable, kThawDepthTable, kTableCount
  };
  std::vector<Table> Tables;  // kTableCount entries; writers absent where the method has none

 private:
  void ReadSection(std::FILE* file);
  void CreateStatisticsTables();
  void BindInputGrids();
  void RegisterOwnGrids();
  void SetUpPermafrost();  // snow_model_permafrost.cpp
  // Glacier part (snow_model_glacier_setup.cpp).
  void ReadIceFirnSection();
  void CreateGlacierTables();
  void MakeGlacierShares();
  void RegisterGlacierGrids();
  Matrix& RegisterGlacierGrid(GridRole role, const char* name, const std::string& file, int write_code);
  void SetUpGlacierList();
  // Glacier part of the step (snow_model_glacier_step.cpp).
  // The snow, ice and firn of a cell with a glacierized fraction above 0 (the cell's pack in pack).
  void GlacierCell(long i, long j, double t_air, const snow::SnowParameters& p, bool split_step,
                   snow::SnowPack& pack, double& outflow, double& transferred);
  void AddGlacierStatistics();
  void RouteGlacierRunoff();
  bool IsSoilDomain(long row, long col) const {
    return row <= soil_zone_grid_->LastRow() && (*soil_zone_grid_)[row][col] != nodata;
  }
  int SoilZoneIndex(double code) const { return soil_code_map_[static_cast<std::size_t>(code)]; }
  Matrix* DayGrid(GridRole role, const char* name);
  void CreateTable(TableRole role, const char* title, int decimals, bool soil_zones = false);
  void ReadTableLine(std::FILE* file, TableRole role, const std::string& label);  // "<file> <code>"
  // "<file>" and "<write code>" of an output grid, the code judged by its row.
  void ReadGridLine(std::FILE* file, GridRole role, const char* name_label, const char* code_label);
  const Matrix* Bound(const std::string& name);          // code 33 when missing
  const Matrix* BoundIfPresent(const std::string& name);  // null when missing
  void SnowCellLoop();
  void SlideStep();  // snow_model_slides.cpp
  void BuildSlideGrids(OwnGrid& grid, GridRole role);
  void CopyHRUMaster();
  void AddStatistics();
  bool Active(long row, long col) const;
  snow::SnowParameters StepParameters() const;
  snow::SnowCellInputs CellInputs(long row, long col) const;
  // The albedo of a cell without snow: its land use's of the day (ActDate).
  double LanduseAlbedo(long row, long col) const;
  // Fills landuse_albedo_of_day_ for the step's day.
  void LanduseAlbedoOfTheDay();

  OutputName Outputs_[kRoleCount];

  // Bound grids of other components (not owned).
  const Matrix* elevation_ = nullptr;
  const Matrix* mpi_regions_ = nullptr;
  Matrix* albedo_ = nullptr;
  Matrix* snow_evaporation_ = nullptr;
  std::vector<const Matrix*> landuse_layers_;  // 1..layer count
  const Matrix* vapour_pressure_ = nullptr;
  const Matrix* wind_speed_ = nullptr;
  const Matrix* temperature_ = nullptr;
  const Matrix* night_temperature_ = nullptr;
  const Matrix* deposition_index_ = nullptr;
  const Matrix* cloudiness_ = nullptr;
  const Matrix* humidity_ = nullptr;
  const Matrix* global_radiation_ = nullptr;
  const Matrix* surface_temperature_ = nullptr;
  const Matrix* slope_ = nullptr;                 // "slope_angle", degrees (slide methods)
  const Matrix* slide_shares_[4] = {};            // "slidefraction1".."slidefraction4"
  const Matrix* max_deposition_ = nullptr;        // bound or registered "max_deposition", mm
  Matrix* snow_free_days_ = nullptr;              // "SnowFreeDaysGrid", days (permafrost)
  Matrix* snow_cover_days_ = nullptr;             // "SnowCoverDaysGrid", days
  const Matrix* thaw_coefficient_ = nullptr;      // "ThawCoeffPermaFrost", m per sqrt(day)
  Matrix* thaw_depth_ = nullptr;                  // "PermafrostThawDepth", m
  Matrix* root_depth1_ = nullptr;                 // "root_depth1", m, lowered to the thaw depth
  // Glacier grids bound from the set-up (not owned).
  Matrix* glacier_fraction_ = nullptr;          // "ice_firn" or "GlacierizedCells"
  Matrix* glacier_codes_ = nullptr;             // "GlacierCodes"
  const Matrix* debris_ = nullptr;              // "debris_on_glaciers", optional
  const Matrix* glacier_radiation_ = nullptr;   // "global_radiation" or "Ieff_max" (methods 2, 12, 13)
  // Per subbasin, the sums of the step for the glacier runoff (independent of the statistics
  // codes): weighted value sums of ice, firn and snow-on-ice melt, weight count and weight sum.
  std::vector<double> ice_sum_, firn_sum_, snow_on_ice_sum_, glacier_weight_count_, glacier_weight_sum_;
  const Matrix* hru_grid_ = nullptr;
  const Matrix* hru_master_ = nullptr;
  const Matrix* lake_codes_ = nullptr;
  const Matrix* ponds_ = nullptr;
  Matrix* water_input_ = nullptr;
  std::vector<const Matrix*> tracer_inputs_;  // 1..TracerCount

  const std::vector<LanduseRecord>* landuse_table_ = nullptr;
  // Per land-use entry, its albedo of the step's day where that is the same in every cell; NaN where
  // it is not (the cell's own lookup gives it).
  std::vector<double> landuse_albedo_of_day_;
  int layer_count_ = 1;

  // Subbasins of "zonegrid_soilmodel" (the glacier part's zones and the state section's count).
  const Matrix* soil_zone_grid_ = nullptr;
  std::vector<ZoneRecord> soil_zones_;
  std::vector<int> soil_code_map_;
  int soil_zone_count_ = 0;
  int soil_max_code_ = 0;

  // Values of the step.
  double rmf_ = 0, asnow_ = 0, aice_ = 0;
  double night_share_ = 0, day_share_ = 1;
};
