#include "meteo/station_value_check.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <tuple>

#include "framework/diagnostics_log.h"
#include "framework/text_tools.h"
#include "framework/value_range.h"
#include "meteo/input_text_fields.h"
#include "meteo/meteo_variable_range.h"
#include "meteo/station_description.h"
#include "meteo/station_file.h"

namespace {

constexpr int kStationFileError = 49;
constexpr double kMinutesPerDay = 1440;
constexpr double kDaysPerYear = 365.25;
constexpr double kMillimetresPerMetre = 1000;
// Longest part of a line shown in a message.
constexpr std::size_t kShownLine = 120;

std::string Shown(const std::string& line) {
  return line.size() <= kShownLine ? line : line.substr(0, kShownLine) + " ...";
}

// Coordinates of a projected grid in whole metres, not as 3.4624e+06.
std::string Number(double value) {
  std::ostringstream s;
  s << std::setprecision(10) << value;
  return s.str();
}

}  // namespace

StationValueCheck::StationValueCheck(DiagnosticsLog& log, const StationFile& file, const MeteoVariableRange* range,
                                     double scaling, std::string section)
    : log_(log),
      file_(file),
      range_(range),
      scaling_(scaling),
      section_(std::move(section)),
      firstValueField_(4 + static_cast<std::size_t>(std::max(file.additionalColumns, 0))),
      values_(static_cast<std::size_t>(std::max(file.stationCount, 0)) + 1, 0.0),
      valueCounts_(values_.size(), 0),
      unreadableCounts_(values_.size(), 0) {
  // Stations sorted by place, so that a file of many thousand stations is not compared pair by pair.
  const auto place = [&file](int k) {
    const auto u = static_cast<std::size_t>(k);
    return std::tuple{file.stationX[u], file.stationY[u], file.stationAltitude[u]};
  };
  std::vector<int> order;
  for (int k = 1; k <= file.stationCount; ++k) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return place(a) < place(b); });
  for (std::size_t first = 0; first < order.size();) {
    std::size_t end = first + 1;
    while (end < order.size() && place(order[end]) == place(order[first])) ++end;
    for (std::size_t a = first; a < end; ++a) {
      for (std::size_t b = a + 1; b < end; ++b) samePlace_.emplace_back(order[a], order[b]);
    }
    first = end;
  }
  sameValues_.assign(samePlace_.size(), true);
}

bool StationValueCheck::StepDependent() const {
  return range_ && (range_->kind == MeteoVariableRange::Kind::kPrecipitation ||
                    range_->kind == MeteoVariableRange::Kind::kGlobalRadiation);
}

std::string StationValueCheck::StationName(int station) const {
  const std::vector<std::string> names = ReadStationNames(file_.fileName, file_.additionalColumns, file_.stationCount);
  std::string text = "station " + std::to_string(station);
  if (station >= 1 && static_cast<std::size_t>(station) <= names.size()) {
    text += " (" + names[static_cast<std::size_t>(station) - 1] + ")";
  }
  return text;
}

void StationValueCheck::ValueFault(std::int64_t line_number, const std::string& line, int station,
                                   const std::string& what) const {
  log_ << "FATAL: line " << line_number << " of " << file_.fileName << " (\"" << Shown(line) << "\"), "
       << StationName(station) << ": " << what << " (" << section_ << ")"
       << "[end-entry]";
  throw kStationFileError;
}

