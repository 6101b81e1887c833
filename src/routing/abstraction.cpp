#include "routing/abstraction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/diagnostics_log.h"
#include "framework/model_object.h"
#include "framework/output_file.h"
#include "framework/unjudged_numbers.h"
#include "framework/value_range.h"
#include "framework/tracer_record.h"
#include "routing/description_stream.h"

namespace {

constexpr std::int64_t kInputBlockBytes = 1000000LL * 64;  // about 1000000 rows of a few columns

auto su(int v) { return static_cast<std::size_t>(v); }

// A word of the element ends at its first ")".
std::string CutAtBracket(std::string word) {
  const std::size_t at = word.find(')');
  if (at != std::string::npos) word.erase(at);
  return word;
}

bool IsFlowUnit(const std::string& unit) {
  return unit.find("m^3/s") != std::string::npos || unit.find("m3/s") != std::string::npos ||
         unit.find("m3s") != std::string::npos;
}

// The factor of the unit word to m3/s, 0 for mm per step (taken as read), -1 for a word that is
// no unit of a discharge: a word such as "l/s" read as mm would take a thousand times too much.
double FlowUnitFactor(const std::string& unit) {
  if (IsFlowUnit(unit)) return 1;
  if (unit == "l/s" || unit == "L/s" || unit == "ls") return 0.001;
  if (unit.starts_with("mm")) return 0;
  return -1;
}

}  // namespace

void AL_class::Setup(DiagnosticsLog* logger, TracerRecord* tracer_records, int tracer_count, int subbasin_code,
                     double stretch_area, double area_factor, double time_step_min, const std::string& output_dir) {
  log = logger;
  tracers = tracer_records;
  nTracers = tracer_count;
  subbasinCode = subbasin_code;
  stretchArea = stretch_area;
  areaFactor = area_factor;
  timeStep = time_step_min;
  outputDir = output_dir;
  state.assign(su(nTracers) + 1, 0.0);
}

