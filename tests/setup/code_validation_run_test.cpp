#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "setup/defaultini.h"
#include "setup_test_support.h"
#include "temp_dir.h"

namespace code_validation_run_test {

// The fixture (tests/fixtures/validation) lies on the domain of tests/fixtures/domain, 5 x 5
// cells, of which 11 belong to the domain:
//   -  x  x  -  -
//   x  x  x  x  -
//   -  x  x  x  x
//   -  -  -  x  -
//   -  -  -  -  -
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(FLUMO_FIXTURES) / "validation";
constexpr double N = -9999;
using Rows = std::vector<std::vector<double>>;

std::string BaseControl() { return ReadFile(kFixtures / "codes.ini"); }

const char* const kMultilayer =
    "2\n"
    "7 meadow_under_forest { Landuse_Layers = 10, 20; }\n"
    "5 open_meadow { Landuse_Layers = 20, -9999; }\n";

Rows RowsOf(const Matrix& m) {
  Rows rows(5, std::vector<double>(5));
  for (long i = 1; i <= 5; ++i)
    for (long j = 1; j <= 5; ++j) rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = m[i][j];
  return rows;
}

// The start-up sequence of the set-up object over a control text, in a fresh working directory
// holding the fixture's grids.
struct SetupRun {
  SetupRun(const std::string& name, const std::string& control) : cwd(name) {
    std::filesystem::copy(kFixtures / "grids", cwd.Dir() / "grids");
    WriteFile(cwd.Dir() / "control.ini", control);
    log = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console);
    int out = -1;
    setup = std::make_unique<defaultini>(out, log.get(), "control.ini", &registry, OutputRegistry::kCapacity,
                                         defaultini::kModelVariant, &store);
    EXPECT_EQ(out, 0);
    for (bool done = false; !done;) setup->InitStep(done);
  }
  ~SetupRun() {
    if (setup) setup->Release();
  }
  Rows Grid(const std::string& name) {
    const int index = store.IndexOf(name);
    EXPECT_GT(index, 0) << name;
    return index > 0 && store[index].Data ? RowsOf(*store[index].Data) : Rows{};
  }

  ScopedTestCwd cwd;
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
  GridStore store;
  OutputRegistry registry;
  std::unique_ptr<defaultini> setup;
};

// Each text must follow the previous one in text.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    at = found + part.size();
  }
}

}  // namespace

TEST(CodeValidationRun, CodeGridsHoldTableIndicesAfterStartUp) {
  SetupRun run("codes_start_up", BaseControl());
  ExpectInOrder(
      run.console.str(),
      {"1.: checking codes in land use grid\n", "2.:replacing codes in land use grid grids/landuse.asc\n",
       "20 replaced by 1 ...\n10 replaced by 2 ...\n", "check_irrig_Codes\n1.: checking codes in irrigation grid\n",
       "2.:replacing codes in irrigation grid grids/irrigation.asc\n",
       "13 replaced by 1 ...\n14 replaced by 2 ...\n...ok\n", "check_SOIL_Codes...\n1.: checking soil type codes\n",
       "2.:replacing soil type codes grids/soil.asc\n",
       "10 replaced by 1 ...\n20 replaced by 2 ...\n30 replaced by 3 ...\n...ok\n"});
  // Outside the domain an unknown code (99) stays, a known one (10) is renumbered.
  EXPECT_EQ(run.Grid("soil_types"),
            (Rows{{N, 2, 2, 99, N}, {2, 2, 3, 3, 1}, {N, 3, 3, 3, 2}, {N, N, N, 3, N}, {N, N, N, N, N}}));
  // Without a multilayer table the one land-use layer goes on under the name "landuse1".
  EXPECT_EQ(run.Grid("landuse1"),
            (Rows{{N, 2, 2, N, N}, {2, 1, 1, 2, N}, {N, 1, 1, 2, 2}, {N, N, N, 1, N}, {N, N, N, N, N}}));
  // 0 and -5 mean no irrigation and stay.
  EXPECT_EQ(run.Grid("irrigation_codes"),
            (Rows{{N, 0, 1, 2, N}, {-5, 1, 2, 0, N}, {N, 0, 0, 1, 2}, {N, N, N, 2, N}, {N, N, N, N, N}}));
  EXPECT_EQ(run.setup->SoilTypeGrid(), run.store[run.store.IndexOf("soil_types")].Data);
  EXPECT_EQ(run.setup->IrrigationCodeGrid(), run.store[run.store.IndexOf("irrigation_codes")].Data);
}