void StationValueCheck::Record(std::int64_t line_number, const std::string& line,
                               const std::vector<std::string_view>& fields, const ModelDate& date) {
  if (records_ == 0) {
    firstLine_ = line_number;
    firstDate_ = date;
  } else if (records_ == 1) {
    stepMinutes_ = DateMinutes(date) - DateMinutes(firstDate_);
  }
  ++records_;
  lastLine_ = line_number;
  const double N = file_.nodata;
  double sum = 0;
  int valid = 0;
  for (int k = 1; k <= file_.stationCount; ++k) {
    const std::size_t f = firstValueField_ + static_cast<std::size_t>(k) - 1;
    double& value = values_[static_cast<std::size_t>(k)];
    value = file_.MissingValue();
    if (f >= fields.size()) continue;
    const std::string_view text = fields[f];
    if (text.find(',') != std::string_view::npos && DecimalCommaIn(std::string(text)) != std::string::npos) {
      ValueFault(line_number, line, k,
                 "\"" + std::string(text) +
                     "\" is a number with a decimal comma, which the run would take as a missing value; write it "
                     "with a decimal point");
    }
    double v = 0;
    const bool separator_after = text.size() > 1 && (text.back() == ',' || text.back() == ';');
    if (separator_after && ParseWholeNumber(text.substr(0, text.size() - 1), v)) {
      ValueFault(line_number, line, k,
                 "\"" + std::string(text) + "\" ends in a '" + text.back() +
                     "': the fields of a station file are separated by blanks or tabs, so the run would take the "
                     "value as missing; remove the separator after the value");
    }
    if (!ParseWholeNumber(text, v)) {
      ++unreadableCounts_[static_cast<std::size_t>(k)];
      continue;
    }
    if (v < -N || v > N) continue;
    value = v;
    ++valueCounts_[static_cast<std::size_t>(k)];
    if (!range_) continue;
    if (range_->kind == MeteoVariableRange::Kind::kPrecipitation && v != 0) {
      ++wetValues_;
      if (std::fabs(v) >= MeteoVariableRange::kGaugeResolutionMm) ++gaugeValues_;
      if (v != std::round(v)) ++wetWithDecimals_;
    }
    const double scaled = v * scaling_;
    if (scaled > largestScaled_) {
      largestScaled_ = scaled;
      largestScaledLine_ = line_number;
    }
    sum += scaled;
    ++valid;
    const std::string shown = scaling_ == 1 ? std::string(text) : std::string(text) + " x " + Number(scaling_);
    if (StepDependent() && scaled >= range_->lower) {
      if (!haveLargest_ || scaled > largest_.value) {
        largest_ = Largest{scaled, shown, k, line_number, line};
        haveLargest_ = true;
      }
      continue;
    }
    const std::string fault = range_->Fault(scaled, shown, stepMinutes_, N, section_);
    if (!fault.empty()) ValueFault(line_number, line, k, fault);
  }
  if (valid > 0) {
    stationMeanSum_ += sum / valid;
    ++recordsWithValues_;
  }
  for (std::size_t p = 0; p < samePlace_.size(); ++p) {
    if (!sameValues_[p]) continue;
    sameValues_[p] = values_[static_cast<std::size_t>(samePlace_[p].first)] ==
                     values_[static_cast<std::size_t>(samePlace_[p].second)];
  }
}

void StationValueCheck::Finish() {
  if (records_ == 0) return;
  if (haveLargest_) {
    const std::string fault =
        range_->Fault(largest_.value, largest_.text, static_cast<double>(stepMinutes_), file_.nodata, section_);
    if (!fault.empty()) ValueFault(largest_.line, largest_.lineText, largest_.station, fault);
  }
  if (range_ && range_->kind == MeteoVariableRange::Kind::kPrecipitation) {
    CheckYearlyPrecipitation();
    WarnTenthsFactorOnMillimetres();
  }
  JudgeWholeFile();
  WarnDuplicatedStations();
  CheckStationsWithoutValue();
}

