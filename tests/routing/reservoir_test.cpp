#include "routing/reservoir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/log_capture.h"
#include "framework/tracer_record.h"
#include "routing/abstraction.h"
#include "routing/description_stream.h"
#include "temp_dir.h"

namespace reservoir_test {

// The reservoir of the discharge routing: parameters, operation in sub-steps, the step balance and
// its output file. The linear reservoir's reference comes from
// tests/fixtures/reservoir/make_reference.py (linear_reservoir.txt).

namespace {

namespace fs = std::filesystem;
using Buffers = std::vector<std::vector<std::vector<double>>>;

struct Reservoir {
  LogCapture capture;
  SP_class sp;
  std::vector<AL_class> members = std::vector<AL_class>(1);
  PerTracerArray routed{std::vector<double>(4, 0.0)};
  Buffers aux;
  fs::path dir;

  // element: the SP element from "SP" on; rule: the lines of its rule section; tracers 0..T.
  int Build(const std::string& name, const std::string& element, const std::string& rule,
            std::vector<TracerRecord>* tracers = nullptr) {
    dir = TestDir("reservoir_" + name);
    const int count = tracers ? static_cast<int>(tracers->size()) - 1 : 0;
    sp.Setup(capture.log.get(), tracers ? tracers->data() : nullptr, count, 5, 1, 0, dir.string() + "/");
    return CodeThrown([&] {
      DescriptionStream d("TG 5 (AE = 1, f = 1) " + element);
      int number = 0;
      d.Skip("SP");
      d.ReadInt(number);
      sp.ReadParams(number, d);
      sp.CreateOutputFile();
      WriteFile(dir / "control.ini", "[abstraction_rule_reservoir_" + std::to_string(number) + "]\n" + rule);
      std::FILE* f = std::fopen((dir / "control.ini").string().c_str(), "r");
      sp.ReadRules(f);
      std::fclose(f);
    });
  }
  // One step of dt_min minutes with inflow q_in [m3/s] on 4.1.2021 (a Monday), hour h.
  void Step(double dt_min, double q_in, int h = 12, int year = 2021, int month = 1, double abstraction_m3 = 0) {
    sp.StepBalance(dt_min, 0, abstraction_m3, {q_in}, members, static_cast<int>(members.size()) - 1, routed, aux, year,
                   month, 4, h);
  }
};

// Q = V / k through a two-row table (volume 0 -> 0, 3.6e6 m3 -> 100 m3/s), no inflow: the volume
// follows the explicit Euler scheme of the 300 s sub-step exactly, and the analytic
// V0 exp(-t / k) within the scheme's error.
TEST(Reservoir, LinearReservoirAgainstExponentialDecay) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/reservoir/linear_reservoir.txt");
  std::string word;
  double v0 = 0, k = 0, h = 0, dt = 0;
  int steps = 0;
  in >> word >> v0 >> word >> k >> word >> h >> word >> dt >> word >> steps;
  ASSERT_EQ(steps, 48);

