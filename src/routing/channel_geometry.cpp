#include "routing/channel_geometry.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "framework/diagnostics_log.h"

namespace {

// Defaults of values given as 0 or less. The slope's default is given for its square root.
constexpr ChannelGeometry::Values kDefaults{0.01, 0.01, 0.1, 0.1, 0.1, 1.0, 1.0, 0.0316, 1.0, 0.000001};

// Sizes a table array; a failure is reported with the array's number and ends with code 1.
template <typename T>
void Allocate(std::vector<T>& array, std::size_t size, int number, DiagnosticsLog& log) {
  try {
    array.assign(size, T{});
  } catch (const std::bad_alloc&) {
    log << "FATAL: memory allocation error " << number << " "
        << "[end-entry]";
    throw 1;
  } catch (const std::length_error&) {
    log << "FATAL: memory allocation error " << number << " "
        << "[end-entry]";
    throw 1;
  }
}

}  // namespace

void ChannelGeometry::SetValues(const Values& values, double q_min, double q_max, double intervals) {
  auto value = [&](std::size_t i) { return values[i] > 0 ? values[i] : kDefaults[i]; };
  kh = value(0);
  kv = value(1);
  Bh = value(2);
  Bv = value(3);
  Th = value(4);
  Mh = value(5);
  Mv = value(6);
  sqrtI = values[7] > 0 ? std::sqrt(values[7]) : kDefaults[7];
  L = value(8);
  AE = value(9);
  qSpecMin = q_min;
  qSpecMax = q_max;
  tableIntervals = intervals;
}

double ChannelGeometry::ManningVelocity(double Q, double B, double& h, double& R, double& v, double M, double sqrtI,
                                        double tolerance, int max_iterations) {
  for (int i = 0; i < max_iterations; ++i) {
    const double previous = v;
    const double area = v > 0 ? Q / v : 0;  // m2
    h = area / B;
    double next = 0;
    if (2 * h + B > 0) {
      R = area / (2 * h + B);
      next = R > 0 ? M * std::pow(R, kManningExponent) * sqrtI : 0;
    } else {
      R = 0;
    }
    v = next;
    if (std::fabs(next - previous) <= tolerance) break;
  }
  return v;
}

int ChannelGeometry::SubChannelCount(double t_first_h, double t_last_h, double time_step_min) {
  int s = 1;
  while (t_first_h / s > t_last_h / s + time_step_min / 60) ++s;
  return s;
}

int ChannelGeometry::SubChannelDelta(double t_h, int sub_channels, double time_step_min, int k_sub) {
  return static_cast<int>(t_h / sub_channels / time_step_min * 60 * k_sub);
}

