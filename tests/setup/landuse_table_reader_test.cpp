#include "setup/landuse_table_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/log_capture.h"
#include "framework/model_object.h"
#include "framework/unjudged_numbers.h"
#include "setup/control_file_lines.h"
#include "setup/multilayer_landuse_table_reader.h"

namespace landuse_table_reader_test {

namespace {

std::string Fixture(const std::string& name) { return std::string(FLUMO_FIXTURES) + "/landuse/" + name; }

// The set-up object's part that the readers use: log, module name and control file.
struct SetupObject {
  LogCapture cap;
  modelobject setup;
  explicit SetupObject(const std::string& path) : setup(cap.log.get(), path) { setup.ModuleName = "defaults"; }
};

}  // namespace

TEST(LanduseTableReader, ReadsEveryEntryFormAndMethod) {
  SetupObject s(Fixture("tables.ctl"));
  std::vector<LanduseRecord> table;
  EXPECT_EQ(ReadLanduseTable(s.setup, 2, table), 7);
  ASSERT_EQ(table.size(), 7u);
  EXPECT_EQ(table[0].code, 6);
  const std::vector<int> codes = {10, 11, 12, 13, 14, 15};
  const std::vector<std::string> names = {"meadow", "forest", "beech", "oak", "crop", "larch"};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(table[i].method, i) << i;
    EXPECT_EQ(table[i].code, codes[i - 1]) << i;
    EXPECT_EQ(table[i].name, names[i - 1]) << i;
    EXPECT_EQ(table[i].FixPointCount, 4) << i;
  }
  EXPECT_EQ(table[1].RootDist, 1.5);
  EXPECT_EQ(table[1].HReduDry, -3.0);
  EXPECT_EQ(table[2].HReduDry, 3.45);
  EXPECT_EQ(table[2].SR_cultivation, 2);
  EXPECT_EQ(table[2].JulDays, (std::vector<int>{0, 1, 120, 240, 366}));
  EXPECT_EQ(table[3].DynamicFixPoint, 2);
  EXPECT_EQ(table[4].DP2_Offset_1, -3.4);
  EXPECT_EQ(table[5].ForcingThreshold, (std::vector<double>{-1, -1, 200, -1, -1}));
  EXPECT_EQ(table[5].SoilTillage, (std::vector<int>{-116, 100, 250}));
  EXPECT_EQ(table[6].DP4_SPSLF, 3);
  // Balance days of the whole table: the first positive value in table order; the one-line
  // entry counts with its reset day 1 and is passed over for the write day (0).
  EXPECT_EQ(table[0].JDVegetationResetForBalance, 1);
  EXPECT_EQ(table[0].JDVegetationWriteForBalance, 300);
  EXPECT_EQ(s.cap.Text(),
            "parameter \"DP2_Offset_1\" not found for land use 13; Using default of -3.4\n"
            "parameter \"DP2_Offset_2\" not found for land use 13; Using default of 12\n");
  // The reader leaves the control file after the table.
  std::string line;
  ASSERT_TRUE(ReadControlLine(s.setup.ControlFile(), line));
  EXPECT_EQ(line, "[soil_table]\n");
}

// Every field of an entry whose numbers the reader parses is noted, and judging it by its row takes
// the note back: what is left after a table of every entry form and method are the fields the
// reader takes without a row (keys absent from an entry, which take defaults, are never noted).
TEST(LanduseTableReader, FieldsReadWithoutARowStayNoted) {
  (void)UnjudgedNumbers::Take();
  SetupObject s(Fixture("tables.ctl"));
  std::vector<LanduseRecord> table;
  ReadLanduseTable(s.setup, 2, table);
  std::set<std::string> left;
  for (const std::string& note : UnjudgedNumbers::Take()) left.insert(note.substr(note.find(" field ") + 7));
  // The balance days and the phenology methods' own values have no row yet.
  const std::set<std::string> without_a_row = {
      "StartVegetationPeriodForBalance", "StopVegetationPeriodForBalance", "JDVegetationResetForBalance",
      "JDVegetationWriteForBalance", "F*", "DP1_t1_dorm", "DP1_T_Bf", "JDReset_TStart", "maxStartJDforDP1",
      "DP2_t0_dorm", "DP2_t1_dorm", "DP2_T_Bf", "DP2_T_Bc", "DP2_Par_a", "DP2_Par_b", "ForcingThreshold",
      "DP4_t0_dorm", "DP4_t1_dorm", "DP4_T0", "DP4_T1", "DP4_Par_a", "DP4_Par_b", "DP4_T_xylstop", "DP4_t_xs1",
      "DP4_SPSLF"};
  EXPECT_EQ(left, without_a_row);
}

