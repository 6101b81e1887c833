#include "setup/soil_table_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/model_object.h"
#include "framework/unjudged_numbers.h"

namespace soil_table_reader_test {

namespace {

// A logger whose console copy is kept for the test; the XML file goes to the temp directory.
struct CapturedLog {
  explicit CapturedLog(const std::string& name)
      : xml(std::filesystem::temp_directory_path() / ("flumo_soil_" + name + ".xml")),
        log(std::make_unique<DiagnosticsLog>(xml.string(), DIAG_DEBUG, console)) {}
  std::string Xml() {
    log->Close();
    std::ifstream in(xml);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::ostringstream console;
  std::filesystem::path xml;
  std::unique_ptr<DiagnosticsLog> log;
};

std::string Fixture(const std::string& name) { return std::string(FLUMO_FIXTURES) + "/soil/" + name; }

// The integer code an action throws, 0 when it returns.
int ThrownCode(const std::function<void()>& action) {
  try {
    action();
  } catch (int code) {
    return code;
  }
  return 0;
}

// The code one entry of the table stops with (0: read), in its block or its one-line form.
int ParseEntry(SoilTableReader& reader, const std::string& text, bool block, SoilTypeRecord& record) {
  return ThrownCode([&] {
    if (block) {
      reader.ParseBlockEntry(text, record);
    } else {
      reader.ParseLegacyEntry(text, record);
    }
  });
}

SoilTable ReadFixture(CapturedLog& log, const std::string& name) {
  modelobject owner(log.log.get(), Fixture(name));
  owner.ModuleName = "defaults";
  return SoilTableReader(log.log.get()).ReadSoilTable(owner);
}

// Per-layer list from index 0 to the last layer.
using Layers = std::vector<double>;

void ExpectLayers(const std::vector<double>& got, const Layers& expected, const char* what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], expected[i], 1e-14 * std::fabs(expected[i])) << what << " " << i;
}

TEST(SoilTableReader, ReadsLegacyEntriesWithReducedConductivities) {
  CapturedLog log("legacy");
  const SoilTable table = ReadFixture(log, "legacy.ini");
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].code, 2);
  EXPECT_EQ(table[0].LayerCount, 0);
  const SoilTypeRecord& loam = table[1];
  EXPECT_EQ(loam.code, 1);
  EXPECT_EQ(loam.name, "loam");
  EXPECT_EQ(loam.method, 1);
  EXPECT_EQ(loam.LayerCount, 10);
  EXPECT_EQ(loam.HorizonCount, 0);
  EXPECT_DOUBLE_EQ(loam.FCapRange, 0.1);
  EXPECT_EQ(loam.maxratio, 1000);
  EXPECT_EQ(loam.KRecessionLegacy, 0.5);
  const double k = 0.00001, r = 0.5;
  // Layers 3 to 5 are reduced with the depths 0.75, 1.25 and 1.75 m; below 2 m the
  // conductivity of layer 5 holds.
  const double k5 = k * std::pow(r, 1.75);
  ExpectLayers(loam.ksat,
               {k * std::pow(r, 0.025), k * std::pow(r, 0.025), k * std::pow(r, 0.25), k * std::pow(r, 0.75),
                k * std::pow(r, 1.25), k5, k5, k5, k5, k5, k5},
               "ksat");
  ExpectLayers(loam.thickness, {0.5, 0.05, 0.45, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, "thickness");
  EXPECT_NEAR(loam.TotalThickness, 4.5, 1e-12);
  EXPECT_DOUBLE_EQ(loam.Par_m[3], 1 - 1 / 1.56);
  EXPECT_EQ(loam.Par_tau[10], 0.5);
  EXPECT_EQ(loam.alpha[0], 3.6);
  EXPECT_EQ(loam.ThetaTable.size(), 11u);
  EXPECT_EQ(loam.LiquidSaturationTable[10].size(), 1001u);
  EXPECT_EQ(table[2].name, "sand");
  EXPECT_EQ(table[2].ksat_topmodel, 0.0001);
  EXPECT_EQ(log.console.str(), "");
}

