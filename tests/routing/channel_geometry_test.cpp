#include "routing/channel_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/log_capture.h"

namespace channel_geometry_test {

namespace {

// Ten channel values in description order: kh, kv (h), Bh, Bv, Th (m), Mh, Mv, slope, L (m), AE (km2).
ChannelGeometry Channel(const ChannelGeometry::Values& values, double q_min, double q_max, double n,
                        double time_step_min, int k_sub, DiagnosticsLog& log) {
  ChannelGeometry c;
  c.SetValues(values, q_min, q_max, n);
  c.BuildTable(time_step_min, k_sub, log);
  return c;
}

struct ReferenceRow {
  std::string name;
  int row = 0;
  double q = 0, Q = 0, dm = 0, df = 0, flood_share = 0, v = 0, t = 0;
};

std::vector<ReferenceRow> ReadReference() {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/routing/manning_reference.txt");
  std::vector<ReferenceRow> rows;
  ReferenceRow r;
  while (in >> r.name >> r.row >> r.q >> r.Q >> r.dm >> r.df >> r.flood_share >> r.v >> r.t) rows.push_back(r);
  return rows;
}

// The table against normal depth by Manning-Strickler (Chow 1959): the numbers come from
// tests/fixtures/routing/make_reference.py, which solves the uniform-flow equation by bisection, in a
// rectangular channel and in a compound channel (main channel between flood plains, divided-channel
// method with one water level). The model iterates the velocity to 0.005 m/s and the two water
// levels to 0.01 m; its depths stay within 1 cm of the reference, hence the tolerances.
TEST(ChannelGeometry, TableMatchesNormalDepthByManningStrickler) {
  LogCapture capture;
  const std::vector<ReferenceRow> reference = ReadReference();
  ASSERT_EQ(reference.size(), 18u);
  const ChannelGeometry rectangular =
      Channel({1, 1, 10, 100, 10, 30, 15, 0.001, 5000, 100}, 10, 1000, 8, 60, 4, *capture.log);
  const ChannelGeometry compound =
      Channel({1, 1, 10, 100, 1, 30, 15, 0.001, 5000, 100}, 10, 1000, 8, 60, 4, *capture.log);
  for (const ReferenceRow& ref : reference) {
    const wqtab& w = (ref.name == "rectangular" ? rectangular : compound).table;
    const auto r = static_cast<std::size_t>(ref.row);
    SCOPED_TRACE(ref.name + " row " + std::to_string(ref.row));
    EXPECT_NEAR(w.q[r], ref.q, 1e-6);  // the reference is printed to 6 decimals
    EXPECT_NEAR(w.Q[r], ref.Q, 1e-6);
    EXPECT_NEAR(w.dm[r], ref.dm, 0.005 + 0.002 * ref.dm);
    EXPECT_NEAR(w.df[r], ref.df, 0.005 + 0.002 * ref.df);
    EXPECT_NEAR(w.floodShare[r], ref.flood_share, 0.005);
    EXPECT_NEAR(w.v[r], ref.v, ChannelGeometry::kVelocityTolerance);
    EXPECT_NEAR(w.t[r], ref.t, 0.01 * ref.t);
  }
}

// q 1..1000 l/s/km2 over N = 3 intervals: four rows, evenly spaced in ln q; with a 60-minute step
// 0.18 mm (about 50 l/s/km2) falls into row ceil(ln 50 / ln 10) = 2, and the look-up stays in 1..4.
TEST(ChannelGeometry, RowsAreLogSpacedAndLookedUpByDischarge) {
  LogCapture capture;
  const ChannelGeometry c = Channel({1, 1, 10, 100, 10, 30, 15, 0.001, 5000, 100}, 1, 1000, 3, 60, 4, *capture.log);
  ASSERT_EQ(c.table.q.size(), 5u) << "rows 1..N+1 and the unused row 0";
  const double expected_q[] = {1, 10, 100, 1000};
  for (int r = 1; r <= 4; ++r)
    EXPECT_NEAR(c.table.q[static_cast<std::size_t>(r)], expected_q[r - 1], 1e-9 * expected_q[r - 1]);
  EXPECT_NEAR(c.logStep, std::log(10.0), 1e-12);
  EXPECT_NEAR(c.table.qmm[4], 0.0036 * 1000, 1e-9) << "mm per 60-minute step";
  EXPECT_NEAR(c.table.Q[4], 100, 1e-9) << "m3/s from 1000 l/s/km2 over 100 km2";

  const struct {
    double x_mm;
    int row;
  } cases[] = {{0.18, 2}, {0.0036, 1}, {0.0, 1},
               {-5, 1},   {0.035, 1},  {0.037, 2},
               {0.36, 3}, {3.5, 3},    {3.6, 4} /* 1000.00008 l/s/km2 */,
               {3.7, 4},  {1e6, 4},    {1e300, 4}};
  for (const auto& k : cases) EXPECT_EQ(c.TableRow(k.x_mm, 60), k.row) << k.x_mm << " mm";

  ChannelGeometry flat = c;
  flat.logStep = 0;
  EXPECT_EQ(flat.TableRow(100, 60), 1) << "one row for every discharge when the steps vanish";
}

// Travel times of 5 h at the smallest and 1 h at the largest discharge with a 60-minute step: S = 4
// sub-channels (4/4 = 1 h <= 1 h), and with K = 17 the smallest discharge needs (int)(5/4 * 17) = 21
// sub-intervals per sub-channel.
TEST(ChannelGeometry, SubChannelsBoundTheSpreadOfTravelTimesToOneStep) {
  const struct {
    double t_first_h, t_last_h, step_min;
    int s;
  } cases[] = {{5, 1, 60, 4},    {1, 1, 60, 1},   {0.5, 5, 60, 1}, {2, 1, 60, 1},
               {2.01, 1, 60, 2}, {5, 1, 1440, 1}, {24, 0, 15, 96}};
  for (const auto& k : cases) {
    EXPECT_EQ(ChannelGeometry::SubChannelCount(k.t_first_h, k.t_last_h, k.step_min), k.s)
        << k.t_first_h << " h, " << k.t_last_h << " h, " << k.step_min << " min";
  }
  EXPECT_EQ(ChannelGeometry::SubChannelDelta(5, 4, 60, 17), 21);
  EXPECT_EQ(ChannelGeometry::SubChannelDelta(1, 4, 60, 17), 4) << "4.25 truncated";
  EXPECT_EQ(ChannelGeometry::SubChannelDelta(0.99, 1, 60, 1), 0);
}

// A table whose depth stays below bankfull has no flood-plain flow; the sub-channel state and the
// storage elements follow from the travel times.
TEST(ChannelGeometry, BelowBankfullAndTheTranslationState) {
  LogCapture capture;
  const int k = 3;
  const ChannelGeometry c = Channel({2, 5, 10, 100, 10, 30, 15, 0.001, 20000, 100}, 10, 1000, 8, 60, k, *capture.log);
  const wqtab& w = c.table;
  int dmax = 0;
  for (std::size_t r = 1; r <= 9; ++r) {
    EXPECT_EQ(w.floodShare[r], 0);
    EXPECT_EQ(w.df[r], 0);
    EXPECT_EQ(w.v[r], w.vm[r]);
    EXPECT_EQ(w.delta[r], static_cast<int>(w.t[r] / w.subChannels / 60 * 60 * k));
    dmax = std::max(dmax, w.delta[r]);
  }
  const int s = static_cast<int>(w.subChannels);
  EXPECT_EQ(s, ChannelGeometry::SubChannelCount(w.t[1], w.t[9], 60));
  EXPECT_GT(s, 1) << "20 km at 0.4..1.8 m/s spread over more than one step";
  EXPECT_EQ(w.storageElements, (dmax + k) * s);
  EXPECT_EQ(w.Qaus.size(), static_cast<std::size_t>(s) + 2);
  EXPECT_EQ(w.Qaus[0].size(), static_cast<std::size_t>(k) + 2);
  EXPECT_EQ(w.qvzuq.size(), static_cast<std::size_t>(s) + 2);
  EXPECT_EQ(w.lastFilled.size(), static_cast<std::size_t>(s) + 2);
  EXPECT_DOUBLE_EQ(c.kh, std::exp(-1.0 / 2)) << "retention factors of one sub-interval";
  EXPECT_DOUBLE_EQ(c.kv, std::exp(-1.0 / 5));
}

// Values of 0 or below take their defaults; the slope's default is given for its square root.
TEST(ChannelGeometry, NonPositiveValuesTakeTheirDefaults) {
  ChannelGeometry c;
  c.SetValues({0, -1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 10, 2);
  const double expected[] = {0.01, 0.01, 0.1, 0.1, 0.1, 1.0, 1.0, 0.0316, 1.0, 0.000001};
  const double got[] = {c.kh, c.kv, c.Bh, c.Bv, c.Th, c.Mh, c.Mv, c.sqrtI, c.L, c.AE};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], expected[i]) << "value " << i + 1;
  c.SetValues({3, 4, 5, 6, 7, 8, 9, 0.0004, 11, 12}, 1, 10, 2);
  EXPECT_EQ(c.kh, 3);
  EXPECT_EQ(c.AE, 12);
  EXPECT_DOUBLE_EQ(c.sqrtI, 0.02);