TEST(CodeValidationRun, MultilayerCodesAndLayerCodesAreRenumbered) {
  std::string control = WithSection(BaseControl(), "[multilayer_landuse]", kMultilayer);
  control = WithSection(control, "[standard_grids]", "2\ngrids/multilayer.asc landuse fillcode = 0\nalbedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2\n");
  SetupRun run("codes_multilayer", control);
  ExpectInOrder(run.console.str(), {"2.:replacing codes in land use grid grids/multilayer.asc\n",
                                    "7 replaced by 1 ...\n5 replaced by 2 ...\n",
                                    // land-use codes 20 and 10 are entries 1 and 2
                                    "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #2 from 20 to 1\n",
                                    "Code replacement in MultiLayer-Landuse 2: changed Layer-Code #1 from 20 to 1\n",
                                    "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 10 to 2\n"});
  EXPECT_EQ(run.Grid("landuse"),
            (Rows{{N, 2, 2, N, N}, {2, 1, 1, 2, N}, {N, 1, 1, 2, 2}, {N, N, N, 1, N}, {N, N, N, N, N}}));
  GeneralSettings handed;
  run.setup->HandOverSettings(handed);
  ASSERT_NE(handed.MultilayerLanduseTable, nullptr);
  const auto& table = *handed.MultilayerLanduseTable;
  EXPECT_EQ(table[1].LayerCodes, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(table[2].LayerCodes, (std::vector<int>{2, 1, -9999}));
}

TEST(CodeValidationRun, UnknownCodesStopTheRun) {
  struct Case {
    std::string name;
    std::string control;
    int code;
    std::string message;  // in the diagnostics file, line breaks as ";"
  };
  // The diagnostics file shows a run of dashes as "--".
  const std::string rule = "--";
  const std::string base = BaseControl();
  const std::string multilayer = WithSection(base, "[multilayer_landuse]", kMultilayer);
  const std::vector<Case> cases = {
      {"landuse", WithSection(base, "[standard_grids]", "1\ngrids/landuse_unknown.asc landuse fillcode = 0\n"), 31,
       ";" + rule +
           ";land use 99 in grid grids/landuse_unknown.asc (landuse);"
           "is not present in the land use table in the control file ;" +
           rule + ";;"},
      {"multilayer", multilayer, 311,
       ";" + rule +
           ";land use 10 in grid grids/landuse.asc (landuse);"
           "is not present in the multilayer-landuse-table in the control file ;" +
           rule + ";;"},
      {"layer code",
       WithSection(WithSection(base, "[multilayer_landuse]",
                               "2\n7 a { Landuse_Layers = 10, 40; }\n5 b { Landuse_Layers = 20, 10; }\n"),
                   "[standard_grids]", "2\ngrids/multilayer.asc landuse fillcode = 0\nalbedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2\n"),
       312,
       ";" + rule +
           ";Error: not all layer codes from landuse 7 from MultiLayer_Landuse-Table;are present in the "
           "landuse-table in the control file: Here, code 40 is missing.;"},
      {"first layer",
       WithSection(WithSection(base, "[multilayer_landuse]",
                               "2\n7 a { Landuse_Layers = 10, 20; }\n5 b { Landuse_Layers = -9999, 20; }\n"),
                   "[standard_grids]", "2\ngrids/multilayer.asc landuse fillcode = 0\nalbedo.asc albedo fillcode = 0 readcode = 0 defaultValue = 0.2\n"),
       312,
       ";;" + rule +
           ";Error: the first Layer code of each MultiLayer-Landuse Entry ;must be a valid entry (not 9999 or "
           "larger):;Here, line 2 contains -9999 as first layer code.;"},
      // 12 is a soil code, 12.7 is none.
      {"soil fraction",
       WithSection(WithSection(base, "[standard_grids]", "1\ngrids/soil_fraction.asc soil_types fillcode = 0\n"),
                   "[soil_table]",
                   "3\n12  loam  25 35 0.00001 300 1  0.43 0.078 3.6 1.56  10 0.5  1000 0.5\n"
                   "20  sand  20 30 0.0001  200 1  0.43 0.045 14.5 2.68 10 0.5  800  0.8\n"
                   "30  clay  25 35 0.00001 300 1  0.43 0.078 3.6 1.56  10 0.5  1000 0.5\n"),
       32,
       ";" + rule +
           ";soil type 12.7 in grid grids/soil_fraction.asc (soil_types);"
           "is not present in the control file ;" +
           rule + ";;"},
      {"irrigation",
       WithSection(base, "[standard_grids]", "1\ngrids/irrigation_unknown.asc irrigation_codes fillcode = 0\n"), 31,
       ";" + rule +
           ";irrigation type 15 in grid grids/irrigation_unknown.asc (irrigation_codes);"
           "is not present in the irrigation table in the control file ;" +
           rule + ";;"},
  };
  for (const Case& c : cases) {
    const auto dir = FreshDir("codes_unknown");
    std::filesystem::copy(kFixtures / "grids", dir / "grids");
    WriteFile(dir / "control.ini", c.control);
    const FlumoRun r = RunFlumo(dir, "control.ini");
    EXPECT_EQ(r.exit_status, c.code > 255 ? 255 : c.code) << c.name << "\n" << r.console;  // 311: 255
    EXPECT_NE(r.console.find("Program aborted with exit code " + std::to_string(c.code)), std::string::npos)
        << c.name << "\n"
        << r.console;
    const std::string xml = r.File("Flumo_Diag.xml");
    EXPECT_NE(xml.find("<line level=\"0\" description= \"" + c.message), std::string::npos) << c.name << "\n" << xml;
  }
}

}  // namespace code_validation_run_test
