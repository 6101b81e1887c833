#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/multilayer_landuse_record.h"
#include "framework/submodel_frame.h"
#include "framework/zonal_statistic.h"

// Formulas of one cell. Temperatures in degC, pressures in hPa, energies as evaporation
// equivalent in mm unless stated.

// Saturation vapour pressure over water, hPa (Magnus form 6.1078 exp(17.269 T / (T + 237.3))).
double MagnusSaturationVapourPressure(double t_degc);
// Slope of the saturation curve, hPa/K.
double SaturationSlope(double t_degc);
// Psychrometric constant, hPa/K, for the air pressure p_hpa.
double PsychrometricConstant(double p_hpa, double t_degc);
// Latent heat of vaporisation as the energy of 1 mm of evaporation, Wh/m2 per mm.
double LatentHeatEquivalent(double t_degc);
// Air pressure (hPa) at elevation z_m for the temperature t_degc.
double AirPressureAt(double z_m, double t_degc);
// Aerodynamic resistance (s/m) of the top layer for the roughness length z0_m and wind speed u_ms.
double AerodynamicResistance(double z0_m, double u_ms);
// Hamon: mm per step for the monthly coefficient pec and the daylight fraction of a daily step.
double HamonRate(double t_degc, double pec, double daylight_fraction);
// Wendling: mm per step from the corrected global radiation g_whm2 (Wh/m2), albedo and coast factor fk.
double WendlingRate(double g_whm2, double albedo, double t_degc, double fk);
// Saturation vapour pressure of the Haude method (over ice below 0 degC), hPa.
double HaudeSaturationVapourPressure(double t_degc);
// Haude: mm per step from the deficit share v (0..1) and the monthly factor fh, at most 7 mm.
double HaudeRate(double t_degc, double fh, double deficit_share);
// Water (mm) that a demand of demand_mm takes from a relative soil store (0..1, updated) of
// capacity capacity_mm whose filling at the start of the step was filling: the full demand from 60 %
// filling on, linearly less below, never more than the store holds. A store without capacity
// gives nothing.
double TakeFromSoilStore(double demand_mm, double filling, double& store, double capacity_mm);
// Cloudiness 0..1 from the relative global radiation b.
double CloudinessOf(double b);
// Real roots of x^2 + p x + q = 0: the count (0, 1 or 2), x1 <= x2.
int QuadraticRoots(double& x1, double& x2, double p, double q);
// The relative global radiation at or below which the relative sunshine duration of the cubic cs
// is 0. Returns 0 and the threshold, or 1 (no root in [0, 1]) or 2 (not even a linear relation).
int SunshineThresholdOf(const std::array<double, 4>& cs, double& threshold);

// One vegetation layer of one cell in one part (night or day) of the step.
struct PenmanMonteithInput {
  int layer = 1;  // 1 = top
  bool lowest = true;
  bool open_water = false;
  bool day = true;
  bool net_radiation_given = false;
  double lai = 0;                  // leaf area index of the layer
  double coverage = 0;             // 0..1
  double canopy_resistance = 0;    // s/m
  double intercep_resistance = 0;  // s/m
  double roughness = 0.01;         // m
  double soil_resistance = 0;      // s/m
  double wind = 0;                 // m/s
  double temperature = 0;          // degC of this part
  double fraction = 0;             // daylight or night fraction of the step
  double pressure = 1013;          // hPa
  double vapour_pressure = 0;      // hPa
  double k_extinct = 0.3;
  double lai_scale = 10;
  double lai_above = 0;                // sum over the present layers above
  double sunshine = 0;                 // relative sunshine duration S
  double net_shortwave = 0;            // Rs, Wh/m2 in the step
  double net_radiation = 0;            // Rn, Wh/m2 in the step (with net_radiation_given)
  double diffuse_fraction = 0.2;       // radiationCoef[0]
  double step_radiation_factor = 0;    // Stefan-Boltzmann constant times step hours
  double interval_min = 1440;
};
// Carried from layer to layer within one cell.
struct PenmanMonteithState {
  double top_resistance = 0;  // s/m
  double night_energy = 0;    // mm
  double day_energy = 0;      // mm
};
struct PenmanMonteithRates {
  double transpiration = 0;  // mm
  double interception = 0;   // mm
  double soil = 0;           // mm
};
PenmanMonteithRates PenmanMonteithRatesOf(const PenmanMonteithInput& in, PenmanMonteithState& state);

