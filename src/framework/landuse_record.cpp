#include "framework/landuse_record.h"

#include <cmath>

#include "framework/calendar.h"
#include "framework/diagnostics_log.h"

namespace {

// A Julian day carries no year; monthly values for a Julian day are read in a common year.
constexpr int kCommonYear = 2001;

// Lookups may fail inside parallel cell loops: whole entries go to the log one at a time.
template <typename Write>
void LogSerialised(Write&& write) {
#pragma omp critical(flumo_diagnostics_log)
  { write(); }
}

// A grid value cut toward zero to an int, kept inside +-1e9 (no-data and broken values stay far
// outside every day range).
int CutToInt(double value) {
  if (!(value > -1e9)) return -1000000000;
  if (value > 1e9) return 1000000000;
  return static_cast<int>(value);
}

bool HasDynamicFixPoint(const LanduseRecord& r) {
  return (r.method == LanduseRecord::kDynamicPhenology1 || r.method == LanduseRecord::kDynamicPhenology2 ||
          r.method == LanduseRecord::kDynamicPhenology4) &&
         r.DynamicFixPoint >= 1 && r.DynamicFixPoint < r.FixPointCount;
}

// Corrected day of fix point i as a double, so that huge altitude shifts cannot overflow.
double CorrectedDay(const LanduseRecord& r, int i, int dynamic_day, double altitude) {
  const auto at = [](const auto& list, int k) { return list[static_cast<std::size_t>(k)]; };
  if (i == 0) return at(r.JulDays, r.FixPointCount) - 366;
  if (HasDynamicFixPoint(r)) {
    const int k = r.DynamicFixPoint;
    // The fix point after the dynamic one is given as a number of days after it.
    if (i == k) return dynamic_day;
    if (i == k + 1) return static_cast<double>(dynamic_day) + at(r.JulDays, k + 1);
  }
  return at(r.JulDays, i) + std::trunc(at(r.AltDep, i) * (altitude - LanduseRecord::kReferenceAltitude));
}

// Highest level of the cell (row, column) in a start-time stack; 0 when the stack does not hold the cell.
long StackLevels(const Matrix3D& stack, int row, int column) {
  if (row < stack.FirstLevel() || row > stack.LastLevel()) return 0;
  const Matrix& cells = stack[row];
  if (column < cells.FirstRow() || column > cells.LastRow()) return 0;
  return cells.LastColumn();
}

const Matrix* LayerGrid(const LayerGridLinks* links, int layer) {
  if (!links || layer < 0 || static_cast<std::size_t>(layer) >= links->size()) return nullptr;
  return (*links)[static_cast<std::size_t>(layer)];
}

// Linear interpolation between (x_lo, v_lo) and (x_hi, v_hi); v_lo when both x are equal.
double Between(double v_lo, double v_hi, double x_lo, double x_hi, double x) {
  if (x_hi == x_lo) return v_lo;
  return v_lo * (x_hi - x) / (x_hi - x_lo) + v_hi * (x - x_lo) / (x_hi - x_lo);
}

}  // namespace

int LanduseRecord::JulianDay(int day, int month, int year) const {
  const int last = month > 12 ? 12 : month;
  long julian_day = day;
  for (int m = 1; m < last; ++m) julian_day += DaysInMonth(m, year);
  if (julian_day < 0 || julian_day > 366) throw 150;
  return static_cast<int>(julian_day);
}

void LanduseRecord::CheckCourse(DiagnosticsLog& log, const std::vector<double>& list) const {
  const auto size = static_cast<std::size_t>(FixPointCount) + 1;
  if (FixPointCount >= 1 && JulDays.size() == size && AltDep.size() == size && list.size() == size) return;
  NoCourse(log);
}

void LanduseRecord::NoCourse(DiagnosticsLog& log) const {
  LogSerialised([&] {
    log << "FATAL: land use " << code << " has no seasonal course with " << FixPointCount
        << " fix points to interpolate"
        << "[end-entry]";
  });
  throw 151;
}

