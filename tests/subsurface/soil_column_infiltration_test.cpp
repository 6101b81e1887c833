#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "soil_column_test_support.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"
#include "subsurface/soil_column_solver.h"

namespace soil_column_infiltration_test {

// Infiltration into 1 m of uniform dry soil against the references of
// tests/fixtures/soilwater/make_infiltration_reference.py (infiltration_reference.txt, with the
// references' own convergence and checks in its header): loam, silt loam and clay of Carsel and
// Parrish at a suction of 10 m and at theta_r + 0.001, rain of 0.5, 0.9, 3 and 10 Ks and a ponded
// top, driven through the column solver as a run drives it (one Solve per sub-step with the water
// input of the model step), at daily and hourly model steps, hourly steps of 2, 4 and 12 sub-steps
// and daily steps of 4, with the layers of the demo soil and with 0.05-m layers. Loam and silt
// loam are compared with a fine-grid Richards solution; clay, whose conductivity rises with an
// infinite slope at saturation so that no grid converges, with Parlange's three-parameter
// infiltration equation. Bounds: 5 % of the cumulative infiltration with steps of 30 minutes or
// less, 10 % at 60 and 1440 minutes; a rain below Ks runs nothing off.

namespace {

using soil_test::MakeColumn;
using soil_test::MakeSoil;
using soil_test::UniformSoil;

const std::map<std::string, UniformSoil> kSoils = {
    {"loam", {0.078, 0.43, 3.6, 1.56, 2.89e-6}},
    {"silt_loam", {0.067, 0.45, 2.0, 1.41, 1.25e-6}},
    {"clay", {0.068, 0.38, 0.8, 1.09, 5.56e-7}},
};
constexpr int kTimesH[] = {1, 6, 24, 48, 72};
constexpr int kTimes = 5;
// A ponded top is a rain far above what the soil takes: the top layer saturates and the rest runs off.
constexpr double kPondedRainPerKs = 100;

struct ReferenceCase {
  std::string soil, initial;
  double rain_per_ks = 0;
  double infiltrated_mm[kTimes] = {};
  double ponding_min = -1;
  double front6_m = 0, front24_m = 0;
};

std::vector<ReferenceCase> ReadReference() {
  std::vector<ReferenceCase> cases;
  for (std::istringstream& in : soil_test::ReferenceLines("infiltration_reference.txt")) {
    ReferenceCase r;
    in >> r.soil >> r.initial >> r.rain_per_ks;
    for (double& mm : r.infiltrated_mm) in >> mm;
    in >> r.ponding_min >> r.front6_m >> r.front24_m;
    if (in) cases.push_back(r);
  }
  return cases;
}

struct Stepping {
  const char* name;
  double time_step_min;
  int substeps;
  double tolerance;  // relative
};
// The last two are neighbours of the steppings: a daily model step in four sub-steps (as
// [soil_surface_groundwater_substeps] 4 runs the demo) and an hourly one in two, held to the bound
// of their model step and of the shorter steps.
const Stepping kSteppings[] = {
    {"daily", 1440, 1, 0.10},        {"hourly", 60, 1, 0.10},           {"hourly_15min", 60, 4, 0.05},
    {"hourly_5min", 60, 12, 0.05},   {"daily_6h_substeps", 1440, 4, 0.10}, {"hourly_30min", 60, 2, 0.05},
};

struct Layering {
  const char* name;
  std::vector<double> thickness_m;
};
// The reference's own column: 1 m with a closed bottom.
Layering Fine() { return {"layers_0_05m", std::vector<double>(20, 0.05)}; }
// The demo soil's layers: 0.05 m, then its thickness of 0.5 m less 0.05 m, then 0.5 m, to 5 m.
Layering Demo() { return {"demo_layers", {0.05, 0.45, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}}; }

SoilTypeRecord MakeLayeredSoil(const UniformSoil& p, const std::vector<double>& thickness_m) {
  const int n = static_cast<int>(thickness_m.size());
  SoilTypeRecord soil = MakeSoil(p, n, thickness_m[0]);
  for (int j = 1; j <= n; ++j) {
    soil.thickness[static_cast<std::size_t>(j)] = thickness_m[static_cast<std::size_t>(j - 1)];
  }
  return soil;
}

struct Measured {
  double infiltrated_mm[kTimes] = {};
  double front_m[kTimes] = {};
  double ponding_min = -1;
  double runoff_24h_mm = 0;
};

// Runs one case to 72 h; the cumulative infiltration is the water stored above the start.
Measured RunCase(const ReferenceCase& r, const Stepping& st, const Layering& layering) {
  const UniformSoil& p = kSoils.at(r.soil);
  const SoilTypeRecord soil = MakeLayeredSoil(p, layering.thickness_m);
  // The reference's initial content: van Genuchten's at a suction of 10 m. The soil's table,
  // linear between its suction steps, gives 0.0025 (clay) to 0.0072 (silt loam) more there: a
  // column that starts wetter and is full up to 7 mm sooner than the reference's.
  const double initial = r.initial == "dry" ? p.theta_res + 0.001 : soil_test::ClosedFormTheta(p, 10.0);
  SoilColumn c;
  MakeColumn(c, soil, initial);
  SoilColumnSettings s;
  s.time_step_min = st.time_step_min;
  s.substeps = st.substeps;
  s.method = 2;
  const SoilColumnSolver solver(s);
  const double rain_m_s = (r.rain_per_ks > 0 ? r.rain_per_ks : kPondedRainPerKs) * p.ksat_m_s;
  c.water_input_mm = rain_m_s * 60000.0 * st.time_step_min;
  const double stored0 = c.StoredWater_mm();
  const double substep_min = st.time_step_min / st.substeps;
  Measured m;
  double runoff_mm = 0;
  double elapsed_min = 0;
  for (int t = 0; t < kTimes; ++t) {
    while (elapsed_min < 60.0 * kTimesH[t] - 1e-9) {
      solver.Solve(c);
      if (c.directflow > 1e-9 && m.ponding_min < 0) m.ponding_min = elapsed_min;
      runoff_mm += c.directflow;
      elapsed_min += substep_min;
    }
    m.infiltrated_mm[t] = c.StoredWater_mm() - stored0;
    if (kTimesH[t] == 24) m.runoff_24h_mm = runoff_mm;
    // The front: the depth where the contents, between layer centres, fall below the mean of the
    // initial content and the top layer's (as the reference reads its profile).
    const double mid = 0.5 * (initial + c.theta[1]);
    double top = 0, previous_centre = 0;
    m.front_m[t] = 0;
    for (int j = 1; j <= c.Layers(); ++j) {
      const double centre = top + 0.5 * c.d[j];
      if (c.theta[j] < mid) {
        if (j > 1) {
          const double share = (c.theta[j - 1] - mid) / (c.theta[j - 1] - c.theta[j]);
          m.front_m[t] = previous_centre + share * (centre - previous_centre);
        }
        break;
      }
      top += c.d[j];
      m.front_m[t] = top;
      previous_centre = centre;
    }
  }
  return m;
}

// The times a stepping compares: the ends of days 1 to 3 for the daily step, 1, 6 and 24 h
// otherwise. After 24 h the reference's column has filled from its closed bottom at 1 m, which
// only the reference's own column (the 0.05-m layers) has as well.
bool Compared(const Stepping& st, const Layering& layering, int t) {
  const bool daily = st.time_step_min >= 1440;
  const bool listed = daily ? kTimesH[t] >= 24 : kTimesH[t] <= 24;
  double depth_m = 0;
  for (double d : layering.thickness_m) depth_m += d;
  return listed && (kTimesH[t] <= 24 || depth_m < 1.0 + 1e-9);
}

// A stepping (index into kSteppings) and a layering (true: 0.05-m layers).
class SteppingAndLayering : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  const Stepping& stepping() const { return kSteppings[std::get<0>(GetParam())]; }
  Layering layering() const { return std::get<1>(GetParam()) ? Fine() : Demo(); }
};

std::string SteppingAndLayeringName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  return std::string(kSteppings[std::get<0>(info.param)].name) + "_" +
         (std::get<1>(info.param) ? Fine().name : Demo().name);
}

