#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "routing_test_bench.h"

namespace routing_step_test {

// The routing time step over the three-zone world (codes 7, 3, 5; area fractions 2/7, 3/7, 2/7),
// driven with a runoff array of its own in place of the unsaturated zone's. Expected numbers of
// the impulse responses and of the goodness of fit come from
// tests/fixtures/routing/make_step_reference.py (step_reference.txt).

namespace {

// A channel without translation (1 m long) and without flood plains (10 m bankfull depth).
std::string ShortChannel(const std::string& kh) {
  return ": kh = " + kh + ", kv = " + kh + ", Bh = 3, Bv = 20, Th = 10, Mh = 25, Mv = 15, I = 0.002, L = 1, AE = 20\n";
}

struct Reference {
  std::vector<double> h1, h2;  // linear reservoir and Nash cascade of two, per step
  std::vector<double> observed;
  std::map<std::string, std::vector<double>> simulated;
  // per case: shift -10..10 -> lin R2, log R2, lin coeff.var, log coeff.var
  std::map<std::string, std::vector<std::array<double, 4>>> criteria;
};

Reference ReadReference() {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/routing/step_reference.txt");
  Reference r;
  std::string word;
  int count = 0;
  in >> word >> count;
  for (int i = 0; i < count; ++i) {
    int n = 0;
    double a = 0, b = 0;
    in >> n >> a >> b;
    r.h1.push_back(a);
    r.h2.push_back(b);
  }
  in >> word >> count;
  r.observed.resize(static_cast<std::size_t>(count));
  for (double& v : r.observed) in >> v;
  while (in >> word) {
    std::string name;
    in >> name;
    std::vector<double>& sim = r.simulated[name];
    sim.resize(r.observed.size());
    for (double& v : sim) in >> v;
    for (int s = -10; s <= 10; ++s) {
      int shift = 0;
      std::array<double, 4> c{};
      in >> shift >> c[0] >> c[1] >> c[2] >> c[3];
      r.criteria[name].push_back(c);
    }
  }
  return r;
}

// Runs the routing of a bench step by step with runoff per subbasin code from a function.
class Driver {
 public:
  explicit Driver(RoutingBench& bench) : bench_(bench), r_(*bench.routing) {
    runoff_.assign(1, std::vector<double>(static_cast<std::size_t>(r_.Subbasins.count) + 1, 0.0));
    r_.SetRunoffInput(&runoff_);
    r_.InitLakeModel(false);
  }
  int Index(int code) const { return r_.Subbasins.code_map[static_cast<std::size_t>(code)]; }
  void SetRunoff(int code, double mm) { runoff_[0][static_cast<std::size_t>(Index(code))] = mm; }
  void Init() {
    r_.InitRouting();
    r_.SetReady(1);
  }
  // Step n (0-based) of the run from 1.1.2021, hour 1, in 60-minute steps.
  void Step(int n) { r_.RunStep(1 + n % 24, 1 + n / 24, 1, 2021); }
  double Routed(int code) const { return r_.routedFlow[0][static_cast<std::size_t>(Index(code))]; }
  double Fraction(int code) const { return r_.Abfrel[0][static_cast<std::size_t>(Index(code))]; }
  double ZoneFraction(int code) const { return r_.Subbasins.zones[static_cast<std::size_t>(Index(code))].area_fraction; }