void AL_class::ReadModus(int n, DescriptionStream& description, const ModelDate& start, OutputRegistry* registry,
                         std::int64_t hours_to_step_end) {
  number = n;
  fileName.clear();
  inputFileName.clear();
  std::string word;
  if (!description.NextWord(word)) word.clear();
  word = CutAtBracket(word);
  const std::string modus_word = word;
  auto next_word = [&](const char* what) {
    if (!description.ReadWord(word)) {
      *log << "FATAL: abstraction " << number << " of modus \"" << modus_word << "\": no " << what << " found"
           << "[end-entry]";
      throw kUnknownModus;
    }
    word = CutAtBracket(word);
    return word;
  };
  // A number of the element, noted until it is judged by its row (framework/unjudged_numbers.h).
  const std::string entry = "abstraction " + std::to_string(number);
  auto next_number = [&](const char* what) {
    const std::string text = next_word(what);
    UnjudgedNumbers::NoteField("[routing_model] AL", entry, what);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) {
      *log << "FATAL: abstraction " << number << " of modus \"" << modus_word << "\": the " << what << " \"" << text
           << "\" is not a number"
           << "[end-entry]";
      throw kUnknownModus;
    }
    return v;
  };

  if (word == "intern") {
    modus = kIntern;
  } else if (word == "extern") {
    modus = kExtern;
  } else if (word == "from_file") {
    modus = kFromFile;
  } else if (word == "intern_with_rule") {
    modus = kInternWithRule;
  } else if (word == "extern_with_rule") {
    modus = kExternWithRule;
  } else if (word == "intern_with_rule_from_reservoir") {
    modus = kInternFromReservoir;
  } else {
    *log << "FATAL: the modus \"" << word << "\" is not supported for abstraction " << number << "[end-entry]";
    throw kUnknownModus;
  }

  threshold = fraction = maximum = 0;
  if (modus == kExtern || modus == kExternWithRule) fileName = next_word("output file name");
  if (modus == kIntern || modus == kExtern) {
    threshold = next_number("threshold");
    fraction = next_number("fraction");
    maximum = next_number("maximum");
    const std::string unit = next_word("unit");
    const double factor = FlowUnitFactor(unit);
    if (factor < 0) {
      *log << "FATAL: abstraction " << number << " of modus \"" << modus_word << "\": the unit \"" << unit
           << "\" after its maximum is no unit of a discharge; write m3/s, l/s or mm (mm per time step over the "
              "subbasin)"
           << "[end-entry]";
      throw kUnknownModus;
    }
    const auto judge = [&](const char* row, const char* what, double value) {
      UnjudgedNumbers::NoteFieldJudged("[routing_model] AL", entry, what);
      const RangeVerdict verdict = JudgeValue(ValueRangeOf("[routing_model]", row), value);
      if (verdict.level == RangeLevel::kUsual) return;
      const bool fatal = verdict.level == RangeLevel::kImpossible;
      *log << (fatal ? "FATAL: " : "WARNING: ") << "abstraction " << number << " of modus \"" << modus_word
           << "\", its " << what << ": " << verdict.text << " ([routing_model])"
           << "[end-entry]";
      if (fatal) throw kUnknownModus;
    };
    judge("AL threshold or maximum", "threshold", threshold);
    judge("AL fraction", "fraction", fraction);
    judge("AL threshold or maximum", "maximum", maximum);
    if (factor > 0) {
      threshold = ConvertToMM(threshold * factor, ConversionArea(), timeStep);
      maximum = ConvertToMM(maximum * factor, ConversionArea(), timeStep);
    }
  }
  if (modus == kFromFile) {
    description.Skip("input_file");
    if (!description.NextWord(word)) word.clear();
    inputFileName = CutAtBracket(word);
    double column = 0;
    if (!description.NextValue(column)) column = -1;
    // Checked as a number first: a column beyond the range of int has no value to convert to.
    const bool column_in_range = column >= 0 && column < static_cast<double>(kMaxInputColumn);
    inputColumn = column_in_range ? static_cast<int>(column) : -1;
    if (!description.NextWord(word)) word.clear();
    fileName = CutAtBracket(word);

    inputTable = std::make_unique<TimeSeriesTable>();
    inputTable->SetHoursToStepEnd(hours_to_step_end);
    inputTable->Open(inputFileName, kInputBlockBytes);
    if (inputTable->State() == TimeSeriesTable::kCannotOpen) {
      *log << "FATAL: error opening " << inputFileName << " for abstraction " << number << "[end-entry]";
      throw kFileError;
    }
    auto not_found = [&] {
      *log << "FATAL: starting date " << static_cast<long>(start.day) << "." << static_cast<long>(start.month) << "."
           << static_cast<long>(start.year) << ", " << static_cast<long>(start.hour) << ". h in " << inputFileName
           << " not found."
           << "[end-entry]";
      throw kStartNotFound;
    };
    if (inputTable->State() == TimeSeriesTable::kUnreadable) not_found();
    inputTable->SetRow(-1);
    while (true) {
      inputTable->NextRow();
      if (inputTable->State() == TimeSeriesTable::kEndOfData || inputTable->State() == TimeSeriesTable::kUnreadable) {
        not_found();
      }
      std::int32_t y = 0, m = 0, d = 0, h = 0;
      inputTable->GetRowDate(y, m, d, h);
      if (y < 1000) y += 1900;
      if (y == start.year && m == start.month && d == start.day && h == start.hour) break;
    }
    // A column outside the file would read as missing in every step.
    if (!column_in_range || inputColumn >= inputTable->ColumnCount()) {
      *log << "FATAL: abstraction " << number << ": column " << column << " is not a value column of " << inputFileName
           << " (value columns 0 to " << static_cast<long>(inputTable->ColumnCount() - 1)
           << " after year, month, day and hour)"
           << "[end-entry]";
      throw kStartNotFound;
    }
  }

  if (WritesOutput()) {
    if (const std::string fault = OutputFile::NameFault(fileName); !fault.empty()) {
      *log << "FATAL: the output file name \"" << fileName << "\" of abstraction " << number << " in [routing_model] "
           << fault << ": every output of a run stays inside its output folder" << "[end-entry]";
      throw kFileError;
    }
    modelobject::PrependPath(outputDir, fileName);
    std::string head = "YY\tMM\tDD\tHH\tm^3/s";
    for (int k = 1; k <= nTracers; ++k) head += "\t" + tracers[k].name;
    const std::string text = head + "\nabstraction_" + std::to_string(number) + "\n" + head + "\n";
    output.Create(fileName, text, registry, [log = log, name = fileName, n = number](const std::string& reason) {
      *log << "FATAL: error opening " << name << " for abstraction " << n << ": " << reason << "[end-entry]";
      throw kFileError;
    });
    output.SetCapacity((nTracers + 1) * 8 + 32, su(nTracers) + 5);
  }
}

