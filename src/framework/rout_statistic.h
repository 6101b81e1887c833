#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/zonal_statistic.h"

// Goodness-of-fit sums of one gauge at one time shift, filled by the discharge routing. In the
// logarithmic sums every discharge is replaced by its natural logarithm.
struct FitSums {
  double pair_count = 0;             // n_e, pairs of computed and observed values
  double deviation_sum = 0;          // S_e, sum of (computed - observed)
  double squared_deviation_sum = 0;  // Q_e, sum of (computed - observed)^2
  double observed_count = 0;         // n_o
  double observed_sum = 0;           // S_o
  double observed_square_sum = 0;    // Q_o
};

// One row per time shift -10..+10 (row shift + 10), each with records at gauge indices 1..n.
using FitSumTable = std::vector<std::vector<FitSums>>;

// Writer of the routed-discharge table: one value per gauge subbasin and no domain column; the area
// line prints the owner's values. It registers a second OutputRegistry entry for observed discharge
// ("observed Runoff"), whose values the routing fills in, and appends the goodness-of-fit blocks at
// the end of the run. The routing fills the zone-record accumulators itself and ends each step with
// EndRoutedStep (the zonal EndStep is not used).
class routstatistic : public zonalstatistic {
 public:
  static constexpr int kShifts = 21;  // time shifts -10..+10
  static constexpr double kNoData = -9999.0;

  // As zonalstatistic; area_line: the owner's values per zone 1..n for the third header line.
  routstatistic(int& error_code, DiagnosticsLog* log, const Matrix* weight_grid, int grid_rows, int grid_columns,
                std::span<ZoneRecord> zones, std::span<const double> area_line, int zone_count, int statcode,
                int precision, const std::string& table_path, const std::string& output_directory,
                const std::vector<int>& output_list);

  // Registers the table in the first free entry i and the observed discharge in entry i + 1.
  // Returns i + 1, -1 when the observed entry could not be registered, 0 when the writer is off.
  int WriteHeader(const std::string& name, const std::string& text, OutputRegistry* registry, int size) override;
  void Release() override;
  // Appends the R-square and coefficient-of-variation blocks of the linear and logarithmic sums,
  // then the line "dates compared" with the pairs of each gauge at shift 0.
  virtual void WriteEfficiency(const FitSumTable& linear, const FitSumTable& logarithmic);
  // Ends a routing step; completes and buffers a row after every steps-per-row steps.
  virtual void EndRoutedStep(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour);

  // Criteria of one record: -9999 with two or fewer pairs or without observed variance.
  static double RSquare(const FitSums& s);
  static double CoeffVar(const FitSums& s);

  std::int64_t ObservedWidth() const { return observed_width_; }

 private:
  static double RoutedMean(const ZoneRecord& z);
  void WriteEfficiencyBlock(std::FILE* f, const FitSumTable& sums, const char* label, const char* label_shift0,
                            double (*criterion)(const FitSums&));

  std::vector<double> area_line_;  // 1-based per zone
  RowDate observed_last_date_;
  std::int64_t observed_width_ = 0;
  std::vector<double> observed_values_;
  std::vector<double> observed_accumulation_;
  std::vector<double> observed_area_;
  std::string observed_name_;
  std::vector<std::int64_t> observed_codes_;
};