  LogCapture capture;
  const ChannelGeometry d = Channel({0, 0, 10, 100, 10, 30, 15, 0.001, 5000, 100}, 10, 1000, 8, 60, 4, *capture.log);
  EXPECT_DOUBLE_EQ(d.kh, std::exp(-100.0)) << "0.01 h: practically no retention";
}

// Travel times that would need an unbounded number of sub-channels stop the set-up with code 41
// naming the channel, instead of building translation buffers of millions of positions.
TEST(ChannelGeometry, ChannelsNeedingTooManySubChannelsStop) {
  LogCapture capture;
  ChannelGeometry c;
  // Every value at its default: a 0.1 m wide channel of 1 m2 catchment, velocities of micrometres per second.
  c.SetValues({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1000, 3);
  EXPECT_EQ(CodeThrown([&] { c.BuildTable(60, 1, *capture.log, "channel of subbasin 3 to the outlet of subbasin 7"); }),
            41);
  EXPECT_NE(capture.Text().find("channel of subbasin 3 to the outlet of subbasin 7: travel times of "),
            std::string::npos)
      << capture.Text();
}

// A travel time beyond a year (a unit mistake in length or slope, which would also make the
// initialisation routing run for ever) and retention tables or translation buffers of more than a
// million values per tracer stop the set-up with 41, naming the channel and what to change.
TEST(ChannelGeometry, ChannelsBeyondAYearOrAMillionValuesStop) {
  struct Case {
    const char* name;
    ChannelGeometry::Values values;
    double q_max;
    double time_step_min;
    int k_sub;
    const char* message;
  };
  const std::vector<Case> cases{
      // 100 km of river, two table rows of nearly one discharge: 1e8 m take thousands of hours.
      {"length 1e8 m",
       {2, 5, 3, 20, 0.5, 25, 15, 0.002, 1e8, 20},
       1.001,
       60,
       4,
       "length 1e+08 m, slope 0.002, velocity "},
      // 5000 km at about 1 m/s in one-minute steps of 100000 sub-intervals: billions of positions.
      {"5e6 m in 100000 sub-intervals",
       {2, 5, 3, 20, 0.5, 25, 15, 0.002, 5e6, 100000},
       1.000000000000001,
       1,
       100000,
       "use fewer sub-intervals (fourth value of the third line of the routing section)"},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    ChannelGeometry channel;
    channel.SetValues(c.values, 1, c.q_max, 4);
    EXPECT_EQ(CodeThrown([&] { channel.BuildTable(c.time_step_min, c.k_sub, *capture.log, "channel of subbasin 3"); }),
              41)
        << c.name;
    EXPECT_EQ(capture.Text().find("channel of subbasin 3: "), 0u) << c.name;
    EXPECT_NE(capture.Text().find(c.message), std::string::npos) << c.name << "\n" << capture.Text();
    EXPECT_TRUE(channel.table.Qaus.empty()) << c.name << ": nothing sized";
  }
  // A year exactly is still a channel: 8760 h at 1 m/s are 31536 km.
  LogCapture capture;
  ChannelGeometry slow;
  slow.SetValues({2, 5, 3, 20, 0.5, 25, 15, 0.002, 1000, 20}, 1, 1.001, 4);
  slow.BuildTable(60, 1, *capture.log);
  EXPECT_GT(slow.table.t[1], 0);
}

// The velocity iteration in a rectangular channel ends at the normal-flow velocity; a channel of no
// discharge has no velocity.
TEST(ChannelGeometry, ManningVelocityIteration) {
  double h = 0, r = 0, v = 1.0;
  // 10 m3/s in a 10 m wide channel, k 30, slope 0.001: depth 1.118948 m (make_reference.py, row 5).
  const double result = ChannelGeometry::ManningVelocity(10, 10, h, r, v, 30, std::sqrt(0.001), 0.005, 50);
  EXPECT_EQ(result, v);
  EXPECT_NEAR(h, 1.118948, 0.005);
  EXPECT_NEAR(r, 10 * h / (10 + 2 * h), 1e-6);
  v = 0;
  EXPECT_EQ(ChannelGeometry::ManningVelocity(10, 10, h, r, v, 30, std::sqrt(0.001), 0.005, 50), 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(r, 0);
  v = 1.0;
  ChannelGeometry::ManningVelocity(10, 10, h, r, v, 30, std::sqrt(0.001), 0.005, 1);
  EXPECT_NEAR(v, 30 * std::pow(1.0 / 1.2, 0.66667) * std::sqrt(0.001), 1e-12) << "one pass from 1 m/s";
}

}  // namespace

}  // namespace channel_geometry_test