void LanduseRecord::CorrectFixPoints(DiagnosticsLog& log, int dynamic_day, double altitude) const {
  for (int i = 1; i <= FixPointCount; ++i) {
    const double day = CorrectedDay(*this, i, dynamic_day, altitude);
    if (day >= -1 && day <= 366) continue;
    LogSerialised([&] {
      log << "FATAL: \n---ERROR--\naltitude correction resulted in a Julian day of ";
      if (std::isfinite(day)) {
        log << static_cast<long long>(day);
      } else {
        log << day;
      }
      log << " for fix point " << i << " (JD should be between 1 and 366)"
          << "[end-entry]";
    });
    throw 152;
  }
}

int LanduseRecord::CorrectedJulDay(int i, int dynamic_day, double altitude) const {
  return static_cast<int>(CorrectedDay(*this, i, dynamic_day, altitude));
}

bool LanduseRecord::SameCourseEverywhere(const std::vector<double>& list) const {
  if (method >= kDynamicPhenology1 && method <= kDynamicPhenology4) return false;
  const auto size = static_cast<std::size_t>(FixPointCount) + 1;
  if (FixPointCount < 1 || JulDays.size() != size || AltDep.size() != size || list.size() != size) return false;
  for (std::size_t i = 1; i < size; ++i) {
    if (AltDep[i] != 0 || JulDays[i] < -1 || JulDays[i] > 366) return false;
  }
  return true;
}

int LanduseRecord::FindFixPoint(DiagnosticsLog& log, int julian_day, int dynamic_day, double altitude) const {
  return SegmentAtDay(log, julian_day, dynamic_day, altitude).next;
}

LanduseRecord::FixPointSegment LanduseRecord::SegmentAtDay(DiagnosticsLog& log, int julian_day, int dynamic_day,
                                                           double altitude) const {
  const int n = FixPointCount;
  const auto size = static_cast<std::size_t>(n) + 1;
  if (n >= 1 && (JulDays.size() != size || AltDep.size() != size)) NoCourse(log);
  FixPointSegment segment;
  segment.day = julian_day;
  if (n < 1) return segment;
  // One pass: each fix point's corrected day is computed once, checked (every one, also past the
  // segment: a day out of range fails wherever it lies) and compared with the day. After the first
  // fix point the segment ends at the first fix point on or after the day, or at one the cell has
  // not reached (a negative day).
  int first = 0;
  int previous = 0;
  bool after_first = false;
  bool out_of_range = false;
  segment.next = 0;  // not found yet
  for (int i = 1; i <= n; ++i) {
    const double corrected = CorrectedDay(*this, i, dynamic_day, altitude);
    if (!(corrected >= -1 && corrected <= 366)) {
      out_of_range = true;
      continue;
    }
    const int d = static_cast<int>(corrected);
    if (i == 1) {
      first = d;
      after_first = julian_day > first && first >= 0;
    } else if (after_first && segment.next == 0 && (d >= julian_day || d < 0)) {
      segment.next = i;
      segment.lo = i - 1;
      segment.hi = i;
      segment.lo_day = previous;
      segment.hi_day = d;
    }
    previous = d;
  }
  // (CorrectFixPoints names the first fix point out of range and throws 152.)
  if (out_of_range) CorrectFixPoints(log, dynamic_day, altitude);
  if (segment.next != 0) return segment;
  // On or before the first fix point, and after the last one: the segment from the last fix point
  // of the year before (fix point 0) to the first; after the last one the day counts from the
  // start of the year after.
  segment.next = after_first ? n + 1 : 1;
  segment.lo = 0;
  segment.hi = 1;
  segment.lo_day = CorrectedJulDay(0, dynamic_day, altitude);
  segment.hi_day = first;
  if (after_first) segment.day = julian_day - 366;
  return segment;
}

int LanduseRecord::DynamicDay(int layer, int row, int column) const {
  if (method != kDynamicPhenology1 && method != kDynamicPhenology2 && method != kDynamicPhenology4) return -1;
  const Matrix* grid = LayerGrid(PhenoStartGrids, layer);
  return grid ? CutToInt((*grid)[row][column]) : -1;
}

const Matrix3D* LanduseRecord::StartTimes(int layer, int row, int column) const {
  if (method != kDynamicPhenology3 && method != kDynamicPhenology4) return nullptr;
  if (!StartTimeStacks || layer < 0 || static_cast<std::size_t>(layer) >= StartTimeStacks->size()) return nullptr;
  const Matrix3D* stack = (*StartTimeStacks)[static_cast<std::size_t>(layer)];
  // Levels 0 and 1 at least: the segment before the first fix point.
  if (!stack || StackLevels(*stack, row, column) < 1) return nullptr;
  return stack;
}