 private:
  RoutingBench& bench_;
  abflussmodellklasse& r_;
  PerTracerArray runoff_;
};

RoutingSection Network(const std::string& descriptions, const std::string& line3) {
  RoutingSection s;
  s.line3 = line3;
  s.descriptions = descriptions;
  return s;
}

// S = K = 1 and retention factors of practically 0 (storage constants given as 0): the runoff of
// the tributary reaches the outlet unchanged in the same step, whatever it does from step to step.
TEST(RoutingStep, WithoutTranslationAndRetentionTheInputPassesUnchanged) {
  RoutingBench bench("pass");
  ASSERT_EQ(bench.Build(Network("TG 5 (AE = 0.05, f = 1)\n  OL 3" + ShortChannel("0"), "1 1000 4 1")), 0)
      << bench.capture.Text();
  Driver run(bench);
  run.Init();
  const routingclass& stretch = *bench.routing->stretches[1];
  ASSERT_EQ(stretch.channels[1].table.subChannels, 1);
  ASSERT_EQ(stretch.channels[1].table.delta[1], 0);
  const double a3 = run.ZoneFraction(3), a5 = run.ZoneFraction(5);
  const std::vector<double> q3{0.5, 3.0, 0.0, 12.0, 1.25, 7.5}, q5{1.0, 0.2, 4.0, 0.0, 2.5, 0.1};
  for (std::size_t n = 0; n < q3.size(); ++n) {
    run.SetRunoff(3, q3[n]);
    run.SetRunoff(5, q5[n]);
    run.Step(static_cast<int>(n));
    EXPECT_NEAR(run.Routed(5), (a3 * q3[n] + a5 * q5[n]) / (a3 + a5), 1e-12) << "step " << n;
    EXPECT_EQ(run.Routed(7), 0.0) << "a subbasin outside the network keeps its runoff";
  }
  bench.routing->Release();
}

// Storage constant 3 h (c = exp(-1/3) per sub-interval) in the channels 7 -> 3 and 3 -> 5, no
// translation: an impulse in subbasin 7 leaves subbasin 3 as a linear reservoir's response and
// subbasin 5 as the Nash cascade of two.
TEST(RoutingStep, ImpulseResponsesOfLinearReservoirAndNashCascade) {
  const Reference ref = ReadReference();
  RoutingBench bench("impulse");
  ASSERT_EQ(bench.Build(Network("TG 3 (AE = 0.05, f = 1)\n  OL 7" + ShortChannel("3") +
                                    "TG 5 (AE = 0.07, f = 1)\n  OL 3" + ShortChannel("3"),
                                "1 1000 4 1")),
            0)
      << bench.capture.Text();
  Driver run(bench);
  run.Init();
  const double a7 = run.ZoneFraction(7);
  const double p = 10.0;  // mm in step 1
  for (std::size_t n = 0; n < ref.h1.size(); ++n) {
    run.SetRunoff(7, n == 0 ? p : 0.0);
    run.Step(static_cast<int>(n));
    // Routed values are in mm over the collected basin; volumes over the domain compare.
    EXPECT_NEAR(run.Routed(3) * run.Fraction(3) / (a7 * p), ref.h1[n], 1e-9) << "step " << n + 1;
    EXPECT_NEAR(run.Routed(5) * run.Fraction(5) / (a7 * p), ref.h2[n], 1e-9) << "step " << n + 1;
  }
  bench.routing->Release();
}

// Channels with translation (3 km) and retention, four sub-intervals, below bankfull: a constant
// runoff stays constant at every outlet from the first step after the initial routings. (Above
// bankfull the retention starts without a flood-plain share and settles over some steps.)
TEST(RoutingStep, SteadyStateAfterInitialisation) {
  RoutingBench bench("steady");
  const std::string values =
      ": kh = 2, kv = 5, Bh = 3, Bv = 20, Th = 10, Mh = 25, Mv = 15, I = 0.002, L = 3000, AE = 20\n";
  ASSERT_EQ(bench.Build(Network("TG 3 (AE = 0.05, f = 1)\n  OL 7" + values + "TG 5 (AE = 0.07, f = 1)\n  OL 3" +
                                    values,
                                "1 1000 30 4")),
            0)
      << bench.capture.Text();
  Driver run(bench);
  run.SetRunoff(7, 2.0);
  run.SetRunoff(3, 1.0);
  run.SetRunoff(5, 0.5);
  run.Init();
  EXPECT_TRUE(bench.Logged("routing the initialization discharges (")) << bench.capture.Text();
  const double a3 = run.ZoneFraction(3), a5 = run.ZoneFraction(5), a7 = run.ZoneFraction(7);
  // Stretch 3 routes runoff only and is steady at once. Stretch 5's channel starts from subbasin
  // 3's own runoff (the routed value does not exist before the first routing) and settles on the
  // steady value without overshooting.
  const double steady5 = (2.0 * a7 + 1.0 * a3 + 0.5 * a5) / (a3 + a5 + a7);
  double deviation = 1e9;
  for (int n = 0; n < 80; ++n) {
    run.Step(n);
    EXPECT_NEAR(run.Routed(3), (2.0 * a7 + 1.0 * a3) / (a3 + a7), 1e-12) << "step " << n;
    EXPECT_LE(std::fabs(run.Routed(5) - steady5), deviation) << "step " << n;
    EXPECT_LE(run.Routed(5), steady5 + 1e-12) << "step " << n;
    deviation = std::fabs(run.Routed(5) - steady5);
  }
  EXPECT_LT(deviation, 1e-9);
  bench.routing->Release();
}

// Mass balance of the network 7 -> 3 -> 5 with retention and four sub-intervals: what the
// subbasins produce over a storm leaves the outlet once the storages have drained.
TEST(RoutingStep, NetworkBalanceCloses) {
  RoutingBench bench("balance");
  ASSERT_EQ(bench.Build(Network("TG 3 (AE = 0.05, f = 1)\n  OL 7" + ShortChannel("4") +
                                    "TG 5 (AE = 0.07, f = 1)\n  OL 3" + ShortChannel("2"),
                                "1 1000 30 4")),
            0)
      << bench.capture.Text();
  Driver run(bench);
  run.Init();
  const double a3 = run.ZoneFraction(3), a5 = run.ZoneFraction(5), a7 = run.ZoneFraction(7);
  double produced = 0;  // mm over the domain
  double delivered = 0;
  for (int n = 0; n < 300; ++n) {
    const double storm = n < 10 ? 1.0 + (n * 37 % 11) : 0.0;
    run.SetRunoff(7, storm);
    run.SetRunoff(3, 0.5 * storm);
    run.SetRunoff(5, n < 10 ? 0.3 : 0.0);
    produced += a7 * storm + a3 * 0.5 * storm + a5 * (n < 10 ? 0.3 : 0.0);
    run.Step(n);
    delivered += run.Routed(5) * run.Fraction(5);
  }
  EXPECT_NEAR(delivered, produced, 1e-9 * produced);
  bench.routing->Release();
}

// One flood through the channel from subbasin 3 to the outlet 5, from empty channels until they are
// empty again: whatever the storage constants of main channel and flood plains, and whether the
// travel time changes with the discharge (3 km) or not (1 m), the water that enters leaves, to
// rounding. The flood leaves the main channel (bankfull depth 5 cm), so the flood plains' share of
// the discharge rises and falls again during the flood.
TEST(RoutingStep, AFloodThroughAChannelLeavesAllItsWater) {
  struct Case {
    const char* kh;
    const char* kv;
    const char* length;  // m
  };
  const std::vector<Case> cases{{"1", "5", "1"},    {"5", "1", "1"},    {"1", "5", "3000"},
                                {"5", "1", "3000"}, {"3", "3", "3000"}, {"2", "12", "3000"}};
  for (const Case& c : cases) {
    const std::string name = std::string(c.kh) + "_" + c.kv + "_" + c.length;
    RoutingBench bench("flood_" + name);
    const std::string channel = std::string(": kh = ") + c.kh + ", kv = " + c.kv +
                                ", Bh = 3, Bv = 20, Th = 0.05, Mh = 25, Mv = 15, I = 0.002, L = " + c.length +
                                ", AE = 20\n";
    ASSERT_EQ(bench.Build(Network("TG 5 (AE = 0.07, f = 1)\n  OL 3" + channel, "1 1000 30 4")), 0)
        << bench.capture.Text();
    Driver run(bench);
    run.Init();
    const wqtab& w = bench.routing->stretches[1]->channels[1].table;
    const double a3 = run.ZoneFraction(3);
    double entered = 0;    // mm over the domain
    double delivered = 0;  // mm over the domain
    double largest_share = 0;
    for (int n = 0; n < 600; ++n) {
      // 12 hours of rising and falling runoff, up to 60 mm per hour: far above bankfull.
      const double runoff = n < 12 ? 60.0 * std::sin(3.14159265358979 * (n + 0.5) / 12) : 0.0;
      run.SetRunoff(3, runoff);
      entered += a3 * runoff;
      run.Step(n);
      delivered += run.Routed(5) * run.Fraction(5);
      largest_share = std::max(largest_share, w.qvzuq[1]);
    }
    EXPECT_GT(largest_share, 0.3) << name << ": the flood reaches the flood plains";
    EXPECT_EQ(w.qvzuq[1], 0.0) << name << ": and leaves them";
    EXPECT_NEAR(run.Routed(5), 0.0, 1e-12) << name << ": the channel has drained";
    EXPECT_NEAR(delivered, entered, 1e-9 * entered) << name;
    bench.routing->Release();
  }
}

// Goodness of fit over the shifts -10..+10 against the independent computation: a simulation
// equal to the observations fits best at shift 0, one late by two steps at shift -2; observed
// values of 0 and below (and simulations of 0 in the logarithmic sums) are left out. Subbasin 7
// lies outside the network, so its routed value is its runoff.
TEST(RoutingStep, EfficiencyAgainstIndependentComputation) {
  const Reference ref = ReadReference();
  for (const auto& [name, sim] : ref.simulated) {
    RoutingBench bench("efficiency_" + name);
    {
      std::ofstream obs("observed.txt");
      obs << "observed discharge\nYYYY MM DD HH gauge_7\n";
      for (std::size_t n = 0; n < ref.observed.size(); ++n) {
        obs << 2021 << " 1 " << 1 + n / 24 << " " << 1 + n % 24 << " " << ref.observed[n] << "\n";
      }
    }
    RoutingSection s = Network("TG 5 (AE = 0.07, f = 1)\n  OL 3" + ShortChannel("2"), "1 1000 30 4");
    s.observed = "observed.txt";
    s.gauges = "1\n7 1";
    s.stat = "routed.tab 2001";
    ASSERT_EQ(bench.Build(s), 0) << bench.capture.Text();
    Driver run(bench);
    run.Init();
    for (std::size_t n = 0; n < sim.size(); ++n) {
      run.SetRunoff(7, sim[n]);
      run.Step(static_cast<int>(n));
      EXPECT_DOUBLE_EQ(run.Routed(7), sim[n]);
    }
    bench.routing->Release();

    // Rows "<label>\t<shift>\t<3>\t<5>\t<7>": the column of subbasin 7 is the third.
    std::istringstream table(ReadFile(bench.Dir() / "routed.tab"));
    std::string line;
    std::map<std::string, std::vector<double>> found;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string label;
      std::getline(fields, label, '\t');
      for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (label.find("r-square") == std::string::npos && label.find("coeff.var") == std::string::npos) continue;
      int shift = 0;
      double v3 = 0, v5 = 0, v7 = 0;
      fields >> shift >> v3 >> v5 >> v7;
      found[label].push_back(v7);
    }
    const char* labels[4] = {"lin. r-square", "log. r-square", "coeff.var.lin", "coeff.var.log"};
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(found[labels[c]].size(), 21u) << name << " " << labels[c];
      for (int s = 0; s < 21; ++s) {
        EXPECT_NEAR(found[labels[c]][static_cast<std::size_t>(s)], ref.criteria.at(name)[static_cast<std::size_t>(s)][c],
                    1.5e-4)
            << name << " " << labels[c] << " shift " << s - 10;
      }
    }
    const std::vector<double>& lin = found["lin. r-square"];
    const auto best = std::max_element(lin.begin(), lin.end()) - lin.begin() - 10;
    EXPECT_EQ(best, name == "lagged" ? -2 : 0) << name;
  }
}