  Reservoir r;
  ASSERT_EQ(
      r.Build("linear", "SP 1 file = linear.txt V0 = 2e6 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 300", "2\n0 0\n3.6e6 100\n"), 0)
      << r.capture.Text();
  EXPECT_EQ(r.sp.dTmin, h);
  EXPECT_EQ(r.sp.state[0], v0);
  double previous_error = 0;
  for (int n = 1; n <= steps; ++n) {
    double t = 0, analytic = 0, euler = 0, q_mean = 0;
    in >> t >> analytic >> euler >> q_mean;
    r.Step(dt / 60, 0.0, n % 24 + 1);
    const double v = r.sp.state[0];
    EXPECT_NEAR(v, euler, 1e-9 * euler) << "step " << n;
    EXPECT_NEAR(r.sp.lastOutflow, q_mean, 1e-9 * q_mean) << "step " << n;
    // The scheme's error against the exponential: below the first-order bound t h / (2 k^2) V.
    const double error = std::fabs(v - analytic);
    EXPECT_LE(error, analytic * t * h / (2 * k * k) * 1.05) << "step " << n;
    EXPECT_LT(v, analytic) << "explicit Euler empties too fast";
    if (n < 10) {
      EXPECT_GT(error, previous_error) << "the error grows at first";
    }
    previous_error = error;
    // The release of the step is the volume lost.
    EXPECT_NEAR(r.sp.qoutM3, r.sp.lastOutflow * dt, 1e-9);
  }
  r.sp.BufferRow(2021, 1, 3, 24);
  r.sp.FlushBuffer(1);
  const std::string text = ReadFile(r.dir / "linear.txt");
  std::istringstream lines(text);
  std::string head, name, head2, row;
  std::getline(lines, head);
  std::getline(lines, name);
  std::getline(lines, head2);
  std::getline(lines, row);
  EXPECT_EQ(head.size(), 268u);
  EXPECT_EQ(head, head2);
  EXPECT_EQ(name, "reservoir_1");
  std::istringstream fields(row);
  std::vector<double> values;
  for (double x = 0; fields >> x;) values.push_back(x);
  ASSERT_EQ(values.size(), 34u) << row;
  EXPECT_EQ(values[0], 2021);
  EXPECT_EQ(values[3], 24);
  EXPECT_EQ(values[4], 0) << "no level for a reservoir";
  EXPECT_NEAR(values[6], r.sp.state[0], 1e-5 * r.sp.state[0]);
  EXPECT_TRUE(r.capture.Text().find("flushing to disk: " + (r.dir / "linear.txt").string() + " (2097152 buffersize)") !=
              std::string::npos);
}

// One step of the operation under a table case: mean outflow and volume afterwards.
TEST(Reservoir, OperationCases) {
  struct Case {
    std::string name;
    std::string element_tail;  // after "V0 = ... C0 = ..."
    double v0;                 // m3
    std::string rule;
    double dt_min, q_in;  // min, m3/s
    int hour;
    double outflow, volume;  // m3/s, m3
  };
  const std::string linear = "2\n0 0\n1000 1\n";  // 1 m3/s per 1000 m3
  const std::vector<Case> cases{
      // dTmin longer than the step: no sub-step, no release.
      {"long_substep", "dTmin = 7200", 500, linear, 60, 0, 12, 0, 500},
      // At or below the first key value: nothing.
      {"below_table", "", 0, linear, 10, 0, 12, 0, 0},
      // Outside the rule window: nothing while within the table.
      {"window_closed", "", 500, linear + "WeekDays = 67\nstart_hour = 0\nstop_hour = 24\n", 10, 0, 12, 0, 500},
      // Above the top row a reservoir passes its inflow.
      {"above_top", "", 5000, linear, 10, 2, 12, 2, 5000},
      // A cap of the season.
      {"target_cap", "", 900, "2\n0 0\n1000 10\nTargetCap = 0.5\n", 10, 0, 12, 0.5, 600},
      // A cap of 0 caps nothing (one sub-step of 600 s: 9 m3/s leaves 900 - 5400 -> cut to 900 m3).
      {"cap_zero", "dTmin = 600", 900, "2\n0 0\n1000 10\nTargetCap = 0\n", 10, 0, 12, 1.5, 0},
      // A release larger than the water is cut to it and the deficit is not carried on: with
      // 1 m3/s inflow every later sub-step releases exactly that inflow.
      {"cut", "", 100, "2\n0 0\n1e6 1e6\n", 10, 1, 12, (160.0 / 60 + 9 * 1.0) / 10, 0},
  };
  for (const Case& c : cases) {
    Reservoir r;
    ASSERT_EQ(r.Build(c.name,
                      "SP 2 file = out.txt V0 = " + std::to_string(c.v0) + " C0 = 0 0 0 0 0 0 0 0 0 " + c.element_tail,
                      c.rule),
              0)
        << c.name << r.capture.Text();
    r.Step(c.dt_min, c.q_in, c.hour);
    EXPECT_NEAR(r.sp.lastOutflow, c.outflow, 1e-9) << c.name;
    EXPECT_NEAR(r.sp.state[0], c.volume, 1e-6) << c.name;
    EXPECT_GE(r.sp.lastOutflow, 0) << c.name;
    // Balance of a reservoir: volume change = inflow - outflow - abstraction (m3).
    EXPECT_NEAR(r.sp.state[0] - r.sp.prevState[0], r.sp.qinM3 - r.sp.qoutM3 - r.sp.abstrM3 - r.sp.irrigM3, 1e-6)
        << c.name;
    EXPECT_EQ(r.sp.qinMm, 0) << "no mm without a lake area";
  }
}

// V0 is judged against the reservoir's own table: a start volume of a millionth of what the table
// holds is one in hm3 (one WARNING naming the reading); a share of it, or an empty start, is not.
TEST(Reservoir, StartVolumeAgainstItsTable) {
  const struct {
    const char* v0;
    const char* warning;  // "" none
  } cases[] = {
      {"1.5", "V0 = 1.5 m3 is 5e-07 of the largest volume of [abstraction_rule_reservoir_3], 3e+06 m3 (a reservoir "
              "starts with a share of what its table holds): it looks like hm3 (1.5 hm3 = 1.5e+06 m3); the run takes "
              "it as m3"},
      {"150", "it looks like 1000 m3 (150 1000 m3 = 150000 m3)"},
      {"1.5e6", ""},
      {"0", ""},
  };
  for (const auto& c : cases) {
    Reservoir r;
    ASSERT_EQ(r.Build(std::string("v0_") + c.v0, std::string("SP 3 file = o.txt V0 = ") + c.v0 + " C0 = 0 0 0 0 0 0 0 0 0",
                      "2\n0 0\n3e6 100\n"),
              0)
        << r.capture.Text();
    const bool warned = r.capture.Text().find("V0 = ") != std::string::npos;
    EXPECT_EQ(warned, *c.warning != '\0') << c.v0 << "\n" << r.capture.Text();
    if (*c.warning != '\0') {
      EXPECT_NE(r.capture.Text().find(c.warning), std::string::npos) << r.capture.Text();
    }
  }
}

// The initial routings (year 0) keep the volume apart from what is handed over; an abstraction
// handed over that exceeds the volume leaves 0, not a negative volume.
TEST(Reservoir, InitialRoutingsAndHandedOverAbstraction) {
  Reservoir r;
  ASSERT_EQ(r.Build("initial", "SP 1 file = o.txt V0 = 800 C0 = 0 0 0 0 0 0 0 0 0", "2\n0 0\n1000 1\n"), 0);
  r.Step(60, 0.5, 0, 0, 0);
  EXPECT_EQ(r.sp.state[0], 800) << "window closed at month 0, no outflow taken off";
  r.Step(60, 0.0, 0, 0, 0, 300);
  EXPECT_EQ(r.sp.state[0], 500);
  r.Step(60, 0.0, 12, 2021, 1, 900);
  EXPECT_EQ(r.sp.state[0], 0);
  EXPECT_EQ(r.sp.lastOutflow, 0);
}

// An abstraction of modus "intern_with_rule_from_reservoir" takes in every sub-step after the
// release; a take larger than the water left is cut to it and the deficit is not carried on.
TEST(Reservoir, AbstractionFromTheReservoirInSubSteps) {
  Reservoir r;
  r.members.resize(2);
  r.members[1].Setup(r.capture.log.get(), nullptr, 0, 5, 36, 1, 10, "");
  {
    DescriptionStream d("AL 1 = intern_with_rule_from_reservoir");
    d.Skip("AL");
    int number = 0;
    d.ReadInt(number);
    r.members[1].ReadModus(number, d, ModelDate{1, 1, 1, 2021});
  }
  // Release 0 below 1e6 m3; the abstraction wants 1 m3/s per m3 stored (far more than there is).
  ASSERT_EQ(r.Build("from_reservoir", "SP 1 file = o.txt V0 = 120 C0 = 0 0 0 0 0 0 0 0 0", "2\n0 0\n1e6 0\n"), 0)
      << r.capture.Text();
  WriteFile(r.dir / "rule.ini", "[abstraction_rule_abstraction_1]\n2\n0 0\n1e6 1e6\n");
  std::FILE* f = std::fopen((r.dir / "rule.ini").string().c_str(), "r");
  r.members[1].ReadRules(f);
  std::fclose(f);
  // 10 minutes, 10 sub-steps, inflow 0.5 m3/s: the first sub-step takes 150 m3, every later one the
  // 30 m3 that flowed in; the mean take is (150 + 9 * 30) / 600 s.
  r.Step(10, 0.5);
  EXPECT_NEAR(r.members[1].state[0], (150.0 + 9 * 30) / 600, 1e-12);
  EXPECT_NEAR(r.sp.abstrM3, 420, 1e-9);
  EXPECT_EQ(r.sp.lastOutflow, 0);
  EXPECT_NEAR(r.sp.state[0], 0, 1e-9);
  EXPECT_NEAR(r.sp.state[0] - r.sp.prevState[0], r.sp.qinM3 - r.sp.qoutM3 - r.sp.abstrM3, 1e-9);
  // The initial routings take nothing for the member.
  r.sp.state[0] = 120;
  r.Step(10, 0.5, 0, 0, 0);
  EXPECT_EQ(r.members[1].state[0], 0);
  EXPECT_EQ(r.sp.state[0], 120);
}

// Two tracers: a conservative one fed at a constant concentration, and a radioactive one only in
// the water at the start. The stored water mixes with the inflow, the outflow carries the mixture
// (the concentration after mixing), so the conservative tracer's mass closes in every step and its
// concentration reaches the inflow's; the radioactive one decays by its factor per step. The file
// carries one column per tracer, headed by its name.
TEST(Reservoir, TracersMixWithTheInflowAndLeaveWithTheOutflow) {
  std::vector<TracerRecord> tracers(3);
  tracers[1].name = "cls";
  tracers[2].name = "tri";
  tracers[2].radioactive = 1;
  tracers[2].half_time = 2;                                            // days
  tracers[2].DecayFactor = std::exp(-(1.0 / 24) / (1.442695041111 * 2));  // per hourly step
  Reservoir r;
  r.routed.assign(3, std::vector<double>(4, 0.0));
  const double c_in = 5;  // conservative tracer of the inflow
  r.routed[1][1] = c_in;
  // Q = V / k with k = 1 day; 7.2e4 m3 at the start (0 and 2 units per m3); 1 m3/s flows in.
  ASSERT_EQ(r.Build("tracers", "SP 2 file = t.txt V0 = 72000 C0 = 0 2 0 0 0 0 0 0 0 dTmin = 600",
                    "2\n0 0\n8.64e6 100\n", &tracers),
            0)
      << r.capture.Text();
  ASSERT_EQ(r.sp.state.size(), 3u);
  EXPECT_EQ(r.sp.state[2], 2) << "initial value from C0";

  // First step, by hand: the stored water decays, then mixes with the hour's inflow.
  const double v0 = r.sp.state[0];
  r.Step(60, 1.0, 1);
  const double in = 3600;
  EXPECT_NEAR(r.sp.state[1], c_in * in / (v0 + in), 1e-12);
  EXPECT_NEAR(r.sp.state[2], 2 * tracers[2].DecayFactor * v0 / (v0 + in), 1e-12);
  r.sp.BufferRow(2021, 1, 4, 1);

  for (int n = 2; n <= 600; ++n) {
    const double v = r.sp.state[0];
    const double mass = v * r.sp.state[1];
    r.Step(60, 1.0, n % 24);
    // Stored mass + inflow's mass = new stored mass + outflow's mass (g per m3 times m3).
    EXPECT_NEAR(mass + c_in * r.sp.qinM3, r.sp.state[0] * r.sp.state[1] + r.sp.state[1] * r.sp.qoutM3,
                1e-9 * (mass + 1))
        << n;
    if (n <= 3) r.sp.BufferRow(2021, 1, 4, n);
  }
  EXPECT_NEAR(r.sp.state[1], c_in, 1e-6) << "the outflow reaches the inflow's concentration";
  EXPECT_NEAR(r.sp.state[0], 86400 - 600, 1) << "steady volume of the Euler sub-steps: Qin (k - dTmin)";
  EXPECT_LT(r.sp.state[2], 1e-6);
  r.sp.FlushBuffer(1);

  const std::string text = ReadFile(r.dir / "t.txt");
  std::istringstream lines(text);
  std::string head, name, head2, row;
  std::getline(lines, head);
  std::getline(lines, name);
  std::getline(lines, head2);
  EXPECT_TRUE(head.ends_with("\tErr[m3]\tErr[mm]\tErr[m3s]\tcls\ttri")) << head;
  EXPECT_EQ(name, "reservoir_2");
  EXPECT_EQ(head2, head);
  int rows = 0;
  while (std::getline(lines, row)) {
    std::istringstream fields(row);
    std::vector<double> values;
    for (double x; fields >> x;) values.push_back(x);
    ASSERT_EQ(values.size(), 36u) << row;
    ++rows;
    if (rows == 1) {
      EXPECT_NEAR(values[34], c_in * in / (v0 + in), 1e-5);
      EXPECT_NEAR(values[35], 2 * tracers[2].DecayFactor * v0 / (v0 + in), 1e-5);
    }
  }
  EXPECT_EQ(rows, 3);
}

// Missing keys and a sub-step of 0 or less stop with 35; an output file that cannot be made with 37.
TEST(Reservoir, ParameterErrors) {
  struct Case {
    std::string element;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"SP 3 V0 = 1 C0 = 0 0 0 0 0 0 0 0 0", 35, "for reservoir 3: no \"file =\" found!"},
      {"SP 3 file = a.txt C0 = 0 0 0 0 0 0 0 0 0", 35, "for reservoir 3: no \"V0 =\" found!"},
      {"SP 3 file = a.txt V0 = 1", 35, "for reservoir 3: no \"C0 =\" found!"},
      {"SP 3 file = a.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 0", 35, "\"dTmin =\" must be a number of seconds"},
      {"SP 3 file = a.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0 dTmin = -60", 35, "\"dTmin =\" must be a number of seconds"},
      {"SP 3 file = no_dir/a.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0", 37, "error opening "},
  };
  for (const Case& c : cases) {
    Reservoir r;
    EXPECT_EQ(r.Build("params", c.element, "2\n0 0\n1 1\n"), c.code) << c.element;
    EXPECT_NE(r.capture.Text().find(c.message), std::string::npos) << r.capture.Text();
  }
  Reservoir r;
  EXPECT_EQ(r.Build("no_rule", "SP 1 file = a.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0", ""), 34);
}

