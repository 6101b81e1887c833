#include "setup/dynamic_phenology.h"

#include <algorithm>
#include <cmath>

#include "framework/row_bounds.h"
#include "setup/vegetation_grid_set.h"

namespace {

// Mean suction in the root zone above which the drought factor is 1.
constexpr double kDroughtSuction = 150.0;
// Consecutive cold days that start leaf fall.
constexpr int kColdDaysOfLeafFall = 5;

bool HasMethod(const LanduseRecord& r, int method) { return r.method == method; }

}  // namespace

DynamicPhenology::DynamicPhenology(std::vector<LanduseRecord>& table, VegetationGridSet& grids, const Matrix& zone,
                                   const RowBounds& bounds, long first_row, long last_row, double nodata)
    : table_(table),
      grids_(grids),
      zone_(zone),
      bounds_(bounds),
      first_row_(first_row),
      last_row_(last_row),
      nodata_(nodata) {}

double DynamicPhenology::SigmoidForcingUnit(double t, double base) {
  return t > base ? 28.4 / (1 + std::exp(-0.185 * (t - base - 18.4))) : 0.0;
}

double DynamicPhenology::LinearForcingUnit(double t, double base) { return t > base ? t - base : 0.0; }

double DynamicPhenology::ChillingUnit(double t, const LanduseRecord& r) {
  if (t <= r.DP2_Offset_1 || t >= r.DP2_Offset_2) return 0;
  if (t <= r.DP2_T_Bc) return (t - r.DP2_Offset_1) / (r.DP2_T_Bc - r.DP2_Offset_1);
  return (t - r.DP2_Offset_2) / (r.DP2_T_Bc - r.DP2_Offset_2);
}

double DynamicPhenology::DroughtFactor(const double* mean_theta, const LanduseRecord& r) {
  if (!mean_theta || *mean_theta < r.HReduDry || r.HReduDry == kDroughtSuction) return 0;
  return (*mean_theta - r.HReduDry) / (kDroughtSuction - r.HReduDry);
}

void DynamicPhenology::AddForcing(Cell& c, double unit) {
  if (c.r.StressFactorDynPhen > 0) {
    c.forcing_sum += (c.drought * c.r.StressFactorDynPhen + 1) * unit;
  } else {
    c.forcing_sum += unit;
  }
}

int DynamicPhenology::Levels(const Cell& c) const {
  if (!c.start_times) return 0;
  return std::clamp(c.r.FixPointCount, 0, grids_.max_fix_points);
}

int DynamicPhenology::LevelScan(const Cell& c, int d) const {
  const int n = Levels(c);
  const double* s = c.start_times;
  for (int l = 1; l <= n; ++l) {
    if (d <= s[l] || s[l] <= 0 || l == n) return l;
    // The following level is not in use.
    if (s[l + 1] <= nodata_ + 1) return l;
  }
  return 0;
}

void DynamicPhenology::MoveSeasonStart(Cell& c, int l, int d) const {
  if (l < 1) return;
  c.start_times[l] = d;
  if (l + 1 <= Levels(c)) c.start_times[l + 1] = d + c.r.GetJulDay(l + 1);
}

void DynamicPhenology::ResetStartTimes(Cell& c) const {
  const int n = Levels(c);
  for (int t = 1; t <= n; ++t) c.start_times[t] = c.r.GetJulDay(t);
}

void DynamicPhenology::AdvanceDay(int julian_day, int layer_count) {
  const int d = julian_day;
  const int records = static_cast<int>(table_.size()) - 1;
  for (int k = 1; k <= records; ++k) {
    LanduseRecord& r = table_[static_cast<std::size_t>(k)];
    if ((HasMethod(r, LanduseRecord::kDynamicPhenology2) && r.DP2_t0_dorm == d) ||
        (HasMethod(r, LanduseRecord::kDynamicPhenology4) && r.DP4_t0_dorm == d)) {
      r.ChillingUnknown = false;
    }
  }

  VegetationGridSet& g = grids_;
  if (!g.temperature_avg || !g.temperature_avg7 || !g.leaf_fall || !g.temperature_buffer) return;
  const int layers = std::min(layer_count, static_cast<int>(g.layers.size()) - 1);
  for (long i = first_row_; i <= last_row_; ++i) {
    const double* zone = zone_[i];
    for (long j = bounds_.First(i); j <= bounds_.Last(i); ++j) {
      if (!(zone[j] > nodata_)) continue;
      for (int k = 1; k <= layers; ++k) {
        VegetationLayerGrids& layer = g.layers[static_cast<std::size_t>(k)];
        if (!layer.landuse || !layer.forcing_sum) continue;
        const double value = (*layer.landuse)[i][j];
        // Only a table index names a record; nodata (or anything else) is no vegetation.
        if (!(value >= 1 && value < records + 1)) continue;
        const LanduseRecord& r = table_[static_cast<std::size_t>(value)];
        if (r.method < LanduseRecord::kDynamicPhenology1 || r.method > LanduseRecord::kDynamicPhenology4) continue;
        double* buffer = (*g.temperature_buffer)[i][j];
        Cell c{r,
               (*layer.forcing_sum)[i][j],
               (*layer.pheno_start)[i][j],
               (*layer.chilling_sum)[i][j],
               (*layer.forcing_threshold)[i][j],
               (*g.leaf_fall)[i][j],
               buffer[0],
               layer.start_times ? (*layer.start_times)[i][j] : nullptr,
               (*g.temperature_avg)[i][j],
               (*g.temperature_avg7)[i][j],
               DroughtFactor(g.mean_theta ? &(*g.mean_theta)[i][j] : nullptr, r)};
        if (r.method == LanduseRecord::kDynamicPhenology1 || r.ChillingUnknown) {
          Method3(c, d);
        } else if (r.method == LanduseRecord::kDynamicPhenology2) {
          Method4(c, d);
        } else if (r.method == LanduseRecord::kDynamicPhenology3) {
          Method5(c, d);
        } else {
          Method6(c, d);
        }
      }
    }
  }
}

