// Tracers in the routing step: at a confluence the routed tracer value is the flow-weighted mean
// of the waters that meet (a radioactive tracer decays only over the travel time, none here), and
// the tracer table of the routing shows the routed values per subbasin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/tracer_record.h"
#include "routing_test_bench.h"

namespace routing_tracer_test {

namespace {

// A channel without translation (1 m long) and without flood plains (10 m bankfull depth).
std::string ShortChannel(const std::string& kh) {
  return ": kh = " + kh + ", kv = " + kh + ", Bh = 3, Bv = 20, Th = 10, Mh = 25, Mv = 15, I = 0.002, L = 1, AE = 20\n";
}

TEST(RoutingTracers, ConfluenceMixesByFlow) {
  RoutingBench bench("tracer_confluence");
  RoutingSection s;
  s.line3 = "1 1000 4 1";
  s.descriptions = "TG 5 (AE = 0.05, f = 1)\n  OL 3" + ShortChannel("0");
  WriteFile("control.ini", s.Text());
  std::vector<TracerRecord> tracers(3);
  tracers[1].name = "cl_";
  tracers[1].statcode = 2001;
  tracers[1].statext = "tab";
  tracers[1].gridext = "asc";
  tracers[2] = tracers[1];
  tracers[2].name = "rn_";
  tracers[2].radioactive = 1;
  tracers[2].half_time = 1;  // day
  int code = -1;
  bench.routing = std::make_unique<abflussmodellklasse>(code, bench.capture.log.get(), &bench.world.registry, 200,
                                                        "routing_model", "control.ini", &bench.world.store,
                                                        bench.world.settings, 0, nullptr, bench.Zones(), 2,
                                                        tracers.data(), 0);
  ASSERT_EQ(code, 0) << bench.capture.Text();
  abflussmodellklasse& r = *bench.routing;
  const auto index = [&](int c) { return static_cast<std::size_t>(r.Subbasins.code_map[static_cast<std::size_t>(c)]); };
  PerTracerArray runoff(3, std::vector<double>(static_cast<std::size_t>(r.Subbasins.count) + 1, 0.0));
  r.SetRunoffInput(&runoff);
  r.InitLakeModel(false);
  r.InitRouting();
  r.SetReady(1);
  const double a3 = r.Subbasins.zones[index(3)].area_fraction;
  const double a5 = r.Subbasins.zones[index(5)].area_fraction;
  const std::vector<double> q3{0.5, 3.0, 0.0, 12.0, 1.25}, q5{1.0, 0.2, 4.0, 0.0, 2.5};
  const std::vector<double> c3{2.0, 5.0, 1.0, 0.5, 8.0}, c5{4.0, 1.0, 3.0, 6.0, 0.0};
  for (std::size_t n = 0; n < q3.size(); ++n) {
    runoff[0][index(3)] = q3[n];
    runoff[0][index(5)] = q5[n];
    for (std::size_t t = 1; t <= 2; ++t) {
      runoff[t][index(3)] = c3[n];
      runoff[t][index(5)] = c5[n];
    }
    r.RunStep(1 + static_cast<int>(n), 1, 1, 2021);
    const double water = a3 * q3[n] + a5 * q5[n];
    const double mixed = water > 0 ? (a3 * q3[n] * c3[n] + a5 * q5[n] * c5[n]) / water : 0.0;
    EXPECT_NEAR(r.routedFlow[0][index(5)], water / (a3 + a5), 1e-12) << "step " << n;
    EXPECT_NEAR(r.routedFlow[1][index(5)], mixed, 1e-12) << "step " << n;
    EXPECT_NEAR(r.routedFlow[2][index(5)], mixed, 1e-12) << "no travel time, no decay; step " << n;
  }
  r.FlushOutputs();
  r.Release();
  EXPECT_NE(ReadFile("cl_routi.tab").find("tracer concentration for tracer 1 (cl_) "), std::string::npos);
}

}  // namespace

}  // namespace routing_tracer_test
