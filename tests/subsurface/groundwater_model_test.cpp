// The groundwater submodel: set-up from its section, the sub-step with leakage, balances and the
// control-point file, and the Hantush leaky-aquifer solution through two layers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "documented_examples.h"
#include "framework/hru_list.h"
#include "framework/log_capture.h"
#include "groundwater_solver_grid.h"
#include "groundwater_world.h"
#include "subsurface/groundwater_flow_model.h"
#include "temp_dir.h"

namespace groundwater_model_test {

namespace {

class GroundwaterModel : public ::testing::Test {
 protected:
  std::unique_ptr<gwflowclass> Make(GroundwaterWorld& w, const GroundwaterSection& section, int substeps = 1,
                                    int* code_out = nullptr) {
    WriteFile("control.ini", section.Text());
    int code = -1;
    auto gw = std::make_unique<gwflowclass>(code, capture_.log.get(), &w.registry, 200, "groundwater_flow",
                                            "control.ini", &w.store, w.settings, 0, nullptr, w.ranked, substeps);
    if (code_out) {
      *code_out = code;
    } else {
      EXPECT_EQ(code, 0) << capture_.Text();
    }
    return gw;
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  ScopedTestCwd cwd_{std::string("groundwater_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  LogCapture capture_;
};

TEST_F(GroundwaterModel, RegistersEveryGridInAFreeEntry) {
  GroundwaterWorld w(3, 4, 2);
  // A grid of another component behind a gap: the registration must not overwrite it.
  Matrix other(1, 3, 4);
  const int gap = w.store.FirstFreeIndex() + 3;
  w.store[gap].DataSetName = "someone_elses";
  w.store[gap].FileName = "else.asc";
  w.store[gap].Data = &other;
  GroundwaterSection s;
  s.layers = 2;
  auto gw = Make(w, s);
  EXPECT_EQ(w.store[gap].DataSetName, "someone_elses");
  EXPECT_EQ(w.store[gap].Data, &other);
  EXPECT_EQ(w.store[w.store.IndexOf("gw_head_old_1")].FileName, "heads_1_old.asc");
  EXPECT_EQ(w.store[w.store.IndexOf("gw_flow_x_2")].FileName, "flowx_2.asc");
  EXPECT_EQ(w.store[w.store.IndexOf("gw_balance2")].FileName, "balance_2.asc");
  for (const char* name : {"gw_head_1", "gw_head_2", "gw_head_old_old_1", "gw_transmissivity_x_1",
                           "gw_transmissivity_y_2", "gw_flow_y_1", "gw_leakage_1", "aquifer_upper_limit2"}) {
    EXPECT_GT(w.store.IndexOf(name), 0) << name;
  }
  // The iteration copy is not registered: one entry per name.
  int copies = 0;
  for (int i = 1; i < GridStore::kRefusedIndex; ++i) copies += w.store[i].DataSetName == "gw_head_old_old_1";
  EXPECT_EQ(copies, 1);
  // Layer 1 is the soil column (8 m deep); its top is the surface, layer 2 begins below it.
  EXPECT_EQ(w.Data("aquifer_thickness_1")[2][2], 8);
  EXPECT_EQ(w.Data("aquifer_upper_limit1")[2][2], 100);
  EXPECT_EQ(w.Data("aquifer_upper_limit2")[2][2], 92);
  EXPECT_EQ(w.Data("gw_head_2")[2][2], 98) << "every layer starts at elevation + groundwater distance";
  EXPECT_NEAR(w.Data("gw_transmissivity_x_1")[1][1], (8 - 2) * 1e-4, 1e-15);
  EXPECT_TRUE(Logged("file gwflow, compiled at "));
  gw->Release();
  EXPECT_EQ(w.store.IndexOf("gw_head_1"), 0) << "released";
  EXPECT_EQ(w.store[gap].DataSetName, "someone_elses");
}

// The example of docs/control-file.md: two layers, read as they stand there, with the grids the
// page lists.
TEST_F(GroundwaterModel, TheDocumentedExampleIsRead) {
  const std::vector<std::string> examples = DocumentedExamples("[groundwater_flow]");
  ASSERT_EQ(examples.size(), 1u);
  GroundwaterWorld w(3, 4, 2);
  WriteFile("control.ini", examples[0] + "\n");
  int code = -1;
  auto gw = std::make_unique<gwflowclass>(code, capture_.log.get(), &w.registry, 200, "groundwater_flow",
                                          "control.ini", &w.store, w.settings, 0, nullptr, w.ranked, 1);
  ASSERT_EQ(code, 0) << capture_.Text();
  EXPECT_EQ(w.store[w.store.IndexOf("gw_head_2")].FileName, "gw_heads_2.asc");
  EXPECT_EQ(w.store[w.store.IndexOf("gw_balance1")].FileName, "gw_balance_1.asc");
  gw->Release();
}

// In response-unit mode the model needs the unit grid to copy its master cells: without it the
// model switches itself off (and registers nothing); with it, it is built.
TEST_F(GroundwaterModel, ResponseUnitsWithoutTheirGridSwitchTheModelOff) {
  HruList units;
  units.Clear();
  units.Add("1", 1, 1);
  for (const bool with_grid : {false, true}) {
    GroundwaterWorld w(3, 4, 1);
    Matrix unit_grid(1, 3, 4);
    unit_grid.Fill(1);
    if (with_grid) {
      const int index = w.store.FirstFreeIndex();
      w.store[index].DataSetName = "HydrologicResponseUnits";
      w.store[index].Data = &unit_grid;
    }
    WriteFile("control.ini", GroundwaterSection{}.Text());
    int code = -1;
    gwflowclass gw(code, capture_.log.get(), &w.registry, 200, "groundwater_flow", "control.ini", &w.store, w.settings,
                   0, &units, w.ranked, 1);
    EXPECT_EQ(code, 0) << capture_.Text();
    EXPECT_EQ(gw.FlowControlParameter != 0, with_grid);
    EXPECT_EQ(w.store.IndexOf("gw_head_1") > 0, with_grid);
    gw.Release();
  }
}

TEST_F(GroundwaterModel, SectionErrorsAndThePondFlag) {
  struct Case {
    int row, column;
    int code;
    const char* message;
  };
  for (const Case& c : {Case{4, 1, 8, "row index (4) for output-cell must be between 1 and 3 (Input as row col) or 0 0 "},
                        Case{1, 5, 9, "column index (5) for output-cell must be between 1 and 4 (Input as row col) "},
                        Case{-1, 0, 8, "row index (-1)"}}) {
    GroundwaterWorld w(3, 4, 1);
    GroundwaterSection s;
    s.control_row = c.row;
    s.control_column = c.column;
    int code = 0;
    Make(w, s, 1, &code);
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(Logged(c.message)) << capture_.Text();
  }
  {  // No flag line: the next line is the heads file of layer 1.
    GroundwaterWorld w(3, 4, 1);
    GroundwaterSection s;
    s.pond_line = "";
    auto gw = Make(w, s);
    EXPECT_EQ(gw->HeadFile[1], "heads_1.asc");
    EXPECT_EQ(gw->usePondFlag, 0);
    EXPECT_TRUE(Logged("no POND-Grid will be used because Use-Pond-Flag is not present"));
  }
  {  // Flag 1 without a ponding grid runs without ponds.
    GroundwaterWorld w(3, 4, 1);
    GroundwaterSection s;
    s.pond_line = "1   use pond";
    auto gw = Make(w, s);
    EXPECT_EQ(gw->usePondFlag, 1);
    EXPECT_FALSE(gw->usePond);
    EXPECT_TRUE(Logged("Use-Pond-Flag is 1\n POND-Grid was not found --> no PONDs will be used in GW-Model"));
  }
  {  // One layer looks up no kolmation grid, and a second layer without one stops with 33.
    GroundwaterWorld w(3, 4, 1);
    GroundwaterSection s;
    s.layers = 2;
    int code = 0;
    Make(w, s, 1, &code);
    EXPECT_EQ(code, 33);
  }
}

TEST(GroundwaterLeakage, HeadDifferenceCases) {
  struct Case {
    const char* what;
    double h_u, h_l, top_l, expected;
  };
  for (const Case& c : {Case{"lower head higher: upward", 10, 10.4, 5, 0.4},
                        Case{"more than 1 m leaks 1 m", 10, 13, 5, 1},
                        Case{"confined lower layer under a higher head: downward", 10, 9.5, 9.5, -0.5},
                        Case{"downward beyond 1 m is clamped", 20, 9, 9, -1},
                        Case{"unconfined lower layer, upper head above its top: down to the top", 9.6, 9, 9.2, -0.4},
                        Case{"unconfined lower layer, upper head below its top: none", 9.1, 9, 9.2, 0}}) {
    EXPECT_NEAR(LeakageHeadDifference(c.h_u, c.h_l, c.top_l), c.expected, 1e-12) << c.what;
  }
}

// Two layers with a pumped lower layer and a fixed head: the balance of every cell of every layer
// closes once the sweeps have converged, and the exported baseflow is the drop of layer 1.
TEST_F(GroundwaterModel, BalanceOfEveryLayerCloses) {
  GroundwaterWorld w(6, 7, 2);
  w.Data("gw_boundary_fix_q_2")[3][3] = -2e-6;
  w.Data("gw_boundary_fix_h_2")[5][6] = 99;
  w.Data("gw_boundary_fix_q_1")[2][5] = 1e-7;
  w.Data("groundwater_distance")[1][1] = -1;
  GroundwaterSection s;
  s.layers = 2;
  s.maxiter = 10000;
  s.maxerror = 1e-12;
  auto gw = Make(w, s, 2);
  for (int step = 0; step < 4; ++step) {
    gw->BeginStep(step, 1, 1, 2021);
    gw->RunStep(step, 1, 1, 2021);
    for (int k = 1; k <= 2; ++k) {
      const Matrix& balance = w.Data("gw_balance" + std::to_string(k));
      for (long r = 1; r <= 6; ++r)
        for (long c = 1; c <= 7; ++c) {
          // The fixed head is a boundary: its balance is the water the boundary exchanges.
          if (k == 2 && r == 5 && c == 6) continue;
          EXPECT_NEAR(balance[r][c], 0, 1e-6) << "layer " << k << " " << r << "," << c;
        }
    }
  }
  const double dt = 1800;
  const double expected = (w.Data("gw_head_old_1")[1][1] - w.Data("gw_head_1")[1][1]) * 0.2 / dt;
  EXPECT_DOUBLE_EQ(w.Data("baseflow")[1][1], expected);
  EXPECT_NE(expected, 0);
  EXPECT_LT(w.Data("gw_leakage_1")[3][3], 0) << "the pumped layer draws water down (negative: downward)";
}

// A strip in layer 2 (no leakage) between fixed heads that start at the head of every other cell,
// one daily sub-step, in both methods: every other cell's balance closes, the water the fixed
// cells report giving plus the recharge is what the strip stored, and the two methods agree.
// Confined (start 98 m under the top at 92 m, fixed 99.5 m and 97 m), and unconfined with
// recharge as in the Dupuit case (start 88 m, fixed 89 m and 86.5 m, 1e-8 m/s on every cell
// between them; layer 1 above is dry).
struct StripCase {
  const char* name;
  double start_m, west_m, east_m;
  double conductivity, storage, recharge;
};

class GroundwaterStrip : public GroundwaterModel, public ::testing::WithParamInterface<StripCase> {};

TEST_P(GroundwaterStrip, BalancesInBothMethods) {
  const StripCase& p = GetParam();
  constexpr long kCells = 21;
  constexpr double kDay_s = 86400;
  std::vector<double> heads_of_method_1;
  for (int method : {1, 2}) {
    GroundwaterWorld w(1, kCells, 2);
    w.Data("groundwater_distance").Fill(p.start_m - 100);
    w.Data("gw_kolmation_1").Fill(0);
    // An unconfined cell of layer 2 stores with the coefficient of layer 1: the same here.
    for (const char* name : {"gw_storage_coeff_1", "gw_storage_coeff_2"}) w.Data(name).Fill(p.storage);
    w.Data("gw_k_x_2").Fill(p.conductivity);
    w.Data("gw_k_y_2").Fill(p.conductivity);
    Matrix& fixed = w.Data("gw_boundary_fix_h_2");
    fixed[1][1] = p.west_m;
    fixed[1][kCells] = p.east_m;
    if (p.recharge > 0) {
      for (long c = 2; c < kCells; ++c) w.Data("gw_boundary_fix_q_2")[1][c] = p.recharge;
    }
    GroundwaterSection s;
    s.layers = 2;
    s.method = method;
    s.interval_min = 1440;
    s.maxiter = 100000;
    s.maxerror = 1e-13;
    auto gw = Make(w, s, 1);
    gw->BeginStep(0, 1, 1, 2021);
    gw->RunStep(0, 1, 1, 2021);
    const Matrix& h = w.Data("gw_head_2");
    const Matrix& h_old = w.Data("gw_head_old_2");
    const Matrix& balance = w.Data("gw_balance2");
    double stored_mm = 0, given_mm = 0;
    for (long c = 1; c <= kCells; ++c) {
      if (c == 1 || c == kCells) {
        EXPECT_EQ(h[1][c], fixed[1][c]) << "method " << method;
        EXPECT_EQ(h_old[1][c], fixed[1][c]) << "method " << method << ": held over the whole sub-step";
        given_mm += balance[1][c];
        continue;
      }
      EXPECT_NEAR(balance[1][c], 0, 1e-6) << "method " << method << ", column " << c;
      stored_mm += (h[1][c] - h_old[1][c]) * p.storage * 1000;
      given_mm += p.recharge * kDay_s * 1000;
      if (method == 1) {
        heads_of_method_1.push_back(h[1][c]);
      } else {
        EXPECT_NEAR(h[1][c], heads_of_method_1[static_cast<std::size_t>(c - 2)], 1e-8) << "column " << c;
      }
    }
    EXPECT_GT(h[1][2], p.start_m + 0.2) << "method " << method << ": the strip fills from the west";
    EXPECT_LT(h[1][kCells - 1], p.start_m - 0.2) << "method " << method << ": and drains to the east";
    EXPECT_NEAR(given_mm, stored_mm, 1e-6) << "method " << method;
  }
}

INSTANTIATE_TEST_SUITE_P(GroundwaterModel, GroundwaterStrip,
                         ::testing::Values(StripCase{"confined", 98, 99.5, 97, 1e-4, 1e-3, 0},
                                           StripCase{"unconfined_recharge", 88, 89, 86.5, 2e-2, 0.2, 1e-8}),
                         [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// The control-point file: the header at set-up, a row per sub-step with the heads of the cell and
// its neighbours per layer (-8888 off the grid) and the baseflow of the west neighbour, written at
// release.
TEST_F(GroundwaterModel, ControlPointFileExactly) {
  GroundwaterWorld w(3, 4, 2);
  w.Data("groundwater_distance").Fill(-2);
  w.Data("groundwater_distance")[1][1] = -2.5;
  GroundwaterSection s;
  s.layers = 2;
  s.control_row = 1;
  s.control_column = 2;
  auto gw = Make(w, s, 1);
  EXPECT_EQ(ReadFile("control_point.txt"),
            "YY\tMM\tDD\tHH\tcontrol_point_fluxes[1][2][lr: 1, 1]\t[lr: 1, 2]\t[lr: 1, 3]\t[lr: 1, 4]\t[lr: 1, "
            "up]\t[lr: 1, down]\t[lr: 2, 1]\t[lr: 2, 2]\t[lr: 2, 3]\t[lr: 2, 4]\t[lr: 2, up]\t[lr: 2, down]\n");
  gw->BeginStep(5, 2, 3, 2021);
  gw->RunStep(5, 2, 3, 2021);
  char expected[2000];
  const Matrix& h1 = w.Data("gw_head_1");
  const Matrix& h2 = w.Data("gw_head_2");
  const double q = w.Data("baseflow")[1][1];
  std::snprintf(expected, sizeof expected,
                "2021\t3\t2\t5\t%g\t-8888\t%g\t%g\t%g\t%g\t%g\t-8888\t%g\t%g\t%g\t%g\n", h1[1][2], h1[1][3], h1[2][2],
                h1[1][1], q, h2[1][2], h2[1][3], h2[2][2], h2[1][1], q);
  gw->Release();
  const std::string text = ReadFile("control_point.txt");
  EXPECT_EQ(text.substr(text.find('\n') + 1), expected);
  EXPECT_TRUE(Logged("write control_point.txt(136 of 2097152 buffer-bytes)")) << capture_.Text();
}

// Hantush-Jacob: steady drawdown of a well in the lower of two layers under the soil columns'
// constant groundwater table (layer 1 re-imposed every sub-step), T = 0.01 m2/s, leakage
// coefficient 1e-6 1/s; within 3 % at 30, 50 and 80 m.
TEST_F(GroundwaterModel, TwoLayersFollowHantushLeakyAquifer) {
  const auto ref = GroundwaterReference();
  GroundwaterWorld w(61, 61, 2);
  w.settings.CellSize = 10;
  w.Data("gw_k_x_2").Fill(1e-3);
  w.Data("gw_k_y_2").Fill(1e-3);
  w.Data("gw_storage_coeff_2").Fill(7.2e-3);
  w.Data("gw_boundary_fix_q_2")[31][31] = -1e-2 / 100;
  GroundwaterSection s;
  s.layers = 2;
  s.maxiter = 100000;
  s.maxerror = 1e-9;
  s.sor = 1.8;
  auto gw = Make(w, s, 1);
  for (int step = 0; step < 80; ++step) gw->RunStep(step, 1, 1, 2021);
  for (int cells : {3, 5, 8}) {
    const double expected = ref.at("hantush_" + std::to_string(cells));
    EXPECT_NEAR(98 - w.Data("gw_head_2")[31][31 + cells], expected, 0.03 * expected) << cells << " cells";
  }
}

// A run split in two through the head grids (written, then read with grid read parameter 1)
// equals one long run.
TEST_F(GroundwaterModel, SplitRunThroughHeadGridsEqualsOneRun) {
  auto configure = [](GroundwaterWorld& w) {
    w.Data("gw_boundary_fix_q_2")[2][2] = -3e-6;
    w.Data("gw_boundary_fix_h_2")[4][5] = 97;
  };
  GroundwaterSection s;
  s.layers = 2;
  s.maxiter = 50;
  GroundwaterWorld long_world(5, 6, 2);
  configure(long_world);
  auto long_run = Make(long_world, s, 2);
  for (int step = 0; step < 6; ++step) long_run->RunStep(step, 1, 1, 2021);

  GroundwaterWorld first_world(5, 6, 2);
  configure(first_world);
  auto first = Make(first_world, s, 2);
  for (int step = 0; step < 3; ++step) first->RunStep(step, 1, 1, 2021);
  for (int k = 1; k <= 2; ++k) {
    const std::string n = std::to_string(k);
    first->WriteGrid("heads_" + n + ".asc", first_world.Data("gw_head_" + n), false, true);
    first->WriteGrid("heads_" + n + "_old.asc", first_world.Data("gw_head_old_" + n), false, true);
  }
  GroundwaterWorld second_world(5, 6, 2);
  configure(second_world);
  s.read = 1;
  auto second = Make(second_world, s, 2);
  for (int step = 3; step < 6; ++step) second->RunStep(step, 1, 1, 2021);
  for (int k = 1; k <= 2; ++k) {
    const Matrix& a = long_world.Data("gw_head_" + std::to_string(k));
    const Matrix& b = second_world.Data("gw_head_" + std::to_string(k));
    for (long r = 1; r <= 5; ++r)
      for (long c = 1; c <= 6; ++c) EXPECT_EQ(a[r][c], b[r][c]) << "layer " << k << " " << r << "," << c;
  }
}

}  // namespace

}  // namespace groundwater_model_test