void LanduseRecord::StartTimeSegment(const Matrix3D& stack, int row, int column, int day, int& lo, int& hi,
                                     int& n) const {
  // A stack with fewer levels than fix points is scanned only as far as it reaches.
  const long levels = StackLevels(stack, row, column);
  n = FixPointCount < levels ? FixPointCount : static_cast<int>(levels);
  const auto s = [&](int level) { return stack[row][column][level]; };
  lo = 0;
  hi = 1;
  if (n <= 1 || day < s(1) || s(1) <= 0) return;
  for (int k = 2; k <= n; ++k) {
    // A level of 0 or below is a fix point the cell has not reached; the last segment extrapolates.
    if (day < s(k) || s(k) <= 0 || k == n) {
      hi = k;
      break;
    }
  }
  lo = hi - 1;
}

double LanduseRecord::CourseAtDay(DiagnosticsLog& log, const std::vector<double>& list, int julian_day, int layer,
                                  int row, int column, double altitude) const {
  CheckCourse(log, list);
  const auto v = [&](int i) { return list[static_cast<std::size_t>(i)]; };
  if (const Matrix3D* stack = StartTimes(layer, row, column)) {
    int lo = 0, hi = 1, n = 0;
    StartTimeSegment(*stack, row, column, julian_day, lo, hi, n);
    const double* s = (*stack)[row][column];
    const double s_lo = s[lo];
    const double s_hi = s[hi];
    const Matrix* forcing_sum = LayerGrid(ForcingSumGrids, layer);
    if (method == kDynamicPhenology3 && forcing_sum && DynamicValue(hi) > 0) {
      // Toward a forcing fix point the course follows the forcing sum, from the threshold of the
      // last fix point reached (level 0).
      return Between(v(lo), v(hi), s[0], DynamicValue(hi), (*forcing_sum)[row][column]);
    }
    return Between(v(lo), v(hi), s_lo, s_hi, julian_day);
  }
  const FixPointSegment segment = SegmentAtDay(log, julian_day, DynamicDay(layer, row, column), altitude);
  // The course holds before the dynamic fix point until the cell has reached it.
  if ((method == kDynamicPhenology1 || method == kDynamicPhenology2) && segment.hi == DynamicFixPoint) {
    return v(segment.lo);
  }
  return Between(v(segment.lo), v(segment.hi), segment.lo_day, segment.hi_day, segment.day);
}

double LanduseRecord::MonthlyAt(const std::vector<double>& list, int day, int month, int year) const {
  if (month < 1 || month > 12 || list.size() < 14) throw 154;
  // Each monthly value counts for the 15th of its month.
  int days_per_month[13];
  days_per_month[0] = 31;
  for (int m = 1; m <= 12; ++m) days_per_month[m] = DaysInMonth(m, year);
  int k = month;
  double position = day;
  if (day < 15) {
    k = month - 1;
    position = static_cast<double>(day) + days_per_month[month - 1] - 1;
  }
  const double length = days_per_month[month];
  const double v_k = list[static_cast<std::size_t>(k)];
  const double v_next = list[static_cast<std::size_t>(k) + 1];
  return v_k * (length + 15 - position) / length + v_next * (position - 15) / length;
}

double LanduseRecord::MonthlyAtDay(const std::vector<double>& list, int julian_day) const {
  if (julian_day < 0) throw 153;
  int day = julian_day > 365 ? julian_day % 365 : julian_day;
  int month = 1;
  while (month <= 12 && day > DaysInMonth(month, kCommonYear)) day -= DaysInMonth(month++, kCommonYear);
  if (month > 12) throw 153;
  if (day == 0) day = 1;
  return MonthlyAt(list, day, month, kCommonYear);
}

double LanduseRecord::SeasonalAtDay(DiagnosticsLog& log, const std::vector<double>& list, bool monthly, int julian_day,
                                    int layer, int row, int column, double altitude) const {
  if (monthly && method <= kOneLine) return MonthlyAtDay(list, julian_day);
  return CourseAtDay(log, list, julian_day, layer, row, column, altitude);
}