// A start volume, a table or outflows in another unit, judged by the table of units and ranges.
TEST(Reservoir, UnitSlipsOfTheStartVolumeAndTheTable) {
  const struct {
    const char* what;
    const char* v0;
    const char* rule;
    int code;
    const char* message;  // "" for none
  } cases[] = {
      {"the demo's reservoir", "150000", "3\n0 0\n100000 2\n150000 4.5\n", 0, ""},
      {"start volume in hm3", "0.15", "3\n0 0\n100000 2\n150000 4.5\n", 0,
       "reservoir 3 of [routing_model]: V0 = 0.15 m3 lies below the usual 1 m3 (the largest reservoirs (Kariba) "
       "hold 1.8e11 m3; a reservoir of less than 1 m3 is a bucket): it looks like hm3 (0.15 hm3 = 150000 m3)"},
      {"volumes that do not increase", "150000", "3\n0 0\n150000 2\n100000 4.5\n", 34,
       "section [abstraction_rule_reservoir_3], rows 2 and 3: the volumes 150000 and 100000 m3 do not increase"},
      {"outflows in l/s", "150000", "3\n0 0\n100000 2000\n150000 4500\n", 0,
       "the largest outflow, 4500 m3/s, releases the largest volume, 150000 m3, in 0.00925926 h, less than the usual "
       "0.25 h (the largest outflow of a table empties its largest volume in hours or days): the outflows look like "
       "l/s (4500 l/s = 4.5 m3/s releases it in 9.25926 h)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reservoir r;
    EXPECT_EQ(r.Build("slips", std::string("SP 3 file = a.txt V0 = ") + c.v0 + " C0 = 0 0 0 0 0 0 0 0 0", c.rule),
              c.code);
    if (*c.message == '\0') {
      EXPECT_EQ(r.capture.Text(), "");
    } else {
      EXPECT_NE(r.capture.Text().find(c.message), std::string::npos) << r.capture.Text();
    }
  }
}

}  // namespace

}  // namespace reservoir_test
