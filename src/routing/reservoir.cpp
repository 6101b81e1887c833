#include "routing/reservoir.h"

#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/model_object.h"
#include "framework/output_file.h"
#include "framework/tracer_record.h"
#include "framework/value_range.h"
#include "routing/abstraction.h"
#include "routing/description_stream.h"

namespace {

auto su(int v) { return static_cast<std::size_t>(v); }

constexpr const char* kHeader =
    "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQin[mm]\tQin[m3s]\tQout[m3]\tQout[mm]\tQout[m3s]\tIrrig[m3]\t"
    "Irrig[mm]\tIrrig[m3s]\tQGW[m3]\tQGW[mm]\tQGW[m3s]\tETR[m3]\tETR[mm]\tETR[m3s]\tPREC[m3]\tPREC[mm]\tPREC[m3s]\t"
    "dV[m3]\tdV[mm]\tdV[m3s]\tAbstr[m3]\tAbstr[mm]\tAbstr[m3s]\tErr[m3]\tErr[mm]\tErr[m3s]";

}  // namespace

void SP_class::Setup(DiagnosticsLog* logger, TracerRecord* tracer_records, int tracer_count, int subbasin_code,
                     int subbasin_index, int lake_switch, const std::string& output_dir) {
  log = logger;
  tracers = tracer_records;
  nTracers = tracer_count;
  subbasinCode = subbasin_code;
  subbasinIndex = subbasin_index;
  isLake = lake_switch;
  outputDir = output_dir;
  state.assign(su(nTracers) + 1, 0.0);
  prevState.assign(su(nTracers) + 1, 0.0);
  gridState.assign(su(nTracers) + 1, 0.0);
  rowValues.assign(su(kValueColumns + nTracers), 0.0);
}

void SP_class::ReadParams(int n, DescriptionStream& description) {
  number = n;
  auto missing = [&](const char* key) {
    *log << "FATAL: for reservoir " << number << ": no \"" << key << " =\" found!"
         << "[end-entry]";
    throw kParameterError;
  };
  // The optional sub-step belongs to this element only when it stands before the next "SP".
  const std::size_t next_element = description.Text().find("SP", description.Position());

  if (!description.Skip("file") || !description.NextWord(fileName)) missing("file");
  double v0 = 0;
  if (!description.Skip("V0") || !description.NextValue(v0)) missing("V0");
  if (const RangeVerdict verdict = JudgeValue(ValueRangeOf("[routing_model]", "V0"), v0);
      verdict.level != RangeLevel::kUsual) {
    const bool fatal = verdict.level == RangeLevel::kImpossible;
    *log << (fatal ? "FATAL: " : "WARNING: ") << "reservoir " << number << " of [routing_model]: " << verdict.text
         << "[end-entry]";
    if (fatal) throw kParameterError;
  }
  if (!description.Skip("C0") || !description.Skip("=")) missing("C0");
  std::vector<double> c0(kTracerSlots + 1, 0.0);
  for (int i = 1; i <= kTracerSlots; ++i) {
    double v = 0;
    if (!description.ReadNumber(v)) break;
    c0[su(i)] = v;
    if (description.Position() < description.Text().size() && description.Text()[description.Position()] == ',') {
      description.Skip(",");
    }
  }
  if (const std::string fault = OutputFile::NameFault(fileName); !fault.empty()) {
    *log << "FATAL: the output file name \"" << fileName << "\" of reservoir " << number << " in [routing_model] "
         << fault << ": every output of a run stays inside its output folder" << "[end-entry]";
    throw kFileError;
  }
  modelobject::PrependPath(outputDir, fileName);
  state[0] = v0;
  for (int i = 1; i <= nTracers && i <= kTracerSlots; ++i) state[su(i)] = c0[su(i)];

  dTmin = kDefaultSubStep;
  const std::size_t at = description.Text().find("dTmin", description.Position());
  if (at != std::string::npos && (next_element == std::string::npos || at < next_element)) {
    description.Skip("dTmin");
    double value = 0;
    if (!description.NextValue(value) || !(value > 0)) {
      // A sub-step of 0 or less would never end a step (or never run one).
      *log << "FATAL: for reservoir " << number << ": \"dTmin =\" must be a number of seconds greater than 0"
           << "[end-entry]";
      throw kParameterError;
    }
    dTmin = value;
  }
}

void SP_class::SetupLake(Lake::Place place, Lake::Grids grids) {
  place.log = log;
  place.number = number;
  place.subbasinCode = subbasinCode;
  lake = std::make_unique<Lake>();
  lake->Setup(place, std::move(grids));
  lake->BuildLevelVolumeTable();
}