TEST(LanduseTableReader, EmptyTableHoldsItsHeader) {
  SetupObject s(Fixture("empty_table.ctl"));
  std::vector<LanduseRecord> table;
  EXPECT_EQ(ReadLanduseTable(s.setup, 2, table), 1);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].code, 0);
  EXPECT_EQ(table[0].JDVegetationResetForBalance, 1);
  EXPECT_EQ(table[0].JDVegetationWriteForBalance, 365);
  std::vector<MultilayerLanduseRecord> layers(3);
  ReadMultilayerLanduseTable(s.setup, 2, layers);
  EXPECT_TRUE(layers.empty());
  EXPECT_TRUE(s.cap.Text().empty());
}

TEST(MultilayerLanduseTableReader, ReadsLayersAndDefaults) {
  SetupObject s(Fixture("tables.ctl"));
  std::vector<MultilayerLanduseRecord> table;
  ReadMultilayerLanduseTable(s.setup, 2, table);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].code, 2);
  EXPECT_EQ(table[1].code, 100);
  EXPECT_EQ(table[1].CodeAsRead, 100);
  EXPECT_EQ(table[1].name, "forest_over_meadow");
  EXPECT_EQ(table[1].LayerCodes, (std::vector<int>{2, 11, 10}));
  EXPECT_EQ(table[1].LayerCodesAsRead, table[1].LayerCodes);
  EXPECT_EQ(table[1].k_extinct, 0.5);
  EXPECT_EQ(table[1].LAI_scale, 8);
  // An empty token is passed over and a token with two numbers gives its first.
  EXPECT_EQ(table[2].LayerCodes, (std::vector<int>{2, 10, -9999}));
  EXPECT_EQ(table[2].LayerCount, 2);
  EXPECT_EQ(table[2].k_extinct, 0.3);
  EXPECT_EQ(table[2].LAI_scale, 10);
  // The land-use table follows on the same control file.
  std::vector<LanduseRecord> landuse;
  EXPECT_EQ(ReadLanduseTable(s.setup, 2, landuse), 7);
}

