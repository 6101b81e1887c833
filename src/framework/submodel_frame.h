#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/model_date.h"
#include "framework/model_object.h"
#include "framework/solar_geometry.h"
#include "framework/tracer_grid_state.h"
#include "framework/zonal_statistic.h"
#include "framework/zone_record.h"

class DiagnosticsLog;
class GridStore;
class HruList;
class OutputRegistry;
struct GeneralSettings;
struct TracerRecord;

// Base of every time-stepped submodel with its own control-file section. Every such section begins
// with two value lines: the flow control parameter (0 = the submodel is off, otherwise its method)
// and the time interval in minutes. The constructor reads both and leaves the control file
// positioned after them, open, for the subclass to read the rest of its section.
class teilmodellklasse : public modelobject {
 public:
  static constexpr int kMaxZoneCode = 32767;
  static constexpr int kMaxRankedZones = 16000;              // zones a submodel's own zone grid may hold
  static constexpr int kMaxSubbasins = 10000;                // zones a submodel may compute
  static constexpr double kHalfTimeFactor = 1.442695041111;  // 1 / ln 2

  // Reads the section "[module_name]" of control_file_path. With no zone code map in settings the
  // submodel stays off and reads nothing. A missing section stops the run with code 17 when
  // required; otherwise it switches the submodel off with one INFO entry (no error). out_code, when
  // given, receives initial_out_code. in_substeps: the time loop runs the submodel substeps times
  // per model step, each time over the time interval / substeps (the unsaturated zone, surface
  // routing and groundwater); otherwise it runs once per model step.
  teilmodellklasse(DiagnosticsLog* log, const std::string& module_name, const std::string& control_file_path,
                   GridStore* store, OutputRegistry* registry, const GeneralSettings& settings, bool spin_up,
                   const HruList* hrus, int substeps, bool required, int* out_code = nullptr, int initial_out_code = 0,
                   bool in_substeps = false);
  ~teilmodellklasse() override;
  teilmodellklasse(const teilmodellklasse&) = delete;
  teilmodellklasse& operator=(const teilmodellklasse&) = delete;

  virtual int GetMethod() const { return FlowControlParameter; }
  // Time interval in whole minutes (truncated).
  virtual int GetTimeInterval() const { return static_cast<int>(TimeInterval); }
  virtual int GetSubsteps() const { return Substeps; }
  virtual void SetSubsteps(int substeps) { Substeps = substeps; }

  // After a computation that may have raised a floating-point error: logs the indices and values
  // once when an error is pending (FpeFlag 1 -> 2), else clears the flag.
  virtual void ReportFPE(int i1, int i2, int i3, int i4, double a1, double a2, double a3, double a4, double a5);

  // Solar geometry of the site of the [coordinates] section (see SolarGeometry).
  virtual double Declination(int day, int month) const { return Solar.Declination(day, month); }
  virtual double EquationOfTime(int day, int month) const { return Solar.EquationOfTime(day, month); }
  virtual double SolarElevation(int day, int month, double latitude_deg, double longitude_deg, double hour) const {
    return Solar.SolarElevation(day, month, latitude_deg, longitude_deg, hour);
  }
  virtual void SolarPosition(int day, int month, double& azimuth_rad, double& elevation_rad, double latitude_deg,
                             double longitude_deg, double hour) const {
    Solar.SolarPosition(day, month, azimuth_rad, elevation_rad, latitude_deg, longitude_deg, hour);
  }
  virtual double CosIncidence(double azimuth1_rad, double zenith1_rad, double azimuth2_rad, double zenith2_rad) const {
    return Solar.CosIncidence(azimuth1_rad, zenith1_rad, azimuth2_rad, zenith2_rad);
  }
  virtual void SunriseSunset(int day, int month, double& sunrise_h, double& sunset_h, double latitude_deg,
                             double longitude_deg) const {
    Solar.SunriseSunset(day, month, sunrise_h, sunset_h, latitude_deg, longitude_deg);
  }
  // Splits the current step (the date of the last RunStep) into daylight and night; the result
  // stays in Daylight(). Returns the night flag.
  virtual int DaylightFraction();

