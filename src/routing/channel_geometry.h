#pragma once

#include <array>
#include <string>

#include "routing/water_level_discharge_table.h"

class DiagnosticsLog;

// One channel of a routing stretch: its ten values from the routing description (after their
// defaults), the table range from "[routing_model]", and its water level-discharge table, built
// once with the Manning-Strickler formula for a rectangular main channel between rectangular flood
// plains.
class ChannelGeometry {
 public:
  // Description order of the ten values: storage constants of the main channel and the flood
  // plains (h), widths of both (m), bankfull depth (m), Manning-Strickler coefficients of both
  // (m^(1/3)/s), slope (m/m), length (m), catchment area (km2).
  using Values = std::array<double, 10>;

  static constexpr double kVelocityTolerance = 0.005;  // m/s
  static constexpr int kMaxIterations = 50;
  static constexpr double kBankfullTolerance = 0.01;  // m, flood-plain level against the main channel
  static constexpr double kManningExponent = 0.66667;
  // More sub-channels than this stop the set-up: the translation buffers would hold millions of
  // positions per channel (the values describe no channel the routing can carry).
  static constexpr int kMaxSubChannels = 10000;
  // Travel times beyond a year (h), and channels whose retention table or translation buffer would
  // hold more values than this per tracer, stop the set-up as well.
  static constexpr double kMaxTravelTime = 8760;
  static constexpr double kMaxChannelValues = 1000000;
  static constexpr int kImpossibleChannel = 41;

  // Stores the values, replacing each that is not greater than 0 by its default, and the table
  // range: specific discharges q_min..q_max in l/s/km2 over `intervals` intervals.
  void SetValues(const Values& values, double q_min, double q_max, double intervals);

  // Builds the table for a model step of time_step_min minutes split into k_sub sub-intervals.
  // Afterwards kh and kv hold the retention factors exp(-1/kh) and exp(-1/kv) of one
  // sub-interval. Allocation failures log "memory allocation error <number>" and throw 1; travel
  // times that are not finite, need more than kMaxSubChannels sub-channels or exceed
  // kMaxTravelTime, and tables or buffers beyond kMaxChannelValues log a FATAL entry naming the
  // channel (name) and throw 41.
  void BuildTable(double time_step_min, int k_sub, DiagnosticsLog& log, const std::string& name = "channel");

  // Table row (1..N+1) of a discharge of x mm per step of time_step_min minutes.
  int TableRow(double x_mm, double time_step_min) const;

  // Velocity in a rectangular channel of width B (m) carrying Q (m3/s): iterates v = M R^0.66667
  // sqrt(I) from the v it is given (at most max_iterations times, until two successive velocities
  // differ by tolerance or less). Leaves the depth h (m), hydraulic radius R (m) and velocity v of
  // the last pass and returns v.
  static double ManningVelocity(double Q, double B, double& h, double& R, double& v, double M, double sqrtI,
                                double tolerance, int max_iterations);
  // Smallest number of sub-channels S for which t_first/S <= t_last/S + one step (hours).
  static int SubChannelCount(double t_first_h, double t_last_h, double time_step_min);
  // Travel time of one of S sub-channels in sub-intervals, truncated.
  static int SubChannelDelta(double t_h, int sub_channels, double time_step_min, int k_sub);

  double kh = 0;  // storage constant of the main channel, h; c_h after BuildTable
  double kv = 0;  // storage constant of the flood plains, h; c_f after BuildTable
  double Bh = 0;  // m
  double Bv = 0;  // m
  double Th = 0;  // m
  double Mh = 0;  // m^(1/3)/s
  double Mv = 0;  // m^(1/3)/s
  double sqrtI = 0;
  double L = 0;               // m
  double AE = 0;              // km2
  double qSpecMin = 0;        // l/s/km2
  double qSpecMax = 0;        // l/s/km2
  double tableIntervals = 0;  // N, a whole number
  double logStep = 0;         // ln(qSpecMax / qSpecMin) / N
  wqtab table;
};
