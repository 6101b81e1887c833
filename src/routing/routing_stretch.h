#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/model_date.h"
#include "framework/model_object.h"
#include "framework/ranked_zones.h"
#include "framework/riverflow_record.h"
#include "framework/submodel_arrays.h"
#include "framework/time_series_table.h"
#include "routing/abstraction.h"
#include "routing/channel_geometry.h"
#include "routing/reservoir.h"

class DescriptionStream;
class GridStore;
class OutputRegistry;
class StorageContentFile;
struct TracerRecord;

// Translation buffers of the routing, [tracer 0..ntr][index 0..n+nZL][position 0..E+K]; the driver
// holds the outer arrays, each stretch sizes and fills the buffers of its own channels' indices.
using TranslationBuffers = std::vector<std::vector<std::vector<double>>>;
// Flow per tracer, sub-interval 0..K and index 0..n+nZL (the driver's `subIntervalFlow`).
using SubIntervalFlow = std::vector<std::vector<std::vector<double>>>;

// What every routing stretch of a run shares; the pointers stay with the discharge routing.
struct StretchSharedData {
  std::string control_file_path;
  std::string input_directory;
  std::string output_directory;
  const RankedZones* subbasins = nullptr;  // subbasin code -> index 1..n
  AbfrelArrays* abfrel = nullptr;          // area fractions and factors, written by DistributeAreas
  double time_step_min = 0;
  std::int64_t hours_to_step_end = 0;  // whole hours of [output_interval] line 4 (StepEndDate)
  int tracer_count = 0;             // ntr; per-tracer arrays run 0..ntr
  TracerRecord* tracers = nullptr;  // 0..ntr
  GridStore* store = nullptr;
  OutputRegistry* registry = nullptr;  // creates the reservoir and abstraction files
  int lake_switch = 0;
  int state_read_mode = 0;
  // Model grid, for the lakes of the reservoirs.
  const RowBounds* row_bounds = nullptr;
  long n_cols = 0;
  long n_rows = 0;
  double cell_size = 0;  // m
  double no_data = -9999;
};

// Counts of the elements of one routing description.
struct StretchCounts {
  int ol = 0;
  int sumtrib = 0;
  int ampersand = 0;
  int zl = 0;
  int al = 0;
  int sp = 0;
};

// One routing stretch (`routingclass`): the part of the discharge routing that belongs to one
// routing description, that is to one TG subbasin. It carries the outflow of its tributaries (OL),
// groups of summed tributaries (SUMTRIB) and inflows (ZL) through one channel each to the outlet of
// the TG subbasin. Channels are numbered 1..nCh in element order: OL channels, then SUMTRIB
// channels, then inflow channels; index 0 of every per-channel array belongs to the TG.
class routingclass : public modelobject {
 public:
  static constexpr int kInflowFileError = 37;
  static constexpr int kInflowSearchError = 38;
  static constexpr int kInflowEnded = 39;
  static constexpr int kInflowDateError = 36;
  static constexpr int kStorageMismatch = 71;
  static constexpr int kWindowCurrentRow = 10;  // row of the observed window holding the current step
  // Water column of an inflow file, counted from 1 over the whole row (year, month, day and hour
  // come first); a row of more columns holds no time series this reader is meant for.
  static constexpr int kFirstInflowColumn = 5;
  static constexpr int kMaxInflowColumn = 100000;

  // Inflow modes.
  static constexpr int kConstant = 1;
  static constexpr int kIntern = 3;
  static constexpr int kExtern = 4;

  // out_code: 0, 1 after an allocation failure, 103 for any other exception.
  routingclass(int& out_code, DiagnosticsLog* log, const StretchSharedData& shared, int tg_code, double tg_area,
               double tg_factor, const StretchCounts& counts);

  int ChannelCount() const { return nOL + nSUMTRIB + nZL; }
  bool IsSumtribChannel(int i) const { return i > nOL && i <= nOL + nSUMTRIB; }
  bool IsInflowChannel(int i) const { return i > nOL + nSUMTRIB; }