void AL_class::LinkInflow(int subbasin_index, int position, double area_km2) {
  linkedSubbasin = subbasin_index;
  linkedPosition = position;
  linkedArea = area_km2;
}

void AL_class::ReadRules(std::FILE* control_file) {
  if (!HasRule()) return;
  rule.Read(control_file, "[abstraction_rule_abstraction_" + std::to_string(number) + "]", *log);
}

double AL_class::Abstract(const PerTracerArray& routed_flow, double& u, double q_mm, int y, int m, int d, int h) {
  year = y;
  month = m;
  day = d;
  hour = h;
  double take = 0;
  switch (modus) {
    case kIntern:
    case kExtern: {
      double b = q_mm - u >= threshold ? fraction * (q_mm - threshold) : 0.0;
      if (q_mm - u - b < threshold) b = q_mm - u - threshold;
      take = std::min(maximum, std::max(0.0, b));
      break;
    }
    case kFromFile: {
      double value = inputTable->GetValue(inputColumn);
      if (value <= kMissing) value = 0;
      take = std::min(q_mm - u, ConvertToMM(value, ConversionArea(), timeStep));
      if (month > 0) inputTable->NextRow();
      break;
    }
    case kInternWithRule:
    case kExternWithRule:
    case kInternFromReservoir:
      take = std::min(q_mm - u, RuleValue(routed_flow, y, m, d, h, ConvertToM3s(q_mm, ConversionArea(), timeStep)));
      break;
    default:
      take = 0;
  }
  // A negative take would add water to the river.
  take = std::max(0.0, take);
  u += take;
  return take;
}

double AL_class::RuleValue(const PerTracerArray& routed_flow, int y, int m, int d, int h, double q_m3s) {
  year = y;
  month = m;
  day = d;
  hour = h;
  const RuleSeason s = rule.Season(m, d);
  const int R = rule.ruleRows;
  double value =
      !rule.indexedByFlow && q_m3s > rule.keyColumn[su(R)] ? rule.seasonColumns[su(s.k)][su(R)] : rule.Lookup(q_m3s, s);
  if (linkedSubbasin > 0 && linkedPosition > 0) {
    const double x = ConvertToM3s(routed_flow[0][su(linkedPosition)], linkedArea, timeStep);
    const double cap = rule.targetCap[su(s.k)];
    if (value + x > cap) value = std::max(0.0, cap - x);
  }
  return ConvertToMM(value, ConversionArea(), timeStep);
}

double AL_class::AbstractFromReservoir(const std::vector<std::vector<std::vector<double>>>& auxiliary_flow, int y,
                                       int m, int d, int h, double v_m3) {
  year = y;
  month = m;
  day = d;
  hour = h;
  const RuleSeason s = rule.Season(m, d);
  if (m < 1) return 0;
  if (!rule.WindowOpen(s, y, m, d, h)) return 0;
  const int R = rule.ruleRows;
  double value =
      !rule.indexedByFlow && v_m3 > rule.keyColumn[su(R)] ? rule.seasonColumns[su(s.k)][su(R)] : rule.Lookup(v_m3, s);
  if (linkedSubbasin > 0 && linkedPosition > 0 && !auxiliary_flow.empty() &&
      su(linkedPosition) < auxiliary_flow[0].size() && auxiliary_flow[0][su(linkedPosition)].size() > 1) {
    const double x = ConvertToM3s(auxiliary_flow[0][su(linkedPosition)][1], linkedArea, timeStep);
    const double cap = rule.targetCap[su(s.k)];
    if (value + x > cap) value = std::max(0.0, cap - x);
  }
  return value;
}

void AL_class::BufferRow(int y, int m, int d, int h, const std::vector<double>& values) {
  if (!WritesOutput()) return;
  output.BufferRow(y, m, d, h, values, *log);
}

void AL_class::FlushBuffer(int flag) {
  if (!WritesOutput()) return;
  output.Flush(flag, *log);
}