TEST(SoilTableReader, ReadsBlockEntriesWithEveryKeyAndTheirDefaults) {
  CapturedLog log("mixed");
  const SoilTable table = ReadFixture(log, "mixed.ini");
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0].code, 3);

  const SoilTypeRecord& a = table[1];
  EXPECT_EQ(a.code, 10);
  EXPECT_EQ(a.name, "loam_horizons");
  EXPECT_EQ(a.HorizonCount, 2);
  EXPECT_EQ(a.LayersPerHorizon, (std::vector<int>{5, 2, 3}));
  EXPECT_EQ(a.LayerCount, 5);
  ExpectLayers(a.thickness, {0.2, 0.2, 0.2, 0.6, 0.6, 0.6}, "thickness");
  EXPECT_NEAR(a.TotalThickness, 2.2, 1e-12);
  EXPECT_EQ(a.ThicknessScaling, 2);
  EXPECT_EQ(a.EvapMaxDepth, 0.15);
  // Middle depths 0.1, 0.3, 0.7 and 1.3 m below the surface: layers 1 to 3 lie above
  // MaxInterflowDepth 1 m and are reduced with the depth below the top of their horizon.
  // ksat_topmodel, written after ksat, does not change the layer conductivities.
  ExpectLayers(a.ksat,
               {1e-5, 1e-5 * std::pow(0.5, 0.1), 1e-5 * std::pow(0.5, 0.3), 5e-6 * std::pow(0.8, 0.3), 5e-6, 5e-6},
               "ksat");
  ExpectLayers(a.theta_sat, {0.43, 0.43, 0.43, 0.40, 0.40, 0.40}, "theta_sat");
  ExpectLayers(a.Par_m, {1 - 1 / 1.56, 1 - 1 / 1.56, 1 - 1 / 1.56, 1 - 1 / 1.4, 1 - 1 / 1.4, 1 - 1 / 1.4}, "Par_m");
  ExpectLayers(a.Par_tau, Layers(6, 0.4), "Par_tau");
  ExpectLayers(a.k_recession, {0.5, 0.5, 0.5, 0.8, 0.8, 0.8}, "k_recession");
  ExpectLayers(a.DryHeatCapacity, {800, 800, 800, 900, 900, 900}, "DryHeatCapacity");
  ExpectLayers(a.DryDensity, {1500, 1500, 1500, 1600, 1600, 1600}, "DryDensity");
  ExpectLayers(a.DryThermalConduct, Layers(6, 0.3), "DryThermalConduct");
  EXPECT_DOUBLE_EQ(a.PMacroThresh, 1e-5);
  EXPECT_DOUBLE_EQ(a.MacroCapacity, 2e-5);
  EXPECT_EQ(a.CapacityRedu, 0.5);
  EXPECT_EQ(a.MacroDepth, 0.8);
  EXPECT_EQ(a.KMinFrozenSoil, 0);
  EXPECT_EQ(a.KMinFrozenSoilLog, -27.631);
  EXPECT_EQ(a.maxratio, 500);
  EXPECT_EQ(a.FCap, 20);
  EXPECT_EQ(a.mSB, 40);
  EXPECT_DOUBLE_EQ(a.FCapRange, 0.2);
  EXPECT_EQ(a.ksat_topmodel, 0.00002);
  EXPECT_EQ(a.suction, 250);
  EXPECT_EQ(a.MaxInterflowDepth, 1.0);
  EXPECT_EQ(a.GrainSizeDist, (std::array<double, 7>{0.5, 0.3, 0.2, 0, 0, 0, 0}));
  EXPECT_EQ(a.SU_PAR, (std::array<double, 11>{0, 0, 0, 4.5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(a.KTableSize, 30);
  EXPECT_EQ(a.ThetaTable[4][0], 0.40);

  const SoilTypeRecord& d = table[2];
  EXPECT_EQ(d.code, 20);
  EXPECT_EQ(d.HorizonCount, 1);
  ExpectLayers(d.ksat, Layers(6, 0.0001), "defaults ksat");
  EXPECT_EQ(d.EvapMaxDepth, 0.2);
  EXPECT_EQ(d.ThicknessScaling, 1);
  EXPECT_NEAR(d.TotalThickness, 1.0, 1e-12);
  EXPECT_EQ(d.GrainSizeDist, (std::array<double, 7>{0.3333, 0.3333, 0.3334, 0, 0, 0, 0}));
  EXPECT_EQ(d.SU_PAR, (std::array<double, 11>{}));
  ExpectLayers(d.Par_tau, Layers(6, 0.5), "defaults Par_tau");
  ExpectLayers(d.k_recession, Layers(6, 1.0), "defaults k_recession");
  ExpectLayers(d.DryDensity, Layers(6, -1.0), "defaults DryDensity");
  EXPECT_DOUBLE_EQ(d.PMacroThresh, 1000 / 3600000.0);
  EXPECT_EQ(d.MacroCapacity, 0);
  EXPECT_EQ(d.CapacityRedu, 1);
  EXPECT_EQ(d.MacroDepth, 1);
  EXPECT_EQ(d.KMinFrozenSoil, -1);
  EXPECT_EQ(d.KMinFrozenSoilLog, -20);
  EXPECT_EQ(d.maxratio, 1000);
  EXPECT_EQ(d.FCap, 25);
  EXPECT_EQ(d.mSB, 35);
  EXPECT_DOUBLE_EQ(d.FCapRange, 0.1);
  EXPECT_EQ(d.ksat_topmodel, 0.00001);
  EXPECT_EQ(d.suction, 300);
  EXPECT_DOUBLE_EQ(d.Par_m[5], 1 - 1 / 2.68);
  EXPECT_EQ(d.MaxInterflowDepth, 2);

  // A legacy soil among block soils, with sound values in the fields only blocks set.
  const SoilTypeRecord& s = table[3];
  EXPECT_EQ(s.code, 30);
  EXPECT_EQ(s.LayerCount, 5);
  ExpectLayers(s.thickness, {0.3, 0.05, 0.25, 0.3, 0.3, 0.3}, "legacy thickness");
  EXPECT_NEAR(s.TotalThickness, 1.2, 1e-12);
  EXPECT_EQ(s.ThicknessScaling, 1);
  EXPECT_EQ(s.MaxInterflowDepth, 2);
  EXPECT_EQ(s.SU_PAR, (std::array<double, 11>{}));
  ExpectLayers(s.k_recession, Layers(6, 0.6), "legacy k_recession");
  ExpectLayers(s.DryHeatCapacity, Layers(6, -1.0), "legacy DryHeatCapacity");
  EXPECT_EQ(s.PMacroThresh, 1);
  EXPECT_EQ(s.EvapMaxDepth, 0.1);

  EXPECT_EQ(log.console.str(), "Soil layers for landuse 10 will be scaled by a factor of 2\n");
  EXPECT_NE(
      log.Xml().find("<line level=\"3\" description= \"Soil layers for landuse 10 will be scaled by a factor of 2\"/>"),
      std::string::npos);
}

struct TableCase {
  const char* fixture;
  int code;
  std::string console;
};

// Every field whose numbers the reader parses is noted, and judging it by its row takes the note
// back: what is left of block and one-line entries are the fields without a row (the one-line
// entry's k and n under the block keys ksat and Par_n). Absent keys take defaults and are not noted.
TEST(SoilTableReader, FieldsReadWithoutARowStayNoted) {
  (void)UnjudgedNumbers::Take();
  CapturedLog log("fields");
  (void)ReadFixture(log, "mixed.ini");
  std::set<std::string> left;
  for (const std::string& note : UnjudgedNumbers::Take()) left.insert(note.substr(note.find(" field ") + 7));
  const std::set<std::string> without_a_row = {
      // block entries
      "layers", "Par_n", "ksat_topmodel", "ThicknessScaling", "GrainSizeDist", "SU_PAR03", "Par_tau", "k_recession",
      "PMacroThresh", "MacroCapacity", "CapacityRedu", "DryHeatCapacity", "DryDensity", "DryThermalConduct",
      "KMinFrozenSoil", "maxratio", "FCap", "mSB", "suction", "EvapMaxDepth",
      // the one-line entry's own fields
      "method", "number of layers"};
  EXPECT_EQ(left, without_a_row);
}

TEST(SoilTableReader, TableLevelCases) {
  const TableCase cases[] = {
      {"count_zero.ini", 0, ""},
      {"missing_section.ini", 17, "error in control file, [soil_table]; (EOF)not found!\n"},
      {"negative_count.ini", 30, "[soil_table]: the number of soil types must be 0 or more (here -2)\n"},
      {"layer_mismatch.ini", 30,
       "the numbers of soil layers has to be equal for all soil types\n(here: soil type 6: 4 layers, but soil type 5: "
       "5 "
       "layers)\n\n\n"},
      {"truncated_table.ini", 17, "error in control file, soil type 3 of 3 in [soil_table] ; (EOF)not found!\n"},
      {"unclosed_block.ini", 29,
       "[soil_table]: soil type entry 1 has no closing \"}\" before the end of the control file\n7 clay { method = "
       "MultipleHorizons;\n  layers = 3; ksat = 0.000001; theta_sat = 0.38; theta_res = 0.068; alpha = 0.8; Par_n = "
       "1.09; thickness = 0.3;\n\n"},
      {"legacy_method2.ini", 30,
       "error reading soil parameters for soil type 4: only old method 1 (van-Genuchten Parameter) is supported in "
       "Flumo newer than 6.4.\nUse the new soil type table format instead.\n"
       "soil table code 4: some values could not be read\n"
       "4  clay  25 35 0.00001 300 2  0.38 0.068 0.8 1.09  5 0.5  1000 0.5\n"},
      {"grainsize_sum.ini", 29,
       "Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0\n soil type: 8\n{\n"
       "  method = MultipleHorizons; layers = 3; ksat = 0.001; theta_sat = 0.4; theta_res = 0.03; alpha = 15; Par_n = "
       "3; thickness = 0.2;\n  GrainSizeDist = 0.5 0.3 0.2 0.00011 0 0 0;\n}\n\n"
       "Soil table code 8: some values could not be read ([soil_table], line 3 of " +
           Fixture("grainsize_sum.ini") + ": \"8 gravel {\")\n{\n"
       "  method = MultipleHorizons; layers = 3; ksat = 0.001; theta_sat = 0.4; theta_res = 0.03; alpha = 15; Par_n = "
       "3; thickness = 0.2;\n  GrainSizeDist = 0.5 0.3 0.2 0.00011 0 0 0;\n}\n\n"},
  };
  for (const TableCase& c : cases) {
    CapturedLog log(c.fixture);
    SoilTable table;
    EXPECT_EQ(ThrownCode([&] { table = ReadFixture(log, c.fixture); }), c.code) << c.fixture;
    EXPECT_EQ(log.console.str(), c.console) << c.fixture;
    if (c.code == 0) {
      ASSERT_EQ(table.size(), 1u);
      EXPECT_EQ(table[0].code, 0);
    }
  }
}

// A value no soil has names the line of its entry in the control file; values only a few soils
// have give one WARNING for the table, naming each soil and its line, and the table is read.
TEST(SoilTableReader, ValuesOutOfRangeNameTheirLine) {
  const struct {
    const char* fixture;
    int code;
    std::vector<std::string> parts;  // of the console, in order
  } cases[] = {
      {"ksat_in_m_per_day.ini",
       30,
       {"soil type 2 (sand), all layers: ksat = 8.64 lies above 1", "looks like m/day (8.64 m/day = 0.0001 m/s)",
        "([soil_table], line 4 of " + Fixture("ksat_in_m_per_day.ini") + ": \"2  sand  20 30 8.64"}},
      {"unusual_values.ini",
       0,
       {"[soil_table] holds values few soils have, check their units:\n",
        "soil type 2 (gravel): ksat = 0.005 m/s lies above 0.001 m/s, the conductivity of coarse sand",
        "line 4 of " + Fixture("unusual_values.ini"),
        "soil type 3 (saprolite): the layers reach 30 m deep, deeper than 20 m", "line 5 of "}},
  };
  for (const auto& c : cases) {
    CapturedLog log(c.fixture);
    SoilTable table;
    EXPECT_EQ(ThrownCode([&] { table = ReadFixture(log, c.fixture); }), c.code) << c.fixture;
    const std::string console = log.console.str();
    std::size_t at = 0;
    for (const std::string& part : c.parts) {
      at = console.find(part, at);
      EXPECT_NE(at, std::string::npos) << c.fixture << ": " << part << "\n" << console;
      if (at == std::string::npos) break;
    }
    // The values were read: no summary says they could not be.
    EXPECT_EQ(console.find("could not be read"), std::string::npos) << console;
    if (c.code == 0) {
      EXPECT_EQ(table.size(), 4u);
      EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 3) << "one entry of three lines:\n" << console;
    }
  }
}

// A block entry of five layers of 0.25 m around the keys under test.
std::string Block(const std::string& keys) {
  return "12 test {\n method = MultipleHorizons; layers = 5; ksat = 0.0001; theta_sat = 0.4; theta_res = 0.05;\n"
         " alpha = 2; Par_n = 1.5; thickness = 0.25;\n" +
         keys + "\n}\n";
}

TEST(SoilTableReader, BlockEntryCases) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(const SoilTypeRecord&)> check;
  };
  const std::vector<Case> cases = {
      {"one ksat value for two horizons",
       "1 a { method = MultipleHorizons; layers = 2 3; ksat = 0.001; theta_sat = 0.4; theta_res = 0.05; alpha = 2; "
       "Par_n = 1.5; thickness = 0.25; MaxInterflowDepth = 0; }",
       [](const SoilTypeRecord& r) { ExpectLayers(r.ksat, Layers(6, 0.001), "ksat"); }},
      {"two ksat values for two horizons",
       "1 a { method = MultipleHorizons; layers = 2,3; ksat = 0.001 0.002; theta_sat = 0.4; theta_res = 0.05; "
       "alpha = 2; Par_n = 1.5; thickness = 0.25; MaxInterflowDepth = 0; }",
       [](const SoilTypeRecord& r) {
         ExpectLayers(r.ksat, {0.001, 0.001, 0.001, 0.002, 0.002, 0.002}, "ksat");
       }},
      {"ksat_topmodel before ksat",
       "1 a { method = MultipleHorizons; layers = 5; ksat_topmodel = 0.5; ksat = 0.001; theta_sat = 0.4; "
       "theta_res = 0.05; alpha = 2; Par_n = 1.5; thickness = 0.25; MaxInterflowDepth = 0; }",
       [](const SoilTypeRecord& r) {
         ExpectLayers(r.ksat, Layers(6, 0.001), "ksat");
         EXPECT_EQ(r.ksat_topmodel, 0.5);
       }},
      {"ksat list read from the last occurrence", Block("MaxInterflowDepth = 0; ksat = 0.003;"),
       [](const SoilTypeRecord& r) { ExpectLayers(r.ksat, Layers(6, 0.003), "ksat"); }},
      {"reduction down to MaxInterflowDepth", Block("MaxInterflowDepth = 0.375; k_recession = 0.5;"),
       [](const SoilTypeRecord& r) {
         ExpectLayers(r.ksat, {1e-4, 1e-4 * std::pow(0.5, 0.125), 1e-4 * std::pow(0.5, 0.375), 1e-4, 1e-4, 1e-4},
                      "ksat");
       }},
      {"reduction per horizon",
       "1 a { method = MultipleHorizons; layers = 2 1; ksat = 0.0001; theta_sat = 0.4; theta_res = 0.05; alpha = 2; "
       "Par_n = 1.5; thickness = 0.2 0.4; k_recession = 0.5 0.8; }",
       [](const SoilTypeRecord& r) {
         ExpectLayers(r.ksat, {1e-4, 1e-4 * std::pow(0.5, 0.1), 1e-4 * std::pow(0.5, 0.3), 1e-4 * std::pow(0.8, 0.2)},
                      "ksat");
       }},
      {"the highest conductivity and the deepest column", Block("ksat = 0.01; thickness = 10; layers = 5;"),
       [](const SoilTypeRecord& r) { EXPECT_EQ(r.TotalThickness, 50); }},
      {"depths at the bottom of the deepest column",
       Block("EvapMaxDepth = 1.25; MacroDepth = 50; MaxInterflowDepth = 50; thickness = 0.25;"),
       [](const SoilTypeRecord& r) { EXPECT_EQ(r.MacroDepth, 50); }},
      {"Par_n 2 gives Par_m 0.5", Block("Par_n = 2;"),
       [](const SoilTypeRecord& r) {
         ExpectLayers(r.Par_m, Layers(6, 0.5), "Par_m");
         EXPECT_EQ(r.KrelTable[1][1], 1.0);
       }},
      {"Par_m given", Block("Par_m = 0.3;"),
       [](const SoilTypeRecord& r) { ExpectLayers(r.Par_m, Layers(6, 0.3), "Par_m"); }},
      {"scaling 1 logs nothing", Block("ThicknessScaling = 1;"),
       [](const SoilTypeRecord& r) { EXPECT_NEAR(r.TotalThickness, 1.25, 1e-12); }},
      {"KMinFrozenSoil above 0", Block("KMinFrozenSoil = 0.001;"),
       [](const SoilTypeRecord& r) { EXPECT_EQ(r.KMinFrozenSoilLog, std::log(0.001)); }},
      {"grain sizes that sum to 1", Block("GrainSizeDist = 0.5 0.3 0.2 0 0 0 0;"),
       [](const SoilTypeRecord& r) { EXPECT_EQ(r.GrainSizeDist[2], 0.2); }},
      {"SU_PAR keys", Block("SU_PAR00 = 1; SU_PAR10 = 10;"),
       [](const SoilTypeRecord& r) {
         EXPECT_EQ(r.SU_PAR[0], 1);
         EXPECT_EQ(r.SU_PAR[10], 10);
       }},
  };
  for (const Case& c : cases) {
    CapturedLog log("block_case");
    SoilTypeRecord record(1);
    ASSERT_EQ(ThrownCode([&] { SoilTableReader(log.log.get()).ParseBlockEntry(c.text, record); }), 0)
        << c.what << "\n"
        << log.console.str();
    EXPECT_EQ(log.console.str(), "") << c.what;
    c.check(record);
  }
}