  // Creates the concentration grids and statistics of tracers 1..n (tracers holds 0..n). Returns
  // the tracer states 0..n (entry 0 unused), or null when n is below 1 or on failure, with the
  // failure's code in out_code (103 for anything but an integer code).
  virtual TracerGridState* InitTracerGrids(int& out_code, int n, TracerRecord* tracers, OutputRegistry* registry,
                                           int capacity);
  virtual double Multiply(double a, double b) const { return a * b; }
  // (a*wa + b*wb) / (wa + wb); 0 when the weights sum to 0.
  virtual double WeightedMean(double a, double b, double wa, double wb) const;
  // a*b / (b - c); 0 when b equals c.
  virtual double Ratio(double a, double b, double c) const;
  // Frees the tracer grids and their store entries; the statistics writers append their pending rows.
  virtual void ReleaseTracerGrids();
  // Start of a step: stores the date and logs the progress line when it is due. Returns at once
  // when the submodel is off.
  virtual void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);

  // Ranks the zones of the submodel's own zone grid "zonegrid_soilmodel": zone table 0..n in
  // ascending code with cell counts, area sums and fractions, code map 0..highest code.
  void RankZones(const Matrix*& zone_grid, std::vector<ZoneRecord>& zones, std::vector<int>& code_map, int& zone_count,
                 int& max_zone_code);
  // Copies the cells of store entry source into target wherever store entry reference holds a
  // value above nodata. Returns the last reference value examined (value when target is null or
  // no cell is examined).
  double CopyWhereValid(int source, int reference, const void* ignored, Matrix* target, double value);

  // Whether a progress line is due at this hour of the meteorological data.
  bool ProgressDue(std::int64_t hour) const;
  // Code 17 naming the section and the value: a negative time interval, one of 0 (or not a
  // number) in a submodel that is on. A submodel that is on must cover the model step exactly
  // once: run in sub-steps (in_substeps), it needs at least one sub-step; and when the model
  // step is known (model_step_min > 0), its time interval must equal the model step, as every
  // call computes the interval (divided by the sub-step count in a sub-step). The FATAL entry
  // names the section, the interval, the sub-step count and the model step.
  void CheckTimeInterval(double model_step_min, bool in_substeps);
  const DaylightSplit& Daylight() const { return Solar.Daylight(); }

  // The state grids and stacks a warm start reads back (submodel_frame_state_check.cpp). A value
  // no run can leave there (nan, inf, a negative storage, a water content outside its soil's
  // range) is refused before the first step: the first such cell in row order is a FATAL entry
  // naming the file as read, the row and column (from 1 at the top left, as in the file), the
  // layer of a stack and the quantity; code 71, as a refused value of a state section.
  enum class StateRange { kFinite, kNotNegative };
  // What a cell check found wrong: nothing (layer -1), else the layer, the value and its limits
  // (low and high; -inf and inf where there is none).
  struct StateFault {
    int layer = -1;
    double value = 0;
    double low = 0;
    double high = 0;
    const char* limits = "";  // where the limits come from ("" for finite / not negative)
  };
  // Runs check on every cell of rows first..last, columns 1..ncols (rows in parallel) and refuses
  // the first cell in row order for which it reports a fault (with its layer for a stack).
  void CheckStateCells(const std::string& file_name, const std::string& quantity, long first, long last,
                       const std::function<StateFault(long row, long column)>& check, bool stack);
  // The cells of a grid, or of levels first..last of a stack, read from file_name: finite, and 0
  // or more for kNotNegative. Checked are the cells where cells is true (none given: the cells of
  // the model domain, zone grid not nodata).
  using CellFilter = std::function<bool(long row, long column)>;
  void CheckStateGrid(const std::string& file_name, const Matrix& grid, StateRange range, const std::string& quantity,
                      const CellFilter& cells = {});
  void CheckStateStack(const std::string& file_name, const Matrix3D& stack, int first_level, int last_level,
                       StateRange range, const std::string& quantity, const CellFilter& cells = {});
  // A store entry that the set-up read from its file (read code 1): its grid as CheckStateGrid in
  // the domain cells that do not hold the nodata value (a standard grid may leave them so).
  void CheckStateEntry(int index, StateRange range, const std::string& quantity);
  // Whether (row, column) lies in the model domain.
  bool InDomain(long row, long column) const;
  bool IsOff() const { return FlowControlParameter == 0; }

  int FlowControlParameter = 0;  // 0 off, else the method of the submodel
  double TimeInterval = 0;       // minutes
  double StepsPerDay = 0;        // 1440 / TimeInterval
  int Substeps = 1;
  // 0 nothing pending, 1 a floating-point error was signalled, 2 it has been reported. Set from the
  // signal handler.
  volatile std::sig_atomic_t FpeFlag = 0;
  int ReadGridFlag = 0;  // 1: InitTracerGrids reads the storage grids from their files
  SolarGeometry Solar;

  // Model domain, shared with the set-up object.
  const std::vector<ZoneRecord>* ZoneTable = nullptr;  // 0..ZoneCount
  const std::vector<int>* ZoneCodeMap = nullptr;       // zone code 0..MaxZoneCode -> table index
  int ZoneCount = 0;
  int MaxZoneCode = 0;
  const Matrix* ZoneGrid = nullptr;  // data of store entry 1
  ModelDate StartDate;
  OutputRegistry* Registry = nullptr;
  int RegistryCapacity = 0;  // entries of Registry the statistics writers may take
  bool SpinUp = false;
  const HruList* Hrus = nullptr;  // may be null
  std::vector<int> OutputList;    // zone codes of the output list, for the statistics tables

  // Tracers: records 0..TracerCount (shared with the tracer settings) and their grids.
  int TracerCount = 0;
  TracerRecord* Tracers = nullptr;
  std::vector<TracerGridState> TracerStates;  // 0..TracerCount, entry 0 unused

 protected:
  // First free grid-store entry; code 12 when 1..999 are all taken.
  int FreeGridIndex();

  // A statistics table over this submodel's zones that owns its copy of the zone records (the
  // writer sums into them). NewZoneTable creates it with its header (title, then text as the
  // submodel's text); a failing writer throws its code.
  struct OwnedZoneTable {
    std::vector<ZoneRecord> zones;
    std::unique_ptr<zonalstatistic> writer;
  };
  std::unique_ptr<OwnedZoneTable> NewZoneTable(const std::string& file, int statcode, int decimals,
                                          const std::string& title, const std::string& text);

 private:
  void BuildTracer(int i, TracerRecord& tracer, OutputRegistry* registry, int capacity);
  void FreeTracerStates();
};
