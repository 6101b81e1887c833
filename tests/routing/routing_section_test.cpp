#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing_test_bench.h"

namespace routing_section_test {

namespace {

const std::string kTG3 = "TG 3 (AE = 0.04, f = 1.0)\n";
const std::string kOL7 = "  OL 7" + kValues;

// Flow control 0: nothing after the first two lines is read (here: nothing valid stands there),
// no file is written and every getter hands over null.
TEST(RoutingSection, OffReadsNothingMore) {
  RoutingBench bench("off");
  RoutingSection s;
  s.flow_control = "0";
  s.line3 = "not a number";
  s.descriptions = kTG3 + "  OL 9" + kValues;
  ASSERT_EQ(bench.Build(s), 0) << bench.capture.Text();
  EXPECT_EQ(bench.routing->GetRoutingTarget(), nullptr);
  EXPECT_EQ(bench.routing->GetAbfrel(), nullptr);
  EXPECT_EQ(bench.routing->stretchCount, 0);
  EXPECT_FALSE(std::filesystem::exists(bench.Dir() / "wq_table.003"));
  EXPECT_EQ(bench.world.store.IndexOf("PrecOnLakes"), 0);
  bench.routing->Release();
}

// Gauges, observed discharge and the routed unit: a gauge column 0 is no gauge (a column beyond
// the observed file's columns stops the set-up: ObservedDischarge.GaugeColumnBeyondTheFileStops);
// the window holds the start row and the ten after it (0 past the file's end, whose last row
// belongs to its own date only), rows 0..9 repeat the start row. Flow control 2 lets observed
// discharge replace the inflow of gauged channels; "[output_interval]" sets the unit of the
// table's title.
TEST(RoutingSection, GaugesObservedWindowAndUnit) {
  RoutingBench bench("observed");
  std::filesystem::copy_file(std::filesystem::path(FLUMO_FIXTURES) / "routing" / "observed.txt", "observed.txt");
  RoutingSection s;
  s.flow_control = "2";
  s.observed = "observed.txt";
  s.gauges = "2\n3 2\n7 0";
  s.offset = "5";
  s.stat = "routed.tab 2001";
  s.descriptions = kTG3 + kOL7;
  std::string text = s.Text();
  text.replace(text.find("[output_interval]\n1\n0\n0\n"), 23, "[output_interval]\n1\n0\n1\n");
  ASSERT_EQ(bench.Build(text), 0) << bench.capture.Text();
  abflussmodellklasse& r = *bench.routing;
  EXPECT_EQ(r.gaugeCount, 2);
  EXPECT_EQ(r.rSquareOffset, 5);
  EXPECT_EQ(r.observedInflowMode, 1);
  EXPECT_EQ(r.stretches[1]->observedInflowMode, 1);
  EXPECT_EQ(r.gaugeColumn, (std::vector<int>{0, 2, 0, 0})) << "subbasin 7's column 0 is no gauge";
  EXPECT_EQ(r.observedColumns, 2);
  EXPECT_EQ(r.observedEndCount, 8) << "rows after the last one read";
  ASSERT_EQ(r.observedWindow.size(), 21u);
  EXPECT_EQ(r.observedWindow[10], (std::vector<double>{0, 0.12, 0.22})) << "the row of the start date";
  EXPECT_EQ(r.observedWindow[0], r.observedWindow[10]);
  EXPECT_EQ(r.observedWindow[11], (std::vector<double>{0, 0.13, 0.23}));
  EXPECT_EQ(r.observedWindow[12], (std::vector<double>{0, 0.14, 0.24})) << "the file's last row";
  EXPECT_EQ(r.observedWindow[20], (std::vector<double>{0, 0, 0})) << "past the file's end: no date of it";
  EXPECT_EQ(r.outputUnit, 1);
  EXPECT_TRUE(ReadFile(bench.Dir() / "routed.tab").find("routed discharge [ m3 per sec ] ") != std::string::npos);
  EXPECT_GT(r.observedEntry, 0);
  r.Release();
}

// A basin area that differs from the zone grid by more than 0.001 km2 is replaced by the latter,
// with a WARNING naming both areas; within 0.001 km2 nothing is logged or changed.
TEST(RoutingSection, BasinAreaFollowsTheZoneGrid) {
  const struct {
    const char* tg;
    double area;
    bool logged;
  } cases[] = {{"TG 3 (AE = 0.0409, f = 1.0)\n", 0.0409, false}, {"TG 3 (AE = 5, f = 2)\n", 0.04, true}};
  int kept_warnings = 0;
  for (const auto& c : cases) {
    RoutingBench bench(std::string("area_") + (c.logged ? "adjusted" : "kept"));
    RoutingSection s;
    s.descriptions = c.tg + kOL7;
    ASSERT_EQ(bench.Build(s), 0) << bench.capture.Text();
    const routingclass& st = *bench.routing->stretches[1];
    EXPECT_NEAR(st.tgArea, c.area, 1e-12);
    // The bench warns about its missing observed file in both cases; the area adds one warning.
    if (!c.logged) kept_warnings = bench.capture.log->WarningCount();
    EXPECT_EQ(bench.capture.log->WarningCount(), kept_warnings + (c.logged ? 1 : 0)) << bench.capture.Text();
    EXPECT_EQ(bench.Logged("Basin 3: area in contr.file: 5 <-> zone-grid 0.04 (adjusted to the latter): the "
                           "catchment area AE = 5 km2 of \"TG 3\" in [routing_model] is not the 0.04 km2 that the zone "
                           "grid gives subbasin 3 and the subbasins it collects; the run takes 0.04 km2"),
              c.logged)
        << bench.capture.Text();
    EXPECT_DOUBLE_EQ(st.areaShare[0] + st.areaShare[1], st.tgFactor) << "the shares add up to the factor";
    EXPECT_EQ(bench.routing->Abfrel[1][1], st.tgFactor);
    bench.routing->Release();
  }
}

// An external inflow is found from its start row by the start date (1.1.2021, 1 h); its water
// stands in column 5, counted over the whole row.
TEST(RoutingSection, ExternalInflowFromItsStartDate) {
  const std::string file = "inflow\n2020 12 31 24 9.0\n2021 1 1 1 2.5\n2021 1 1 2 3.5\n";
  const struct {
    int start_row;
    int code;
  } cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 38}};
  for (const auto& c : cases) {
    RoutingBench bench("inflow_row_" + std::to_string(c.start_row));
    WriteFile("inflow.txt", file);
    RoutingSection s;
    s.descriptions = kTG3 + "  ZL 1 = extern inflow.txt " + std::to_string(c.start_row) + " 5" + kValues;
    EXPECT_EQ(bench.Build(s), c.code) << c.start_row << "\n" << bench.capture.Text();
    if (c.code == 0) {
      const routingclass& st = *bench.routing->stretches[1];
      EXPECT_EQ(st.inflowMode[1], routingclass::kExtern);
      EXPECT_EQ(st.inflowColumn[1], 5);
      EXPECT_EQ(st.inflowValue[0][1], 2.5);
      bench.routing->Release();
    } else {
      EXPECT_TRUE(bench.Logged("starting date 1.1.2021, 1. h in inflow.txt not found (search started at row 4)"))
          << bench.capture.Text();
    }
  }
  RoutingBench narrow("inflow_columns");
  WriteFile("inflow.txt", file);
  RoutingSection s;
  s.descriptions = kTG3 + "  ZL 1 = extern inflow.txt 1 6" + kValues;
  EXPECT_EQ(narrow.Build(s), 38);
  EXPECT_TRUE(narrow.Logged("there is not the required number of columns in inflow.txt for reading ZL[1]"));
}