// A run split in two through the "[routing_model]" section of the storage content file equals
// one long run within the file's precision (six significant digits).
TEST(RoutingStep, RestartThroughTheStorageSectionEqualsOneRun) {
  const std::string network = "TG 3 (AE = 0.05, f = 1)\n  OL 7" + kValues + "TG 5 (AE = 0.07, f = 1)\n  OL 3" + kValues;
  auto storm = [](int n) { return 0.2 + 4.0 * std::exp(-0.5 * std::pow((n - 14) / 3.0, 2)); };
  const int total = 40, split = 16;

  std::vector<double> long_run;
  {
    RoutingBench bench("restart_long");
    ASSERT_EQ(bench.Build(Network(network, "1 1000 30 4")), 0) << bench.capture.Text();
    Driver run(bench);
    run.SetRunoff(7, storm(0));
    run.Init();
    for (int n = 0; n < total; ++n) {
      run.SetRunoff(7, storm(n));
      run.SetRunoff(3, 0.5 * storm(n));
      run.Step(n);
      long_run.push_back(run.Routed(5));
    }
    bench.routing->Release();
  }
  const std::filesystem::path state = std::filesystem::absolute("routing_restart_state.ftz");
  const std::string name = state.string();
  {
    RoutingBench bench("restart_first");
    ASSERT_EQ(bench.Build(Network(network, "1 1000 30 4")), 0) << bench.capture.Text();
    Driver run(bench);
    run.SetRunoff(7, storm(0));
    run.Init();
    bench.routing->ReadStorageSection(&name, 0);
    for (int n = 0; n < split; ++n) {
      run.SetRunoff(7, storm(n));
      run.SetRunoff(3, 0.5 * storm(n));
      run.Step(n);
    }
    bench.routing->Release();
  }
  const std::string text = ReadFile(state);
  ASSERT_EQ(text.rfind("[routing_model]\n3 (routing subbasin with tributaries 7\n0 3 (tracer/flow index", 0), 0u)
      << text.substr(0, 200);
  {
    RoutingBench bench("restart_second");
    ASSERT_EQ(bench.Build(Network(network, "1 1000 30 4").Text(), nullptr, 1), 0) << bench.capture.Text();
    Driver run(bench);
    run.Init();
    EXPECT_FALSE(bench.Logged("routing the initialization discharges")) << "the state comes from the file";
    bench.routing->ReadStorageSection(&name, 1);
    for (int n = split; n < total; ++n) {
      run.SetRunoff(7, storm(n));
      run.SetRunoff(3, 0.5 * storm(n));
      run.Step(n);
      EXPECT_NEAR(run.Routed(5), long_run[static_cast<std::size_t>(n)], 2e-5 * long_run[static_cast<std::size_t>(n)])
          << "step " << n;
    }
    bench.routing->Release();
  }
  std::filesystem::remove(state);
}

