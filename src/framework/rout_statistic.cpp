#include "framework/rout_statistic.h"

#include "framework/diagnostics_log.h"
#include "framework/output_registry.h"
#include "framework/signal_control.h"

namespace {

constexpr const char* kObservedName = "observed Runoff";
constexpr const char* kDashes = "----------------------\n";
// The criteria of a table in significant digits keep four decimals (one fewer than the rows of a
// table in decimals have).
constexpr int kCriterionDecimals = 4;

}  // namespace

routstatistic::routstatistic(int& error_code, DiagnosticsLog* log, const Matrix* weight_grid, int grid_rows,
                             int grid_columns, std::span<ZoneRecord> zones, std::span<const double> area_line,
                             int zone_count, int statcode, int precision, const std::string& table_path,
                             const std::string& output_directory, const std::vector<int>& output_list)
    : zonalstatistic(error_code, log, weight_grid, grid_rows, grid_columns, zones, zone_count, statcode, precision,
                     table_path, output_directory, output_list) {
  if (IsOff()) return;
  if (area_line.size() < static_cast<std::size_t>(zone_count_) + 1) {
    *logger_ << "FATAL: statistics table " << table_path_ << ": the area line holds "
             << static_cast<long>(area_line.size()) << " values for " << zone_count_ << " zones"
             << "[end-entry]";
    error_code = kConstructionError;
    ready_ = 0;
    mode_ = -1;
    FreeBuffers();
    return;
  }
  area_line_.assign(area_line.begin(), area_line.end());

  registry_width_ -= 1;
  const std::int64_t c = row_stride_ - 1;
  const bool domain_only = mode_ == 1 || mode_ == 3;
  const auto array_size = static_cast<std::size_t>(domain_only ? 2 : c + 2);
  observed_values_.assign(array_size, 0.0);
  observed_accumulation_.assign(array_size, 0.0);
  observed_area_.assign(array_size, 0.0);
  observed_codes_.assign(array_size, 0);
  if (domain_only) {
    observed_width_ = 1;
  } else if (mode_ == 2 || mode_ == 4) {
    observed_width_ = zone_count_;
  } else {
    observed_width_ = list_length_;
  }
  observed_name_ = kObservedName;
  observed_last_date_ = RowDate{};
}

int routstatistic::WriteHeader(const std::string& name, const std::string& text, OutputRegistry* registry, int size) {
  if (IsOff()) return 0;
  std::FILE* f = BeginHeader();

  int result = -1;
  const int index = registry ? registry->FirstFree(size) : -1;
  if (index >= 0) {
    FillRegistryEntry((*registry)[index]);
    if (registry->IsFree(index + 1, size) && !observed_values_.empty()) {
      RegistryEntry& o = (*registry)[index + 1];
      o.year = observed_last_date_.year;
      o.month = observed_last_date_.month;
      o.day = observed_last_date_.day;
      o.hour = observed_last_date_.hour;
      o.width = observed_width_;
      o.last_values = observed_values_.data();
      o.accumulation = observed_accumulation_.data();
      o.area_fractions = observed_area_.data();
      o.name = &observed_name_;
      o.zone_codes = observed_codes_.data();
      result = index + 1;
    }
  }

  std::fputs("YY\tMM\tDD\tHH", f);
  std::size_t column = 1;
  for (int z : ColumnZones()) {
    std::fprintf(f, "\t\"%.0lf\"", zones_[z].zone_code);
    const auto code = static_cast<std::int64_t>(zones_[z].zone_code);
    last_values_[column] = 0;
    accumulation_[column] = 0;
    zone_codes_[column] = code;
    observed_values_[column] = 0;
    observed_codes_[column] = code;
    ++column;
  }
  std::fputs("\n", f);

  name_text_ = name + "_submodel:" + text;
  std::fprintf(f, "%s\n", name_text_.c_str());

  std::fputs("--\t--\t--\t--", f);
  column = 1;
  for (int z : ColumnZones()) {
    const double area = area_line_[static_cast<std::size_t>(z)];
    std::fprintf(f, "\t%.7lf", area);
    area_fractions_[column] = area;
    observed_area_[column] = area;
    ++column;
  }
  std::fputs("\n", f);

  EndHeader(registry);
  return result;
}

double routstatistic::RoutedMean(const ZoneRecord& z) {
  return (z.area_sum > 0 && z.weight_sum != 0) ? (z.cell_count / z.area_sum) * (z.area_sum / z.weight_sum) : 0.0;
}