void StationValueCheck::CheckStationsWithoutValue() const {
  std::string unreadable;
  std::string missing;
  for (int k = 1; k <= file_.stationCount; ++k) {
    const auto s = static_cast<std::size_t>(k);
    if (valueCounts_[s] > 0) continue;
    std::string& list = unreadableCounts_[s] > 0 ? unreadable : missing;
    list += (list.empty() ? "" : ", ") + StationName(k);
  }
  const std::string place = file_.fileName + ", lines " + std::to_string(firstLine_) + " to " +
                            std::to_string(lastLine_) + ": ";
  if (!missing.empty()) {
    log_ << "WARNING: " << place << missing << " hold(s) only missing values in the " << records_
         << " records of the run's period: the interpolation takes nothing from it (" << section_ << ")"
         << "[end-entry]";
  }
  if (unreadable.empty()) return;
  log_ << "FATAL: " << place << unreadable << " hold(s) no value in the " << records_
       << " records of the run's period: every value is missing or no number. Give the station values, or "
          "remove it from the file (its column and its header fields) ("
       << section_ << ")"
       << "[end-entry]";
  throw kStationFileError;
}

// The figures of the whole file a unit slip shows although each value can be: a mean wind of
// km/h, radiation that never reaches the midday sun's (MJ/m2), a year of rain in 0.1 mm.
void StationValueCheck::JudgeWholeFile() const {
  if (!range_ || stepMinutes_ <= 0 || recordsWithValues_ == 0) return;
  const double days = static_cast<double>(records_) * static_cast<double>(stepMinutes_) / kMinutesPerDay;
  const double step = static_cast<double>(stepMinutes_);
  RangeVerdict verdict;
  std::int64_t line = 0;
  if (range_->kind == MeteoVariableRange::Kind::kWindSpeed) {
    const double mean = stationMeanSum_ / static_cast<double>(recordsWithValues_);
    verdict = JudgeValue(ValueRangeOf("station files", "wind_speed, mean"), mean, step);
    // A calm site's km/h keep the mean within the usual; its strongest steps do not.
    if (verdict.level == RangeLevel::kUsual) {
      verdict = JudgeValue(ValueRangeOf("station files", "wind_speed, largest of a calm series"), largestScaled_, step);
      line = largestScaledLine_;
    }
  } else if (range_->kind == MeteoVariableRange::Kind::kGlobalRadiation && haveLargest_ && days >= 1) {
    verdict = JudgeValue(ValueRangeOf("station files", "global_radiation, largest"), largest_.value, step);
    line = largest_.line;
  } else if (range_->kind == MeteoVariableRange::Kind::kPrecipitation && days >= kDaysPerYear - 1) {
    const double per_record = stationMeanSum_ / static_cast<double>(recordsWithValues_);
    const double yearly = per_record * kDaysPerYear * kMinutesPerDay / step;
    // The dry side is CheckYearlyPrecipitation's.
    if (yearly > MeteoVariableRange::kLowestYearlyPrecipitationMm) {
      verdict = JudgeValue(ValueRangeOf("station files", "precipitation, yearly sum"), yearly, step);
    }
  }
  if (verdict.level == RangeLevel::kUsual) return;
  const bool fatal = verdict.level == RangeLevel::kImpossible;
  log_ << (fatal ? "FATAL: " : "WARNING: ") << file_.fileName << ", lines " << firstLine_ << " to " << lastLine_;
  if (line > 0) log_ << " (the largest at line " << line << ")";
  log_ << ": " << verdict.text << " (" << section_ << ")"
       << "[end-entry]";
  if (fatal) throw kStationFileError;
}

// A gauge that writes tenths of a mm writes whole numbers; amounts written with decimals under the
// factor 0.1 are mm already, and the run would take a tenth of the rain. Half of the amounts other
// than 0 (of at least kFewestAmountsJudged) with decimals make the WARNING.
void StationValueCheck::WarnTenthsFactorOnMillimetres() const {
  constexpr double kTenths = 0.1;
  constexpr std::int64_t kFewestAmountsJudged = 10;
  if (std::fabs(scaling_ - kTenths) > 1e-9 || wetValues_ < kFewestAmountsJudged || 2 * wetWithDecimals_ < wetValues_)
    return;
  log_ << "WARNING: " << file_.fileName << ", lines " << firstLine_ << " to " << lastLine_ << ": the scaling factor "
       << Number(scaling_) << " takes the amounts for tenths of a mm, but " << wetWithDecimals_ << " of the "
       << wetValues_
       << " amounts other than 0 are written with decimals, as amounts in mm are (a file in tenths of a mm holds "
          "whole numbers); if the file holds mm, write the factor 1, or the run takes a tenth of the rain ("
       << section_ << ")"
       << "[end-entry]";
}