// The state section of older files: share lines without the flood plains' outflow (and without the
// last filled position), and no lines of water for irrigation at the end. Each is read; the flood
// plains then hold the share of the outflow, as the single storage of that layout split it, and the
// water for irrigation stays as the set-up left it. The current layout gives back what was written,
// and a cold start leaves the water its initial routings offer.
TEST(RoutingStep, StorageSectionOfOlderLayoutsIsRead) {
  const std::string network = "TG 3 (AE = 0.05, f = 1)\n  OL 7" + kValues + "TG 5 (AE = 0.07, f = 1)\n  OL 3" + kValues;
  auto storm = [](int n) { return 0.2 + 4.0 * std::exp(-0.5 * std::pow((n - 6) / 2.0, 2)); };
  const std::filesystem::path state = std::filesystem::absolute("routing_layout_state.ftz");
  const std::string name = state.string();
  wqtab written;
  std::vector<double> offered;
  {
    RoutingBench bench("layout_first");
    ASSERT_EQ(bench.Build(Network(network, "1 1000 30 4")), 0) << bench.capture.Text();
    Driver run(bench);
    run.SetRunoff(7, storm(0));
    run.SetRunoff(3, 0.1);
    run.Init();
    EXPECT_DOUBLE_EQ((*bench.routing->GetMaxIrrig())[0][static_cast<std::size_t>(run.Index(7))], storm(0))
        << "the initial routings offer the river water of the tributary";
    bench.routing->ReadStorageSection(&name, 0);
    for (int n = 0; n < 7; ++n) {
      run.SetRunoff(7, storm(n));
      run.Step(n);
    }
    written = bench.routing->stretches[1]->channels[1].table;
    offered = (*bench.routing->GetMaxIrrig())[0];
    bench.routing->Release();
  }
  ASSERT_GT(written.qvzuq[1], 0.1) << "the flood is on the flood plains at the end of the first part";
  const std::string text = ReadFile(state);
  // Keeps the first `keep` numbers of every share line.
  auto share_lines = [&](int keep) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
      if (line.find("water for irrigation") != std::string::npos || line.find("(maxirrig") != std::string::npos) {
        continue;
      }
      if (line.find(".qvzuq[") != std::string::npos) {
        std::istringstream fields(line);
        std::string kept, word;
        for (int k = 0; k < keep && fields >> word; ++k) kept += word + " ";
        line = kept + "(wqtab[local tributary 1].qvzuq[subchannel 1])";
      }
      out += line + "\n";
    }
    return out;
  };
  struct Layout {
    const char* name;
    std::string content;
    bool flood_plains;
    bool last_filled;
    bool water;
  };
  const std::vector<Layout> layouts{{"current", text, true, true, true},
                                    {"last filled", share_lines(2), false, true, false},
                                    {"share", share_lines(1), false, false, false}};
  for (const Layout& layout : layouts) {
    std::ofstream(name) << layout.content;
    RoutingBench bench(std::string("layout_") + layout.name);
    ASSERT_EQ(bench.Build(Network(network, "1 1000 30 4").Text(), nullptr, 1), 0) << bench.capture.Text();
    Driver run(bench);
    run.Init();
    const wqtab before = bench.routing->stretches[1]->channels[1].table;
    ASSERT_NO_THROW(bench.routing->ReadStorageSection(&name, 1)) << layout.name << "\n" << bench.capture.Text();
    const wqtab& w = bench.routing->stretches[1]->channels[1].table;
    EXPECT_NEAR(w.qvzuq[1], written.qvzuq[1], 1e-5) << layout.name;
    EXPECT_EQ(w.lastFilled[1], layout.last_filled ? written.lastFilled[1] : before.lastFilled[1]) << layout.name;
    for (int j = 1; j <= 4; ++j) {
      const double total = w.Qaus[1][static_cast<std::size_t>(j)];
      EXPECT_NEAR(total, written.Qaus[1][static_cast<std::size_t>(j)], 1e-5 * total) << layout.name;
      const double flood =
          layout.flood_plains ? written.QausFloodPlain[1][static_cast<std::size_t>(j)] : written.qvzuq[1] * total;
      EXPECT_NEAR(w.QausFloodPlain[1][static_cast<std::size_t>(j)], flood, 1e-5 * total) << layout.name << " " << j;
    }
    const std::vector<double>& water = (*bench.routing->GetMaxIrrig())[0];
    for (int code : {3, 5, 7}) {
      const auto i = static_cast<std::size_t>(run.Index(code));
      EXPECT_NEAR(water[i], layout.water ? offered[i] : 0.0, 1e-5 * offered[i]) << layout.name << " " << code;
    }
    run.SetRunoff(7, storm(7));
    run.Step(7);
    EXPECT_GT(run.Routed(5), 0.0) << layout.name;
    bench.routing->Release();
  }
  std::filesystem::remove(state);
}

