#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "routing_test_bench.h"

namespace routing_members_test {

// Abstractions and reservoirs inside the routing network over the three-zone world (codes 3, 5, 7
// at indices 1, 2, 3): the links of internal abstractions to internal inflows, the water they carry
// from one stretch to another, a reservoir at an outlet and a run split through its state.

namespace {

// Runs the routing of a bench step by step with a constant runoff per subbasin code.
class MemberDriver {
 public:
  explicit MemberDriver(RoutingBench& bench) : r_(*bench.routing) {
    runoff_.assign(1, std::vector<double>(static_cast<std::size_t>(r_.Subbasins.count) + 1, 0.0));
    r_.SetRunoffInput(&runoff_);
    r_.InitLakeModel(false);
  }
  std::size_t Index(int code) const {
    return static_cast<std::size_t>(r_.Subbasins.code_map[static_cast<std::size_t>(code)]);
  }
  void SetRunoff(int code, double mm) { runoff_[0][Index(code)] = mm; }
  int Init() {
    try {
      r_.InitRouting();
    } catch (int code) {
      return code;
    }
    r_.SetReady(1);
    return 0;
  }
  // Step n (0-based) from 1.1.2021, hour 1, in 60-minute steps.
  void Step(int n) { r_.RunStep(1 + n % 24, 1 + n / 24, 1, 2021); }
  double Routed(std::size_t index) const { return r_.routedFlow[0][index]; }