void StationValueCheck::CheckYearlyPrecipitation() const {
  if (stepMinutes_ <= 0 || recordsWithValues_ == 0) return;
  // A yearly sum needs a year of data; the mean over the records with values stands for the
  // records without.
  const double days = static_cast<double>(records_) * static_cast<double>(stepMinutes_) / kMinutesPerDay;
  if (days < kDaysPerYear - 1) return;
  const double per_record = stationMeanSum_ / static_cast<double>(recordsWithValues_);
  const double yearly = per_record * kDaysPerYear * kMinutesPerDay / static_cast<double>(stepMinutes_);
  const double lowest = MeteoVariableRange::kLowestYearlyPrecipitationMm;
  if (yearly >= lowest) return;
  const std::string place =
      file_.fileName + ", lines " + std::to_string(firstLine_) + " to " + std::to_string(lastLine_) + ": ";
  const std::string run_days = Number(std::round(days)) + " days of the run";
  if (wetValues_ == 0) {
    log_ << "WARNING: " << place << "the stations hold no precipitation in the " << run_days
         << ": a run without rain (a recession or groundwater test); if rain was meant, check the file and the "
            "scaling factor (line 6) ("
         << section_ << ")"
         << "[end-entry]";
    return;
  }
  const double shown = std::round(yearly * 100) / 100;
  const double in_metres = yearly * kMillimetresPerMetre;
  // A year of a basin in metres is a fraction of 1 with every daily amount below 0.1 (100 mm); in
  // mm a gauge writes no amount other than 0 below its resolution. So only a file whose every
  // amount lies below the resolution shows metres; a record of a hyper-arid basin has some above.
  const bool metres = gaugeValues_ == 0 && in_metres >= lowest;
  log_ << (metres ? "FATAL: " : "WARNING: ") << place << "the mean of the stations' precipitation sums to "
       << Number(shown) << " mm a year over the " << run_days << ", below " << Number(lowest) << " mm";
  if (metres) {
    log_ << ", and every value other than 0 lies below " << Number(MeteoVariableRange::kGaugeResolutionMm)
         << " mm, the smallest amount a rain gauge records. The values look like metres: write mm (m x 1000, "
         << Number(std::round(in_metres)) << " mm a year)";
  } else {
    log_ << ": a hyper-arid basin (the driest stations on earth, in the Atacama desert, record about 1 mm a year), "
            "or values in another unit";
    if (in_metres >= lowest) log_ << " (in metres they would sum to " << Number(std::round(in_metres)) << " mm)";
    log_ << "; the run takes them as mm";
  }
  log_ << " (" << section_ << ")"
       << "[end-entry]";
  if (metres) throw kStationFileError;
}

void StationValueCheck::WarnDuplicatedStations() const {
  bool any = false;
  for (const bool same : sameValues_) any = any || same;
  if (!any) return;
  log_ << "WARNING: " << file_.fileName << " (" << section_ << "): ";
  bool first = true;
  for (std::size_t p = 0; p < samePlace_.size(); ++p) {
    if (!sameValues_[p]) continue;
    const auto [a, b] = samePlace_[p];
    const auto ua = static_cast<std::size_t>(a);
    log_ << (first ? "" : "; ") << StationName(a) << " and " << StationName(b)
         << " stand at the same place (x = " << Number(file_.stationX[ua]) << ", y = " << Number(file_.stationY[ua])
         << ", " << Number(file_.stationAltitude[ua]) << " m)";
    first = false;
  }
  log_ << " and hold the same value in every record of the run's period (lines " << firstLine_ << " to " << lastLine_
       << "): a column written twice, which weighs its station double in the interpolation; remove the copy"
       << "[end-entry]";
}