void SP_class::InitLakeVolume(int read_mode) {
  if (!lake) return;
  if (read_mode != 0) {
    lake->VolumeFromGrids(state);
  } else {
    lake->WriteLakeLevel(state[0], state);
  }
}

void SP_class::RestoreLakeLevel() {
  if (lake) lake->WriteLakeLevel(state[0], state);
}

double SP_class::Level() const { return lake ? lake->LevelFromVolume(state[0]) : 0.0; }

void SP_class::CreateOutputFile(OutputRegistry* registry) {
  // One column per tracer, headed by its name, follows the 34 columns.
  std::string head = kHeader;
  for (int i = 1; i <= nTracers; ++i) head += "\t" + (tracers ? tracers[i].name : std::string());
  const std::string text = head + "\nreservoir_" + std::to_string(number) + "\n" + head + "\n";
  output.Create(fileName, text, registry, [log = log, name = fileName, n = number](const std::string& reason) {
    *log << "FATAL: error opening " << name << " for reservoir " << n << ": " << reason << "[end-entry]";
    throw kFileError;
  });
  output.SetCapacity((nTracers + 35) * 8, su(kValueColumns + nTracers) + 4);
}

void SP_class::ReadRules(std::FILE* control_file) {
  const std::string section = "[abstraction_rule_reservoir_" + std::to_string(number) + "]";
  rule.Read(control_file, section, *log);
  JudgeStorageTable(section);
}

// The storage-outflow table by the range table: its volumes increase from row to row (code 34
// otherwise: the lookup between rows needs it), and its largest outflow takes hours to release
// its largest volume (a WARNING naming l/s otherwise).
void SP_class::JudgeStorageTable(const std::string& section) const {
  const int R = rule.ruleRows;
  const auto column = [&](int s) -> const std::vector<double>& {
    return rule.indexedByFlow ? rule.seasonColumns[su(s)] : rule.keyColumn;
  };
  const auto outflows = [&](int s) -> const std::vector<double>& {
    return rule.indexedByFlow ? rule.keyColumn : rule.seasonColumns[su(s)];
  };
  const ValueRange& step_row = ValueRangeOf("[abstraction_rule_reservoir]", "volume step");
  double largest_volume = 0;
  double largest_outflow = 0;
  for (int s = 1; s <= rule.ruleTables; ++s) {
    const std::vector<double>& v = column(s);
    const std::vector<double>& q = outflows(s);
    for (int i = 1; i <= R; ++i) {
      largest_volume = std::max(largest_volume, v[su(i)]);
      largest_outflow = std::max(largest_outflow, q[su(i)]);
      if (i == R) continue;
      const RangeVerdict verdict = JudgeValue(step_row, v[su(i + 1)] - v[su(i)]);
      if (verdict.level != RangeLevel::kImpossible) continue;
      *log << "FATAL: section " << section << ", rows " << i << " and " << i + 1
           << (rule.ruleTables > 1 ? ", table " + std::to_string(s) : std::string()) << ": the volumes "
           << v[su(i)] << " and " << v[su(i + 1)] << " m3 do not increase: " << verdict.text << "[end-entry]";
      throw OperationRule::kSectionError;
    }
  }
  JudgeStartVolume(section, largest_volume);
  if (!(largest_volume > 0 && largest_outflow > 0)) return;
  constexpr double kSecondsPerHour = 3600;
  constexpr double kLitresPerM3 = 1000;
  const ValueRange& row = ValueRangeOf("[abstraction_rule_reservoir]", "emptying time");
  const double hours = largest_volume / largest_outflow / kSecondsPerHour;
  if (JudgeValue(row, hours).level == RangeLevel::kUsual) return;
  *log << "WARNING: section " << section << ": the largest outflow, " << largest_outflow
       << " m3/s, releases the largest volume, " << largest_volume << " m3, in " << hours << " h, less than the usual "
       << row.usualLow << " h (" << std::string(row.why) << ")";
  if (!NamedSlips(row, hours).empty()) {
    *log << ": the outflows look like l/s (" << largest_outflow << " l/s = " << largest_outflow / kLitresPerM3
         << " m3/s releases it in " << hours * kLitresPerM3 << " h)";
  }
  *log << "; the run takes them as m3/s"
       << "[end-entry]";
}