void DynamicPhenology::Method3(Cell& c, int d) const {
  const LanduseRecord& r = c.r;
  if (c.pheno_start < 0 && d >= r.DP1_t1_dorm) {
    AddForcing(c, SigmoidForcingUnit(c.t, r.DP1_T_Bf));
    if (c.forcing_sum > r.FStar) {
      c.pheno_start = d;
      if (HasMethod(r, LanduseRecord::kDynamicPhenology4) && c.start_times) MoveSeasonStart(c, LevelScan(c, d), d);
    }
  }
  if (d == r.JDReset_TStart) {
    c.forcing_sum = 0;
    c.pheno_start = -1;
    c.leaf_fall = 0;
    if (c.start_times) ResetStartTimes(c);
  }
}

void DynamicPhenology::Method4(Cell& c, int d) const {
  const LanduseRecord& r = c.r;
  if (c.pheno_start < 0 && d >= r.DP2_t1_dorm) {
    AddForcing(c, SigmoidForcingUnit(c.t, r.DP2_T_Bf));
    if (c.forcing_sum > c.forcing_threshold) c.pheno_start = d;
  }
  // The dormant season runs over the turn of the year.
  if (d >= r.DP2_t0_dorm || d < r.DP2_t1_dorm) c.chilling_sum += ChillingUnit(c.t, r);
  if (d == r.JDReset_TStart) {
    c.forcing_sum = 0;
    c.pheno_start = -1;
  }
  if (d == r.DP2_t0_dorm - 1) c.chilling_sum = 0;
  if (d == r.DP2_t1_dorm - 1) c.forcing_threshold = r.DP2_Par_a * std::exp(r.DP2_Par_b * c.chilling_sum);
}

void DynamicPhenology::Method5(Cell& c, int d) const {
  const LanduseRecord& r = c.r;
  double* s = c.start_times;
  const int l = s ? LevelScan(c, d) : 0;
  // A forcing fix point is taken at its table day at the latest.
  if (l >= 1 && d >= r.GetJulDay(l) && r.GetForcingThreshold(l) > 0) {
    s[l] = r.GetJulDay(l);
    s[0] = r.GetForcingThreshold(l);
  }
  AddForcing(c, LinearForcingUnit(c.t, r.DP1_T_Bf));
  if (l >= 1) {
    const double threshold = r.GetForcingThreshold(l);
    if (s[l] < 0 && c.forcing_sum >= threshold) {
      s[l] = d;
      s[0] = threshold;
    }
  }
  if (d == 1) {
    c.forcing_sum = 0;
    if (s) {
      s[0] = 0;
      const int n = Levels(c);
      for (int t = 1; t <= n; ++t) {
        s[t] = r.GetForcingThreshold(t) < 0 || r.GetJulDay(t) <= 1 ? r.GetJulDay(t) : -1;
      }
    }
  }
}

void DynamicPhenology::Method6(Cell& c, int d) const {
  const LanduseRecord& r = c.r;
  if (c.pheno_start < 0 && d >= r.DP4_t1_dorm) {
    const int l = c.start_times ? LevelScan(c, d) : 0;
    AddForcing(c, LinearForcingUnit(c.t, r.DP4_T1));
    if (c.forcing_sum > c.forcing_threshold) {
      c.pheno_start = d;
      MoveSeasonStart(c, l, d);
    }
  }
  if (d >= r.DP4_t0_dorm || c.pheno_start < 0) c.chilling_sum += c.t <= r.DP4_T0 ? 1 : 0;
  if (d == r.JDReset_TStart) {
    c.forcing_sum = 0;
    c.pheno_start = -1;
    c.leaf_fall = 0;
    if (c.start_times) ResetStartTimes(c);
  }
  if (d == r.DP4_t0_dorm - 1) c.chilling_sum = 0;
  if (d >= r.DP4_t1_dorm - 1 && c.pheno_start < 0) {
    c.forcing_threshold = c.chilling_sum > 0 ? r.DP4_Par_a + r.DP4_Par_b * std::log(c.chilling_sum) : r.DP4_Par_a;
  }

  if (d >= r.DP4_t_xs1 && c.leaf_fall <= 0 && c.pheno_start > 0) {
    c.cold_days = c.t7 < r.DP4_T_xylstop ? c.cold_days + 1 : 0;
    const int s = r.DP4_SPSLF;
    const bool in_table = s >= 0 && s <= r.FixPointCount;
    // Without a leaf-fall fix point in the table leaf fall starts at once.
    const int last_day = in_table ? r.GetJulDay(s) : -1;
    if (c.cold_days >= kColdDaysOfLeafFall || d >= last_day) {
      double* t = c.start_times;
      if (in_table && t && s <= Levels(c)) {
        // The next fix point keeps its distance; earlier ones may not lie after the new day.
        if (s + 1 <= Levels(c)) t[s + 1] += d - t[s];
        t[s] = d;
        for (int q = 1; q <= s - 1; ++q) {
          if (t[q] > d || t[q] < 0 || t[q] < t[q - 1]) t[q] = d - 1;
        }
      }
      c.leaf_fall = d;
    }
  }
}