TEST(SoilTableReader, LegacyEntryWithTheThinnestLayers) {
  CapturedLog log("legacy_thin");
  SoilTypeRecord r(1);
  SoilTableReader(log.log.get()).ParseLegacyEntry("3 thin 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 2 0.1 1000 0.5", r);
  ExpectLayers(r.thickness, {0.1, 0.05, 0.05}, "thickness");
  EXPECT_EQ(r.LayerCount, 2);
}

struct MalformedCase {
  const char* what;
  bool block;
  std::string text;
  int code;
  std::string console;  // what the entry logs before its summary ("" for the summary alone)
  bool summary;
  // What the summary of a block entry names after "some values could not be read": the field and
  // its word ("" where the entry's own message named them).
  std::string unread = "";
};

TEST(SoilTableReader, MalformedEntriesStopWithTheirCodeAndQuoteTheEntry) {
  const std::string grain_text = Block("GrainSizeDist = 0 0.5 0.5 0 0 0 0;");
  const std::string grain_cut = grain_text.substr(grain_text.find('{'));
  const std::string negative_text = Block("GrainSizeDist = 0.5 0.6 -0.1 0 0 0 0;");
  const std::string negative_cut = negative_text.substr(negative_text.find('{'));
  const MalformedCase cases[] = {
      {"thickness below 0.1 m", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 5 0.09 1000 0.5", 30,
       "\nerror soil type 5:\nthickness of single layers (here 0.09 m)\nhas to be at minimum twice as thick as the\n"
       "thickness of the top layer (here 0.05 m)\n",
       true},
      // A field that cannot be read is named with its place in the row and its word.
      {"truncated line", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 5 0.5", 30,
       "soil table code 5: some values could not be read: field 14 (maxratio) is missing\n"
       "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 5 0.5\n",
       false},
      {"layer count not an integer", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 5.5 0.5 1000 0.5", 30,
       "soil table code 5: some values could not be read: field 12 (number of layers) holds \"5.5\", which is no "
       "whole number\n5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 5.5 0.5 1000 0.5\n",
       false},
      {"word for a number", false, "5 loam 25 35 abc 300 1 0.43 0.078 3.6 1.56 5 0.5 1000 0.5", 30,
       "soil table code 5: some values could not be read: field 5 (k) holds \"abc\", which is no number\n"
       "5 loam 25 35 abc 300 1 0.43 0.078 3.6 1.56 5 0.5 1000 0.5\n",
       false},
      {"typographic minus", false, "5 loam 25 35 1e\u22125 300 1 0.43 0.078 3.6 1.56 5 0.5 1000 0.5", 30,
       "field 5 (k) holds \"1e\u22125\", which is no number", false},
      {"empty line", false, "", 30, "soil table code 1: some values could not be read: field 1 (code) is missing\n\n",
       false},
      // A field too many would move every later value by one.
      {"a field too many", false, "5 loam 25 35 0.00001 300 1 0.43 0.43 0.078 3.6 1.56 5 0.5 1000 0.5", 30,
       "soil table code 5: the one-line entry holds 16 fields, not 15 (code, name, FCap, mSB, k, suction, method, "
       "theta_sat, theta_res, alpha, n, number of layers, thickness, maxratio, k_recession): a field too many moves "
       "every later value\n5 loam 25 35 0.00001 300 1 0.43 0.43 0.078 3.6 1.56 5 0.5 1000 0.5\n",
       false},
      {"one layer", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 1 0.5 1000 0.5", 30,
       "soil type 5: a one-line soil entry needs from 2 to 1000 layers (here 1)\n", true},
      // A million layers would allocate gigabytes of hydraulic tables before anything is checked.
      {"a million layers", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 1000000 0.5 1000 0.5", 30,
       "soil type 5: a one-line soil entry needs from 2 to 1000 layers (here 1000000)\n", true},
      {"no MultipleHorizons", true, "5 loam { method = Other; layers = 2; }\n", 29,
       "soil table definition method unknown { method = Other; layers = 2; }\n\n", false},
      {"no brace", true, "5 loam method = MultipleHorizons; layers = 5; }\n", 29, "", true,
       "the entry has no \"{\" after its code and name"},
      {"no code", true, "loam { method = MultipleHorizons; }\n", 29, "", true,
       "the code \"loam\" is no whole number"},
      {"missing ksat", true, "5 loam { method = MultipleHorizons; layers = 5; theta_sat = 0.4; }\n", 29, "", true,
       "the key \"ksat\" is missing"},
      {"missing thickness", true, Block("").replace(Block("").find("thickness"), 9, "thick_ness"), 29, "", true,
       "the key \"thickness\" is missing"},
      {"missing layers", true, Block("").replace(Block("").find("layers"), 6, "Layers"), 29, "", true,
       "the key \"layers\" is missing"},
      {"no layers at all", true, Block("layers = 0;"), 29,
       "soil type 12: \"layers\" must give every horizon 0 or more layers and the soil from 1 to 1000 layers\n", true},
      {"horizons of a million layers", true, Block("layers = 600000 600000;"), 29,
       "soil type 12: \"layers\" must give every horizon 0 or more layers and the soil from 1 to 1000 layers\n", true},
      {"negative layers", true, Block("layers = 3 -1;"), 29,
       "soil type 12: \"layers\" must give every horizon 0 or more layers and the soil from 1 to 1000 layers\n", true},
      {"ksat without a number", true, Block("ksat = ;"), 29, "soil type 12: no number could be read for \"ksat\"\n",
       true, "\"ksat\" holds no number"},
      {"optional key without a word that is a number", true, Block("FCap = none;"), 29, "", true,
       "\"FCap\" holds \"none\", which is no number"},
      // Every word of a value is one number: a unit glued to it, a second word that is none.
      {"a unit glued to a value", true, Block("ksat = 1e-5m/s;"), 29, "", true,
       "\"ksat\" holds \"1e-5m/s\", which is no number"},
      {"a word among the values of the horizons", true, Block("layers = 2 3; theta_sat = 0.4 loam;"), 29, "", true,
       "\"theta_sat\" holds \"loam\", which is no number"},
      {"a layer count that is no whole number", true, Block("layers = 2 3.5;"), 29, "", true,
       "\"layers\" holds \"3.5\", which is no whole number"},
      {"a comment after the last value", true, Block("MacroDepth = 0.5 # m;"), 0, "", false},
      {"sand fraction 0", true, grain_text, 29,
       "Grainsize distribution: fraction of sand must be > 0 \nsoil type: 12\n" + grain_cut + "\n", true},
      {"negative fraction", true, negative_text, 29,
       "Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil type: 12\n" +
           negative_cut + "\n",
       true},
      {"six fractions", true, Block("GrainSizeDist = 0.5 0.3 0.2 0 0 0;"), 29,
       "soil type 12: \"GrainSizeDist\" needs seven fractions (sand, silt, clay, stones1..4), found 6\n", true},
      // Values outside their physical range name the soil, the horizon and the value; the values
      // were read, so no summary says they could not be.
      {"porosity in percent", false, "5 loam 25 35 0.00001 300 1 43 0.078 3.6 1.56 5 0.5 1000 0.5", 30,
       "soil type 5 (loam), all layers: theta_sat = 43 lies outside 0 .. 1 (water content at saturation as a "
       "fraction of the volume, such as 0.43, not a percentage)\n",
       false},
      {"van Genuchten n of 1", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1 5 0.5 1000 0.5", 30,
       "soil type 5 (loam), all layers: Par_n = 1 is not greater than 1 (van Genuchten n)\n", false},
      {"porosity in percent in the second horizon", true, Block("layers = 2 3; theta_sat = 0.4 43;"), 29,
       "soil type 12 (test), horizon 2: theta_sat = 43 lies outside 0 .. 1 (water content at saturation as a "
       "fraction of the volume, such as 0.43, not a percentage)\n",
       false},
      {"negative residual water content", true, Block("theta_res = -0.1;"), 29,
       "soil type 12 (test), horizon 1: theta_res = -0.1 lies outside 0 .. 1 (residual water content as a fraction "
       "of the volume, not a percentage)\n",
       false},
      {"residual water content at saturation", true, Block("theta_res = 0.4;"), 29,
       "soil type 12 (test), horizon 1: theta_res = 0.4 is not below theta_sat (the residual water content must be "
       "smaller than theta_sat = 0.4)\n",
       false},
      {"conductivity 0", true, Block("ksat = 0;"), 29,
       "soil type 12 (test), horizon 1: ksat = 0 is not greater than 0 (saturated hydraulic conductivity, m/s)\n",
       false},
      {"negative alpha", true, Block("alpha = -2;"), 29,
       "soil type 12 (test), horizon 1: alpha = -2 is not greater than 0 (van Genuchten alpha, 1/m)\n", false},
      {"alpha in 1/mm", true, Block("alpha = 2000;"), 29,
       "soil type 12 (test), horizon 1: alpha = 2000 1/m lies above 1000 1/m", false},
      {"alpha of no soil", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 1e5 1.56 5 0.5 1000 0.5", 30,
       "soil type 5 (loam), all layers: alpha = 100000 1/m lies above 1000 1/m", false},
      {"layers of no thickness", true, Block("thickness = 0;"), 29,
       "soil type 12 (test), horizon 1: thickness = 0 is not greater than 0 (layer thickness, m)\n", false},
      // Values no porous medium or soil profile has in the table's unit name the likely slip.
      {"conductivity in m/day", false, "5 sand 25 35 8.64 300 1 0.43 0.078 3.6 1.56 5 0.5 1000 0.5", 30,
       "soil type 5 (sand), all layers: ksat = 8.64 lies above 1 (saturated hydraulic conductivity in m/s; no "
       "porous medium conducts more than clean open gravel): the value looks like m/day (8.64 m/day = 0.0001 m/s) "
       "or mm/h (8.64 mm/h = 2.4e-06 m/s); write the conductivities in m/s\n",
       false},
      {"conductivity in m/day in the second horizon", true, Block("layers = 2 3; ksat = 0.0001 8.64;"), 29,
       "soil type 12 (test), horizon 2: ksat = 8.64 lies above 1 (saturated hydraulic conductivity in m/s; no "
       "porous medium conducts more than clean open gravel): the value looks like m/day (8.64 m/day = 0.0001 m/s) "
       "or mm/h (8.64 mm/h = 2.4e-06 m/s); write the conductivities in m/s\n",
       false},
      {"conductivity of a sand in mm/h", true, Block("ksat = 500;"), 29,
       "soil type 12 (test), horizon 1: ksat = 500 lies above 1 (saturated hydraulic conductivity in m/s; no porous "
       "medium conducts more than clean open gravel): the value looks like mm/h (500 mm/h = 0.000138889 m/s); write "
       "the conductivities in m/s\n",
       false},
      // 36 m/day would be a coarse gravel's, 36 mm/h is a loam's.
      {"conductivity of a loam in mm/h", true, Block("ksat = 36;"), 29,
       "soil type 12 (test), horizon 1: ksat = 36 lies above 1 (saturated hydraulic conductivity in m/s; no porous "
       "medium conducts more than clean open gravel): the value looks like mm/h (36 mm/h = 1e-05 m/s); write the "
       "conductivities in m/s\n",
       false},
      {"conductivity in no unit of a soil", true, Block("ksat = 50000;"), 29,
       "soil type 12 (test), horizon 1: ksat = 50000 lies above 1 (saturated hydraulic conductivity in m/s; no porous "
       "medium conducts more than clean open gravel): write the conductivities in m/s\n",
       false},
      // Every horizon thicker than 10 m, the top one included, is the pattern of centimetres.
      {"layer thickness in cm", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 5 50 1000 0.5", 30,
       "soil type 5 (loam), all layers: thickness = 50 lies above 10 (thickness of a soil layer in m) in every "
       "horizon of the soil: no soil profile is made of such layers only; the value looks like centimetres (50 cm = "
       "0.5 m); write it in m\n",
       false},
      {"layer thicknesses in cm in both horizons", true, Block("layers = 2 3; thickness = 20 30;"), 29,
       "soil type 12 (test), every horizon: thickness = 20, 30 lie above 10 (thickness of a soil layer in m) in "
       "every horizon of the soil: no soil profile is made of such layers only; the values look like centimetres (20 "
       "cm = 0.2 m, 30 cm = 0.3 m); write them in m\n",
       false},
      {"layer thickness in mm", true, Block("thickness = 2500;"), 29,
       "soil type 12 (test), every horizon: thickness = 2500 lies above 10 (thickness of a soil layer in m) in every "
       "horizon of the soil: no soil profile is made of such layers only; write it in m\n",
       false},
      {"layers scaled too thick", true, Block("ThicknessScaling = 100;"), 29,
       "Soil layers for landuse 12 will be scaled by a factor of 100\n"
       "soil type 12 (test), every horizon (scaled by ThicknessScaling = 100): thickness = 25 lies above 10 "
       "(thickness of a soil layer in m) in every horizon of the soil: no soil profile is made of such layers only; "
       "the value looks like centimetres (25 cm = 0.25 m); write it in m\n",
       false},
      {"column deeper than any unsaturated zone", true, Block("layers = 200; thickness = 6;"), 29,
       "soil type 12 (test): the depth of the column (sum of the layer thicknesses) = 1200 lies above 1000 (a depth "
       "of a soil column in m; no unsaturated zone on earth reaches so deep): the value looks like centimetres (1200 "
       "cm = 12 m); write it in m\n",
       false},
      {"evaporation depth in cm", true, Block("EvapMaxDepth = 20;"), 29,
       "soil type 12 (test): EvapMaxDepth = 20 lies above 1.25, the depth of the soil column (m): the value looks like "
       "centimetres (20 cm = 0.2 m); write it in m\n",
       false},
      {"macropore depth in cm", true, Block("MacroDepth = 80;"), 29,
       "soil type 12 (test): MacroDepth = 80 lies above 50 (a depth of a soil column in m): the value looks like "
       "centimetres (80 cm = 0.8 m); write it in m\n",
       false},
      {"negative macropore depth", true, Block("MacroDepth = -1;"), 29,
       "soil type 12 (test): MacroDepth = -1 is not 0 or more (a depth below the soil surface, m)\n", false},
      {"interflow depth in cm", true, Block("MaxInterflowDepth = 200;"), 29,
       "soil type 12 (test): MaxInterflowDepth = 200 lies above 50 (a depth of a soil column in m): the value looks "
       "like centimetres (200 cm = 2 m); write it in m\n",
       false},
  };
  for (const MalformedCase& c : cases) {
    CapturedLog log("malformed");
    SoilTypeRecord record(1);
    SoilTableReader reader(log.log.get());
    const int code = ParseEntry(reader, c.text, c.block, record);
    EXPECT_EQ(code, c.code) << c.what;
    std::string expected = c.console;
    if (c.summary) {
      const std::size_t brace = c.text.find('{');
      const int shown = c.block ? (c.text.rfind("loam", 0) == 0 ? 1 : std::stoi(c.text)) : (c.text.empty() ? 1 : 5);
      expected +=
          c.block ? "Soil table code " + std::to_string(shown) + ": some values could not be read" +
                        (c.unread.empty() ? "" : ": " + c.unread) + "\n" +
                        (brace == std::string::npos ? c.text : c.text.substr(brace)) + "\n"
                  : "soil table code " + std::to_string(shown) + ": some values could not be read\n" + c.text + "\n";
    }
    // A text without a line end is a part of the message (the rest is the row's explanation).
    if (expected.ends_with('\n') || expected.empty()) {
      EXPECT_EQ(log.console.str(), expected) << c.what;
    } else {
      EXPECT_NE(log.console.str().find(expected), std::string::npos) << c.what << "\n" << log.console.str();
    }
  }
}

