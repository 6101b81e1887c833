#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/model_date.h"
#include "framework/submodel_arrays.h"
#include "framework/time_series_table.h"
#include "routing/member_output_file.h"
#include "routing/operation_rule.h"

class DescriptionStream;
class DiagnosticsLog;
class OutputRegistry;
struct TracerRecord;

// One abstraction (AL element) of a routing stretch: water taken from the discharge at the
// stretch's outlet, or from the stretch's reservoir, either leaving the basin (external) or handed
// to the internal inflow (ZL) of the same number in another stretch (internal). The amount follows
// a threshold, fraction and maximum, a time series, or a seasonal rule table.
class AL_class {
 public:
  // Modes.
  static constexpr int kIntern = 3;
  static constexpr int kExtern = 4;
  static constexpr int kFromFile = 5;
  static constexpr int kInternWithRule = 6;
  static constexpr int kExternWithRule = 7;
  static constexpr int kInternFromReservoir = 8;
  static constexpr int kUnknownModus = 44;
  static constexpr int kFileError = 37;
  static constexpr int kStartNotFound = 38;
  static constexpr int kMaxInputColumn = 100000;  // value columns of a "from_file" table, from 0
  static constexpr double kMissing = -9998;  // time-series values at or below are missing

  // Keeps what the stretch hands over: area [km2] and area factor of the stretch, time step [min].
  void Setup(DiagnosticsLog* log, TracerRecord* tracer_records, int tracer_count, int subbasin_code,
             double stretch_area, double area_factor, double time_step_min, const std::string& output_dir);
  // Parses the element from behind "AL n"; opens the time series (modus 5) and creates the output
  // file (modus 4, 5, 7; through registry when given). Codes 44, 37, 38.
  // hours_to_step_end: whole hours of [output_interval] line 4, added to the dates of the input
  // table (StepEndDate); start holds them already.
  void ReadModus(int n, DescriptionStream& description, const ModelDate& start, OutputRegistry* registry = nullptr,
                 std::int64_t hours_to_step_end = 0);
  // Link to the internal inflow of the same number: subbasin index of the receiving stretch, the
  // flow-array position of its first tributary (0 without), its area [km2].
  void LinkInflow(int subbasin_index, int position, double area_km2);
  // Reads "[abstraction_rule_abstraction_n]" for the three rule modes; nothing for the others.
  void ReadRules(std::FILE* control_file);

  // Amount taken in one step [mm per step over the conversion area] from the discharge Q at the
  // abstraction point, u being what was taken there already; adds the take to u. Never negative.
  double Abstract(const PerTracerArray& routed_flow, double& u, double q_mm, int year, int month, int day, int hour);
  // Rule value for a discharge q_m3s [m3/s] as mm per step.
  double RuleValue(const PerTracerArray& routed_flow, int year, int month, int day, int hour, double q_m3s);
  // Rule value [m3/s] for a reservoir volume v_m3 (modus 8), evaluated once per reservoir sub-step.
  double AbstractFromReservoir(const std::vector<std::vector<std::vector<double>>>& auxiliary_flow, int year, int month,
                               int day, int hour, double v_m3);

  // One output row (modus 4, 5, 7): the abstraction [m3/s] and the tracer values.
  void BufferRow(int year, int month, int day, int hour, const std::vector<double>& values);
  void FlushBuffer(int flag);

  double ConvertToMM(double x_m3s, double area_km2, double dt_min) const { return x_m3s * 0.06 * dt_min / area_km2; }
  double ConvertToM3s(double x_mm, double area_km2, double dt_min) const {
    return x_mm * area_km2 * 16.6666667 / dt_min;
  }
  double ConversionArea() const { return stretchArea / areaFactor; }
  bool IsInternal() const { return modus == kIntern || modus == kInternWithRule || modus == kInternFromReservoir; }
  bool HasRule() const { return modus == kInternWithRule || modus == kExternWithRule || modus == kInternFromReservoir; }
  bool WritesOutput() const { return modus == kExtern || modus == kFromFile || modus == kExternWithRule; }

  DiagnosticsLog* log = nullptr;
  int nTracers = 0;
  TracerRecord* tracers = nullptr;  // 0..T, not owned
  double fraction = 0;              // share of the discharge above the threshold (3, 4)
  double threshold = 0;             // mm per step
  double maximum = 0;               // mm per step
  int modus = 0;
  std::string fileName;       // output file (4, 5, 7)
  std::string inputFileName;  // time series (5)
  int year = 0, month = 0, day = 0, hour = 0;
  std::vector<double> state;  // 0..T; [0] mean abstraction of the last step [m3/s] (modus 8)
  int subbasinCode = 0;
  int number = 0;
  OperationRule rule;
  double stretchArea = 0;  // km2
  double areaFactor = 1;
  double timeStep = 0;  // minutes
  std::unique_ptr<TimeSeriesTable> inputTable;
  int inputColumn = 0;  // 0 = first value column
  int linkedSubbasin = -1;
  int linkedPosition = 0;
  double linkedArea = 0;  // km2
  std::string outputDir;

 private:
  MemberOutputFile output;
};