double LanduseRecord::SeasonalAt(DiagnosticsLog& log, const std::vector<double>& list, bool monthly, int day, int month,
                                 int year, int layer, double altitude, int row, int column) const {
  if (monthly && method <= kOneLine) return MonthlyAt(list, day, month, year);
  return CourseAtDay(log, list, JulianDay(day, month, year), layer, row, column, altitude);
}

// ---- Julian-day forms.

double LanduseRecord::RscAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                               double altitude) const {
  return SeasonalAtDay(log, rsc, true, julian_day, layer, row, column, altitude);
}
double LanduseRecord::RsInterceptionAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                          double altitude) const {
  return SeasonalAtDay(log, rs_interception, true, julian_day, layer, row, column, altitude);
}
double LanduseRecord::RsEvaporationAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                         double altitude) const {
  return SeasonalAtDay(log, rs_evaporation, true, julian_day, layer, row, column, altitude);
}
double LanduseRecord::AlbedoAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                  double altitude) const {
  return CourseAtDay(log, Albedo, julian_day, layer, row, column, altitude);
}
double LanduseRecord::LAIAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                               double altitude) const {
  return CourseAtDay(log, LAI, julian_day, layer, row, column, altitude);
}
double LanduseRecord::VegetationCoverAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                           double altitude) const {
  return CourseAtDay(log, VCF, julian_day, layer, row, column, altitude);
}
double LanduseRecord::RootDepthAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                     double altitude) const {
  try {
    return CourseAtDay(log, RootDepth, julian_day, layer, row, column, altitude);
  } catch (int) {
    LogSerialised([&] {
      log << "FATAL: Coordinates: i=" << row << ", j=" << column << "\nLayer=" << layer << "\nAltitude=" << altitude
          << "m\nJulday=" << julian_day << "\nLanduse Code=" << code << "\nTStart=" << PhenologyStartDay
          << "[end-entry]";
    });
    throw;
  }
}
double LanduseRecord::RoughnessLengthAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                           double altitude) const {
  return CourseAtDay(log, Z0, julian_day, layer, row, column, altitude);
}
double LanduseRecord::StemDiameterAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                        double altitude) const {
  return CourseAtDay(log, SR_StemDiameter, julian_day, layer, row, column, altitude);
}
double LanduseRecord::ResidueCoverageAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                           double altitude) const {
  return CourseAtDay(log, SR_ResidCovrg, julian_day, layer, row, column, altitude);
}

// ---- Date forms.

double LanduseRecord::RscAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                            int column) const {
  return SeasonalAt(log, rsc, true, day, month, year, layer, altitude, row, column);
}
double LanduseRecord::RsInterceptionAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                       int row, int column) const {
  return SeasonalAt(log, rs_interception, true, day, month, year, layer, altitude, row, column);
}
double LanduseRecord::RsEvaporationAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                      int row, int column) const {
  return SeasonalAt(log, rs_evaporation, true, day, month, year, layer, altitude, row, column);
}
double LanduseRecord::AlbedoAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                               int column) const {
  return AlbedoAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}
double LanduseRecord::LAIAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                            int column) const {
  return LAIAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}
double LanduseRecord::VegetationCoverAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                        int row, int column) const {
  return VegetationCoverAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}
double LanduseRecord::RootDepthAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                  int row, int column) const {
  return RootDepthAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}
double LanduseRecord::RoughnessLengthAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                        int row, int column) const {
  return RoughnessLengthAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}
double LanduseRecord::StemDiameterAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                     int row, int column) const {
  return StemDiameterAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}
double LanduseRecord::ResidueCoverageAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                        int row, int column) const {
  return ResidueCoverageAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}

// ---- Balance vegetation period.

