#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/rout_statistic.h"
#include "framework/submodel_arrays.h"
#include "framework/submodel_frame.h"
#include "framework/time_series_table.h"
#include "routing/routing_stretch.h"

class DescriptionStream;
class StorageContentFile;

// Discharge routing of the runoff of every subbasin through the routing stretches to the outlets.
// Its section is "[routing_model]": four value lines, the gauge pairs, the R-square offset and the
// routing descriptions, from which construction builds one routing stretch per description (with
// the water level-discharge table of every channel) and the network of subbasins. It owns the
// arrays through which irrigation takes water from rivers and reservoirs.
class abflussmodellklasse : public teilmodellklasse {
 public:
  static constexpr int kNoRunoff = 43;
  static constexpr int kSectionError = 17;
  static constexpr int kNoFreeGrid = 12;
  static constexpr int kCloseError = 11;
  static constexpr int kDescriptionEnd = 38;
  static constexpr int kBadCode = 41;
  static constexpr int kBadInflow = 42;
  static constexpr int kObservedUnreadable = 203;
  static constexpr int kTributaryListSize = 10;  // entry 0 the count, 1..9 the "&" codes
  static constexpr int kWindowRows = 21;         // observed rows: 10 before, the current, 10 after
  static constexpr int kCurrentRow = 10;         // observed window row of the current step
  // Reads past the end of the observed file after which row 10 holds no row of the file any more:
  // the comparison stops. (Each read fills the window's last row, so the eleventh read past the end
  // empties the current row.)
  static constexpr int kEndReads = 10;
  // Upper bounds of the table intervals and sub-intervals: beyond them every channel would hold
  // tables and buffers of millions of entries.
  static constexpr double kMaxTableIntervals = 100000;
  static constexpr int kMaxSubIntervals = 100000;
  // Bounds of the initialisation routing: its passes, and the buffer positions and retention values
  // they move together (a few seconds of work).
  static constexpr double kMaxInitialPasses = 1000000;
  static constexpr double kMaxInitialisationWork = 4e9;