  // Stores channel i (element number) with its code (subbasin code, or inflow number for an inflow
  // channel), the tributary code list of a SUMTRIB channel (entry 0 the count c, 1..c the codes),
  // the sub-interval count K and the observed-inflow mode, and builds its table.
  virtual void SetChannelParams(int i, int code, const std::vector<int>& tributary_list, int k_sub,
                                int observed_inflow_mode, const ChannelGeometry::Values& values, double q_min,
                                double q_max, double intervals);
  // Sets up the inflow of element i: mode 1 constant value (m3/s), 3 fed by an abstraction, 4 read
  // from file_name from start_row on, water in column (counted from 1 over the whole row).
  virtual void SetInflow(int i, int number, int mode, const std::string& file_name, int start_row, double value,
                         int column, const ModelDate& start);
  // AL and SP elements: read the number behind the keyword, then the element's own values (the
  // start date positions the time series of an abstraction "from_file"). With the lake model on
  // an SP element is a lake on the cells of its number (codes 213, 224, 225, and 33 for a grid).
  virtual void SetAblaufModus(int i, DescriptionStream& description, int k_sub, const ModelDate& start);
  virtual void SetSpeicherParams(int i, DescriptionStream& description, int k_sub);
  // Claims the output file of a reservoir or an abstraction of [routing_model] (path: the output
  // folder in front, as the member keeps it).
  void ClaimMemberFile(const std::string& path);
  // Rule sections of the reservoirs (then their initial outflow) and of the abstractions, read from
  // the open control file.
  virtual void InitReservoirRules(std::FILE* control_file);
  virtual void InitAbstractionRules(std::FILE* control_file);
  // Appends the buffered rows of every abstraction, then of every reservoir.
  virtual void FlushMemberOutputs();

  // Largest storage-element count over the channels, at least value.
  virtual int MaxStorageElements(int value) const;
  // Table row of a discharge x (mm per step) in channel i.
  virtual int TableRow(int i, double x_mm) const { return channels[i].TableRow(x_mm, timeStep); }
  // Area shares of the channels and the check of the basin area against the zone grid.
  virtual void DistributeAreas();
  // One table file per channel in the working directory: "wq_table.%.3d" (subbasin index) for
  // subbasin channels, "wq_tabZL.%.3d" (inflow number) for inflow channels.
  virtual void WriteWQTables();
  // m3/s over area_km2 to mm per step of dt_min minutes, and back.
  virtual double ConvertToMM(double q_m3s, double area_km2, double dt_min) const {
    return q_m3s * 0.06 * dt_min / area_km2;
  }
  virtual double ConvertToM3s(double a_mm, double area_km2, double dt_min) const {
    return a_mm * area_km2 * 16.6666667 / dt_min;
  }
  // Keeps the arrays of water available for irrigation (not owned).
  virtual void SetIrrigationSupply(PerTracerArray* max_irrig, PerTracerArray* max_irrig_from_reservoirs) {
    maxirrig = max_irrig;
    maxirrigFromReservoirs = max_irrig_from_reservoirs;
  }
  // --- The time step (routing_stretch_step.cpp) ---

  // Links the driver's arrays: routed flow R[tracer][index] (mm per step), the flow of every
  // sub-interval, the translation buffers (created here for this stretch's indices and filled with
  // the current flow), the observed window (null without observed file) and the gauge columns.
  virtual void SetFlowArrays(PerTracerArray* routed_flow, SubIntervalFlow* sub_interval_flow,
                             TranslationBuffers* buffers, const std::vector<std::vector<double>>* observed_window,
                             const std::vector<int>* gauge_column);
  // Steady retention state of the current flow of every channel.
  virtual void InitStorages();
  // Routes one step (date 0 for an initialisation pass): tributaries and inflows through their
  // channels to the TG outlet; the result replaces the TG's entries of the flow arrays.
  virtual void Route(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);
  // Keeps the irrigation demand records (null: irrigation off).
  virtual void SetIrrigationDemand(IrrigationDemand* demand) { irrigationDemand = demand; }
  // Largest of x[1..K] (x[1] when K <= 1).
  virtual double MaxOverSubintervals(const std::vector<double>& x) const;
  // Value of a mixture of quantity |c| of value a with quantity |d| of value b; 0 without quantity.
  virtual double WeightedMean(double a, double b, double c, double d) const;
  virtual double Multiply(double a, double b) const { return a * b; }
  virtual double Ratio(double a, double b, double c) const { return b == c ? 0 : a * b / (b - c); }
  virtual double GetAbstractedTotal() const { return abstractedTotal; }

  // --- Inflows, river-flow table and state (routing_stretch_state.cpp) ---

  // Reads the step's row of every external inflow into routed_flow (codes 39 and 36).
  virtual void ReadInflows(PerTracerArray& routed_flow, std::int64_t year, std::int64_t month, std::int64_t day,
                           std::int64_t hour);
  // Keeps the table (null unlinks) and marks the records of the served subbasins with the stretch
  // number, channel, channel area and the current flow.
  virtual void LinkRiverflowTable(RiverflowTable* table, int stretch_number);
  // Flow, discharge and speed of every served subbasin after the step.
  virtual void FillRiverflowTable();
  // The stretch's lines of the "[routing_model]" section of the storage content file.
  virtual void WriteStorageSection(std::FILE* file);
  // Reads them back; a line that does not match the stretch stops with code 71.
  virtual void ReadStorageSection(StorageContentFile& file, const std::string& file_name);

  // Index of channel i in the flow arrays: subbasin index, or n + inflow number.
  int ChannelIndex(int i) const;
  // Indices of the subbasins a subbasin channel serves: its tributary list, then its own code.
  std::vector<int> ServedIndices(int i) const;
  // Length of a sub-channel's block in the translation buffer: delta[1] + K.
  int BlockLength(int i) const;

