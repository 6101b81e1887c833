// The observed discharge of the discharge routing: the file opened at set-up, the window of 21
// time shifts filled row by row by date, the comparison with the routed discharge of every gauge
// and, at the end, how many dates each gauge was compared on.
//
// The rows of an observed file are placed by their dates, not by their order: a gauge installed
// after the run's start, a file that skips days or one dated a step off still compares the dates
// both series hold (the dates the file lacks are missing values, -9999, and count nowhere).
#include <algorithm>
#include <cmath>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "framework/output_registry.h"
#include "framework/text_layout_hint.h"
#include "routing/discharge_routing_model.h"

namespace {

auto su(int v) { return static_cast<std::size_t>(v); }

constexpr std::int64_t kObservedBlockBytes = 16000000;

std::string DateText(const ModelDate& d) {
  std::ostringstream text;
  text << d.day << "." << d.month << "." << d.year << " " << d.hour << "h";
  return text.str();
}

}  // namespace

void abflussmodellklasse::OpenObservedFile() {
  // "none" names no file: the run is meant without observed discharge.
  if (observedFileName == "none") {
    *logger << "INFO: no observed discharge file (none in [" << ModuleName
            << "]): routing without comparison to observed discharge" << "[end-entry]";
    observedEndCount = 10;
    observedInflowMode = 0;
    return;
  }
  FileClaims::ClaimInput(observedFileName, observedFileName, ModuleName, "", ControlFilePath(), *logger);
  // Days without a measurement are often written "NA" (R, spreadsheets): missing, like -9999.
  observedTable.AcceptMissingWords(true);
  observedTable.SetHoursToStepEnd(hours_to_step_end);
  try {
    observedTable.Open(observedFileName, kObservedBlockBytes);
  } catch (int) {
    // The state stays "not opened": reported below as unreadable.
  }
  if (observedTable.State() == TimeSeriesTable::kCannotOpen) {
    *logger << "INFO: error opening " << observedFileName
            << "\nRouting will be done without comparison to observed discharge data!"
            << "[end-entry]";
    observedEndCount = 10;
    observedInflowMode = 0;
    return;
  }
  if (observedTable.State() == TimeSeriesTable::kUnreadable || observedTable.State() == TimeSeriesTable::kNotOpened) {
    *logger << "FATAL: error analysing or reading " << observedFileName << " at row "
            << static_cast<long>(observedTable.ErrorLine())
            << " or before \n(e.g. due to wrong formatting or wrong number of columns or start date not found)"
            << (TextLayoutHint(observedFileName).empty() ? "" : "." + TextLayoutHint(observedFileName)) << "[end-entry]";
    throw kObservedUnreadable;
  }
  observedOpen = true;
  observedColumns = static_cast<int>(observedTable.ColumnCount());
  CheckGaugeColumns();
  observedWindow.assign(kWindowRows, std::vector<double>(su(observedColumns) + 1, 0.0));
  const std::vector<FitSums> per_subbasin(su(Subbasins.count) + 1);
  fitSumsLinear.assign(kWindowRows, per_subbasin);
  fitSumsLog.assign(kWindowRows, per_subbasin);
  observedDryDates.assign(su(Subbasins.count) + 1, 0);
  observedEndCount = 0;
  observedTableEnded = false;

  // The cursor on the first row (Open found at least one).
  observedTable.SetRow(0);
  observedTable.GetRowDate(observedDate[0], observedDate[1], observedDate[2], observedDate[3]);
  if (observedDate[0] < 1000) observedDate[0] += 1900;
  observedFirstDate = ModelDate{observedDate[3], observedDate[2], observedDate[1], observedDate[0]};

  // Rows 10..20: the start date and the ten steps after it; rows 0..9 repeat row 10.
  const auto step = static_cast<std::int64_t>(std::llround(TimeInterval));
  const std::int64_t start = DateMinutes(StartDate);
  for (int r = kCurrentRow; r < kWindowRows; ++r) {
    observedWindowEnd = start + (r - kCurrentRow) * step;
    FillObservedRow(observedWindow[su(r)], observedWindowEnd);
  }
  for (int r = 0; r < kCurrentRow; ++r) observedWindow[su(r)] = observedWindow[kCurrentRow];
}