// A description of its TG alone builds a stretch without channels that still has its outlet
// arrays; the largest translation buffer is folded over all stretches.
TEST(RoutingSection, StretchOfItsTGAlone) {
  RoutingBench bench("tg_alone");
  RoutingSection s;
  s.descriptions = kTG3 + kOL7 + "TG 5 (AE = 0.07, f = 1)\n";
  ASSERT_EQ(bench.Build(s), 0) << bench.capture.Text();
  const abflussmodellklasse& r = *bench.routing;
  ASSERT_EQ(r.stretchCount, 2);
  const routingclass& alone = *r.stretches[2];
  EXPECT_EQ(alone.ChannelCount(), 0);
  EXPECT_EQ(alone.outletFlow.size(), 1u) << "the water, no tracers";
  EXPECT_EQ(alone.outletFlow[0].size(), 5u) << "sub-intervals 0..4";
  EXPECT_DOUBLE_EQ(alone.areaShare[0], 1.0) << "the TG's own runoff only";
  EXPECT_DOUBLE_EQ(r.Abfrel[0][2], 3.0 / 7) << "5 collects only itself";
  EXPECT_EQ(r.maxStorageElements, r.stretches[1]->channels[1].table.storageElements);
  EXPECT_GT(r.maxStorageElements, 0);
  bench.routing->Release();
  EXPECT_TRUE(bench.Logged(" free memory TG 5 Rest... ok\n")) << bench.capture.Text();
}

// The title of the routed-discharge table names the unit of the third line of "[output_interval]".
TEST(RoutingSection, TableTitleByUnit) {
  const struct {
    const char* unit;
    const char* title;
  } cases[] = {{"0", "routed discharge [mm per subbasin] "},
               {"1", "routed discharge [ m3 per sec ] "},
               {"2", "routed discharge (unknown measure)"}};
  for (const auto& c : cases) {
    RoutingBench bench(std::string("unit_") + c.unit);
    RoutingSection s;
    s.stat = "routed.tab 2001";
    s.descriptions = kTG3 + kOL7;
    std::string text = s.Text();
    text.replace(0, text.find("\n\n"), std::string("[output_interval]\n1\n0\n") + c.unit + "\n0");
    ASSERT_EQ(bench.Build(text), 0) << bench.capture.Text();
    EXPECT_NE(ReadFile(bench.Dir() / "routed.tab").find(c.title), std::string::npos) << c.unit;
    bench.routing->Release();
  }
}

// A table file that cannot be created is only reported: the tables inform the user, nothing reads
// them back, so the set-up goes on with a WARNING per channel.
TEST(RoutingSection, TableFileThatCannotBeCreated) {
  RoutingBench bench("table_blocked");
  std::filesystem::create_directory("wq_table.003");
  RoutingSection s;
  s.stat = "routed.tab 2001";
  s.descriptions = kTG3 + kOL7;
  ASSERT_EQ(bench.Build(s), 0) << bench.capture.Text();
  EXPECT_TRUE(bench.Logged("error opening file wq_table.003: Is a directory (check user rights or disk space)\n"))
      << bench.capture.Text();
  EXPECT_TRUE(std::filesystem::exists(bench.Dir() / "routed.tab")) << "the set-up went on";
  bench.routing->Release();
}

}  // namespace

}  // namespace routing_section_test