void SP_class::JudgeStartVolume(const std::string& section, double largest_volume) const {
  const double v0 = state[0];
  if (!(largest_volume > 0)) return;
  const ValueRange& row = ValueRangeOf("[routing_model]", "V0 over the table's largest volume");
  const double share = v0 / largest_volume;
  if (JudgeValue(row, share).level == RangeLevel::kUsual) return;
  *log << "WARNING: reservoir " << number << ": V0 = " << v0 << " m3 is " << share << " of the largest volume of "
       << section << ", " << largest_volume << " m3 (" << std::string(row.why) << ")";
  for (const UnitSlip& slip : row.slips) {
    if (slip.unit.empty() || !(share * slip.factor >= row.fitLow && share * slip.factor <= row.fitHigh)) continue;
    *log << ": it looks like " << std::string(slip.unit) << " (" << v0 << " " << std::string(slip.unit) << " = "
         << v0 * slip.factor << " m3)";
    break;
  }
  *log << "; the run takes it as m3"
       << "[end-entry]";
}

double SP_class::WeightedMean(double a, double b, double c, double d) const {
  const double q = std::fabs(c) + std::fabs(d);
  return q == 0 ? 0.0 : (a * std::fabs(c) + b * std::fabs(d)) / q;
}

double SP_class::Operate(const std::vector<std::vector<std::vector<double>>>& auxiliary_flow,
                         std::vector<AL_class>& members, int member_count, int y, int m, int d, int h, double q_in,
                         double dt_min) {
  year = y;
  month = m;
  day = d;
  hour = h;
  const RuleSeason s = rule.Season(m, d);
  const auto steps = static_cast<unsigned>(60 * dt_min / dTmin);
  memberTotal.assign(su(member_count) + 1, 0.0);
  double v = state[0];
  const bool open = rule.WindowOpen(s, y, m, d, h);
  const int R = rule.ruleRows;
  // The regulated range of a lake ends at the level of the table's top volume.
  const double spill_level = lake && !rule.indexedByFlow && R >= 1 ? lake->LevelFromVolume(rule.keyColumn[su(R)]) : 0.0;
  double mean = 0;
  for (unsigned n = 1; n <= steps; ++n) {
    const double v1 = v + q_in * dTmin;
    double q = 0;
    if (!rule.indexedByFlow && v1 > rule.keyColumn[su(R)]) {
      // Above the table: the last segment continued, then a reservoir passes its inflow through.
      auto segment = [&](int k) {
        return rule.slopes[su(k)][su(R - 1)] * (v1 - rule.keyColumn[su(R)]) + rule.seasonColumns[su(k)][su(R)];
      };
      q = s.k > 1 ? s.w * segment(s.k) + s.wPrev * segment(s.k - 1) : segment(1);
      if (!lake) {
        q = q_in;
      } else if (q < q_in && lake->LevelFromVolume(v1) > spill_level + 0.5) {
        // A lake spills its inflow once it stands more than 0.5 m above the top of its regulated range.
        q = q_in;
      }
    } else {
      q = open ? rule.Lookup(v1, s) : 0.0;
    }
    const double cap = rule.targetCap[su(s.k)];
    if (cap > 0) q = std::min(q, cap);
    v = v1 - q * dTmin;
    // The release is cut to the water present; the deficit is not carried on.
    if (v < 0) {
      q += v / dTmin;
      v = 0;
    }
    mean += std::max(q, 0.0) / steps;
    for (int i = 1; i <= member_count; ++i) {
      AL_class& member = members[su(i)];
      if (member.modus != AL_class::kInternFromReservoir) continue;
      double a = member.AbstractFromReservoir(auxiliary_flow, y, m, d, h, v) * dTmin;
      v -= a;
      if (v < 0) {
        a += v;
        v = 0;
      }
      memberTotal[su(i)] = std::max(memberTotal[su(i)], 0.0) + a;
    }
  }
  for (int i = 1; i <= member_count; ++i) {
    AL_class& member = members[su(i)];
    if (member.modus == AL_class::kInternFromReservoir) member.state[0] = memberTotal[su(i)] / (60 * dt_min);
  }
  return steps > 0 ? mean : 0.0;
}