  // zones: the unsaturated zone's ranked zone list; tracer_count and tracers: records 0..count;
  // read_mode: read mode of the storage content file. out_code receives 0 or the code of a failed
  // own set-up (103 for an exception that is no code); failures of the section frame are thrown.
  abflussmodellklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                      const std::string& module_name, const std::string& control_file_path, GridStore* store,
                      const GeneralSettings& settings, int spin_up, const HruList* hrus, const RankedZones& zones,
                      int tracer_count, TracerRecord* tracers, int read_mode);

  // Takes the grid "PrecOnLakes" out of the grid store when the run did not release it.
  ~abflussmodellklasse() override;

  // Decay factors of radioactive tracers per model step and per routing sub-interval; a half time
  // of 0 days or less gives 0 for both.
  TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                   int capacity) override;
  // Runoff per tracer and subbasin, mm per step, kept while on, and the working array of routed
  // flow; code 43 when the runoff is missing.
  virtual void SetRunoffInput(PerTracerArray* runoff);
  // With lakes on: the grid entries of the lake cells, the water input on lakes (the first of
  // "snowcover_outflow", "throughfall0", "precipitation", the first two swapped unless interception
  // runs first; code 33 without any) and the count of lake cells of this process (DEBUG line).
  virtual void InitLakeModel(bool interception_first);
  // Links the arrays into the routing stretches, checks their links and initialises the storages.
  virtual void InitRouting();
  // Kept while on and linked into every stretch.
  virtual void SetIrrigationDemand(IrrigationDemand* demand);
  virtual void LinkRiverflowTable(RiverflowTable* table);
  // Name (null when the unsaturated zone is off) and read mode of the storage content file; the
  // state of every stretch is read unless the mode says not to.
  virtual void ReadStorageSection(const std::string* file_name, int read_mode);
  // Water for irrigation from rivers and from reservoirs, routing topology and area arrays; null
  // while off.
  virtual PerTracerArray* GetMaxIrrig();
  virtual PerTracerArray* GetMaxIrrigFromReservoirs();
  virtual RoutingTargetArrays* GetRoutingTarget();
  virtual AbfrelArrays* GetAbfrel();

  // Routes the step's runoff through all stretches; nothing while off.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Flushes the statistics and the reservoir and abstraction outputs.
  virtual void FlushOutputs();
  // Frees the tracer data, writes the remaining rows of the routed-discharge table, releases the
  // stretches and the grid "PrecOnLakes", then the base release.
  void Release() override;

  // Occurrences of pattern in text (each search starts one character after the previous match).
  virtual int CountPattern(const std::string& text, const std::string& pattern) const;
  int CountOL(const std::string& text) const { return CountPattern(text, "OL"); }
  int CountSUMTRIB(const std::string& text) const { return CountPattern(text, "SUMTRIB"); }
  int CountAmpersand(const std::string& text) const { return CountPattern(text, "&"); }
  int CountZL(const std::string& text) const { return CountPattern(text, "ZL"); }
  int CountAL(const std::string& text) const { return CountPattern(text, "AL"); }
  int CountSP(const std::string& text) const { return CountPattern(text, "SP"); }
  // Stores the unit of routed discharge (0 mm, 1 m3/s) while on.
  virtual void SetOutputUnit(int code) {
    if (!IsOff()) outputUnit = code;
  }
  // Reads "[lake_model]": the lake switch and the read mode of state data.
  virtual void ReadLakeModel(const std::string& section);

  RankedZones Subbasins;
  int StateReadMode = 0;
  std::optional<std::string> StorageFileName;  // none when the unsaturated zone is off
  int SubIntervals = 1;                        // routing sub-intervals per model step
  bool InterceptionFirst = false;
  PerTracerArray* RunoffInput = nullptr;               // not owned
  IrrigationDemand* IrrigationDemandRecord = nullptr;  // not owned
  RiverflowTable* Riverflow = nullptr;                 // not owned
  PerTracerArray MaxIrrig;                             // 0..T by 0..n, mm per step
  PerTracerArray MaxIrrigFromReservoirs;               // 0..T by 0..n, mm per step
  RoutingTargetArrays RoutingTarget;
  AbfrelArrays Abfrel;

  // [routing_model]
  double qSpecMin = 0;        // l/s/km2
  double qSpecMax = 0;        // l/s/km2
  double tableIntervals = 0;  // intervals of the water level-discharge tables
  std::string statFileName;
  int statWriteCode = 0;
  std::string observedFileName;
  int gaugeCount = 0;
  std::vector<int> gaugeColumn;  // per subbasin index 0..n; 0 = no gauge
  int rSquareOffset = 0;
  int observedInflowMode = 0;  // 1 when the flow control parameter is 2
  int outputUnit = 0;          // 0 mm per subbasin and step, 1 m3/s
  int routingActive = 0;
  int lakeSwitch = 0;

  // The network.
  int stretchCount = 0;
  std::vector<std::unique_ptr<routingclass>> stretches;  // 1..stretchCount in control-file order
  std::array<int, kTributaryListSize> tributaryList{};
  int totalOL = 0, totalZL = 0, totalAL = 0, totalSP = 0, totalSUMTRIB = 0, totalAmpersand = 0;
  std::vector<double> irrigationReserve;  // 0..n, filled by no operation
  int maxStorageElements = 0;             // largest storageElements over all channels

  // Outputs and working arrays.
  std::unique_ptr<routstatistic> routedStatistics;
  int observedEntry = 0;
  Matrix precOnLakes;
  int precOnLakesEntry = 0;
  // Lake grids (discharge_routing_model_lakes.cpp): store entries, 0 when absent.
  int lakeCodesEntry = 0, lakeInputEntry = 0, lakePondingEntry = 0, lakeTranspirationEntry = 0, lakeQDownExtEntry = 0,
      lakeBaseflowEntry = 0;
  std::vector<int> lakeTracerEntries;  // 1..ntr
  std::vector<long> lakeCellsPerRank;  // one count per process
  PerTracerArray routedFlow;                                      // [tracer][1..n+nZL+nAL+2]
  SubIntervalFlow subIntervalFlow;                                // [tracer][sub-interval 0..K][0..n+nZL]
  TranslationBuffers auxiliaryFlow;                               // [tracer][0..n+nZL][position]

  // Observed discharge.
  TimeSeriesTable observedTable;
  bool observedOpen = false;
  int observedColumns = 0;
  std::vector<std::vector<double>> observedWindow;  // kWindowRows rows of 0..observedColumns
  std::array<std::int32_t, 4> observedDate{};       // year, month, day, hour of the current row
  int observedEndCount = 0;
  // The observed rows are placed by their dates: the window's last row stands for the date this
  // many minutes after 1 March of year 0 (DateMinutes), and the table's cursor on the first row
  // not yet placed.
  std::int64_t observedWindowEnd = 0;
  bool observedTableEnded = false;  // the cursor passed the last row
  ModelDate observedFirstDate;      // of the file's first row
  int comparedSteps = 0;
  // Per subbasin: compared steps whose observed value stood in the file as 0 or below (a dry
  // river's zeros, which count as no measurement).
  std::vector<long> observedDryDates;
  FitSumTable fitSumsLinear;  // [shift row 0..20][subbasin 0..n]
  FitSumTable fitSumsLog;

  // Simulated value of subbasin i for the table and the comparison: m3/s with unit 1, else mm.
  double SimulatedValue(int i) const;
  // The "[routing_model]" section of the storage content file ("storage.ftz" without a name).
  virtual void WriteStorageSection();
  // The section's last lines: the river and reservoir water for irrigation (maxirrig and
  // maxirrigFromReservoirs) that the routing of the last step left for the next step's irrigation.
  // A file that ends the section with the stretches (the older layout) leaves them as they are;
  // other counts than this run's stop with code 71.
  void WriteIrrigationWater(std::FILE* f) const;
  void ReadIrrigationWater(StorageContentFile& file, const std::string& path);
  // Logs the mismatch of a value of the storage content file and throws 72.
  [[noreturn]] virtual void StorageMismatchError(const std::string& label, double control, double stored);
  static constexpr int kStorageOpenError = 64;
  static constexpr int kStorageSectionMissing = 71;
  static constexpr int kStorageMismatch = 72;
  static constexpr int kInternalLinkTwice = 300;
  static constexpr int kInternalLinkSameTG = 301;
  static constexpr int kInternalInflowUnlinked = 302;
  static constexpr int kInternalAbstractionUnlinked = 303;

 private:
  [[noreturn]] void NoRunoffError();
  void ReadSectionLines();
  void CountDescriptions();
  void CreatePrecOnLakes();
  // "PrecOnLakes" takes the step's water input on every lake cell.
  void FillLakeInput();
  void BuildNetwork();
  void BuildStretch(const std::string& text, int number);
  void ParseTributaries(DescriptionStream& d, routingclass& stretch, int number, int& element);
  void ParseSumtribs(DescriptionStream& d, routingclass& stretch, int number, int& element);
  void ParseInflows(DescriptionStream& d, routingclass& stretch, int number, int& element);
  void ReadChannelValues(DescriptionStream& d, ChannelGeometry::Values& values, int number, const char* kind, int code);
  int TributaryIndex(int code, int number, const char* kind, const std::string& tail);
  void LinkTributary(int index, int tg_index, int number);
  void CheckForCycles();
  // Stretches route in control-file order, so a subbasin with its own stretch must be described
  // before the stretch it flows into: code 41 naming both descriptions otherwise.
  void CheckUpstreamFirst();
  // One WARNING for every subbasin that no routing description names (neither as TG nor as a
  // tributary): its runoff never reaches an outlet.
  void WarnUnroutedSubbasins();
  void CreateStatistics();
  void OpenObservedFile();
  void CheckInternalInflows();
  void CopyToSubIntervals();
  void PrepareIrrigation();
  void CarryDemandDownstream();
  void CompareWithObserved();
  // One WARNING per gauge whose observed mean over the run looks like another unit than m3/s.
  void WarnObservedUnits() const;
  void ShiftObservedWindow();
  // Fills a window row with the observed values dated minutes (DateMinutes): the table's row of
  // that date, -9999 where the file holds no such date (it begins later, or skips it), 0 once the
  // file has ended (counted in observedEndCount).
  void FillObservedRow(std::vector<double>& row, std::int64_t minutes);
  // A gauge column beyond the observed file's value columns: FATAL (203) naming the subbasin.
  void CheckGaugeColumns() const;
  // At the end of the run: how many dates of the run each gauge was compared on (INFO), and a
  // WARNING for a gauge that met no observed value.
  void ReportComparedDates() const;
  void WriteStatistics();
  std::int64_t date_[4] = {0, 0, 0, 0};  // year, month, day, hour of the current step
};