// A potential rate of one vegetation layer (mm) and whether the layer is present in the cell.
struct LayerPotential {
  double potential_mm = 0;
  bool present = false;
};
// Snow evaporation of one cell or of its glacierized part: the potentials of the present layers,
// from the top down, and then the soil potential soil_mm are drawn from the snow storage
// storage_mm as far as it reaches; what is drawn leaves the potentials and the storage. Returns
// the snow evaporation, mm.
double DrawPotentialsFromSnow(std::span<LayerPotential> layers, double& soil_mm, double& storage_mm);
// The energy-balance snow methods (5, 6, 7, 11) compute their own snow evaporation.
bool SnowMethodEvaporatesItself(int snow_method);

// Potential evapotranspiration (Penman-Monteith per vegetation layer, Hamon, Wendling or Haude),
// the evaporation from the snow pack and the real evapotranspiration totals. Its section is
// "[evapotranspiration]"; its flow control parameter and time interval also give the step length of
// the land-use parameter update.
class verdunstungsmodellklasse : public teilmodellklasse {
 public:
  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  verdunstungsmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                           const std::string& module_name, const std::string& control_file_path, GridStore* store,
                           const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // Writes the buffered rows of all statistics tables.
  virtual void FlushStatistics();
  // Real roots of x^2 + p x + q = 0 (see QuadraticRoots).
  virtual int SolveQuadratic(double& x1, double& x2, double p, double q) const { return QuadraticRoots(x1, x2, p, q); }
  // hPa for degC.
  virtual double SaturationVapourPressure(double t_degc) const { return MagnusSaturationVapourPressure(t_degc); }
  // Rates of layer k of cell (row, column) for the night (day 0) or day part; returns the potential
  // transpiration (mm) and gives soil and interception evaporation (mm).
  virtual double PenmanMonteithLayer(int k, long row, long column, int day, double t_degc, double fraction,
                                     PenmanMonteithState& state, double sunshine, double net_shortwave,
                                     double lai_above, double& soil, double& interception) const;
  // Exposure-correction grid of the radiation correction (may be null); kept only while on.
  virtual void SetCorrectedRadiation(const Matrix* grid);
  // Solid snow storage of the snow model, mm (may be null); kept only while on. The snow
  // evaporation draws on it in place before the snow model runs.
  virtual void SetSnowStorage(Matrix* grid);
  // Per step, in this order of the run; nothing while off.
  virtual void RunPotentialEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void RunSnowEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void BeginRealEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // Called once per sub-step, after the soil. With more than one sub-step the soil fills
  // "real_transpiration<k>" and "real_evaporation" anew in every sub-step; they are added up here,
  // and FinishRealEvaporation puts the step's sums back into those grids before it makes the
  // totals. During the sub-steps the grids keep the values of the sub-step, which the sub-step
  // outputs read.
  virtual void SubStepHook(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  virtual void FinishRealEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  // A real evapotranspiration of its own from a relative soil store, which the time loop does not
  // use: LinkSoilStorage binds "soil_storage" (0..1) and "available_soil_moisture" (its capacity,
  // mm; code 33 when either is missing); RunRealEvaporation opens the statistics rows like
  // BeginRealEvaporation, takes every layer's potential transpiration and then the potential soil
  // evaporation from the store (see TakeFromSoilStore; lake cells from their ponding water),
  // fills "real_transpiration<k>", "real_evaporation" and the total "real_transpiration0", and
  // closes the rows like FinishRealEvaporation. Nothing while off.
  virtual void LinkSoilStorage();
  virtual void RunRealEvaporation(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  Matrix* SoilStorage = nullptr;         // "soil_storage", 0..1; not owned
  const Matrix* SoilCapacity = nullptr;  // "available_soil_moisture", mm; not owned
  // Lake settings of evapotranspiration from section ("[lake_model]") and the lake and pond grids.
  virtual void ReadLakeParameters(const std::string& section);
  // Snow method of the snow model, 0 when snow is off.
  virtual void SetSnowMethod(int method) { SnowMethod = method; }
  // Frees grids and statistics, then the base release.
  void Release() override;

  // The cells of the rows first..last (the body of the parallel loop of the step).
  void PotentialEvaporationRows(long first, long last);
  // An active cell of a response unit takes its master's values; then the cell goes into the row
  // sums of the zone tables (row i).
  void AddCellToZoneTables(long i, long j);

  const Matrix* CorrectedRadiation = nullptr;  // not owned
  Matrix* SnowStorage = nullptr;               // mm; not owned
  int SnowMethod = 0;

  // Settings of the section; monthly tables hold December in 0 and January in 13.
  int method = 0;
  std::array<double, 14> PEC{};
  std::array<double, 14> fh{};
  double fk = 0;
  std::array<double, 4> radiationCoef{};
  std::array<double, 4> CS{};
  double transmissivityMean = 0;
  double transmissivityAmplitude = 0;
  double amplitudeScaleHeight = 0;  // m
  std::array<double, 14> temperatureAmplitude{};
  double amplitude_fraction_day = 0;
  double amplitudeAnnualVariation = 0;
  double TimeShift = 0;  // hours from data time to local time

  // Derived at set-up.
  int vegetationLayers = 1;
  double sunshineThreshold = 0;
  bool hasAirPressure = false, hasRadiation = false, netRadiationGiven = false, hasSunshine = false,
       hasHumidity = false, hasVapourPressure = false;
  double stepRadiationFactor = 0;

  // Lake settings.
  int lakeFlowControl = 0;
  int lakeInitMethod = 0;
  double Albedo_OpenWater = 0;
  double z0_OpenWater = 0;
  const Matrix* LakeGrid = nullptr;
  Matrix* PondingGrid = nullptr;  // mm; lake cells evaporate from it
  bool LakesOn() const { return LakeGrid && PondingGrid; }

  // Per-layer names and grids, entries 0..L.
  std::vector<std::string> etpNames, etrNames, eipNames, etpStatNames, etrStatNames, eipStatNames;
  std::vector<Matrix> EtpGrids, EtrGrids, EipGrids;
  std::vector<int> etpIndex, etrIndex, eipIndex;

  // Cell grids of the submodel.
  Matrix PotentialEvaporation, RealEvaporation, SnowEvaporation, CorrectedGlobalRadiation, Cloudiness, SSDTemp;
  int potEvapIndex = 0, realEvapIndex = 0, snowEvapIndex = 0, corrRadIndex = 0, cloudIndex = 0, ssdIndex = 0;

  // Sums over the sub-steps of the step so far (see SubStepHook): entry 0 the soil evaporation,
  // k the transpiration of layer k, mm; allocated on the first step with more than one sub-step.
  std::vector<Matrix> StepSums;
  int subStepsSummed = 0;

  // Run-time state of the step.
  double dayOfYear = 0;
  std::vector<double> sinElevation;  // entries 1..sliceCount used
  int sliceCount = 0;
  double sliceHours = 0;
  double transmissivity = 0;
  double logTransmissivity = 0;  // log(transmissivity) of the step
  double dayAmplitude = 0;  // K
  double annualShift = 0;
  bool inDaylight = false;
  int daylightSteps = 0;

  // Late-bound grids of the snow evaporation and the real totals (not owned; null while unbound).
  bool glacierGridsLooked = false;
  bool interceptionBound = false;
  Matrix* GlacierSnowEvaporation = nullptr;   // "SnowEvaporation_onGlacier", mm
  Matrix* GlacierSolidSnowStorage = nullptr;  // "SolidSnowStorage_onGlacier", mm
  const Matrix* InterceptionEvaporation = nullptr;  // "interception_evaporation0", mm

 private:
  // One statistics table with its own zone accumulators.
  using Table = OwnedZoneTable;

  void ReadSection(std::FILE* f);
  // Twelve monthly values, each judged by row of [evapotranspiration]; one missing is code with message.
  void ReadMonthly(std::FILE* f, std::array<double, 14>& values, int code, const std::string& message,
                   const char* row);
  void ReadNamePair(std::FILE* f, std::string& name, int& code, const std::string& prompt);
  // Where the bare number lines of the section stand ("line N of <file>: ..."), for messages.
  struct CoefficientPlaces {
    std::string radiation;  // relative sunshine to relative global radiation
    std::string sunshine;   // relative global radiation to relative sunshine (CS)
    std::string day_share;  // day share of the temperature amplitude
  };
  // Checks the coefficients the method uses: the radiation lines for the methods that compute
  // radiation (1 Penman-Monteith, 3 Wendling), the day share of the amplitude for method 1.
  // Hamon and Haude use neither, so their values there are never refused.
  void CheckCoefficients(const CoefficientPlaces& places);
  void BindInputs();
  void RegisterOutputs();
  int RegisterOwnGrid(int index, Matrix& grid, const std::string& file, const std::string& name, int write_code,
                      double initial);
  std::unique_ptr<Table> NewTable(const std::string& file, int statcode, int decimals, const std::string& title,
                                  const std::string& text);
  bool Active(long i, long j) const;
  bool NonMaster(long i, long j) const;
  int ZoneIndexOf(long i, long j) const;
  void CellPotential(long i, long j);
  void RowRange(long& first, long& last) const;
  double GlacierFractionAt(long i, long j) const;
  // draw and glacier_draw: the calling thread's work, layers 1..L (entry 0 unused).
  void SnowEvaporationCell(long i, long j, std::span<LayerPotential> draw, std::span<LayerPotential> glacier_draw);
  void CopyMasterAfterSnowEvaporation(long i, long j);
  // The cell's total and its values in the row sums of the real evapotranspiration tables.
  void RealTotalsCell(long i, long j);
  // The sums of SubStepHook into "real_evaporation" and "real_transpiration<k>".
  void TakeStepSums();
  void SoilStoreCell(long i, long j);
  // The cells of the step's real evapotranspiration in parallel over rows, each active one through
  // cell (inactive ones set to nodata in every layer when clear_inactive), their values in the row
  // sums of the real evapotranspiration tables (layers 0..L, then the soil evaporation); then the
  // tables end the step and the output grids take it.
  void EndRealEvaporation(void (verdunstungsmodellklasse::*cell)(long, long), bool clear_inactive,
                          std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
  void ProgressLine(const std::string& what, std::int64_t hour, std::int64_t day, std::int64_t month,
                    std::int64_t year);

  // Statistics settings read from the section.
  int etpStatCode = 0, etrStatCode = 0, eipStatCode = 0, potEvapStatCode = 0, realEvapStatCode = 0,
      snowEvapStatCode = 0, corrRadStatCode = 0, cloudStatCode = 0;
  std::string potEvapFile, realEvapFile, snowEvapFile, potEvapStatFile, realEvapStatFile, snowEvapStatFile,
      corrRadStatFile, cloudStatFile = "cloudiness";
  int etpWriteCode = 0, etrWriteCode = 0, eipWriteCode = 0, potEvapWriteCode = 0, realEvapWriteCode = 0,
      snowEvapWriteCode = 0;

  std::vector<std::unique_ptr<Table>> etpTables, etrTables, eipTables;
  std::unique_ptr<Table> potEvapTable, realEvapTable, snowEvapTable, corrRadTable, cloudTable;

  // Input grids (not owned; null when absent), layers 1..L.
  Matrix* temperature_ = nullptr;
  Matrix* nightTemperature_ = nullptr;
  Matrix* radiation_ = nullptr;  // receives the exposure-corrected radiation
  const Matrix* elevation_ = nullptr;
  const Matrix* multilayerLanduse_ = nullptr;
  std::vector<const Matrix*> landuse_, lai_, rootDepth_, coverage_, canopyResistance_, intercepResistance_,
      roughness_;
  const Matrix* wind_ = nullptr;
  const Matrix* soilResistance_ = nullptr;
  const Matrix* albedo_ = nullptr;
  const Matrix* sunshine_ = nullptr;
  const Matrix* vapourPressure_ = nullptr;
  const Matrix* humidity_ = nullptr;
  const Matrix* airPressure_ = nullptr;
  const Matrix* glacier_ = nullptr;
  const Matrix* regions_ = nullptr;
  const Matrix* hruGrid_ = nullptr;
  const Matrix* hruMaster_ = nullptr;
  const std::vector<MultilayerLanduseRecord>* multilayerTable_ = nullptr;
  // Night and day flags of the step.
  int nightFlag_ = 0;
  double daylightFraction_ = 0;
  double nightFraction_ = 0;
};
