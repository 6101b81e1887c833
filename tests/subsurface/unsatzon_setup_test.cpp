// Set-up of the unsaturated zone: the [unsatzon_model] section item by item with its checks and
// conversions, the side sections, the grids and the initial state, the statistics tables, point
// files and the start-of-run report.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "documented_examples.h"
#include "framework/log_capture.h"
#include "subsurface/external_groundwater_table.h"
#include "subsurface/soil_column_initial_state.h"
#include "subsurface/subbasin_parameters.h"
#include "subsurface/tuning_line.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace unsatzon_setup_test {

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class UnsatzonSetUp : public ::testing::Test {
 protected:
  UnsatzonSetUp() : cwd_(std::string("unsatzon_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

  // Builds the submodel from control text; the code of a failed set-up lands in code_.
  std::unique_ptr<unsatzonmodellklasse> Build(const std::string& control, int substeps = 1) {
    const fs::path path = cwd_.Dir() / "control.ini";
    std::ofstream(path) << control;
    code_ = -1;
    auto model =
        std::make_unique<unsatzonmodellklasse>(code_, capture_.log.get(), &world_->registry, 200, "unsatzon_model",
                                               path.string(), &world_->store, world_->settings, 0, nullptr, substeps);
    return model;
  }
  std::unique_ptr<unsatzonmodellklasse> BuildFixture() { return Build(ReadText(kUnsatzonFixture)); }
  // A fresh world; the old one stays alive for the submodels built on it.
  void NewWorld() {
    old_worlds_.push_back(std::move(world_));
    world_ = std::make_unique<UnsatzonWorld>(capture_.log.get());
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  ScopedTestCwd cwd_;
  LogCapture capture_;
  std::unique_ptr<UnsatzonWorld> world_ = std::make_unique<UnsatzonWorld>(capture_.log.get());
  std::vector<std::unique_ptr<UnsatzonWorld>> old_worlds_;  // what earlier builds still point to
  int code_ = -1;
};

TEST_F(UnsatzonSetUp, CompleteSectionIsReadAndConverted) {
  auto m = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(m->SoilMethod, 2);
  EXPECT_EQ(m->IniGwLevel, 2);
  EXPECT_EQ(m->ClayKsat, 1e-8);
  EXPECT_EQ(m->Statistics[unsatzonmodellklasse::kStatQDRAIN].FileName, "qdrain.tab");
  EXPECT_EQ(m->Statistics[unsatzonmodellklasse::kStatINFILT].StatCode, 2001);
  EXPECT_EQ(m->OutputNames[unsatzonmodellklasse::kOutTheta].FileName, "theta.stk");
  EXPECT_EQ(m->OutputNames[unsatzonmodellklasse::kOutTheta].WriteCode, 3);
  EXPECT_EQ(m->OutputNames[unsatzonmodellklasse::kOutIRRIG].FileName, "irrig.grd");
  EXPECT_EQ(m->ControlRow, 2);
  EXPECT_EQ(m->ControlColumn, 3);
  EXPECT_EQ(m->PointFileNames[unsatzonmodellklasse::kPointInterflow], "interflow.txt");
  EXPECT_EQ(m->ReadMode, 0);
  EXPECT_EQ(*m->GetStorageFileName(), "state.txt_0");
  EXPECT_EQ(m->LayerCount, 4);
  EXPECT_EQ(world_->soils[0].LayerCount, 4) << "the largest layer count goes to the table's header";
  // Codes 1 and 8 over zones 1..8: subbasins 1..7 take the first column (the example of the help text).
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(m->kelsqd[i], 180) << i;
    EXPECT_EQ(m->kelsqi[i], 480) << i;
    EXPECT_EQ(m->ChannelDensity[i], 14) << i;
    EXPECT_DOUBLE_EQ(m->kelsqlat[i], 2.5) << i;
    EXPECT_EQ(m->QBRedFactor[i], 0.01) << i;
    EXPECT_EQ(m->SnowRunoffFraction[i], 0.1) << i;
    EXPECT_EQ(m->SubbasinCode[i], i);
  }
  EXPECT_EQ(m->SubbasinCode[8], 8);
  EXPECT_EQ(m->MethodTag, "");
  EXPECT_TRUE(Logged("file unsatzon, compiled at "));
  EXPECT_TRUE(Logged("Warning! There was no flow travel time grid for surface runoff read in"));
  EXPECT_EQ(m->GetReadgridParameter(), 0);
}

// Every item whose value cannot be converted stops with code 17 naming that item.
TEST_F(UnsatzonSetUp, EachItemThatCannotBeReadNamesItsLabel) {
  const struct {
    const char* line_text;  // text of the fixture line to spoil
    const char* bad;
    const char* label;
  } cases[] = {
      {"soil method", "x", " methode of "},
      {"surface water interaction", "x", " surface water interaction parameter of "},
      {"ponding", "x", " pond parameter of "},
      {"drainage", "x", " drainage parameter of "},
      {"clay layer", "x", " clay parameter "},
      {"k_sat of the clay", "x", " k_sat. for clay  "},
      {"ini_gw_level", "x", " ini_gw_level  "},
      {"QDRAIN statistics", "qdrain.tab x", "name of the QDRAINstatfiles in "},
      {"INFILT statistics", "infilt.tab", "name of the INFILTstatfiles in "},
      {"control point", "2", "control_row/column for control point in "},
      {"read mode", "x", "read control parameter for storage grids for "},
      {"storage content file", "", "name of the storage content file "},
  };
  for (const auto& c : cases) {
    const int line = SectionLineOf(c.line_text);
    ASSERT_GT(line, 0) << c.line_text;
    auto m = Build(SectionWithLine(line, c.bad));
    EXPECT_EQ(code_, 17) << c.line_text;
    EXPECT_TRUE(Logged(std::string("error in control file, ") + c.label + "; unsatzon_modelnot found!\n"))
        << c.line_text << "\n"
        << capture_.Text();
  }
  // The write code after a name: a word where the code should be.
  const int theta_code = SectionLineOf("theta stack") + 1;
  Build(SectionWithLine(theta_code, "three"));
  EXPECT_EQ(code_, 17);
  EXPECT_TRUE(Logged("error in control file, Writecode Theta in ; unsatzon_modelnot found!"));
}

TEST_F(UnsatzonSetUp, MissingLineShiftsEveryLaterItem) {
  // Without the method line every later item moves up one line: the clay switch, a whole number,
  // meets the clay conductivity's 1e-8, which it would read as 1; the line is named.
  Build(SectionWithLine(SectionLineOf("soil method"), nullptr));
  EXPECT_EQ(code_, 17);
  EXPECT_TRUE(Logged("error in control file,  clay parameter : line ")) << capture_.Text();
  EXPECT_TRUE(Logged(" holds \"1e-8\", which is no whole number, where the line is read as one")) << capture_.Text();
}

TEST_F(UnsatzonSetUp, ChecksOfTheControlPointAndMethod) {
  const int point = SectionLineOf("control point");
  const int method = SectionLineOf("soil method");
  const std::string prefix = "in modul unsatzon_model:\n";
  const struct {
    int line;
    const char* text;
    int code;
    std::string message;
  } cases[] = {
      {point, "-1 3", 8,
       prefix + "row index (-1) for output-cell must be between 1 and 2 (Input as row col) or 0 0 \n"},
      {point, "3 3", 8, prefix + "row index (3) for output-cell must be between 1 and 2 (Input as row col) or 0 0 \n"},
      {point, "1 5", 9, prefix + "column index (5) for output-cell must be between 1 and 4 (Input as row col) \n"},
      {point, "1 -2", 9, prefix + "column index (-2) for output-cell must be between 1 and 4 (Input as row col) \n"},
      {method, "4", 91,
       prefix +
           "invalid method (4)\npossible values are:\n 2 for Finite Differences with fixed timestep\n 3 for Finite "
           "Differences with dynamically calculated timestep\n\n"},
  };
  for (const auto& c : cases) {
    capture_.console.str("");
    Build(SectionWithLine(c.line, c.text));
    EXPECT_EQ(code_, c.code) << c.text;
    EXPECT_TRUE(Logged(c.message)) << c.text << "\n" << capture_.Text();
  }
  // A bad method is reported only after a valid control point.
  std::string both = SectionWithLine(method, "4");
  both.replace(both.find("2 3                    control point"), 3, "9 9");
  Build(both);
  EXPECT_EQ(code_, 8);
}

TEST_F(UnsatzonSetUp, ControlPointZeroSwitchesPointFilesOff) {
  for (const char* point : {"0 0", "0 2"}) {
    auto m = Build(SectionWithLine(SectionLineOf("control point"), point));
    ASSERT_EQ(code_, 0) << point;
    EXPECT_FALSE(m->ControlCellInInstance());
    EXPECT_FALSE(fs::exists(cwd_.Dir() / "theta.txt")) << point;
    EXPECT_EQ(m->PointBuffers[unsatzonmodellklasse::kPointTheta].Capacity, 0);
    EXPECT_EQ(ReadText(cwd_.Dir() / "modell_0.log").find("control point"), std::string::npos);
  }
}

TEST_F(UnsatzonSetUp, SubbasinBlockErrorsNameTheCodeAndTheLine) {
  const int codes = SectionLineOf("subbasin codes");
  const std::string head = "\n-----------------error------------\n";
  const struct {
    int line;
    const char* text;
    std::string message;
  } cases[] = {
      {codes, "1 9", "error! there is no subbasin with code 9 in the zone grid "},
      {codes, "0 8", "error! there is no subbasin with code 0 in the zone grid "},
      {codes, "1 x", head + "error reading code[1] for unsatzon_model" + kSubbasinBlockHelp},
      {codes + 2, "8 x", head + "error reading kelsqi[8] for unsatzon_model" + kSubbasinBlockHelp},
      {codes + 5, "0.01 x", head + "error reading QB-Red.Faktor[8] for unsatzon_model" + kSubbasinBlockHelp + "\n"},
      {codes + 6, "x", head + "error reading SnowRunoff_fraction[1] for unsatzon_model" + kSubbasinBlockHelp},
      // A recession constant of 0 has no reciprocal.
      {codes + 4, "0 0.4", head + "error reading kelsqlat[1]: a recession constant of 0 has no reciprocal"},
      // A list that stops before the largest code: the line after it was read as codes.
      {codes, "1 3",
       "\"1 3\" end with code 3, not with the largest subbasin code 8 of the zone grid: the code list must end with "
       "the largest code, so the line after it was read as more codes (up to line "},
  };
  for (const auto& c : cases) {
    capture_.console.str("");
    Build(SectionWithLine(c.line, c.text));
    EXPECT_EQ(code_, 10) << c.text;
    EXPECT_TRUE(Logged(c.message)) << c.text << "\n" << capture_.Text();
  }
  // A code the zone grid lacks names the control-file line that lists it; the help on groups of
  // subbasins does not apply to it.
  capture_.console.str("");
  Build(SectionWithLine(codes, "1 9"));
  EXPECT_TRUE(Logged("), but the subbasin codes of [unsatzon_model] name it at line ")) << capture_.Text();
  EXPECT_TRUE(Logged(": \"1 9\".\nList only the codes the zone grid holds")) << capture_.Text();
  EXPECT_FALSE(Logged(kSubbasinBlockHelp));
}

TEST(SubbasinParameters, ListedCodesGiveTheirColumns) {
  const std::vector<int> zone_codes{0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<int> code_map{0, 1, 2, 3, 4, 5, 6, 7, 8};
  const int c = kCopyMark;
  const struct {
    std::vector<int> listed;
    std::vector<int> marks;
  } cases[] = {
      {{1, 3, 8}, {0, 1, c, 3, c, c, c, c, 8}},  // columns 1,1,2,2,2,2,2,3
      {{3, 8}, {0, 3, c, c, c, c, c, c, 8}},     // the first column serves 1..7
      {{8}, {0, 8, c, c, c, c, c, c, c}},        // one column for all
      {{1, 8}, {0, 1, c, c, c, c, c, c, 8}},
  };
  for (const auto& t : cases) EXPECT_EQ(MarkListedSubbasins(zone_codes, t.listed, code_map), t.marks);
  // Code 0 is a subbasin like any other (zones 0, 2, 3).
  EXPECT_EQ(MarkListedSubbasins({0, 0, 2, 3}, {0, 3}, {1, 0, 2, 3}), (std::vector<int>{0, 0, c, 3}));
  EXPECT_EQ(MarkListedSubbasins({0, 0, 2, 3}, {2, 3}, {1, 0, 2, 3}), (std::vector<int>{0, 2, c, 3}));

  const struct {
    double in, minutes;
  } storage[] = {{2, 120}, {0.001, 0.06}, {0.0005, 0.06}, {0, 0.06}, {-3, 0.06}, {NAN, 0.06}};
  for (const auto& t : storage) EXPECT_DOUBLE_EQ(StorageConstantMinutes(t.in), t.minutes) << t.in;
  EXPECT_DOUBLE_EQ(RecessionReciprocal(10), 0.1);
  EXPECT_DOUBLE_EQ(RecessionReciprocal(0.4), 2.5);
  EXPECT_EQ(RecessionReciprocal(-1), 0);
}

TEST_F(UnsatzonSetUp, ColumnsThroughTheConstructor) {
  const int codes = SectionLineOf("subbasin codes");
  std::string text =
      SectionWithLine(codes, "1 3 8\n2 0.0005 0\n8 8 8\n14 14 14\n0.4 0.4 0.4\n0.01 0.01 0.01\n0.1 0.1 0.1");
  for (int i = 0; i < 6; ++i) text = SectionText(text, codes + 7, nullptr);
  auto m = Build(text);
  ASSERT_EQ(code_, 0) << capture_.Text();
  const double expected[] = {0, 120, 120, 0.06, 0.06, 0.06, 0.06, 0.06, 0.06};
  for (int i = 1; i <= 8; ++i) EXPECT_DOUBLE_EQ(m->kelsqd[i], expected[i]) << i;

  // Surplus values on a parameter line are ignored; kelsqlat -1 is held as 0.
  auto n = Build(SectionWithLine(codes + 4, "-1 10 99 99"));
  ASSERT_EQ(code_, 0);
  EXPECT_EQ(n->kelsqlat[1], 0);
  EXPECT_DOUBLE_EQ(n->kelsqlat[8], 0.1);
  EXPECT_EQ(n->QBRedFactor[8], 0.01);
}

TEST_F(UnsatzonSetUp, SoilMethodThreeReadsFourMoreItems) {
  std::string text = SectionWithLine(SectionLineOf("soil method"), "3");
  auto incomplete = Build(text);
  EXPECT_EQ(code_, 17);
  EXPECT_TRUE(Logged("error in control file, minimum dynamic time step in secounds ; unsatzon_modelnot found!"));

  text += "30                     minimum dynamic step, s\nsubsteps.tab 2001\nsubsteps.grd\n3\n";
  auto m = Build(text);
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(m->MinDynamicStep, 30);
  EXPECT_EQ(m->Statistics[unsatzonmodellklasse::kStatSUBSTEPS].FileName, "substeps.tab");
  const GridEntry* substeps = world_->Entry("number_of_substeps");
  ASSERT_NE(substeps, nullptr);
  EXPECT_EQ(*substeps->FileName, "substeps.grd");
  EXPECT_EQ(substeps->WriteMode, 3);
  EXPECT_TRUE(fs::exists(cwd_.Dir() / "substeps.tab"));
}

TEST_F(UnsatzonSetUp, OffReadsNothingMore) {
  auto m = Build(SectionWithLine(1, "0"));
  EXPECT_EQ(code_, 0);
  EXPECT_TRUE(m->IsOff());
  EXPECT_EQ(world_->store.IndexOf("theta"), 0);
  EXPECT_EQ(m->GetKelsqd(), nullptr);
  EXPECT_EQ(m->dTModLapseRate, -0.007) << "the side-section defaults hold also while off";
  EXPECT_EQ(m->max_iterations, 100);
}

TEST(TuningLines, KeyedLines) {
  const struct {
    const char* line;
    bool goes_on;
    double max_error, max_iterations;
  } cases[] = {
      {"max_error = 0.0001", true, 1e-4, 100},
      {"max_iterations = 50", true, 1e-5, 50},
      {"  max_iterations=200", true, 1e-5, 200},
      {"\tmax_error=2e-3 max_iterations=7", true, 2e-3, 100},  // both names: only max_error
      {"max_error", true, 1e-5, 100},                          // no "=": unchanged
      {"max_error = x", true, 1e-5, 100},
      {"something else", true, 1e-5, 100},
      {"", false, 1e-5, 100},
      {" \t ", false, 1e-5, 100},
  };
  for (const auto& c : cases) {
    double e = 1e-5, it = 100;
    EXPECT_EQ(ApplyTuningLine(c.line, e, it), c.goes_on) << c.line;
    EXPECT_EQ(e, c.max_error) << c.line;
    EXPECT_EQ(it, c.max_iterations) << c.line;
  }
}

TEST_F(UnsatzonSetUp, SideSections) {
  std::string text = ReadText(kUnsatzonFixture);
  text += "\n[unsatzon_tuning]\nmax_error = 0.0001\n  max_iterations=50\n\nmax_iterations = 7\n";
  auto m = Build(text);
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(m->max_error, 1e-4);
  EXPECT_EQ(m->max_iterations, 50) << "the empty line ends the section";
  EXPECT_EQ(m->HeatSwitch, 0);
  EXPECT_EQ(world_->soils[1].DryHeatCapacity[2], -1) << "no heat defaults with the heat model off";

  // Heat model on: its values, the soil-table defaults and no [permafrost] even with its grids.
  // Values each of its own, within the rows of the table, so that the order of reading shows.
  std::string heat = "\n[heat_transfer]\n1\n2\n0\n0\n";
  for (const char* v : {"11", "-0.005", "803", "1500", "0.55", "1.06e-10", "0.5562", "2.33", "4187", "1940", "2090",
                        "334000", "1000", "1.22", "0.5", "60", "1800", "1", "0.9"}) {
    heat += std::string(v) + "\n";
  }
  heat += "temper.txt\nthaw.tab 2001\ntemper.stk\n0\nthaw.grd\n0\n";
  world_->Add("temperature", 5);
  for (const char* g : {"PermafrostThawDepth", "SnowFreeDaysGrid", "ThawCoeffPermaFrost"}) world_->Add(g, 1);
  auto h = Build(ReadText(kUnsatzonFixture) + heat);
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(h->HeatSwitch, 1);
  EXPECT_EQ(h->HeatMethod, 2);
  EXPECT_EQ(h->dTModLowBoundBase, 11);
  EXPECT_EQ(h->dTModLapseRate, -0.005);
  EXPECT_EQ(h->dTModNFactorThawing, 0.9);
  EXPECT_EQ(h->PermafrostThawDepth, nullptr);
  EXPECT_EQ(world_->soils[1].DryDensity[2], 1400) << "given in the table";
  EXPECT_EQ(world_->soils[1].DryHeatCapacity[4], 803) << "dTModCDrySoil";
  EXPECT_EQ(world_->soils[1].DryThermalConduct[1], 0.55) << "dTModLamDrySoil";
  EXPECT_EQ(world_->soils[1].KMinFrozenSoil, 1.06e-10);
  EXPECT_TRUE(fs::exists(cwd_.Dir() / "thaw.tab"));
  EXPECT_TRUE(fs::exists(cwd_.Dir() / "temper.txt"));
  // The lower temperature boundary is made and written: lapse rate * 500 m + base.
  const GridEntry* lower = world_->Entry("T_Lower_Boundary_Condition");
  ASSERT_NE(lower, nullptr);
  EXPECT_DOUBLE_EQ((*lower->Data)[1][1], -0.005 * 500 + 11);
  EXPECT_EQ(lower->WriteMode, 0);
  EXPECT_TRUE(fs::exists(cwd_.Dir() / "T_Lower_Boundary_Condition"));
  EXPECT_TRUE(h->SoilTemperaturesPending);

  // A bad [heat_transfer] value names its label.
  Build(ReadText(kUnsatzonFixture) + "\n[heat_transfer]\n1\n2\n0\n0\n12\nx\n");
  EXPECT_EQ(code_, 17);
  EXPECT_TRUE(Logged("error in control file,  dTModLapseRate ; unsatzon_modelnot found!"));

  // Heat off with the three permafrost grids: [permafrost] is required and read.
  Build(ReadText(kUnsatzonFixture));
  EXPECT_EQ(code_, 17);
  EXPECT_TRUE(Logged("error in control file, [permafrost]; (EOF)not found!"));
  auto p = Build(ReadText(kUnsatzonFixture) + "\n[permafrost]\n1\n0.5\n0.5\npf.tab 1000\n2e-9\n");
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(p->ReducedKsat, 2e-9);
  EXPECT_EQ(p->PermafrostThawDepth, world_->Entry("PermafrostThawDepth")->Data);
}

// The examples of [heat_transfer] and [unsatzon_tuning] in docs/control-file.md are read as they
// stand there (the heat model on, with the defaults they hold; the tuning's two keys).
TEST_F(UnsatzonSetUp, TheDocumentedExamplesAreRead) {
  const std::vector<std::string> heat = DocumentedExamples("[heat_transfer]");
  const std::vector<std::string> tuning = DocumentedExamples("[unsatzon_tuning]");
  ASSERT_EQ(heat.size(), 1u);
  ASSERT_EQ(tuning.size(), 1u);
  world_->Add("temperature", 5);
  auto h = Build(ReadText(kUnsatzonFixture) + "\n" + heat[0] + "\n" + tuning[0]);
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(h->HeatSwitch, 1);
  EXPECT_EQ(h->HeatMethod, 2);
  EXPECT_EQ(h->dTModLowBoundBase, 12);
  EXPECT_EQ(h->dTModLapseRate, -0.007);
  EXPECT_EQ(h->dTModLatHeat, 334000);
  EXPECT_EQ(h->dTModNFactorThawing, 1);
  EXPECT_EQ(h->max_error, 1e-6);
  EXPECT_EQ(h->max_iterations, 200);
}

TEST_F(UnsatzonSetUp, NegativeHeatSwitchIsOffWithoutThawTable) {
  auto m = Build(ReadText(kUnsatzonFixture) + "\n[heat_transfer]\n-1\n");
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(m->HeatSwitch, -1);
  EXPECT_EQ(m->StatisticsTable(unsatzonmodellklasse::kStatThawDepth), nullptr);
  EXPECT_EQ(world_->store.IndexOf("Soil_Temperature_Stack"), 0);
}

// Hand-computed hydrostatic column: four layers of 0.5 m under a surface at 500 m, ini_gw_level 2:
// g = floor(3 / 2) + 1 = 2, so the water table lies in the middle of layer 3 (498.75 m), layer 1
// (middle 499.75 m) holds the water content at 1.0 m suction, layer 2 (499.25 m) at 0.5 m, layers 3
// and 4 are saturated.
TEST_F(UnsatzonSetUp, ColdStartColumnIsHydrostatic) {
  auto m = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  const SoilTypeRecord& soil = world_->soils[1];
  const double* h = m->GeodeticHeads[1][2];
  const double* theta = m->Theta[1][2];
  const double* heads = m->HydraulicHeads[1][2];
  const double geodetic[] = {500, 499.5, 499, 498.5, 498};
  for (int k = 0; k <= 4; ++k) EXPECT_DOUBLE_EQ(h[k], geodetic[k]) << k;
  EXPECT_EQ(theta[0], 0.43);
  EXPECT_DOUBLE_EQ(theta[1], soil.ThetaFromSuction(1, 1.0));
  EXPECT_DOUBLE_EQ(theta[2], soil.ThetaFromSuction(2, 0.5));
  EXPECT_EQ(theta[3], 0.43);
  EXPECT_EQ(theta[4], 0.43);
  // Van Genuchten at 1.0 and 0.5 m suction (tests/fixtures/unsatzon/make_reference.py); the soil
  // table interpolates its retention table of 30 steps.
  EXPECT_NEAR(theta[1], 0.2421, 0.005);
  EXPECT_NEAR(theta[2], 0.3025, 0.005);
  EXPECT_EQ(heads[0], 500);
  EXPECT_DOUBLE_EQ(heads[1], 499.75 - soil.SuctionFromTheta(1, theta[1]));
  EXPECT_DOUBLE_EQ(heads[3], 498.75);
  // The saturated zone begins at the top of layer 3, 1 m below the surface.
  const auto grid = [&](const char* name) { return (*world_->Entry(name)->Data)[1][2]; };
  EXPECT_DOUBLE_EQ(grid("groundwater_distance"), -1.0);
  EXPECT_EQ(grid("groundwater_level"), 3);
  EXPECT_DOUBLE_EQ(grid("Theta_in_GWLEVEL"), theta[2]);
  EXPECT_EQ(grid("baseflow"), 0);
}

TEST(SoilColumnInitialState, GroundwaterLayers) {
  EXPECT_EQ(ColdStartGroundwaterLayer(11, 2), 6);
  EXPECT_EQ(ColdStartGroundwaterLayer(4, 2), 2);
  EXPECT_EQ(ColdStartGroundwaterLayer(4, 1.5), 3);
  EXPECT_EQ(ColdStartGroundwaterLayer(11, 3), 4);
  const double h[] = {500, 499.5, 499, 498.5, 498};
  const struct {
    double depth;
    int layer;
  } cases[] = {{0.2, 0}, {0.5, 0}, {0.7, 1}, {1.0, 1}, {1.2, 2}, {1.9, 3}, {2.0, 3}, {2.5, 4}};
  for (const auto& c : cases) EXPECT_EQ(GroundwaterLayerAtDepth(c.depth, h), c.layer) << c.depth;
  const struct {
    double depth;
    int layer;
  } drainage[] = {{0.01, 0}, {0.3, 1}, {0.51, 1}, {0.52, 2}, {1.2, 3}, {9, 4}};
  for (const auto& c : drainage) EXPECT_EQ(DrainageLayer(c.depth, h, 4), c.layer) << c.depth;
}

TEST_F(UnsatzonSetUp, ColdStartEdgeCases) {
  // g = L - 1: only layer L is saturated, and layer L is never tested: no groundwater layer, the
  // distance is the column depth.
  auto m = Build(SectionWithLine(SectionLineOf("ini_gw_level"), "1.5"));
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ((*world_->Entry("groundwater_level")->Data)[2][4], 0);
  EXPECT_DOUBLE_EQ((*world_->Entry("groundwater_distance")->Data)[2][4], -2.0);

  // ini_gw_level 1 or less has no reference layer.
  for (const char* bad : {"1", "0.5", "0"}) {
    capture_.console.str("");
    Build(SectionWithLine(SectionLineOf("ini_gw_level"), bad));
    EXPECT_EQ(code_, 17) << bad;
    EXPECT_TRUE(Logged("error in control file,  ini_gw_level  ; unsatzon_model: the value ")) << capture_.Text();
  }
}

TEST_F(UnsatzonSetUp, ReadModeTwoTakesTheDistanceFromItsFile) {
  // A distance within layer 1 saturates the whole column (g = 0); -1.2 m lies in layer 3 (g = 2).
  {
    Matrix distance(1, 2, 4);
    distance.Fill(-0.2);
    distance[2][1] = -1.2;
    auto writer = BuildFixture();
    writer->WriteGrid("gwstand_in.grd", distance, true, false);
  }
  NewWorld();
  std::string text = SectionWithLine(SectionLineOf("read mode"), "2");
  text.replace(text.find("gwstand.grd "), 12, "gwstand_in.grd ");
  auto m = Build(text);
  ASSERT_EQ(code_, 0) << capture_.Text();
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(m->Theta[1][1][k], 0.43) << k;
  EXPECT_DOUBLE_EQ(m->Theta[2][1][1], world_->soils[1].ThetaFromSuction(1, 1.0));
  EXPECT_DOUBLE_EQ((*world_->Entry("groundwater_distance")->Data)[2][1], -1.2) << "kept as read";
  EXPECT_EQ((*world_->Entry("groundwater_level")->Data)[2][1], 3);
}

// A cell whose slope is nodata (a derived slope without neighbours that have one, or a gap in a
// supplied grid) gets the slope factor 0 (no interflow) instead of the nodata value in radians
// (-174.5, which made its interflow a source of water); other cells keep their slope.
TEST_F(UnsatzonSetUp, CellWithoutSlopeGetsNoSlopeFactor) {
  Matrix& slope = *world_->Entry("slope_angle")->Data;
  slope[1][1] = UnsatzonWorld::N;
  slope[2][3] = UnsatzonWorld::N;
  slope[1][2] = 0;
  auto m = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  const Matrix& factor = *world_->Entry("tangens_beta")->Data;
  EXPECT_EQ(factor[1][1], 0);
  EXPECT_EQ(factor[2][3], 0);
  EXPECT_EQ(factor[1][2], 0);
  EXPECT_DOUBLE_EQ(factor[2][4], 45 * 3.141592653 / 180);
}

TEST_F(UnsatzonSetUp, WarmStartReadsWhatAColdStartWrote) {
  auto cold = BuildFixture();
  ASSERT_EQ(code_, 0);
  // Binary double files keep every digit.
  cold->WriteStack("theta.stk", cold->Theta, 4, false, true);
  cold->WriteStack("hh.stk", cold->HydraulicHeads, 4, false, true);
  cold->WriteStack("hgeo.stk", cold->GeodeticHeads, 4, false, true);
  for (const char* name : {"groundwater_distance", "groundwater_level", "Theta_in_GWLEVEL", "baseflow"}) {
    const GridEntry* e = world_->Entry(name);
    cold->WriteGrid(*e->FileName, *e->Data, false, true);
  }
  NewWorld();
  auto warm = Build(SectionWithLine(SectionLineOf("read mode"), "1"));
  ASSERT_EQ(code_, 0) << capture_.Text();
  for (long r = 1; r <= 2; ++r) {
    for (long c = 1; c <= 4; ++c) {
      for (int k = 0; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(warm->Theta[r][c][k], cold->Theta[r][c][k]);
        EXPECT_DOUBLE_EQ(warm->HydraulicHeads[r][c][k], cold->HydraulicHeads[r][c][k]);
      }
    }
  }
  EXPECT_EQ((*world_->Entry("groundwater_level")->Data)[1][2], 3);

  // A stack of another layer count stops the run.
  cold->WriteStack("theta.stk", cold->Theta, 3, false, true);
  NewWorld();
  Build(SectionWithLine(SectionLineOf("read mode"), "3"));
  EXPECT_EQ(code_, 13);
  EXPECT_TRUE(Logged("wrong number of levels in stack theta.stk (there are 3 level, it must be 4"));
}

TEST_F(UnsatzonSetUp, RegisteredGridsCarryTheirNamesAndInitialValues) {
  auto m = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  const struct {
    const char* name;
    const char* file;
    int write_mode;
    double value;  // in cell (1, 1)
  } cases[] = {
      {"q_down", "qdown.stk", 0, 0},
      {"q_downext", "q_downext", 0, 0},
      {"SB_1_grid", "sb1.grd", 0, 0},
      {"MeanThetaInRootZone", "MeanThetaInRootZone", 0, 0},
      {"GWTableExtern", "GWTableExtern", 0, 0},
      {"Balance", "Balance", 0, 0},
      {"SB_2_grid", "sb2.grd", 0, 0},
      {"macropore_infiltration", "macro.grd", 0, 0},
      {"ROOTgrid", "root.grd", 0, 0},
      {"groundwater_recharge", "gwn.grd", 0, 0},
      {"Capillar_Uprise", "uprise.grd", 0, 0},
      {"Percolation", "percol.grd", 0, 0},
      {"directflow", "qd.grd", 0, 0},
      {"interflow", "qi.grd", 0, 0},
      {"infiltration_excess", "infex.grd", 0, 0},
      {"total_infiltration", "total_infiltration", 0, 0},
      {"infiltration_saturation", "satt.grd", 0, 0},
      {"theta", "theta.stk", 3, world_->soils[1].ThetaFromSuction(1, 1.0)},
      {"hydraulic_heads", "hh.stk", 3, NAN},
      {"geodetic_heads", "hgeo.stk", 3, 499.5},
      {"groundwater_distance", "gwstand.grd", 3, -1},
      {"groundwater_level", "gwlevel.grd", 3, 3},
      {"baseflow", "baseflow.grd", 3, 0},
  };
  for (const auto& c : cases) {
    const GridEntry* e = world_->Entry(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(*e->FileName, c.file) << c.name;
    EXPECT_EQ(e->WriteMode, c.write_mode) << c.name;
    if (!std::isnan(c.value)) {
      EXPECT_DOUBLE_EQ((*e->Data)[1][1], c.value) << c.name;
    }
  }
  EXPECT_EQ(world_->Entry("theta")->StackData, &m->Theta);
  EXPECT_EQ(world_->Entry("theta")->Levels, 4);
  // The slope in radians with pi as 3.141592653.
  EXPECT_DOUBLE_EQ((*world_->Entry("tangens_beta")->Data)[2][4], 45 * 3.141592653 / 180);
  // Without an irrigation table and the options none of their grids are made.
  for (const char* absent :
       {"irrigation_amounts", "Max_Pumping", "SBLOW_grid", "SBHIGH_grid", "ETR2ETP", "ponding_storage", "drainage_flow",
        "drainage_level", "ThawDepthTMod", "Soil_Temperature_Stack", "number_of_substeps", "river_infiltration"}) {
    EXPECT_EQ(world_->store.IndexOf(absent), 0) << absent;
  }
  // Registered one after another, state first.
  EXPECT_LT(world_->store.IndexOf("groundwater_distance"), world_->store.IndexOf("geodetic_heads"));
  EXPECT_LT(world_->store.IndexOf("hydraulic_heads"), world_->store.IndexOf("baseflow"));
  EXPECT_LT(world_->store.IndexOf("baseflow"), world_->store.IndexOf("q_down"));
}

TEST_F(UnsatzonSetUp, OptionsRequireTheirGridsAndAddTheirTags) {
  int line = SectionLineOf("ponding");
  std::string text = SectionWithLine(line, "1");
  text.replace(text.find("0                      drainage"), 1, "1");
  text.replace(text.find("0                      clay layer"), 1, "1");
  text.replace(text.find("0                      surface water"), 1, "2");
  Build(text);
  EXPECT_EQ(code_, 33);
  EXPECT_TRUE(Logged("max_ponding_storage not found in memory,\nThese data are needed within unsatzon_model"));

  world_->Add("max_ponding_storage", 0.02);
  world_->Add("drainage_depth", 0.8);
  world_->Add("drainage_distance", 10);
  world_->Add("clay_depth", 1);
  world_->Add("flow_times", 1);
  auto m = Build(text);
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(m->MethodTag, "+ft,+srf2,+dr,+cl,+po,");
  EXPECT_DOUBLE_EQ((*world_->Entry("max_ponding_storage")->Data)[1][1], 20) << "m to mm";
  EXPECT_EQ((*world_->Entry("drainage_level")->Data)[1][1], 2);
  EXPECT_EQ((*world_->Entry("ponding_storage")->Data)[1][1], 0);
  EXPECT_NE(m->StatisticsTable(unsatzonmodellklasse::kStatQDRAIN), nullptr);
  EXPECT_NE(m->StatisticsTable(unsatzonmodellklasse::kStatPOND), nullptr);
  EXPECT_TRUE(fs::exists(cwd_.Dir() / "pond.tab"));
}

// The clay layer's conductivity is checked only when the layer is on: m/s up to 0.01; in m/day
// or anything larger it stops the set-up naming the line.
TEST_F(UnsatzonSetUp, ClayLayerConductivityInMetresPerSecond) {
  const int line = SectionLineOf("k_sat of the clay");
  const struct {
    const char* clay_switch;
    const char* ksat;
    int code;
    const char* logged;  // "" for nothing about the clay layer
  } cases[] = {
      {"1", "1e-8", 33, ""},
      {"1", "0.01", 33, ""},
      {"0", "864", 0, ""},
      {"1", "0.0864", 17,
       "error in control file, [unsatzon_model]: the k_sat of the clay layer = 0.0864 lies above 0.01 (saturated "
       "hydraulic conductivity in m/s; no soil matrix conducts more than open gravel): the value looks like m/day "
       "(0.0864 m/day = 1e-06 m/s); write the conductivities in m/s (line "},
      {"1", "0", 17, "the k_sat of the clay layer = 0 is not greater than 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ksat);
    capture_.console.str("");
    std::string text = SectionWithLine(line, c.ksat);
    text.replace(text.find("0                      clay layer"), 1, c.clay_switch);
    Build(text);
    // Without "clay_depth" a clay layer that passes stops later, at its grid (33).
    EXPECT_EQ(code_, c.code) << capture_.Text();
    if (*c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << capture_.Text();
    } else {
      EXPECT_FALSE(Logged("k_sat of the clay layer")) << capture_.Text();
    }
  }
}

TEST(SoilColumnInitialState, RootZoneWaterContent) {
  SoilTypeRecord soil;
  soil.thickness = {0.5, 0.5, 0.5, 0.5, 0.5};
  const double theta[] = {0.4, 0.4, 0.3, 0.2, 0.1};
  const struct {
    double depth, expected;
  } cases[] = {
      {0, 0.4},
      {-1, 0.4},
      {0.25, 0.4},
      {0.75, (0.4 * 0.5 + 0.3 * 0.25) / 0.75},
      {2.0 - 1e-8, (0.2 + 0.15 + 0.1 + 0.05 - 0.1 * 1e-8) / (2.0 - 1e-8)},
      // 9999: the whole column less 1e-8 m, divided by that depth (not by 9999).
      {9999, (0.2 + 0.15 + 0.1 + 0.05 - 0.1 * 1e-8) / (2.0 - 1e-8)},
      {3, (0.2 + 0.15 + 0.1 + 0.05 - 0.1 * 1e-8) / (2.0 - 1e-8)},
  };
  for (const auto& c : cases) EXPECT_NEAR(RootZoneTheta(soil, 4, theta, c.depth), c.expected, 1e-12) << c.depth;
}

TEST_F(UnsatzonSetUp, PointFileAndStatisticsHeaders) {
  auto m = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(ReadText(cwd_.Dir() / "theta.txt"), "YY\tMM\tDD\tHH\ttheta[2][3][1]\t[2]\t[3]\t[4]\n");
  EXPECT_EQ(ReadText(cwd_.Dir() / "hhyd.txt"), "YY\tMM\tDD\tHH\thhyd[2][3][1]\t[2]\t[3]\t[4]\n");
  EXPECT_EQ(ReadText(cwd_.Dir() / "qbottom.txt"), "YY\tMM\tDD\tHH\tq_bottom[2][3][1]\t[2]\t[3]\t[4]\n");
  EXPECT_EQ(ReadText(cwd_.Dir() / "interflow.txt"), "YY\tMM\tDD\tHH\tinterflow_per_layer[2][3][1]\t[2]\t[3]\t[4]\n");
  EXPECT_EQ(ReadText(cwd_.Dir() / "etr.txt"),
            "YY\tMM\tDD\tHH\tetr[2][3](etr[0] is evaporation from first layer)[0]\t[1]\t[2]\t[3]\t[4]\n");
  EXPECT_EQ(ReadText(cwd_.Dir() / "other.txt"),
            "YY\tMM\tDD\tHH\totherdata[2][3]QD\tQI\tDELTAGW/QB\tQINF\tGWIN\tGWEX\tGWN\tUPRISE\tPERCOL\tMACR\tQDRAIN\t"
            "ACT_POND\tINFEX\tGWST\tGWLEVEL\tROOT\tAlbedo\tRSE\tLAI_1\tVCF_1\tRSC_1\tRSI_1\tROOT_1\tZ0_1\n");
  // Buffers: 2097152 / (8 * 5 + 32) lines of L + 1 values, 2097152 / (8 * 25 + 32) of 6 nL + 19.
  EXPECT_EQ(m->PointBuffers[unsatzonmodellklasse::kPointTheta].Capacity, 29127);
  EXPECT_EQ(m->PointBuffers[unsatzonmodellklasse::kPointOtherData].Capacity, 9039);
  EXPECT_EQ(PointBuffer::CapacityFor(11), 17476);
  EXPECT_EQ(m->PointBuffers[unsatzonmodellklasse::kPointTemperature].Capacity, 0) << "heat model off";

  // Statistics table: zone columns in the second mode with the area fractions (1/8 each).
  std::string zones, fractions;
  for (int i = 1; i <= 8; ++i) {
    zones += "\t\"" + std::to_string(i) + "\"";
    fractions += "\t0.1250000";
  }
  EXPECT_EQ(ReadText(cwd_.Dir() / "qd.tab"), "YY\tMM\tDD\tHH" + zones +
                                                 "\ttot_average\ndirect discharge [mm per Zone] "
                                                 "(QD)_submodel:unsatzon_model\n--\t--\t--\t--" +
                                                 fractions + "\t1.0000\n");
  for (const char* table : {"gwstand.tab", "gwn.tab", "sb1.tab", "sb2.tab", "root.tab", "infex.tab", "qi.tab", "qb.tab",
                            "qg.tab", "macro.tab", "infilt.tab"}) {
    EXPECT_TRUE(fs::exists(cwd_.Dir() / table)) << table;
  }
  for (const char* table : {"qdrain.tab", "pond.tab", "gwin.tab", "gwex.tab"}) {
    EXPECT_FALSE(fs::exists(cwd_.Dir() / table)) << table;
  }
  EXPECT_NE(ReadText(cwd_.Dir() / "sb2.tab").find("abs. soil moisture 0..profile depth per zone _submodel:"),
            std::string::npos);
}

TEST_F(UnsatzonSetUp, StartOfRunReport) {
  auto m = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  // Layers 1 and 2 at 1.0 and 0.5 m suction, 3 and 4 saturated, 0.5 m each.
  const SoilTypeRecord& soil = world_->soils[1];
  const double water_m = 0.5 * (soil.ThetaFromSuction(1, 1.0) + soil.ThetaFromSuction(2, 0.5) + 0.43 + 0.43);
  char expected[400];
  std::snprintf(expected, sizeof expected,
                "soil water content (for control point r=2 c=3) at model-start: %lf mm\n"
                "mean soil water content for all cells at model-start: %lf m^3/m^2\n"
                "mean soil water content for unglacierized or only partly unglacierized cells at model-start: %lf "
                "m^3/m^2\n"
                "mean soil water content for partly or completely glacierized cells at model-start: %lf m^3/m^2\n",
                1000 * water_m, water_m, water_m, 0.0);
  EXPECT_EQ(ReadText(cwd_.Dir() / "modell_0.log"), expected);
}

TEST(ImmobilisedTable, NameBesideTheSb2Table) {
  EXPECT_EQ(ImmobilisedTableName("sb2.txt"), "sb2_immo.txt");
  EXPECT_EQ(ImmobilisedTableName("a.b.c"), "a.b_immo.c");
  EXPECT_EQ(ImmobilisedTableName("sb2"), "sb2_immo");
  EXPECT_EQ(ImmobilisedTableName("./out/sb2"), "./out/sb2_immo");
}

TEST_F(UnsatzonSetUp, GlacierRecordsAndTheResizingTable) {
  Matrix& fraction = world_->Add("GlacierizedCells", 0);
  fraction[1][1] = 0.5;
  fraction[2][4] = 1;
  world_->Add("GlacierizedCellsOld", 0);
  world_->Add("GlacierMassBalance", 0);
  auto m = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  ASSERT_EQ(m->GlacierRecords.size(), 9u);
  EXPECT_TRUE(m->GlacierRecords[1].HasGlacier);
  EXPECT_EQ(m->GlacierRecords[1].FractionSum, 0.5);
  EXPECT_EQ(m->GlacierRecords[1].SoilCount, 0.5);
  EXPECT_FALSE(m->GlacierRecords[2].HasGlacier);
  EXPECT_EQ(m->GlacierRecords[2].SoilCount, 1);
  EXPECT_TRUE(m->GlacierRecords[8].HasGlacier);
  EXPECT_EQ(m->GlacierRecords[8].SoilCount, 0);
  EXPECT_NE(ReadText(cwd_.Dir() / "sb2_immo.tab")
                .find("immobilised or mobilised soil water by glacier resizing 0..profile depth per zone _submodel:"),
            std::string::npos);
}

}  // namespace

namespace {

TEST_F(UnsatzonSetUp, GridStoreEntriesAreSearchedAndReleased) {
  {
    auto m = BuildFixture();
    ASSERT_EQ(code_, 0);
    EXPECT_NE(world_->store.IndexOf("theta"), 0);
  }
  // Gone with the submodel: no entry points to its grids any more.
  EXPECT_EQ(world_->store.IndexOf("theta"), 0);
  EXPECT_EQ(world_->store.IndexOf("directflow"), 0);
  EXPECT_NE(world_->store.IndexOf("soil_types"), 0) << "the grids of others stay";

  // A full store stops the registration with code 12.
  for (int i = world_->store.FirstFreeIndex(); i < GridStore::kRefusedIndex; ++i) {
    world_->Publish(i, "filler" + std::to_string(i), &world_->Grid(0));
  }
  Build(ReadText(kUnsatzonFixture));
  EXPECT_EQ(code_, 12);
  EXPECT_TRUE(Logged("no more free grids in memeory, (max. 1000)!"));
}

}  // namespace

namespace {

// Every line of the section whose value is a number, spoiled in turn, stops with code 17 naming its
// own item: the labels in the order of the section (a word where a name belongs cannot fail).
TEST_F(UnsatzonSetUp, EveryNumericItemNamesItsOwnLabel) {
  std::vector<std::pair<int, std::string>> items = {
      {3, " methode of "},        {4, " surface water interaction parameter of "},
      {5, " pond parameter of "}, {6, " drainage parameter of "},
      {7, " clay parameter "},    {8, " k_sat. for clay  "},
      {9, " ini_gw_level  "},
  };
  const char* stats[] = {"QDRAIN", "GWSTAND", "GWN", "SB_1_", "SB_2_", "ROOT", "INFEX", "POND",
                         "QD",     "QI",      "QB",  "Qg",    "GWIN",  "GWEX", "MACRO", "INFILT"};
  int line = 10;
  for (const char* s : stats) items.emplace_back(line++, std::string("name of the ") + s + "statfiles in ");
  const char* codes[] = {"Writegrid SB05-Grid in   ",
                         "Writegrid SB1_-Grid in   ",
                         "Writegrid WURZ-Grid in   ",
                         "Writecode Theta in ",
                         "Writecode hh in ",
                         "Writecode hgeo  in ",
                         "Writecode qunten in ",
                         "Writegrid GWSTAND-Grid in   ",
                         "Writegrid GWtheta-Grid in   ",
                         "Writegrid GWN-Grid in   ",
                         "Writegrid GWLEVEL-Grid in   ",
                         "Writegrid QDRAIN-Grid in   ",
                         "Writegrid Satt-Merker in ",
                         "Writegrid INFEX in ",
                         "Writegrid QD-Grid in   ",
                         "Writegrid QI-Grid in   ",
                         "Writegrid DELTAGW-Grid in   ",
                         "Writegrid GWIN-Grid in   ",
                         "Writegrid GWEX-Grid in   ",
                         "Writegrid POND-Grid in   ",
                         "Writegrid GWN-Uprise-Grid in   ",
                         "Writegrid GWN-PERCOL-Grid in   ",
                         "Writegrid MACROPORE-Infiltration-Grid in   ",
                         "Writegrid IRRIG-Grid in   "};
  for (const char* c : codes) {
    items.emplace_back(line + 1, c);
    line += 2;
  }
  items.emplace_back(line, "control_row/column for control point in ");
  items.emplace_back(line + 14, "read control parameter for storage grids for ");
  ASSERT_EQ(SectionLineOf("control point"), line);
  ASSERT_EQ(SectionLineOf("read mode"), line + 14);

  for (const auto& [n, label] : items) {
    capture_.console.str("");
    Build(SectionWithLine(n, "x"));
    EXPECT_EQ(code_, 17) << n;
    EXPECT_TRUE(Logged("error in control file, " + label + "; unsatzon_modelnot found!\n"))
        << "line " << n << " " << label << "\n"
        << capture_.Text();
  }
}

}  // namespace

namespace {

// With an irrigation table: the root-zone water content of land-use layer 1 (root depth 0.4 m within
// layer 1), its suction, the water contents of the rule thresholds in layer 2 (method 4 takes the
// wet threshold from the land use), and the grids of irrigation.
TEST_F(UnsatzonSetUp, IrrigationTableAddsRootZoneAndThresholdGrids) {
  IrrigationTable rules(3);
  rules[0].code = 2;
  rules[1] = IrrigationRule{};
  rules[1].code = 1;
  rules[1].method = IrrigationRule::kSuctionDemand;
  rules[1].psi_dry = 5;
  rules[1].psi_wet = 1;
  rules[2].code = 2;
  rules[2].method = IrrigationRule::kEtRatioDemand;
  rules[2].psi_dry = 4;
  rules[2].psi_wet = 1;
  std::vector<LanduseRecord> landuse(2);
  landuse[1].HReduDry = 3;
  world_->settings.IrrigationRules = &rules;
  world_->settings.LanduseTable = &landuse;
  Matrix& codes = world_->Add("irrigation_codes", 1);
  codes[2][1] = 2;
  codes[2][2] = UnsatzonWorld::N;

  auto m = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  const SoilTypeRecord& soil = world_->soils[1];
  const double theta1 = soil.ThetaFromSuction(1, 1.0);
  const auto at = [&](const char* name, long r, long c) { return (*world_->Entry(name)->Data)[r][c]; };
  EXPECT_DOUBLE_EQ(at("SB_1_grid", 1, 1), theta1) << "the root zone lies within layer 1";
  EXPECT_DOUBLE_EQ(at("MeanThetaInRootZone", 1, 1), soil.SuctionFromTheta(1, theta1));
  EXPECT_DOUBLE_EQ(at("SBLOW_grid", 1, 1), soil.ThetaFromSuction(2, 5));
  EXPECT_DOUBLE_EQ(at("SBHIGH_grid", 1, 1), soil.ThetaFromSuction(2, 1));
  EXPECT_DOUBLE_EQ(at("SBLOW_grid", 2, 1), soil.ThetaFromSuction(2, 4));
  EXPECT_DOUBLE_EQ(at("SBHIGH_grid", 2, 1), soil.ThetaFromSuction(2, 3)) << "HReduDry of the land use";
  EXPECT_EQ(at("SBLOW_grid", 2, 2), UnsatzonWorld::N) << "no irrigation code";
  EXPECT_EQ(at("ETR2ETP", 1, 1), 1);
  EXPECT_TRUE(m->OwnsETR2ETP);
  EXPECT_EQ(at("irrigation_amounts", 1, 1), 0);
  EXPECT_EQ(*world_->Entry("irrigation_amounts")->FileName, "irrig.grd");
  EXPECT_EQ(at("Max_Pumping", 1, 1), 0);
  EXPECT_EQ(m->MethodTag, "+ir,");

  // An "ETR2ETP" of another component is taken as it is.
  NewWorld();
  world_->settings.IrrigationRules = &rules;
  world_->settings.LanduseTable = &landuse;
  world_->Add("irrigation_codes", 1);
  Matrix& ratio = world_->Add("ETR2ETP", 0.5);
  auto n = BuildFixture();
  ASSERT_EQ(code_, 0) << capture_.Text();
  EXPECT_EQ(n->ETR2ETP, &ratio);
  EXPECT_FALSE(n->OwnsETR2ETP);
}

// The pumpable groundwater is computed in the cells whose rule takes groundwater, the only cells
// the irrigation reads it in; other cells keep what they hold, and without a groundwater rule
// nothing is computed.
TEST_F(UnsatzonSetUp, MaxPumpingOnlyWhereARuleTakesGroundwater) {
  constexpr double kHeld = 777;  // what the grid holds before
  const struct {
    int origin_of_rule1, origin_of_rule2;
    bool computed_rule1, computed_rule2;
  } cases[] = {
      {2, 2, false, false},  // surface water only
      {1, 2, true, false},
      {2, 1, false, true},
      {1, 1, true, true},
  };
  for (const auto& c : cases) {
    NewWorld();
    IrrigationTable rules(3);
    for (int r = 1; r <= 2; ++r) {
      rules[static_cast<std::size_t>(r)].code = r;
      rules[static_cast<std::size_t>(r)].method = IrrigationRule::kSuctionDemand;
      rules[static_cast<std::size_t>(r)].psi_dry = 5;
      rules[static_cast<std::size_t>(r)].psi_wet = 1;
    }
    rules[1].origin = c.origin_of_rule1;
    rules[2].origin = c.origin_of_rule2;
    std::vector<LanduseRecord> landuse(2);
    world_->settings.IrrigationRules = &rules;
    world_->settings.LanduseTable = &landuse;
    Matrix& codes = world_->Add("irrigation_codes", 1);
    codes[2][1] = 2;
    codes[2][2] = UnsatzonWorld::N;
    auto m = BuildFixture();
    ASSERT_EQ(code_, 0) << capture_.Text();
    Matrix& pumping = *world_->Entry("Max_Pumping")->Data;
    for (long r = 1; r <= UnsatzonWorld::kRows; ++r) {
      for (long col = 1; col <= UnsatzonWorld::kColumns; ++col) pumping[r][col] = kHeld;
    }
    m->UpdateMaxPumping();
    const auto computed = [&](long r, long col) {
      return ExternalGroundwaterTable::PumpableWater_mm(world_->soils[1], static_cast<int>(m->GroundwaterLevel[r][col]));
    };
    EXPECT_EQ(pumping[1][1], c.computed_rule1 ? computed(1, 1) : kHeld)
        << "rule 1, origins " << c.origin_of_rule1 << " " << c.origin_of_rule2;
    EXPECT_EQ(pumping[2][1], c.computed_rule2 ? computed(2, 1) : kHeld)
        << "rule 2, origins " << c.origin_of_rule1 << " " << c.origin_of_rule2;
    EXPECT_EQ(pumping[2][2], kHeld) << "no irrigation code";
  }
}

}  // namespace

}  // namespace unsatzon_setup_test