void ChannelGeometry::BuildTable(double time_step_min, int k_sub, DiagnosticsLog& log, const std::string& name) {
  const int n = static_cast<int>(tableIntervals);
  const auto rows = static_cast<std::size_t>(n + 2);
  wqtab& w = table;
  Allocate(w.q, rows, 1017, log);
  Allocate(w.qmm, rows, 1018, log);
  Allocate(w.Q, rows, 1019, log);
  Allocate(w.v, rows, 1020, log);
  Allocate(w.vm, rows, 1021, log);
  Allocate(w.vf, rows, 1022, log);
  Allocate(w.t, rows, 1023, log);
  Allocate(w.Rm, rows, 1024, log);
  Allocate(w.Rf, rows, 1025, log);
  Allocate(w.dm, rows, 1026, log);
  Allocate(w.df, rows, 1027, log);
  Allocate(w.delta, rows, 1028, log);
  Allocate(w.floodShare, rows, 1029, log);

  logStep = std::log(qSpecMax / qSpecMin) / tableIntervals;
  double log_q = std::log(qSpecMax) + logStep;
  double vm = 1.0;  // m/s, carried from row to row as the start of the iteration
  for (int r = n + 1; r >= 1; --r) {
    log_q -= logStep;
    w.q[r] = std::exp(log_q);
    w.qmm[r] = 0.0036 * w.q[r] * time_step_min / 60;
    w.Q[r] = w.q[r] / 1000 * AE;

    // Main channel alone.
    double hf = 0, vf = 0, Qf = 0, Rf = 0, h = 0, Rm = 0;
    double Qm = w.Q[r];
    ManningVelocity(Qm, Bh, h, Rm, vm, Mh, sqrtI, kVelocityTolerance, kMaxIterations);

    // Above bankfull the water spreads onto the flood plains: move discharge between main channel
    // and flood plains until both water levels agree.
    if (h > Th) {
      vf = vm;
      for (int pass = 0; pass < kMaxIterations; ++pass) {
        const double h_old = h;
        h = (hf + h + Th) / 2;
        hf = h - Th;
        if (h_old > h) {
          const double moved = std::min(Bh * (h_old - h) * vm, (h_old - h) * Bv * vf);
          Qm -= moved;
          Qf += moved;
        } else {
          const double moved = std::min(Bh * (h - h_old) * vm, (h - h_old) * Bv * vf);
          Qf -= moved;
          Qm += moved;
        }
        ManningVelocity(Qm, Bh, h, Rm, vm, Mh, sqrtI, kVelocityTolerance, kMaxIterations);
        ManningVelocity(Qf, Bv, hf, Rf, vf, Mv, sqrtI, kVelocityTolerance, kMaxIterations);
        if (std::fabs(h - hf - Th) <= kBankfullTolerance) break;
      }
    }
    w.vm[r] = vm;
    w.vf[r] = vf;
    w.v[r] = (Qm / (Qm + Qf)) * vm + (Qf / (Qm + Qf)) * vf;
    w.Rm[r] = Rm;
    w.Rf[r] = Rf;
    w.dm[r] = h;
    w.df[r] = hf;
    w.floodShare[r] = Qf / (Qf + Qm);
    w.t[r] = L / w.v[r] / 3600;
  }

  const double t_first = w.t[1];
  const double t_last = w.t[static_cast<std::size_t>(n) + 1];
  if (!std::isfinite(t_first) || !std::isfinite(t_last) ||
      (t_first - t_last) / (time_step_min / 60) > kMaxSubChannels - 1) {
    log << "FATAL: " << name << ": travel times of " << t_first << " h at the smallest and " << t_last
        << " h at the largest discharge would need more than " << kMaxSubChannels
        << " sub-channels of one time step each (velocities " << w.v[1] << " and "
        << w.v[static_cast<std::size_t>(n) + 1] << " m/s); check the channel values of the routing description"
        << "[end-entry]";
    throw kImpossibleChannel;
  }
  // A channel the water takes longer than a year to pass is almost surely a unit mistake (length in
  // mm, slope in per mille); the routing's initialisation would run that long in model steps.
  const double t_slowest = std::max(t_first, t_last);
  if (t_slowest > kMaxTravelTime) {
    log << "FATAL: " << name << ": a travel time of " << t_slowest << " h (length " << L << " m, slope "
        << sqrtI * sqrtI << ", velocity " << std::min(w.v[1], w.v[static_cast<std::size_t>(n) + 1])
        << " m/s) is longer than a year (" << kMaxTravelTime
        << " h); check length, slope and the units of the channel values in the routing description"
        << "[end-entry]";
    throw kImpossibleChannel;
  }
  const int s = SubChannelCount(t_first, t_last, time_step_min);
  // Sizes as numbers before any conversion: the retention table holds S + 2 rows of K + 2 values, the
  // translation buffer E + K positions, with E = (largest travel time in sub-intervals + K) * S.
  double delta_max = 0;
  for (int r = 1; r <= n + 1; ++r) delta_max = std::max(delta_max, w.t[r] / s / time_step_min * 60 * k_sub);
  const double retention_values = (static_cast<double>(s) + 2) * (static_cast<double>(k_sub) + 2);
  const double buffer_positions = (std::floor(delta_max) + k_sub) * s + k_sub;
  if (retention_values > kMaxChannelValues || buffer_positions > kMaxChannelValues) {
    log << "FATAL: " << name << ": " << s << " sub-channels of " << k_sub << " sub-intervals each would need "
        << std::max(retention_values, buffer_positions) << " values per tracer (at most " << kMaxChannelValues
        << "); use fewer sub-intervals (fourth value of the third line of the routing section) or a longer time "
           "interval, or check length and slope of the channel"
        << "[end-entry]";
    throw kImpossibleChannel;
  }
  w.subChannels = s;
  try {
    w.Qaus.assign(static_cast<std::size_t>(s) + 2, std::vector<double>(static_cast<std::size_t>(k_sub) + 2, 0.0));
  } catch (const std::exception&) {
    log << "FATAL: memory allocation error " << 1030 << " "
        << "[end-entry]";
    throw 1;
  }
  Allocate(w.qvzuq, static_cast<std::size_t>(s) + 2, 1031, log);
  Allocate(w.lastFilled, static_cast<std::size_t>(s) + 2, 1032, log);

  kh = std::exp(-1 / kh);
  kv = std::exp(-1 / kv);

  int dmax = 0;
  for (int r = 1; r <= n + 1; ++r) {
    w.delta[r] = SubChannelDelta(w.t[r], s, time_step_min, k_sub);
    dmax = std::max(dmax, w.delta[r]);
  }
  w.storageElements = static_cast<int>((static_cast<double>(dmax) + k_sub) * s);
}

int ChannelGeometry::TableRow(double x_mm, double time_step_min) const {
  const double q = std::max(1e-7, 16666.668 / time_step_min * x_mm);  // l/s/km2
  const int last_row = static_cast<int>(tableIntervals + 1);
  if (logStep <= 0) return std::min(1, last_row);
  // Bounded as a double first, so that no discharge can overflow the conversion.
  const double row = std::ceil(std::log(q / qSpecMin) / logStep);
  return std::min(static_cast<int>(std::clamp(row, 1.0, static_cast<double>(last_row) + 1)), last_row);
}