void routstatistic::EndRoutedStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  if (IsOff()) return;
  if (steps_per_row_ >= 2) {
    AddIntervalSums(1);
    if (step_counter_ != steps_per_row_) {
      CopySumsToInterval();
      return;
    }
  } else if (step_counter_ != steps_per_row_) {
    return;
  }
  BeginRow(year, month, day, hour);
  observed_last_date_ = RowDate{year, month, day, hour};
  AppendZoneValues(&RoutedMean);
  FinishRow();
}

namespace {

// Variance of the observations; 0 with two or fewer of them, and when what remains of equal
// observations is only rounding residue.
double ObservedVariance(const FitSums& s) {
  const double n_o = s.observed_count;
  if (n_o <= 2) return 0.0;
  const double v_o = (s.observed_square_sum - s.observed_sum * s.observed_sum / n_o) / (n_o - 1);
  return v_o <= 1e-12 * s.observed_square_sum / (n_o - 1) ? 0.0 : v_o;
}

}  // namespace

double routstatistic::RSquare(const FitSums& s) {
  const double v_o = ObservedVariance(s);
  if (s.pair_count <= 2 || v_o == 0) return kNoData;
  const double q = s.squared_deviation_sum / (s.pair_count - 1);
  return q == 0 ? 1.0 : 1.0 - q / v_o;
}

double routstatistic::CoeffVar(const FitSums& s) {
  const double v_o = ObservedVariance(s);
  if (s.pair_count <= 2 || v_o == 0) return kNoData;
  const double n_e = s.pair_count;
  const double v_e = (s.squared_deviation_sum - s.deviation_sum * s.deviation_sum / n_e) / (n_e - 1);
  return v_e == 0 ? 1.0 : 1.0 - v_e / v_o;
}

void routstatistic::WriteEfficiencyBlock(std::FILE* f, const FitSumTable& sums, const char* label,
                                         const char* label_shift0, double (*criterion)(const FitSums&)) {
  std::fputs(kDashes, f);
  for (int shift = -10; shift <= 10; ++shift) {
    std::fprintf(f, shift == 0 ? label_shift0 : label, shift);
    const auto row = static_cast<std::size_t>(shift + 10);
    for (int z : ColumnZones()) {
      // Sums the owner did not supply count as no data.
      double value = kNoData;
      if (row < sums.size() && static_cast<std::size_t>(z) < sums[row].size()) {
        value = criterion(sums[row][static_cast<std::size_t>(z)]);
      }
      std::fprintf(f, "\t%.*lf", precision_ < kSignificantDigits ? precision_ - 1 : kCriterionDecimals, value);
    }
    std::fputs("\n", f);
  }
}

void routstatistic::WriteEfficiency(const FitSumTable& linear, const FitSumTable& logarithmic) {
  if (IsOff()) return;
  FlushBuffer();
  IgnoreCtrlC();
  OpenFile("a+");
  std::FILE* f = file_.get();
  WriteEfficiencyBlock(f, linear, "lin. R-square\t%d", "LIN. R-SQUARE\t%d", &RSquare);
  WriteEfficiencyBlock(f, logarithmic, "log. R-square\t%d", "LOG. R-SQUARE\t%d", &RSquare);
  WriteEfficiencyBlock(f, linear, "coeff.var.lin\t%d", "COEFF.VAR.LIN\t%d", &CoeffVar);
  WriteEfficiencyBlock(f, logarithmic, "coeff.var.log\t%d", "COEFF.VAR.LOG\t%d", &CoeffVar);
  std::fputs(kDashes, f);
  // After the block: the number of dates each gauge was compared on at shift 0 (the pairs of the
  // linear sums), so that a -9999 or a criterion of a few dates can be told from a full one.
  std::fputs("dates compared\t0", f);
  constexpr auto kShiftZero = static_cast<std::size_t>(kShifts / 2);
  for (int z : ColumnZones()) {
    double pairs = 0;
    if (kShiftZero < linear.size() && static_cast<std::size_t>(z) < linear[kShiftZero].size()) {
      pairs = linear[kShiftZero][static_cast<std::size_t>(z)].pair_count;
    }
    std::fprintf(f, "\t%.0lf", pairs);
  }
  std::fputs("\n", f);
  CloseFile();
  RestoreCtrlC();
}

void routstatistic::Release() {
  if (IsOff()) return;
  // The observed arrays stay with the registry until the writer is destroyed, as the others do.
  zonalstatistic::Release();
}