void abflussmodellklasse::CheckGaugeColumns() const {
  for (int i = 1; i <= Subbasins.count; ++i) {
    const int column = gaugeColumn[su(i)];
    if (column <= observedColumns) continue;
    *logger << "FATAL: error in control file, [" << ModuleName << "]: the gauge of subbasin "
            << static_cast<long>(Subbasins.zones[su(i)].zone_code) << " reads column " << column << " of "
            << observedFileName << ", which holds " << observedColumns
            << " value column(s) after year, month, day and hour (its first row)"
            << "[end-entry]";
    throw kObservedUnreadable;
  }
}

void abflussmodellklasse::FillObservedRow(std::vector<double>& row, std::int64_t minutes) {
  auto take_date = [&] {
    observedTable.GetRowDate(observedDate[0], observedDate[1], observedDate[2], observedDate[3]);
    if (observedDate[0] < 1000) observedDate[0] += 1900;
  };
  auto row_minutes = [&] {
    return DateMinutes(ModelDate{observedDate[3], observedDate[2], observedDate[1], observedDate[0]});
  };
  // Moves the cursor on; false (counted and said) at the end of the file.
  auto next_row = [&] {
    observedTable.NextRow();
    if (observedTable.State() == TimeSeriesTable::kEndOfData || observedTable.State() == TimeSeriesTable::kUnreadable) {
      observedTableEnded = true;
      return false;
    }
    take_date();
    return true;
  };
  auto file_ended = [&] {
    *logger << "INFO: end of discharge file reached!"
            << "[end-entry]";
    ++observedEndCount;
    std::fill(row.begin(), row.end(), 0.0);
  };
  if (observedTableEnded) return file_ended();
  // Rows dated before the window's date (before the run's start, or of a finer step) are passed.
  while (row_minutes() < minutes) {
    if (!next_row()) return file_ended();
  }
  if (row_minutes() > minutes) {
    std::fill(row.begin(), row.end(), TimeSeriesTable::kMissing);
    row[0] = 0.0;
    return;
  }
  for (int c = 1; c <= observedColumns; ++c) row[su(c)] = observedTable.GetValue(c - 1);
  row[0] = 0.0;
  next_row();
}

void abflussmodellklasse::CompareWithObserved() {
  ++comparedSteps;
  const int n = Subbasins.count;
  const int mode = statWriteCode / 1000;
  double* observed_out = nullptr;
  if (Registry && observedEntry > 0) observed_out = (*Registry)[observedEntry].last_values;
  auto observed_now = [&](int i) {
    const int column = gaugeColumn[su(i)];
    return column > 0 ? observedWindow[kCurrentRow][su(column)] : 0.0;
  };
  if (observed_out && (mode == 2 || mode == 4)) {
    for (int i = 1; i <= n; ++i) observed_out[i] = observed_now(i);
  } else if (observed_out && (mode == 5 || mode == 6)) {
    // Every listed subbasin, in the column of its place in the output list.
    for (std::size_t j = 0; j < OutputList.size(); ++j) {
      const int code = OutputList[j];
      const int i = code >= 0 && su(code) < Subbasins.code_map.size() ? Subbasins.code_map[su(code)] : 0;
      if (i >= 1 && i <= n) observed_out[j + 1] = observed_now(i);
    }
  }
  if (comparedSteps <= rSquareOffset) return;
  for (int i = 1; i <= n; ++i) {
    const int column = gaugeColumn[su(i)];
    if (column <= 0) continue;
    const double sim = SimulatedValue(i);
    const double now = observedWindow[kCurrentRow][su(column)];
    if (now <= 0 && now != TimeSeriesTable::kMissing && su(i) < observedDryDates.size()) ++observedDryDates[su(i)];
    for (int k = 0; k < kWindowRows; ++k) {
      const double obs = observedWindow[su(k)][su(column)];
      if (!(obs > 0)) continue;
      auto add = [](FitSums& f, double s, double o) {
        f.pair_count += 1;
        f.observed_count += 1;
        f.deviation_sum += s - o;
        f.squared_deviation_sum += (s - o) * (s - o);
        f.observed_sum += o;
        f.observed_square_sum += o * o;
      };
      add(fitSumsLinear[su(k)][su(i)], sim, obs);
      if (sim > 0) add(fitSumsLog[su(k)][su(i)], std::log(sim), std::log(obs));
    }
  }
}