double LanduseRecord::VegetationStartTestAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                               double altitude) const {
  const int start = StartVegetationPeriodForBalance;
  const int stop = StopVegetationPeriodForBalance;
  if (start == 0) return 0;
  // Within the period (which may run over the turn of the year) on or after the fix-point day.
  const auto in_period = [&](int idx) { return idx >= start && (idx < stop || start > stop); };
  if (const Matrix3D* stack = StartTimes(layer, row, column)) {
    int lo = 0, hi = 1, n = 0;
    StartTimeSegment(*stack, row, column, julian_day, lo, hi, n);
    return in_period(lo) && julian_day >= (*stack)[row][column][lo] ? julian_day : -1;
  }
  const FixPointSegment segment = SegmentAtDay(log, julian_day, DynamicDay(layer, row, column), altitude);
  if (!in_period(segment.hi) || segment.hi > FixPointCount) return -1;
  const int fix_day = segment.hi_day;
  return segment.day >= fix_day && fix_day > 0 ? segment.day : -1;
}

double LanduseRecord::VegetationStopTestAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                              double altitude) const {
  const int stop = StopVegetationPeriodForBalance;
  if (stop == 0) return 0;
  if (const Matrix3D* stack = StartTimes(layer, row, column)) {
    int lo = 0, hi = 1, n = 0;
    StartTimeSegment(*stack, row, column, julian_day, lo, hi, n);
    const double* s = (*stack)[row][column];
    if (n <= 1 || julian_day < s[1] || s[1] <= 0) return -1;
    return lo == stop && stop <= n && julian_day == s[stop] ? julian_day : -1;
  }
  const FixPointSegment segment = SegmentAtDay(log, julian_day, DynamicDay(layer, row, column), altitude);
  if (segment.hi != stop || segment.hi > FixPointCount) return -1;
  return segment.hi_day == segment.day ? segment.day : -1;
}

double LanduseRecord::VegetationStartTest(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                          int row, int column) const {
  return VegetationStartTestAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}

double LanduseRecord::VegetationStopTest(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude,
                                         int row, int column) const {
  return VegetationStopTestAtDay(log, JulianDay(day, month, year), layer, row, column, altitude);
}

// ---- n-factor.

double LanduseRecord::NFactorAtDay(DiagnosticsLog& log, int julian_day) const {
  const int n = FixPointCount;
  if (n < 0) {
    LogSerialised([&] {
      log << "FATAL: Julian-day-fixpoint for n-factor at " << 1 << " is outside of the allowed range of " << 1 << " to "
          << n + 1 << "[end-entry]";
    });
    throw 151;
  }
  CheckCourse(log, NFactor);
  const auto day_of = [&](int i) { return JulDays[static_cast<std::size_t>(i)]; };
  int hi = 1;
  if (julian_day > day_of(1) && day_of(1) >= 0) {
    hi = n + 1;
    for (int i = 1; i <= n; ++i) {
      if (day_of(i) >= julian_day || day_of(i) < 0) {
        hi = i;
        break;
      }
    }
  }
  int lo = hi - 1;
  int day = julian_day;
  if (hi == n + 1) {
    lo = 0;
    hi = 1;
    day = julian_day - 366;
  }
  return Between(NFactor[static_cast<std::size_t>(lo)], NFactor[static_cast<std::size_t>(hi)], day_of(lo), day_of(hi),
                 day);
}

double LanduseRecord::NFactorAt(DiagnosticsLog& log, int day, int month, int year, int, int) const {
  return NFactorAtDay(log, JulianDay(day, month, year));
}

// ---- Phenology helpers and accessors.

double LanduseRecord::DynamicValue(int i) const {
  if (method != kDynamicPhenology3 || !InFixPoints(i, ForcingThreshold)) return -1;
  return ForcingThreshold[static_cast<std::size_t>(i)];
}

void LanduseRecord::InitDynamicStart(int day, int month, int year) {
  if (method != kDynamicPhenology1 && method != kDynamicPhenology2 && method != kDynamicPhenology4) return;
  ChillingUnknown = true;
  const int julian_day = JulianDay(day, month, year);
  // Without a dynamic fix point there is no day after it to count back from.
  if (julian_day > maxStartJDforDP1 && HasDynamicFixPoint(*this))
    PhenologyStartDay = maxStartJDforDP1 - JulDays[static_cast<std::size_t>(DynamicFixPoint) + 1];
}

void LanduseRecord::RoughCoefficients(const std::vector<double>& list, double& c1, double& c2, double& c3) {
  const auto at = [&](std::size_t i) { return i < list.size() ? list[i] : 0.0; };
  c1 = at(1);
  c2 = at(2);
  c3 = at(3);
}