TEST(LanduseTablesReader, MalformedTablesStopWithTheirCode) {
  struct Case {
    std::string fixture;
    bool multilayer;
    int code;
    std::string console;  // the whole console copy of the log
  };
  const std::vector<Case> cases = {
      {"no_section.ctl", false, 17, "error in control file, [landuse_table]; (EOF)not found!\n"},
      {"truncated_one_line.ctl", false, 29,
       "landuse table code 10: some values could not be read\n10 meadow 0.2  80 80 70 60 50 40 40 50 60 70 80 90  "
       "110 170 250 280  1 2 3 2  0.02 0.03 0.05 0.02  0.5 0.6 0.9 0.7  0.2 0.3 0.4\n\n"},
      {"missing_entry.ctl", false, 29,
       "[landuse_table]: land-use type 2 of 2 is missing at the end of the control file\n"},
      {"unclosed_block.ctl", false, 29,
       "[landuse_table]: land-use type 1 has no closing \"}\" before the end of the control file\n11 forest method = "
       "VariableDayCount {\n RootDist = 1; TReduWet = 1; HReduDry = 1;\n JulDays = 1 366;\n\n"},
      {"missing_required_key.ctl", false, 29,
       "landuse table code 11: some values could not be read\n{ RootDist = 1; TReduWet = 1; JulDays = 1 366; }\n\n"},
      // Counts at their bound but beyond what the file holds end at its end, without a table of their size.
      {"huge_count.ctl", false, 29,
       "[landuse_table]: land-use type 2 of 10000 is missing at the end of the control file\n"},
      {"multilayer_huge_count.ctl", true, 110,
       "multiple landuse table: entry 2 of 10000 is missing at the end of the control file\n"},
      // Beyond the bound: refused before the first entry is read.
      {"../fuzz/landuse_table/count_3000000.ctl", false, 29,
       "error in control file, the number of land-use types of [landuse_table] is 3000000, above its bound of 10000 "
       "(land-cover maps hold some dozens of classes); at line 2 of " +
           Fixture("../fuzz/landuse_table/count_3000000.ctl") + ": \"3000000\"\n"},
      {"../fuzz/multilayer_landuse_table/count_30000000.ctl", true, 110,
       "error in control file, the number of multilayer land-use types of [multilayer_landuse] is 30000000, above its "
       "bound of 10000 (land-cover maps hold some dozens of classes); at line 2 of " +
           Fixture("../fuzz/multilayer_landuse_table/count_30000000.ctl") + ": \"30000000\"\n"},
      {"negative_count.ctl", false, 29, "[landuse_table]: the number of land-use types is -2, not 0 or more\n"},
      // A value no vegetation has, judged by the table of units and ranges, names its slip.
      {"roughness_in_cm.ctl", false, 29,
       "landuse table code 11 (forest), value 1 of Z0: Z0 = 200 m lies above 20 m (a roughness length is about a "
       "tenth of the height of the vegetation: 0.001 m for bare soil, 2 .. 3 m for tall forest; the tallest trees "
       "(115 m) give 12 m): it looks like cm (200 cm = 2 m) or mm (200 mm = 0.2 m) ([landuse_table], the entry "
       "beginning at line 3 of " +
           Fixture("roughness_in_cm.ctl") +
           ": \"11 forest method = VariableDayCount { RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 "
           "366;\")\n"},
      // A share written in %, in an entry whose suction is written with its sign (judged by its size).
      {"residues_in_percent.ctl", false, 29,
       "landuse table code 12 (maize), value 1 of SR_ResidCovrg: SR_ResidCovrg = 30 lies above 1 (the residues "
       "cover a share of the ground from 0 to 1): it looks like % (30 % = 0.3) ([landuse_table], the entry "
       "beginning at line 3 of " +
           Fixture("residues_in_percent.ctl") +
           ": \"12 maize method = VariableDayCount { RootDist = 1; TReduWet = 0.9; HReduDry = -3.45; JulDays = 1 "
           "366;\")\n"},
      {"multilayer_layer_counts.ctl", true, 111,
       "\nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n(here: multilayer-landuse "
       "type 2: 3 layers, but multilayer-landuse type 1: 2 layers)\n\n\n"},
      {"multilayer_no_layers.ctl", true, 112,
       "multiple landuse table: parameter Landuse_Layers not found 1 a { k_extinct = 0.4; }\n\n"},
      {"multilayer_empty.ctl", true, 112,
       "multiple landuse table: [multilayer_landuse] holds 0 entries, at least 1 "
       "expected\n"},
      {"multilayer_bad_code.ctl", true, 110,
       "multilayer_landuse_table code 1: some parameters could not be read\nxx a { Landuse_Layers = 10; }\n\n"},
      {"multilayer_unclosed.ctl", true, 110,
       "multilayer_landuse_table entry 1: no closing \"}\" before the end of the control file\n1 a { Landuse_Layers "
       "= 10, 20;\n k_extinct = 0.4;\n\n"},
  };
  for (const Case& c : cases) {
    SetupObject s(Fixture(c.fixture));
    std::vector<LanduseRecord> landuse;
    std::vector<MultilayerLanduseRecord> layers;
    const int code = CodeThrown([&] {
      if (c.multilayer) {
        ReadMultilayerLanduseTable(s.setup, 2, layers);
      } else {
        ReadLanduseTable(s.setup, 2, landuse);
      }
    });
    EXPECT_EQ(code, c.code) << c.fixture;
    EXPECT_EQ(s.cap.Text(), c.console) << c.fixture;
  }
}

TEST(LanduseTablesReader, FailedEntryKeepsTheEntriesReadSoFar) {
  SetupObject s(Fixture("multilayer_layer_counts.ctl"));
  std::vector<MultilayerLanduseRecord> layers;
  EXPECT_EQ(CodeThrown([&] { ReadMultilayerLanduseTable(s.setup, 2, layers); }), 111);
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[1].LayerCount, 2);
}

TEST(ControlFileLines, LinesAreReadWhole) {
  const auto path = std::filesystem::temp_directory_path() / "flumo_landuse_long_line.ctl";
  {
    std::ofstream out(path);
    out << std::string(3013, 'x') << "\nlast";
  }
  FilePtr file(std::fopen(path.string().c_str(), "r"));
  std::string line;
  ASSERT_TRUE(ReadControlLine(file.get(), line));
  EXPECT_EQ(line, std::string(3013, 'x') + "\n");
  ASSERT_TRUE(ReadControlLine(file.get(), line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(ReadControlLine(file.get(), line));
}

}  // namespace landuse_table_reader_test
