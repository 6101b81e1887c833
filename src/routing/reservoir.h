#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/submodel_arrays.h"
#include "routing/lake.h"
#include "routing/member_output_file.h"
#include "routing/operation_rule.h"

class AL_class;
class DescriptionStream;
class DiagnosticsLog;
class OutputRegistry;
struct TracerRecord;

// One reservoir (SP element) of a routing stretch: it stores the water the stretch hands it and
// releases an outflow from its seasonal volume-outflow rule in sub-steps of dTmin seconds, serves
// the abstractions that take from it (modus "intern_with_rule_from_reservoir"), closes its balance
// and buffers one row of its output file per step.
class SP_class {
 public:
  static constexpr int kParameterError = 35;
  static constexpr int kFileError = 37;
  static constexpr double kDefaultSubStep = 60;  // seconds
  static constexpr int kTracerSlots = 9;         // values after "C0 ="
  static constexpr int kValueColumns = 30;       // output columns after the date before the tracer columns

  // Keeps what the stretch hands over and sizes the state (tracer count T: state 0..T).
  // subbasin_index: index of the stretch's TG in the flow arrays (tracer values of the inflow).
  void Setup(DiagnosticsLog* logger, TracerRecord* tracer_records, int tracer_count, int subbasin_code,
             int subbasin_index, int lake_switch, const std::string& output_dir);
  // Parses "file =", "V0 =", "C0 =" and the optional "dTmin =" from behind "SP n" (code 35).
  void ReadParams(int n, DescriptionStream& description);
  // With the lake model on, after ReadParams: the lake of this reservoir's number on its grids, with
  // its level-volume table (codes 213, 224, 225).
  void SetupLake(Lake::Place place, Lake::Grids grids);
  // Initial lake volume: from the cells when read_mode is not 0, else V0 written as the level of
  // the cells. Nothing for a reservoir that is not a lake.
  void InitLakeVolume(int read_mode);
  // After the stored volume and tracer values were read back from the routing state: a lake writes
  // their level into its cells. The soil's saved ponding was taken before the last step's routing
  // levelled the lake, so without this the lake would start from its cells' water before that
  // step's inflow and release.
  void RestoreLakeLevel();
  // Water level W [m a.s.l.] of the stored volume; 0 for a reservoir that is not a lake.
  double Level() const;
  // Creates the output file with its header (code 37), through registry when given.
  void CreateOutputFile(OutputRegistry* registry = nullptr);
  // Reads "[abstraction_rule_reservoir_n]" (code 34).
  void ReadRules(std::FILE* control_file);
  void JudgeStorageTable(const std::string& section) const;
  // One WARNING when V0 is a tiny share of the table's largest volume (a start volume in hm3 or
  // 1000 m3), naming the reading.
  void JudgeStartVolume(const std::string& section, double largest_volume) const;

  // Mean outflow of a step [m3/s] from inflow q_in [m3/s] over dt_min minutes, starting from the
  // stored volume; writes the step's mean take [m3/s] into state[0] of every member of modus 8.
  double Operate(const std::vector<std::vector<std::vector<double>>>& auxiliary_flow, std::vector<AL_class>& members,
                 int member_count, int y, int m, int d, int h, double q_in, double dt_min);
  // The reservoir's time step: irrigation withdrawal and other abstraction [m3] leave first, the
  // inflow (inflow[0] in m3/s) mixes in, Operate releases; balance terms of the step.
  void StepBalance(double dt_min, double irrigation_m3, double abstraction_m3, const std::vector<double>& inflow,
                   std::vector<AL_class>& members, int member_count, const PerTracerArray& routed_flow,
                   const std::vector<std::vector<std::vector<double>>>& auxiliary_flow, int y, int m, int d, int h);
  void BufferRow(int y, int m, int d, int h);
  void FlushBuffer(int flag);
  double WeightedMean(double a, double b, double c, double d) const;

  DiagnosticsLog* log = nullptr;
  int subbasinIndex = 0;
  int isLake = 0;
  int year = 0, month = 0, day = 0, hour = 0;
  int nTracers = 0;
  TracerRecord* tracers = nullptr;  // 0..T, not owned
  std::vector<double> state;        // [0] volume [m3], [1..T] tracer values of the stored water
  std::vector<double> prevState;
  std::vector<double> gridState;  // lakes: water [m3] and tracer values of the lake cells
  std::unique_ptr<Lake> lake;     // only with the lake model on
  double lastOutflow = 0;  // m3/s
  OperationRule rule;
  double lakeArea = 0;  // m2; 0 for a reservoir that is not a lake
  double abstrMm = 0, abstrM3s = 0, abstrM3 = 0, irrigMm = 0, irrigM3s = 0, irrigM3 = 0;
  double precMm = 0, precM3s = 0, precM3 = 0, qinMm = 0, qinM3s = 0, qinM3 = 0;
  double qoutMm = 0, qoutM3s = 0, qoutM3 = 0, qgwMm = 0, qgwM3s = 0, qgwM3 = 0;
  double etrMm = 0, etrM3s = 0, etrM3 = 0, dvMm = 0, dvM3s = 0, dvM3 = 0, errMm = 0, errM3s = 0, errM3 = 0;
  double dTmin = kDefaultSubStep;  // seconds
  std::string fileName;
  int number = 0;
  int subbasinCode = 0;
  std::string outputDir;

 private:
  MemberOutputFile output;
  std::vector<double> rowValues;    // one output row after the date
  std::vector<double> memberTotal;  // per member: water taken in the step [m3]
};