class SoilColumnInfiltration : public SteppingAndLayering {};

TEST_P(SoilColumnInfiltration, MatchesFineGridRichardsReference) {
  const Stepping& st = stepping();
  const Layering layering = this->layering();
  const std::vector<ReferenceCase> cases = ReadReference();
  ASSERT_GE(cases.size(), 5u);
  for (const ReferenceCase& r : cases) {
    const Measured m = RunCase(r, st, layering);
    for (int t = 0; t < kTimes; ++t) {
      if (!Compared(st, layering, t)) continue;
      const double ref = r.infiltrated_mm[t];
      const double error = (m.infiltrated_mm[t] - ref) / ref;
      std::printf("%s %s %-9s %-4s %4g Ks %2d h: %8.2f mm, reference %8.2f mm (%+6.1f %%), front %.2f m\n",
                  st.name, layering.name, r.soil.c_str(), r.initial.c_str(), r.rain_per_ks, kTimesH[t],
                  m.infiltrated_mm[t], ref, 100 * error, m.front_m[t]);
      EXPECT_LE(std::fabs(error), st.tolerance)
          << r.soil << " " << r.initial << " " << r.rain_per_ks << " Ks, " << kTimesH[t] << " h";
    }
    // Below Ks a uniform soil never ponds (the reference's column ponds only once it has filled
    // from its closed bottom, after 24 h).
    if (r.rain_per_ks > 0 && r.rain_per_ks < 1) {
      EXPECT_LT(m.runoff_24h_mm, 1e-6) << r.soil << " " << r.initial << " " << r.rain_per_ks;
    }
    if (st.time_step_min < 1440) {
      std::printf("%s %s %-9s %-4s %4g Ks: ponding %.0f min (reference %.1f), front 6 h %.2f m (%.3f), 24 h %.2f m (%.3f)\n",
                  st.name, layering.name, r.soil.c_str(), r.initial.c_str(), r.rain_per_ks, m.ponding_min,
                  r.ponding_min, m.front_m[1], r.front6_m, m.front_m[2], r.front24_m);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StepsAndLayers, SoilColumnInfiltration,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Bool()), SteppingAndLayeringName);

// Philip's two-term series (sorptivity from Parlange's integral, the gravity term between Ks/3
// and 2 Ks/3; under 3 Ks with time compression), in the fixture's header: an independent bracket
// of the first hours, before gravity takes over, and a second check for loam and silt loam. Not
// for clay: its wetted soil conducts a fraction of Ks but within micrometres of saturation, so
// gravity adds less than Ks/3 in the first hours; from dry soil after 1 h the fine grid takes 5.54
// mm and Parlange's equation 5.72 to 6.23 mm, both below the series' lower end of 6.15 mm. Bound:
// the stepping's tolerance beyond either end of the bracket.
struct PhilipBracket {
  std::string soil, initial;
  double rain_per_ks = 0;
  double low_mm[2] = {}, high_mm[2] = {};  // at 1 and 6 h
};

std::vector<PhilipBracket> ReadPhilipBrackets() {
  std::ifstream file(std::string(FLUMO_FIXTURES) + "/soilwater/infiltration_reference.txt");
  std::vector<PhilipBracket> brackets;
  std::string line;
  const std::string tag = "# Philip ", series = "I(1,6,24 h) ";
  while (std::getline(file, line)) {
    if (line.rfind(tag, 0) != 0 || line.find(series) == std::string::npos) continue;
    PhilipBracket b;
    std::istringstream head(line.substr(tag.size()));
    head >> b.soil >> b.initial >> b.rain_per_ks;
    std::istringstream values(line.substr(line.find(series) + series.size()));
    char dash = 0;
    values >> b.low_mm[0] >> dash >> b.high_mm[0] >> b.low_mm[1] >> dash >> b.high_mm[1];
    if (head && values) brackets.push_back(b);
  }
  return brackets;
}

// The series holds for hours: the hourly steppings only.
class SoilColumnPhilip : public SteppingAndLayering {};

TEST_P(SoilColumnPhilip, KeepsToPhilipsSeriesInTheFirstHours) {
  const Stepping& st = stepping();
  const Layering layering = this->layering();
  const std::vector<PhilipBracket> brackets = ReadPhilipBrackets();
  ASSERT_EQ(brackets.size(), 12u);
  for (const ReferenceCase& r : ReadReference()) {
    for (const PhilipBracket& b : brackets) {
      if (b.soil == "clay") continue;
      if (b.soil != r.soil || b.initial != r.initial || b.rain_per_ks != r.rain_per_ks) continue;
      const Measured m = RunCase(r, st, layering);
      for (int t = 0; t < 2; ++t) {
        EXPECT_GE(m.infiltrated_mm[t], b.low_mm[t] * (1 - st.tolerance))
            << r.soil << " " << r.initial << " " << r.rain_per_ks << " Ks, " << kTimesH[t] << " h";
        EXPECT_LE(m.infiltrated_mm[t], b.high_mm[t] * (1 + st.tolerance))
            << r.soil << " " << r.initial << " " << r.rain_per_ks << " Ks, " << kTimesH[t] << " h";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HourlySteps, SoilColumnPhilip, ::testing::Combine(::testing::Range(1, 4), ::testing::Bool()),
                         SteppingAndLayeringName);

// Shorter steps bring the column closer to the reference, or leave it as close: the scheme
// converges (at 3 Ks the 5-minute steps used to take the whole rain and miss by +38 % after 1 h).
TEST(SoilColumnInfiltration, ErrorDoesNotGrowAsTheStepShrinks) {
  const std::vector<ReferenceCase> cases = ReadReference();
  ASSERT_FALSE(cases.empty());
  for (const Layering& layering : {Fine(), Demo()}) {
    for (const ReferenceCase& r : cases) {
      const Measured hourly = RunCase(r, kSteppings[1], layering);
      const Measured fine = RunCase(r, kSteppings[3], layering);
      for (int t = 0; t < 3; ++t) {
        const double ref = r.infiltrated_mm[t];
        EXPECT_LE(std::fabs(fine.infiltrated_mm[t] - ref), std::fabs(hourly.infiltrated_mm[t] - ref) + 0.02 * ref)
            << layering.name << " " << r.soil << " " << r.initial << " " << r.rain_per_ks << " Ks, " << kTimesH[t]
            << " h";
      }
    }
  }
}

}  // namespace

}  // namespace soil_column_infiltration_test