 private:
  abflussmodellklasse& r_;
  PerTracerArray runoff_;
};

// A channel without translation and practically without retention.
const std::string kShort = ": kh = 0, kv = 0, Bh = 3, Bv = 20, Th = 10, Mh = 25, Mv = 15, I = 0.002, L = 1, AE = 20\n";

RoutingSection Network(const std::string& descriptions, const std::string& rules = "") {
  RoutingSection s;
  s.line3 = "1 1000 4 1";
  s.descriptions = descriptions;
  s.after = "\n[lake_model]\n0\n\n" + rules;
  return s;
}

// Every internal inflow needs exactly one internal abstraction of its number in a stretch of
// another TG, and every internal abstraction its inflow.
TEST(RoutingMembers, InternalLinks) {
  const std::string tg3 = "TG 3 (AE = 0.05, f = 1)\n  OL 7" + kShort;
  const std::string tg5 = "TG 5 (AE = 0.07, f = 1)\n  OL 3" + kShort;
  const std::string al = "  AL 1 = intern 0 0.5 1000 mm\n";
  const std::string zl = "  ZL 1 = intern " + kShort;
  struct Case {
    std::string network;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {tg3 + al + tg5 + zl, 0, ""},
      {tg3 + tg5 + zl, 302, "in routing description 2 for TG 5:\nInternal Inflow ZL 1 has no conenction"},
      {tg3 + al + tg5, 303, "in routing description 1 for TG 3:\nInternal abstraction AL 1 is not connected"},
      {tg3 + tg5 + zl + al, 301,
       "Abstraction AL 1 from routing description 2 and inflow ZL 1 are both defined for "
       "the same routing-subbasin TG 5."},
      {tg3 + al + al + tg5 + zl, 300, "in routing description 1 for TG 3:\nInflow 1 is already connected"},
      {tg3 + "  AL 1 = extern ext.txt 0 0.5 1000 mm\n" + tg5 + zl, 302, "Internal Inflow ZL 1 has no conenction"},
  };
  for (const Case& c : cases) {
    RoutingBench bench("links");
    ASSERT_EQ(bench.Build(Network(c.network)), 0) << c.network << bench.capture.Text();
    MemberDriver run(bench);
    run.SetRunoff(7, 1.0);
    EXPECT_EQ(run.Init(), c.code) << c.network << bench.capture.Text();
    if (c.code != 0) {
      EXPECT_TRUE(bench.Logged(c.message)) << bench.capture.Text();
    }
    bench.routing->Release();
  }
}

// Half of subbasin 3's outflow (threshold 0, fraction 0.5) leaves through AL 1 and arrives in m3/s
// at the inflow slot n + 1, which the receiving stretch converts to mm over its channel's AE.
TEST(RoutingMembers, InternalAbstractionFeedsTheInflowOfItsNumber) {
  RoutingBench bench("feed");
  ASSERT_EQ(bench.Build(Network("TG 3 (AE = 0.05, f = 1)\n  OL 7" + kShort + "  AL 1 = intern 0 0.5 1000 mm\n" +
                                "TG 5 (AE = 0.07, f = 1)\n  OL 3" + kShort + "  ZL 1 = intern " + kShort)),
            0)
      << bench.capture.Text();
  MemberDriver run(bench);
  run.SetRunoff(7, 2.0);
  run.SetRunoff(3, 1.0);
  ASSERT_EQ(run.Init(), 0) << bench.capture.Text();
  const routingclass& tg3 = *bench.routing->stretches[1];
  const routingclass& tg5 = *bench.routing->stretches[2];
  const double area3 = tg3.tgArea / tg3.tgFactor;
  for (int n = 0; n < 6; ++n) {
    run.Step(n);
    const double out3 = run.Routed(run.Index(3));  // mm, after the abstraction took the same again
    const double transfer = tg3.ConvertToM3s(out3, area3, 60);
    EXPECT_NEAR(run.Routed(4), tg5.ConvertToMM(transfer, 20, 60), 1e-12) << "step " << n;
    EXPECT_GT(transfer, 0);
  }
  bench.routing->Release();
}

const std::string kReservoirNetwork = "TG 3 (AE = 0.05, f = 1)\n  OL 7" + kValues + "TG 5 (AE = 0.07, f = 1)\n  OL 3" +
                                      kValues + "  SP 1 file = res_1.txt V0 = 50 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600\n";
const std::string kReservoirRule = "[abstraction_rule_reservoir_1]\n3 1 200\n0 0 0\n2000 0.2 0.4\n50000 8 12\n";

// The reservoir at the outlet of 5 stores and releases; its balance closes every step, and the
// outlet's routed flow is its release.
TEST(RoutingMembers, ReservoirAtTheOutlet) {
  RoutingBench bench("reservoir");
  ASSERT_EQ(bench.Build(Network(kReservoirNetwork, kReservoirRule)), 0) << bench.capture.Text();
  MemberDriver run(bench);
  run.SetRunoff(7, 1.0);
  run.SetRunoff(3, 0.5);
  run.SetRunoff(5, 0.5);
  ASSERT_EQ(run.Init(), 0) << bench.capture.Text();
  routingclass& tg5 = *bench.routing->stretches[2];
  SP_class& sp = tg5.reservoirs[1];
  EXPECT_EQ(sp.state[0], 50) << "the initial routings leave the volume";
  const double area = tg5.tgArea / tg5.tgFactor;
  double volume = sp.state[0];
  for (int n = 0; n < 30; ++n) {
    run.Step(n);
    EXPECT_NEAR(sp.state[0] - volume, sp.qinM3 - sp.qoutM3, 1e-6 * (1 + sp.qinM3)) << "step " << n;
    EXPECT_NEAR(run.Routed(run.Index(5)), tg5.ConvertToMM(sp.lastOutflow, area, 60), 1e-12);
    volume = sp.state[0];
  }
  EXPECT_GT(volume, 50) << "more comes in than the table releases at first";
  bench.routing->FlushOutputs();
  const std::string text = ReadFile(bench.Dir() / "res_1.txt");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 30);
  bench.routing->Release();
}

// A run split in two through the routing state section (which holds the reservoir's volume)
// equals one long run within the file's six significant digits.
TEST(RoutingMembers, ReservoirRunSplitThroughTheStateSection) {
  auto runoff = [](int n) { return 0.3 + 3.0 * std::exp(-0.5 * std::pow((n - 10) / 3.0, 2)); };
  const int total = 36, split = 14;
  std::vector<double> long_run, long_volume;
  {
    RoutingBench bench("res_long");
    ASSERT_EQ(bench.Build(Network(kReservoirNetwork, kReservoirRule)), 0) << bench.capture.Text();
    MemberDriver run(bench);
    run.SetRunoff(7, runoff(0));
    ASSERT_EQ(run.Init(), 0);
    for (int n = 0; n < total; ++n) {
      run.SetRunoff(7, runoff(n));
      run.SetRunoff(3, 0.5 * runoff(n));
      run.Step(n);
      long_run.push_back(run.Routed(run.Index(5)));
      long_volume.push_back(bench.routing->stretches[2]->reservoirs[1].state[0]);
    }
    bench.routing->Release();
  }
  const std::filesystem::path state = std::filesystem::absolute("reservoir_restart_state.ftz");
  const std::string name = state.string();
  {
    RoutingBench bench("res_first");
    ASSERT_EQ(bench.Build(Network(kReservoirNetwork, kReservoirRule)), 0);
    MemberDriver run(bench);
    run.SetRunoff(7, runoff(0));
    ASSERT_EQ(run.Init(), 0);
    bench.routing->ReadStorageSection(&name, 0);
    for (int n = 0; n < split; ++n) {
      run.SetRunoff(7, runoff(n));
      run.SetRunoff(3, 0.5 * runoff(n));
      run.Step(n);
    }
    bench.routing->Release();
  }
  const std::string text = ReadFile(state);
  EXPECT_NE(text.find("1 (number of reservoirs)\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" (reservoir 1)\n"), std::string::npos) << text;
  {
    RoutingBench bench("res_second");
    ASSERT_EQ(bench.Build(Network(kReservoirNetwork, kReservoirRule).Text(), nullptr, 1), 0);
    MemberDriver run(bench);
    ASSERT_EQ(run.Init(), 0);
    bench.routing->ReadStorageSection(&name, 1);
    for (int n = split; n < total; ++n) {
      run.SetRunoff(7, runoff(n));
      run.SetRunoff(3, 0.5 * runoff(n));
      run.Step(n);
      const auto i = static_cast<std::size_t>(n);
      EXPECT_NEAR(run.Routed(run.Index(5)), long_run[i], 2e-5 * long_run[i]) << "step " << n;
      EXPECT_NEAR(bench.routing->stretches[2]->reservoirs[1].state[0], long_volume[i], 2e-5 * long_volume[i])
          << "step " << n;
    }
    bench.routing->Release();
  }
  std::filesystem::remove(state);
}

// The output file of every reservoir and abstraction is its own: one named like another member's
// (in another stretch or on another line) or like the routed discharge table stops the set-up with
// code 17 naming both lines.
TEST(RoutingMembers, OutputFilesAreTheirOwn) {
  const std::string tg3 = "TG 3 (AE = 0.05, f = 1)\n  OL 7" + kValues;
  const std::string tg5 = "TG 5 (AE = 0.07, f = 1)\n  OL 3" + kValues;
  const auto reservoir = [](int n, const std::string& file) {
    return "  SP " + std::to_string(n) + " file = " + file + " V0 = 50 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600\n";
  };
  const std::string taken = "  AL 1 = extern taken.txt 0 0.5 1000 mm\n";
  struct Case {
    const char* label;
    std::string network;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"own_names", tg3 + taken + tg5 + reservoir(1, "res_1.txt"), 0, ""},
      {"reservoir_like_abstraction", tg3 + taken + tg5 + reservoir(1, "./taken.txt"), 17, "the output \"./taken.txt\" of [routing_model] (line 20 of control.ini) and the output \"taken.txt\" of "
       "[routing_model] (line 17 of control.ini) name one file, taken.txt: one file cannot hold two outputs"},
      {"reservoir_like_table", tg3 + tg5 + reservoir(1, "routed.tab"), 17, "the output \"routed.tab\" of [routing_model] (line 19 of control.ini) and the output \"routed.tab\" of "
       "[routing_model] (line 11 of control.ini) name one file"},
      {"two_reservoirs_one_name", tg3 + reservoir(1, "res.txt") + tg5 + reservoir(2, "res.txt"), 17, "the output \"res.txt\" of [routing_model] (line 20 of control.ini) and the output \"res.txt\" of "
       "[routing_model] (line 17 of control.ini) name one file"},
  };
  for (const Case& c : cases) {
    RoutingBench bench(c.label);
    RoutingSection section = Network(c.network, kReservoirRule + "[abstraction_rule_reservoir_2]\n3 1 200\n0 0 0\n");
    section.stat = "routed.tab 2001";
    modelobject::GatherOutputClaims(true);
    const int code = bench.Build(section);
    modelobject::GatherOutputClaims(false);
    EXPECT_EQ(code, c.code) << c.label << "\n" << bench.capture.Text();
    if (c.code != 0) {
      EXPECT_TRUE(bench.Logged(c.message)) << c.label << "\n" << bench.capture.Text();
    }
    if (bench.routing) bench.routing->Release();
  }
}

}  // namespace

}  // namespace routing_members_test