void abflussmodellklasse::ShiftObservedWindow() {
  if (observedEndCount > kEndReads) {
    *logger << "INFO: observed runoff: actual date " << static_cast<long>(date_[2]) << "." << static_cast<long>(date_[1])
            << "." << static_cast<long>(date_[0]) << " " << static_cast<long>(date_[3])
            << "h not found (end of discharge file at " << observedDate[2] << "." << observedDate[1] << "."
            << observedDate[0] << ", " << observedDate[3] << "h)"
            << "[end-entry]";
  }
  std::rotate(observedWindow.begin(), observedWindow.begin() + 1, observedWindow.end());
  std::vector<double>& last = observedWindow.back();
  std::fill(last.begin(), last.end(), 0.0);
  if (observedEndCount > kEndReads) return;
  observedWindowEnd += static_cast<std::int64_t>(std::llround(TimeInterval));
  FillObservedRow(last, observedWindowEnd);
}

void abflussmodellklasse::ReportComparedDates() const {
  std::ostringstream counts;
  std::ostringstream unmatched;
  std::ostringstream dry;  // gauges whose file held the run's dates with 0 or below only
  bool other_unmatched = false;
  for (int i = 1; i <= Subbasins.count; ++i) {
    const int column = gaugeColumn[su(i)];
    if (column <= 0) continue;
    const auto dates = static_cast<long>(fitSumsLinear[kCurrentRow][su(i)].pair_count);
    const auto code = static_cast<long>(Subbasins.zones[su(i)].zone_code);
    counts << (counts.tellp() > 0 ? ", " : "") << "subbasin " << code << " (column " << column << ") " << dates;
    if (dates == 0) {
      unmatched << (unmatched.tellp() > 0 ? ", " : "") << code;
      const long zeros = su(i) < observedDryDates.size() ? observedDryDates[su(i)] : 0;
      if (zeros > 0) {
        dry << (dry.tellp() > 0 ? ", " : "") << "subbasin " << code << " (" << zeros << " dates)";
      } else {
        other_unmatched = true;
      }
    }
  }
  if (counts.tellp() <= 0) return;
  *logger << "INFO: goodness of fit against " << observedFileName
          << " over the dates both the run and the file hold (observed value above 0): " << counts.str()
          << "; the line \"dates compared\" after the efficiency block of the routed discharge gives them"
          << "[end-entry]";
  if (unmatched.tellp() > 0) {
    *logger << "WARNING: no date of the run (from " << DateText(StartDate) << ", " << TimeInterval
            << " minutes a step) has an observed value above 0 for subbasin(s) " << unmatched.str() << " in "
            << observedFileName << " (its first row is dated " << DateText(observedFirstDate)
            << "): their goodness of fit is -9999.";
    if (dry.tellp() > 0) {
      // The dates matched: the values are what the comparison leaves out.
      *logger << " The file holds the run's dates, but every value of " << dry.str()
              << " on them is 0 or below, which counts as a day without a measurement: a river dry on every"
                 " compared day has no goodness of fit (its simulated discharge stands in the table all the same)";
    }
    if (dry.tellp() <= 0 || other_unmatched) *logger << " The file's dates must be those of the run's steps";
    if (rSquareOffset > 0) *logger << " (the first " << rSquareOffset << " steps are left out by the offset)";
    *logger << "[end-entry]";
  }
}