// The storage section: a file without it stops with 71, a missing file with 64, read modes 0, 2
// and 4 read nothing; a stretch whose lines do not match stops with 71 naming the position.
TEST(RoutingStep, StorageSectionErrors) {
  const std::string network = "TG 5 (AE = 0.07, f = 1)\n  OL 3" + kValues;
  struct Case {
    std::string content;  // empty: no file
    int mode;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"", 1, 64, "error opening storage content file "},
      {"", 2, 0, ""},
      {"[unsatzon_model]\n1 (x)\n\n", 1, 71, "error looking for the section routing_model in "},
      {"[routing_model]\n4 (routing subbasin with tributaries 3\n", 3, 71,
       "error reading subbasin code in file "},
      {"[routing_model]\n5 (routing subbasin with tributaries 3\n0 7 (tracer/flow index and tributary subbasin)\n", 1,
       71, "error reading tributary index in file "},
      {"[routing_model]\n4 (x)\n", 4, 0, ""},
  };
  int k = 0;
  for (const Case& c : cases) {
    RoutingBench bench("storage_error_" + std::to_string(k++));
    ASSERT_EQ(bench.Build(Network(network, "1 1000 30 4")), 0) << bench.capture.Text();
    Driver run(bench);
    run.Init();
    const std::string name = (bench.Dir() / "state.ftz").string();
    if (!c.content.empty()) std::ofstream(name) << c.content;
    int code = 0;
    try {
      bench.routing->ReadStorageSection(&name, c.mode);
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, c.code) << c.content;
    if (!c.message.empty()) { EXPECT_TRUE(bench.Logged(c.message)) << bench.capture.Text(); }
    bench.routing->SetReady(0);
    bench.routing->Release();
  }
}

