// Silting-up: the physics of one cell as tables, the kinetic energy against Wischmeier and Smith
// (1978), the section with its subbasin and expression blocks, and the step on a small world.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "code_of.h"
#include "silting_up_world.h"
#include "framework/expression_parser.h"
#include "surface/silting_up_cell.h"

namespace silting_up_test {

namespace {

namespace su = silting_up;

// ---- One cell.

TEST(SiltingUpCell, TimeSinceTillage) {
  const int days[] = {250 - 366, 100, 250};  // d[0] = d[m] - 366
  const int none[] = {-9999};
  const struct {
    int jd;
    const int* days;
    int count;
    double tslt;
  } cases[] = {
      {50, days, 2, 166},   // before the first day of the year: from the last day of the year before
      {100, days, 2, 0.3},  // on a tillage day
      {150, days, 2, 50},   {249, days, 2, 149}, {250, days, 2, 0.3},
      {300, days, 2, 50},   {300, none, 0, 0},  // no SoilTillage key
      {300, nullptr, 0, 0},                     // a one-line entry: no list at all
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(su::TimeSinceTillage(c.jd, c.count, c.days), c.tslt) << c.jd;
}

// Wischmeier and Smith (1978), numbers from tests/fixtures/silting_up/make_reference.py; the
// tolerance covers the rounding of the published coefficients.
TEST(SiltingUpCell, KineticEnergyFollowsWischmeierAndSmith) {
  std::ifstream in(std::string(FLUMO_FIXTURES) + "/silting_up/kinetic_energy_reference.txt");
  std::string header;
  std::getline(in, header);
  int n = 0;
  for (double intensity = 0, energy = 0; in >> intensity >> energy; ++n) {
    EXPECT_NEAR(su::KineticEnergyPerMm(intensity), energy, 0.05) << intensity;
  }
  EXPECT_EQ(n, 12);
}

TEST(SiltingUpCell, RainIntensityThresholds) {
  EXPECT_EQ(su::KineticEnergyPerMm(0.05), 0) << "0.05 mm/h counts as dry";
  EXPECT_EQ(su::KineticEnergyPerMm(0), 0);
  EXPECT_EQ(su::KineticEnergyPerMm(76.2), 28.33);
  EXPECT_EQ(su::KineticEnergyPerMm(500), 28.33);
  const SiltingUpParameters p;
  const CrustParameters no_tillage = su::ParametricCrust(p, 10, 0.5, 0, 5);
  EXPECT_EQ(no_tillage.Z, 0);
  EXPECT_EQ(no_tillage.X, 65);
  EXPECT_GT(su::ParametricCrust(p, 10, 0.5, 3, 5).Z, 0);
}

TEST(SiltingUpCell, KineticEnergyAccumulatesWithinOneRainEvent) {
  const struct {
    const char* what;
    double ke, tslt, p, w, cover, pause, min_pause, expected;
  } cases[] = {
      {"no tillage", 50, 0, 10, 20, 0, 0, 5, 0},
      {"same event", 50, 3, 10, 20, 0, 0, 5, 50 + 10 * 20 * 60.0 / 60},
      {"minimum pause 0 restarts", 50, 3, 10, 20, 0, 0, 0, 200},
      {"pause long enough restarts", 50, 3, 10, 20, 0, 6, 5, 200},
      {"half covered", 50, 3, 10, 20, 0.5, 0, 5, 150},
      {"fully covered", 50, 3, 10, 20, 1, 0, 5, 50},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(su::AccumulatedKineticEnergy(c.ke, c.tslt, c.p, c.w, c.cover, 60, c.pause, c.min_pause),
                     c.expected)
        << c.what;
  }
}

TEST(SiltingUpCell, WaterSplit) {
  const struct {
    const char* what;
    double input, storage, capacity;
    bool tilled;
    double infiltrating, direct;
  } cases[] = {
      {"capacity above the water", 3, 1, 10, true, 4, 0},
      {"capacity below the water", 3, 1, 2.5, true, 2.5, 1.5},
      {"no tillage: no direct runoff", 3, 1, 2.5, false, 4, 0},
      {"no water", 0, 0, 0, true, 0, 0},
  };
  for (const auto& c : cases) {
    const su::WaterSplit s = su::SplitWater(c.input, c.storage, c.capacity, c.tilled);
    EXPECT_DOUBLE_EQ(s.infiltrating_mm, c.infiltrating) << c.what;
    EXPECT_DOUBLE_EQ(s.direct_mm, c.direct) << c.what;
    EXPECT_DOUBLE_EQ(s.surface_mm, c.input + c.storage) << c.what;
  }
  // Capacity of an untouched crust: the initial rate; of a fully developed one: the final rate.
  const CrustParameters crust{0.01, 2, 60, 0};
  EXPECT_DOUBLE_EQ(su::InfiltrationCapacity(crust, 0, 30), 30);
  EXPECT_NEAR(su::InfiltrationCapacity(crust, 1e6, 30), 1, 1e-12);
}

// A tracer leaving with the direct runoff, as a concentration for every tracer: the direct runoff
// carries the mixed concentration, capped for a non-evaporating tracer; what the cap holds back
// stays in the water that infiltrates, so the mass closes.
TEST(SiltingUpCell, TracerLeavesWithTheDirectRunoff) {
  const struct {
    const char* what;
    double conc, direct, left;
    bool evaporating;
    double max_conc, out, stays;
  } cases[] = {
      {"well mixed", 2, 3, 1, false, 100, 2, 2},
      {"capped: the rest stays with the infiltrating water", 5, 3, 1, false, 4, 4, 8},
      {"evaporating: never capped", 5, 3, 1, true, 4, 5, 5},
      {"no direct runoff: nothing changes", 5, 0, 1, false, 4, 5, 5},
      {"everything runs off", 2, 3, 0, false, 100, 2, 2},
  };
  for (const auto& c : cases) {
    double conc = c.conc;
    const double out = su::LeaveWithDirectRunoff(conc, c.direct, c.left, c.evaporating, c.max_conc);
    EXPECT_DOUBLE_EQ(out, c.out) << c.what;
    EXPECT_DOUBLE_EQ(conc, c.stays) << c.what;
    if (!c.evaporating && c.left > 0) {
      EXPECT_NEAR(out * c.direct + conc * c.left, c.conc * (c.direct + c.left), 1e-12) << c.what;
    }
  }
}

// ---- The section.

const std::string kThreeSubbasins = "3 7\n0.5 2\n";

// How the cell loop takes the result of each expression: the quantities it hands to the model
// (V, W, X, Y, Z, in any case) must be finite and 0 or more; helper variables and bare
// expressions only finite; a parser error stays one.
TEST(SiltingUpCell, ExpressionResultsOutsideTheirRangeAreNotTaken) {
  using R = su::ExpressionResult;
  const struct {
    const char* expression;
    R judged;
  } cases[] = {{"V = 2", R::kTaken},          {"Z = 0", R::kTaken},        {"helper = 0 - 5", R::kTaken},
               {"0 - 5", R::kTaken},          {"V = 0 - 5", R::kOutOfRange}, {"v = -5", R::kOutOfRange},
               {"W = 0 - 1e-300", R::kOutOfRange}, {"x = -1", R::kOutOfRange}, {"V = -1/0", R::kNotFinite},
               {"V = 0/0", R::kNotFinite},    {"Y = 1e308 * 10", R::kNotFinite}, {"V = UNKNOWN", R::kParserError},
               {"VV = -1", R::kTaken}};
  for (const auto& c : cases) {
    ParserVariables variables;
    ExpressionParser parser;
    parser.Init(&variables);
    parser.Evaluate(c.expression);
    EXPECT_EQ(su::JudgeExpressionResult(parser), c.judged) << c.expression;
  }
}

TEST(SiltingUpSection, SubbasinBlocksGiveEverySubbasinItsMinimumRainPause) {
  const struct {
    const char* block;
    bool code_zero;              // the zones 0, 5 and 7 instead of 1..8
    std::vector<double> pauses;  // subbasins 1..n
    std::vector<int> listed;
  } cases[] = {
      {"1 3 8\n0.1 0.3 0.8\n", false, {0.1, 0.1, 0.3, 0.3, 0.3, 0.3, 0.3, 0.8}, {1, -1, 3, -1, -1, -1, -1, 8}},
      // The first subbasin not listed: the first value belongs to subbasins 1 up to 7.
      {"3 8\n0.3 0.8\n", false, {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.8}, {1, -1, -1, -1, -1, -1, -1, 8}},
      // Codes are tokens across lines; the values begin on the line after the largest code.
      {"1\n2\n5 8 rest of the line\n1 2\n5 8\n", false, {1, 2, 2, 2, 5, 5, 5, 8}, {1, 2, -1, -1, 5, -1, -1, 8}},
      {"8\n4\n", false, {4, 4, 4, 4, 4, 4, 4, 4}, {1, -1, -1, -1, -1, -1, -1, -1}},
      // Code 0 is a subbasin code like any other: listed, it reads its own value; a list that
      // begins after it gives it the first value, as it gives subbasin 1 in any basin.
      {"0 7\n1.5 2.5\n", true, {1.5, 1.5, 2.5}, {0, -1, 7}},
      {"0 5 7\n1 2 3\n", true, {1, 2, 3}, {0, 5, 7}},
      {"7\n4\n", true, {4, 4, 4}, {0, -1, -1}},
  };
  for (const auto& c : cases) {
    SiltingUpWorld w("blocks", !c.code_zero);
    if (c.code_zero) {
      w.zones = {{0, 0, 0, 0.05, 0}, {2, 2, 0, 0.4, 2}, {2, 2, 5, 0.4, 2}, {1, 1, 7, 0.2, 1}};
      w.code_map = {1, 0, 0, 0, 0, 2, 0, 3};
      for (int r = 1; r <= SiltingUpWorld::kRows; ++r) {
        for (int col = 1; col <= SiltingUpWorld::kColumns; ++col) {
          if (w.zone_grid[r][col] == 3) w.zone_grid[r][col] = 0;
        }
      }
    }
    w.Write(SiltingSection("", c.block, ""));
    int code = -1;
    auto s = w.Build(code);
    ASSERT_EQ(code, 0) << c.block << w.capture.Text();
    for (std::size_t j = 1; j <= c.pauses.size(); ++j) {
      EXPECT_EQ(s->minRainPause[j], c.pauses[j - 1]) << c.block << " subbasin " << j;
      EXPECT_EQ(s->listedCodes[j], c.listed[j - 1]) << c.block << " subbasin " << j;
    }
    s->Release();
  }
}

TEST(SiltingUpSection, BadSubbasinBlocksStopWithCode10) {
  const struct {
    const char* block;
    const char* message;
    bool help;  // with the help on groups of subbasins
  } cases[] = {
      {"1 x\n", "error reading code[1] for SiltingUpModel", true},
      {"1 9\n", "error! there is no subbasin with code 9 in the zone grid ", false},
      {"0 8\n", "error! there is no subbasin with code 0 in the zone grid ", false},
      {"1 9\n", "the subbasin codes of [SiltingUpModel] name it at line ", false},
      {"1 8\n0.1 y\n", "error reading RainPause[8] for SiltingUpModel (minimum rainpause)", true},
      // A list that stops before the largest code: the rain pauses after it were read as codes.
      {"1 3\n0.1 0.3\n",
       "\"1 3\" end with code 3, not with the largest subbasin code 8 of the zone grid: the code list must end with "
       "the largest code, so the line after it was read as more codes (up to line 17 of ",
       false},
  };
  for (const auto& c : cases) {
    SiltingUpWorld w("bad_blocks", true);
    w.Write(SiltingSection("", c.block, ""));
    int code = -1;
    w.Build(code);
    EXPECT_EQ(code, 10) << c.block;
    EXPECT_NE(w.capture.Text().find(c.message), std::string::npos) << c.block << w.capture.Text();
    EXPECT_EQ(w.capture.Text().find("Then, to all subcatchments") != std::string::npos, c.help) << c.block;
  }
}

TEST(SiltingUpSection, MethodLineAndParameters) {
  const struct {
    const char* method_line;
    const char* tail;
    int method;
    double a, h;
  } cases[] = {
      {"", "", 1, 65.0, -0.19},
      {"1 method\n", "", 1, 65.0, -0.19},
      {"7 method\n", "", 7, 65.0, -0.19},  // behaves as 1: defaults, no further lines
      {"2 method\n", "50\n10\n0.5\n-0.6\n0.01\n-1\n0.6\n-0.2\n", 2, 50, -0.2},
  };
  for (const auto& c : cases) {
    SiltingUpWorld w("method_line");
    w.Write(SiltingSection(c.method_line, kThreeSubbasins, c.tail));
    int code = -1;
    auto s = w.Build(code);
    ASSERT_EQ(code, 0) << c.method_line << w.capture.Text();
    EXPECT_EQ(s->method, c.method);
    EXPECT_EQ(s->parameters.A, c.a);
    EXPECT_EQ(s->parameters.H, c.h);
    s->Release();
  }
  SiltingUpWorld w("method_2_short");
  w.Write(SiltingSection("2\n", kThreeSubbasins, "50\n10\n"));
  int code = -1;
  w.Build(code);
  EXPECT_EQ(code, 17);
  EXPECT_NE(w.capture.Text().find("parameter C for method 2 (I_inf) "), std::string::npos);
}

TEST(SiltingUpSection, ExpressionBlocks) {
  const struct {
    const char* what;
    const char* tail;
    int code;
    std::vector<std::string> expressions;
  } cases[] = {
      {"one line", "SiltingUpExpressions { X = 1; Y = 2 ;Z=3; }\n", 0, {"X=1", "Y=2", "Z=3"}},
      {"brace on a later line, lines skipped before",
       "some comment\nSiltingUpExpressions\n\n  {\n X = 1;\n V = X *\n 2;\n W = 3 }\n",
       0,
       {"X=1", "V=X*2"}},
      {"empty expression kept", "SiltingUpExpressions { X = 1;; }\n", 0, {"X=1", ""}},
      {"indented keyword skipped", " SiltingUpExpressions { X = 1; }\nSiltingUpExpressions { Y = 2; }\n", 0, {"Y=2"}},
      {"no opening bracket", "SiltingUpExpressions\nX = 1; }\n", 400, {}},
      {"no closing bracket", "SiltingUpExpressions { X = 1;\nY = 2;\n", 401, {}},
      {"empty line before the block", "\nSiltingUpExpressions { X = 1; }\n", 402, {}},
      {"no semicolon in the block", "SiltingUpExpressions { X = 1 }\n", 402, {}},
      {"no block", "", 402, {}},
  };
  for (const auto& c : cases) {
    SiltingUpWorld w("expression_blocks");
    w.Write(SiltingSection("3\n", kThreeSubbasins, c.tail));
    int code = -1;
    auto s = w.Build(code);
    EXPECT_EQ(code, c.code) << c.what << w.capture.Text();
    if (code == 0) {
      EXPECT_EQ(s->expressions, c.expressions) << c.what;
      s->Release();
    }
  }
}

TEST(SiltingUpSection, GlacierGridsAndMissingStorageStopTheSetUp) {
  {
    SiltingUpWorld w("glacier");
    Matrix glacier(0, 3, 4);
    w.Publish(w.store.FirstFreeIndex(), "GlacierCodes", &glacier);
    w.Write(SiltingSection("", kThreeSubbasins, ""));
    int code = -1;
    w.Build(code);
    EXPECT_EQ(code, 2);
    EXPECT_NE(w.capture.Text().find("Silting-Up module cannot be used when glacier model is active"),
              std::string::npos);
  }
  {
    SiltingUpWorld w("no_storage");
    w.store[w.store.IndexOf("SurfStorSiltingUp")].DataSetName = "something_else";
    w.Write(SiltingSection("", kThreeSubbasins, ""));
    int code = -1;
    w.Build(code);
    EXPECT_EQ(code, 33);
  }
}

// ---- The step.

// Rain of step s in cell (r, c), mm per hour: dry steps between showers of different strength.
double Rain(int step, long r, long c) {
  static const double pattern[] = {0, 8, 30, 0, 0, 2.5, 120, 0.04};
  return pattern[(step + r + 2 * c) % 8] * (1 + 0.1 * static_cast<double>(c));
}

struct StepGrids {
  std::vector<double> values;  // the five grids, the water input and the storage, cell by cell
};

StepGrids RunSteps(SiltingUpWorld& w, int steps) {
  int code = -1;
  auto s = w.Build(code);
  EXPECT_EQ(code, 0) << w.capture.Text();
  StepGrids out;
  if (code != 0) return out;
  for (int step = 0; step < steps; ++step) {
    for (long r = 1; r <= 2; ++r)
      for (long c = 1; c <= 3; ++c) w.precipitation[r][c] = Rain(step, r, c);
    s->RunStep(step % 24 + 1, 9 + step / 24, 4, 2021);  // the day before the tillage day 100 and that day
    for (const char* name : {"SiltingUpDisposition", "RainPause", "KineticEnergy", "TimeSinceLastSoilTillage",
                             "DirectRunoffSiltingUp", "precipitation", "SurfStorSiltingUp"}) {
      const Matrix& g = w.Grid(name);
      for (long r = 1; r <= 2; ++r)
        for (long c = 1; c <= 3; ++c) out.values.push_back(g[r][c]);
    }
  }
  s->Release();
  return out;
}

const char* const kEquivalentExpressions =
    "SiltingUpExpressions {\n"
    "  Y = B * K^C * (100*L)^D;\n"
    "  W = (P > 0.05) * (P < 76.2) * (11.89 + 8.73 * LOG10(P + (P <= 0.05))) + (P >= 76.2) * 28.33;\n"
    "  Z = (O > 0) * E * (100*L)^F * K^G * (O + (O <= 0))^H;\n"
    "  X = A;\n"
    "  V = (Y + (X - Y) * EXP(-Z * Q)) * R / 60;\n"
    "}\n";

TEST(SiltingUpStep, MethodOneAndEquivalentExpressionsGiveIdenticalGrids) {
  SiltingUpWorld one("method_1");
  one.Write(SiltingSection("1\n", kThreeSubbasins, ""));
  SiltingUpWorld three("method_3");
  three.Write(SiltingSection("3\n", kThreeSubbasins, kEquivalentExpressions));
  const StepGrids a = RunSteps(one, 48);
  const StepGrids b = RunSteps(three, 48);
  ASSERT_EQ(a.values.size(), 48u * 7 * 6);
  ASSERT_EQ(a.values.size(), b.values.size());
  int direct_runoff_cells = 0;
  for (std::size_t k = 0; k < a.values.size(); ++k) {
    ASSERT_EQ(a.values[k], b.values[k]) << "value " << k;  // bit for bit (nodata included)
    if ((k / 6) % 7 == 4 && a.values[k] > 0) ++direct_runoff_cells;
  }
  EXPECT_GT(direct_runoff_cells, 5) << "the showers exceed the crust's capacity now and then";
}

TEST(SiltingUpStep, FailingExpressionStopsTheStepWithCode403) {
  SiltingUpWorld w("code_403");
  w.Write(SiltingSection("3\n", kThreeSubbasins, "SiltingUpExpressions { X = 1; Y = 1; Z = 0; W = 1;; V = 2; }\n"));
  int code = -1;
  auto s = w.Build(code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(CodeOf([&] { s->RunStep(1, 1, 4, 2021); }), 403);
  const std::string text = w.capture.Text();
  const std::string message = "expression  could not be parsed correctly. Parser message: Error: Empty expression";
  ASSERT_NE(text.find(message), std::string::npos) << text;
  EXPECT_EQ(text.find(message, text.find(message) + 1), std::string::npos) << "logged once";
  EXPECT_NE(text.find("in instance SiltingUpModel"), std::string::npos);
  s->Release();
}

TEST(SiltingUpStep, WaterInputKeepsTheInfiltratingPart) {
  for (const bool surface_routing : {false, true}) {
    SiltingUpWorld w(surface_routing ? "with_surface_routing" : "without_surface_routing");
    Matrix weights(0, 3, 4);
    if (surface_routing) w.Publish(w.store.FirstFreeIndex(), "SurfaceRoutingWeights", &weights);
    // A weak crust that does not decay (E = 0): 0.5 mm/h.
    w.Write(SiltingSection("2\n", kThreeSubbasins, "0.5\n0.1\n0\n0\n0\n-1.03\n0.7\n-0.19\n"));
    w.landuse1[1][2] = 2;  // no tillage days
    int code = -1;
    auto s = w.Build(code);
    ASSERT_EQ(code, 0);
    for (long r = 1; r <= 2; ++r)
      for (long c = 1; c <= 3; ++c) {
        w.precipitation[r][c] = 3;
        w.surface_storage[r][c] = 1;
      }
    s->RunStep(12, 5, 5, 2021);
    const Matrix& dr = w.Grid("DirectRunoffSiltingUp");
    const double stored = surface_routing ? 1 : 0;
    for (long r = 1; r <= 2; ++r)
      for (long c = 1; c <= 3; ++c) {
        if (w.zone_grid[r][c] == SiltingUpWorld::N) continue;
        EXPECT_DOUBLE_EQ(w.precipitation[r][c] + dr[r][c], 3 + stored) << r << c;
        EXPECT_DOUBLE_EQ(w.surface_storage[r][c], 3 + stored) << "the total water at the surface";
        if (r == 1 && c == 2) {
          EXPECT_EQ(dr[r][c], 0) << "no tillage, no crust";
          EXPECT_EQ(w.Grid("TimeSinceLastSoilTillage")[r][c], 0);
          EXPECT_EQ(w.Grid("KineticEnergy")[r][c], 0);
          EXPECT_EQ(w.Grid("SiltingUpDisposition")[r][c], 0);
        } else {
          EXPECT_NEAR(w.precipitation[r][c], 0.5, 1e-9) << "the initial rate of the crust, 1 h";
          EXPECT_GT(w.Grid("TimeSinceLastSoilTillage")[r][c], 0);
        }
      }
    s->Release();
  }
}

// With response units only the master cell of a unit is computed; the other cells of the unit
// carry its values in all seven grids.
TEST(SiltingUpStep, ResponseUnitsCarryTheValuesOfTheirMasterCell) {
  SiltingUpWorld w("response_units");
  HruList hrus;
  hrus.Add("a", 1, 1);  // unit 1: cells (1,1) and (1,2), master (1,1)
  hrus.Add("b", 1, 3);  // units 2 to 4: one cell each
  hrus.Add("c", 2, 1);
  hrus.Add("d", 2, 2);
  Matrix units(0, 3, 4), masters(0, 3, 4);
  masters.Fill(SiltingUpWorld::N);
  const int unit_of[2][3] = {{1, 1, 2}, {3, 4, 0}};
  for (long r = 1; r <= 2; ++r)
    for (long c = 1; c <= 3; ++c) {
      units[r][c] = unit_of[r - 1][c - 1];
      const HruRecord& h = hrus[unit_of[r - 1][c - 1]];
      if (unit_of[r - 1][c - 1] > 0 && h.row == r && h.column == c) masters[r][c] = unit_of[r - 1][c - 1];
    }
  w.Publish(w.store.FirstFreeIndex(), "HydrologicResponseUnits", &units);
  w.Publish(w.store.FirstFreeIndex(), "MasterHydrologicResponseUnits", &masters);
  w.Write(SiltingSection("2\n", kThreeSubbasins, "0.5\n0.1\n0\n0\n0.013\n-1.03\n0.7\n-0.19\n"));
  int code = -1;
  auto s = w.Build(code, &hrus);
  ASSERT_EQ(code, 0) << w.capture.Text();
  w.precipitation[1][1] = 4;
  w.precipitation[1][2] = 9;  // not computed: takes the master's values
  w.precipitation[1][3] = 9;
  s->RunStep(12, 5, 5, 2021);
  for (const char* name : {"SiltingUpDisposition", "RainPause", "KineticEnergy", "TimeSinceLastSoilTillage",
                           "DirectRunoffSiltingUp", "precipitation", "SurfStorSiltingUp"}) {
    EXPECT_EQ(w.Grid(name)[1][2], w.Grid(name)[1][1]) << name;
  }
  EXPECT_GT(w.Grid("DirectRunoffSiltingUp")[1][1], 0);
  EXPECT_NE(w.Grid("DirectRunoffSiltingUp")[1][3], w.Grid("DirectRunoffSiltingUp")[1][1]) << "a unit of its own";
  s->Release();
}

TEST(SiltingUpStep, ResultsDoNotDependOnTheThreadCount) {
  SiltingUpWorld a("threads_1"), b("threads_4");
  a.Write(SiltingSection("3\n", kThreeSubbasins, kEquivalentExpressions));
  b.Write(SiltingSection("3\n", kThreeSubbasins, kEquivalentExpressions));
  const int before = omp_get_max_threads();
  omp_set_num_threads(1);
  const StepGrids one = RunSteps(a, 24);
  omp_set_num_threads(4);
  const StepGrids four = RunSteps(b, 24);
  omp_set_num_threads(before);
  EXPECT_EQ(one.values, four.values);
}

}  // namespace

}  // namespace silting_up_test