// Values a real basin's soils can hold are read: each is noted for the table's one WARNING with
// the reading a unit slip would have given, and nothing is logged while the entry is parsed.
TEST(SoilTableReader, ValuesSomeSoilsHoldAreNotedWithTheirOtherReading) {
  const struct {
    const char* what;
    bool block;
    std::string text;
    std::string noted;  // the text noted for the WARNING
  } cases[] = {
      {"gravel or karst", false, "5 gravel 25 35 0.02 300 1 0.43 0.078 3.6 1.56 5 0.5 1000 0.5",
       "soil type 5 (gravel): ksat = 0.02 m/s lies above 0.01 m/s, the conductivity of open gravel or karst, not of a "
       "soil matrix; read as m/day it would be 2.31481e-07 m/s"},
      {"a loam in m/day", false, "5 loam 25 35 0.864 300 1 0.43 0.078 3.6 1.56 5 0.5 1000 0.5",
       "soil type 5 (loam): ksat = 0.864 m/s lies above 0.01 m/s, the conductivity of open gravel or karst, not of a "
       "soil matrix; read as m/day it would be 1e-05 m/s"},
      {"a deep lowest horizon", true, Block("layers = 20 1; thickness = 0.05 20;"),
       "soil type 12 (test): layers of 20 m are thicker than 10 m, a deep horizon of a vadose zone; read as "
       "centimetres they would be 0.2 m; the layers reach 21 m deep, deeper than 20 m, a deep vadose zone or "
       "weathering profile; read as decimetres they would reach 2.1 m, as centimetres 0.21 m"},
      {"a vadose zone of 60 m", false, "5 loam 25 35 0.00001 300 1 0.43 0.078 3.6 1.56 31 2 1000 0.5",
       "soil type 5 (loam): the layers reach 60 m deep, deeper than 20 m, a deep vadose zone or weathering profile; "
       "read as decimetres they would reach 6 m, as centimetres 0.6 m"},
      {"a column of 6-m layers", true, Block("layers = 10; thickness = 6;"),
       "soil type 12 (test): the layers reach 60 m deep, deeper than 20 m"},
      // The hydraulic values by their rows' usual ranges.
      {"a porosity of peat", true, Block("theta_sat = 0.95;"),
       "soil type 12 (test), horizon 1: theta_sat = 0.95 lies above the usual 0.8"},
      {"a high residual water content", true, Block("theta_sat = 0.45; theta_res = 0.4;"),
       "soil type 12 (test), horizon 1: theta_res = 0.4 lies above the usual 0.3"},
      {"a conductivity below any clay's", true, Block("ksat = 1e-15;"),
       "soil type 12 (test), horizon 1: ksat = 1e-15 m/s lies below the usual 1e-11 m/s"},
      {"alpha in 1/cm", true, Block("alpha = 900;"), "soil type 12 (test), horizon 1: alpha = 900 1/m lies above"},
  };
  for (const auto& c : cases) {
    CapturedLog log("noted");
    SoilTypeRecord record(1);
    SoilTableReader reader(log.log.get());
    const int code = ParseEntry(reader, c.text, c.block, record);
    EXPECT_EQ(code, 0) << c.what << "\n" << log.console.str();
    EXPECT_EQ(log.console.str(), "") << c.what;
    ASSERT_EQ(reader.UnusualValues().size(), 1u) << c.what;
    EXPECT_TRUE(reader.UnusualValues().front().starts_with(c.noted)) << c.what << "\n"
                                                                     << reader.UnusualValues().front();
  }
}

}  // namespace

}  // namespace soil_table_reader_test