// Irrigation: the demand of a subbasin (its mean of the step) is taken from the river as far as
// there is water, the river water offered is published in maxirrig, and the remaining demand of
// a subbasin with its own stretch is carried to every subbasin downstream.
TEST(RoutingStep, IrrigationTakesWaterThatIsThereAndCarriesTheRestDownstream) {
  RoutingBench bench("irrigation");
  ASSERT_EQ(bench.Build(Network("TG 3 (AE = 0.05, f = 1)\n  OL 7" + ShortChannel("0") +
                                    "TG 5 (AE = 0.07, f = 1)\n  OL 3" + ShortChannel("0"),
                                "1 1000 4 1")),
            0)
      << bench.capture.Text();
  Driver run(bench);
  IrrigationDemand demand(4);
  for (int code : {3, 5, 7}) demand[static_cast<std::size_t>(run.Index(code))].area_fraction = run.ZoneFraction(code);
  bench.routing->SetIrrigationDemand(&demand);
  run.Init();
  auto set_demand = [&](int code, double sum, double weight) {
    ZoneRecord& z = demand[static_cast<std::size_t>(run.Index(code))];
    z.cell_count = sum;
    z.weight_sum = weight;
  };
  run.SetRunoff(7, 1.0);
  run.SetRunoff(3, 0.0);
  run.SetRunoff(5, 0.0);
  set_demand(7, 6.0, 2.0);  // mean 3 mm: more than the 1 mm in the river
  set_demand(3, 0.4, 1.0);  // subbasin 3 has its own stretch: its demand goes on downstream
  set_demand(5, 0.2, 0.0);  // no weight: no demand
  run.Step(0);
  const PerTracerArray& maxirrig = *bench.routing->GetMaxIrrig();
  const auto i3 = static_cast<std::size_t>(run.Index(3)), i5 = static_cast<std::size_t>(run.Index(5)),
             i7 = static_cast<std::size_t>(run.Index(7));
  EXPECT_DOUBLE_EQ(demand[i7].cell_count, 3.0);
  EXPECT_DOUBLE_EQ(demand[i3].cell_count, 0.4);
  EXPECT_DOUBLE_EQ(demand[i5].cell_count, 0.0);
  EXPECT_DOUBLE_EQ(maxirrig[0][i7], 1.0) << "the river water of subbasin 7 offered";
  EXPECT_EQ(run.Routed(3), 0.0) << "7's river is taken completely, never below 0";
  EXPECT_EQ(run.Routed(5), 0.0);
  EXPECT_EQ(maxirrig[0][i3], 0.0) << "no water at the outlet of 3";
  EXPECT_DOUBLE_EQ(maxirrig[0][i5], run.ZoneFraction(3) * 0.4 / run.ZoneFraction(5)) << "3's demand carried to 5";
  for (double v : bench.routing->routedFlow[0]) EXPECT_GE(v, 0.0);
  bench.routing->Release();
}

}  // namespace