void SP_class::StepBalance(double dt_min, double irrigation_m3, double abstraction_m3,
                           const std::vector<double>& inflow, std::vector<AL_class>& members, int member_count,
                           const PerTracerArray& routed_flow,
                           const std::vector<std::vector<std::vector<double>>>& auxiliary_flow, int y, int m, int d,
                           int h) {
  const double dt60 = 60 * dt_min;
  lakeArea = abstrMm = abstrM3s = abstrM3 = irrigMm = irrigM3s = irrigM3 = 0;
  precMm = precM3s = precM3 = qinMm = qinM3s = qinM3 = qoutMm = qoutM3s = qoutM3 = 0;
  qgwMm = qgwM3s = qgwM3 = etrMm = etrM3s = etrM3 = dvMm = dvM3s = dvM3 = errMm = errM3s = errM3 = 0;
  irrigM3 = irrigation_m3;
  abstrM3 = abstraction_m3;
  const double q_in = inflow[0];
  qinM3 = q_in * dt60;
  qinM3s = qinM3 / dt60;
  if (lake) {
    // The cells took precipitation, evaporation and groundwater since the last step: their water
    // becomes the lake's volume, levelled over the cells.
    const Lake::StepTerms terms = lake->TakeWaterFromCells(dt_min, state, prevState, gridState);
    etrM3 = terms.etrM3;
    precM3 = terms.precM3;
    qgwM3 = terms.qgwM3;
    lakeArea = terms.lakeArea;
  } else {
    prevState = state;
  }

  double v = std::max(0.0, state[0] - irrigM3 - abstrM3);
  state[0] = v;
  year = y;
  month = m;
  day = d;
  hour = h;

  double v_in = 0;
  if (y > 0) {
    for (int i = 1; i <= nTracers; ++i) {
      if (tracers && tracers[i].radioactive == 1) state[su(i)] *= tracers[i].DecayFactor;
      state[su(i)] = WeightedMean(state[su(i)], routed_flow[su(i)][su(subbasinIndex)], v, qinM3);
    }
    v_in = qinM3;
  }

  lastOutflow = Operate(auxiliary_flow, members, member_count, y, m, d, h, q_in, dt_min);
  if (y > 0) {
    for (int i = 1; i <= member_count; ++i) {
      const AL_class& member = members[su(i)];
      if (member.modus != AL_class::kInternFromReservoir) continue;
      const double a = dt60 * member.state[0];
      abstrM3 += a;
      v -= a;
    }
  }
  v += v_in;
  if (v < dt60 * lastOutflow) lastOutflow = v / dt60;
  // Never a negative release, whatever the abstractions left.
  lastOutflow = std::max(0.0, lastOutflow);
  if (y > 0) v -= lastOutflow * dt60;
  state[0] = std::max(0.0, v);
  if (lake && y > 0) lake->WriteLakeLevel(state[0], state);

  qoutM3 = dt60 * lastOutflow;
  qoutM3s = lastOutflow;
  if (lake) {
    dvM3 = qinM3 + qgwM3 + precM3 - etrM3 - irrigM3 - abstrM3 - qoutM3;
    errM3 = state[0] - prevState[0] - dvM3;
  }
  if (lakeArea > 0) {
    auto mm = [&](double m3) { return m3 / lakeArea * 1000; };
    qinMm = mm(qinM3);
    qoutMm = mm(qoutM3);
    irrigMm = mm(irrigM3);
    abstrMm = mm(abstrM3);
    qgwMm = mm(qgwM3);
    etrMm = mm(etrM3);
    precMm = mm(precM3);
    dvMm = mm(dvM3);
    errMm = mm(errM3);
  }
  irrigM3s = irrigM3 / dt60;
  abstrM3s = abstrM3 / dt60;
  qgwM3s = qgwM3 / dt60;
  etrM3s = etrM3 / dt60;
  precM3s = precM3 / dt60;
  dvM3s = dvM3 / dt60;
  errM3s = errM3 / dt60;
}

void SP_class::BufferRow(int y, int m, int d, int h) {
  const double level = Level();
  const double values[kValueColumns] = {level,   lakeArea, state[0], qinM3,    qinMm,   qinM3s, qoutM3, qoutMm,
                                        qoutM3s, irrigM3,  irrigMm,  irrigM3s, qgwM3,   qgwMm,  qgwM3s, etrM3,
                                        etrMm,   etrM3s,   precM3,   precMm,   precM3s, dvM3,   dvMm,   dvM3s,
                                        abstrM3, abstrMm,  abstrM3s, errM3,    errMm,   errM3s};
  std::copy(std::begin(values), std::end(values), rowValues.begin());
  // Then the tracer values of the stored water (what the outflow carries).
  for (int i = 1; i <= nTracers; ++i) rowValues[su(kValueColumns + i - 1)] = state[su(i)];
  output.BufferRow(y, m, d, h, rowValues, *log);
}

void SP_class::FlushBuffer(int flag) { output.Flush(flag, *log); }