  // Translation of sub-channel block base+1.. of index x by d sub-intervals: the channel work array's
  // inflow lands on the buffer, the buffer moves one step on, and positions base+1..base+K hold the
  // block's outflow. last is the last position holding water before; returns it after. No water is
  // made or lost: a slower inflow is stretched over the gap behind the water before it, a faster one
  // adds to the water it catches up with.
  int Translate(std::size_t x, int base, int d, int last, int D);
  // Water of the channel work array's inflow (mm per step) between from and to, in sub-intervals
  // from the start of the step (sub-interval j spans j-1..j).
  double InflowBetween(double from, double to) const;
  // Retention of sub-channel s of channel i: the block's outflow passes the main channel and the
  // flood plains, two linear storages per sub-interval slot; the result goes to the channel work
  // array.
  void Retain(int i, int s, std::size_t x, int base);

  // Creates the outflow at the TG outlet and the channel work array (ntr + 1 by K + 1).
  void AllocateOutletFlow(int k_sub);
  // The abstractions and then the reservoirs, in series, at the TG outlet (end of Route).
  void RouteMembers(int year, int month, int day, int hour);
  // Logs what is freed and frees it.
  void Release() override;

  // Subbasin index of a zone code; 0 when the code names no subbasin.
  int IndexOf(int code) const;
  // Text of the wq_table file of channel i.
  std::string TableText(int i) const;
  std::string TableFileName(int i) const;

  // Received at construction.
  int tgCode = 0;
  double tgArea = 0;    // km2; replaced by the zone-grid area in DistributeAreas
  double tgFactor = 0;  // f
  int nOL = 0, nSUMTRIB = 0, nAmp = 0, nZL = 0, nAL = 0, nSP = 0;
  int subbasinCount = 0;
  double timeStep = 0;  // minutes
  int ntr = 0;
  TracerRecord* tracers = nullptr;
  OutputRegistry* registry = nullptr;
  const RankedZones* subbasins = nullptr;
  AbfrelArrays* abfrel = nullptr;
  GridStore* gridStore = nullptr;
  int lakeSwitch = 0;
  int stateReadMode = 0;
  std::string inputDirectory;
  std::string outputDirectory;

  // Set by the element operations.
  std::vector<int> channelCode;                  // 0..nCh; [0] the TG code
  std::vector<std::vector<int>> tributaryLists;  // 0..nCh; only SUMTRIB channels hold a list
  std::vector<double> areaShare;                 // 0..nOL+nSUMTRIB+nAmp+nZL
  std::vector<ChannelGeometry> channels;         // 0..nCh; channel values and wqtab
  int subIntervals = 0;                          // K
  int observedInflowMode = 0;
  std::vector<int> inflowNumber;                               // 1..nZL
  std::vector<int> inflowMode;                                 // 1..nZL
  std::vector<int> inflowColumn;                               // 1..nZL, mode 4
  std::vector<std::unique_ptr<TimeSeriesTable>> inflowTables;  // 0..nZL
  std::vector<std::vector<double>> inflowValue;                // [tracer 0..ntr][inflow 0..nZL]; water in m3/s
  std::vector<int> abstractionNumber;                          // 1..nAL
  std::vector<int> reservoirNumber;                            // 1..nSP
  std::vector<AL_class> abstractions;                          // 1..nAL
  std::vector<SP_class> reservoirs;                            // 1..nSP

  // Working arrays of the time step.
  std::vector<std::vector<double>> outletFlow;   // [tracer][sub-interval 0..K]
  std::vector<std::vector<double>> channelWork;  // [tracer][sub-interval 0..K]
  std::vector<double> memberTransfer;            // per tracer
  std::vector<double> mixingSum1;                // per tracer
  std::vector<double> mixingSum2;                // per tracer
  std::vector<double> fillValue;                 // per tracer
  double available = 0;                          // mm per step
  double abstractedTotal = 0;                    // mm per step

  // Linked later, not owned.
  RiverflowTable* riverflowTable = nullptr;
  IrrigationDemand* irrigationDemand = nullptr;
  PerTracerArray* routedFlow = nullptr;
  SubIntervalFlow* subIntervalFlow = nullptr;
  TranslationBuffers* auxiliaryFlow = nullptr;
  const std::vector<std::vector<double>>* observedWindow = nullptr;
  const std::vector<int>* gaugeColumn = nullptr;
  PerTracerArray* maxirrig = nullptr;
  PerTracerArray* maxirrigFromReservoirs = nullptr;
  // Set by the driver for its last initialisation pass: that pass offers the river and reservoir
  // water it routes to irrigation (without taking any demand), as every step does.
  bool offerInitialRiverWater = false;
};