namespace {

// An external inflow is read at the model date every step (a missing value as 0), reaches the
// outlet as volume over the basin, and stops the run with 36 at a gap in its file and with 39
// at its end. Its channel of 1 m passes it unchanged (retention factors practically 0).
TEST(RoutingStep, ExternalInflowPerStepWithGapAndEnd) {
  const struct {
    std::string rows;
    int steps;
    int code;
    const char* message;
  } cases[] = {
      {"2021 1 1 1 2.0\n2021 1 1 2 -9999\n2021 1 1 3 4.0\n", 3, 0, ""},
      {"2021 1 1 1 2.0\n2021 1 1 3 4.0\n", 2, 36, "error comparing dates in inflow.txt:\n     read: 2021.1.1, 3. h"},
      {"2021 1 1 1 2.0\n", 2, 39, "error reading from inflow.txt (or from its buffer) for inflow 1\nreached end of file!"},
  };
  int k = 0;
  for (const auto& c : cases) {
    RoutingBench bench("inflow_step_" + std::to_string(k++));
    WriteFile("inflow.txt", "inflow in m3/s\n" + c.rows);
    ASSERT_EQ(bench.Build(Network("TG 5 (AE = 0.07, f = 1)\n  ZL 1 = extern inflow.txt 1 5" + ShortChannel("0"),
                                  "1 1000 4 1")),
              0)
        << bench.capture.Text();
    Driver run(bench);
    run.Init();
    const std::vector<double> expected_m3s{2.0, 0.0, 4.0};
    int code = 0;
    for (int n = 0; n < c.steps; ++n) {
      try {
        run.Step(n);
      } catch (int thrown) {
        code = thrown;
        break;
      }
      // m3/s of the inflow over the basin of TG 5 (its zone-grid area) in mm per 60-minute step.
      const double area = bench.routing->stretches[1]->tgArea;
      EXPECT_NEAR(run.Routed(5), expected_m3s[static_cast<std::size_t>(n)] * 0.06 * 60 / area, 1e-9) << n;
    }
    EXPECT_EQ(code, c.code);
    if (c.code != 0) { EXPECT_TRUE(bench.Logged(c.message)) << bench.capture.Text(); }
    bench.routing->Release();
  }
}

}  // namespace

}  // namespace routing_step_test
