#include "setup/grid_code_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup_test_support.h"

namespace grid_code_validation_test {

namespace {

constexpr double N = -9999;
using Rows = std::vector<std::vector<double>>;

// A grid of 2 rows and 3 columns (rows 1..2, columns 1..3) from its rows, top row first.
Matrix Grid(const Rows& rows) {
  Matrix m(1, 2, 3);
  for (long i = 1; i <= 2; ++i)
    for (long j = 1; j <= 3; ++j) m[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  return m;
}
Rows RowsOf(const Matrix& m) {
  Rows rows(2, std::vector<double>(3));
  for (long i = 1; i <= 2; ++i)
    for (long j = 1; j <= 3; ++j) rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = m[i][j];
  return rows;
}

// The domain: every cell but the last of the top row.
const Matrix kZone = Grid({{1, 1, N}, {1, 1, 1}});

// Codes of a table as the check takes them: entry 0 unused.
std::vector<int> Codes(std::vector<int> codes) {
  codes.insert(codes.begin(), 0);
  return codes;
}

int Check(SetupTestBench& bench, const CodeGridKind& kind, const std::vector<int>& codes, Matrix& grid,
          Matrix* saved = nullptr) {
  try {
    CheckAndRenumberCodes(*bench.Log(), kind, codes, grid, kZone, 2, 3, N, "codes.asc", "soil_types", saved);
  } catch (int code) {
    return code;
  }
  return 0;
}

}  // namespace

TEST(GridCodeValidation, ReplacesCodesByTableIndices) {
  struct Case {
    const char* name;
    const CodeGridKind* kind;
    std::vector<int> codes;
    Rows grid;
    Rows expected;
    std::string replacements;  // the replacement entries, in order
  };
  const std::vector<Case> cases = {
      // Every entry whose code differs from its index is logged, found in the grid or not.
      {"soil 10 20 30",
       &kSoilCodeGrid,
       {10, 20, 30},
       {{20, 30, N}, {30, 20, 20}},
       {{2, 3, N}, {3, 2, 2}},
       "10 replaced by 1 ...\n20 replaced by 2 ...\n30 replaced by 3 ...\n"},
      {"codes already indices", &kSoilCodeGrid, {1, 2}, {{1, 2, N}, {2, 1, 1}}, {{1, 2, N}, {2, 1, 1}}, ""},
      // Matching uses the values as read: a 1 written for a 2 is not turned into a 2 again.
      {"swapped codes",
       &kLanduseCodeGrid,
       {2, 1},
       {{1, 2, N}, {2, 2, 1}},
       {{2, 1, N}, {1, 1, 2}},
       "2 replaced by 1 ...\n1 replaced by 2 ...\n"},
      // Cells outside the domain are not checked, but renumbered when they hold a code.
      {"unknown code outside",
       &kSoilCodeGrid,
       {10, 20},
       {{10, 20, 99}, {20, 20, 10}},
       {{1, 2, 99}, {2, 2, 1}},
       "10 replaced by 1 ...\n20 replaced by 2 ...\n"},
      {"known code outside",
       &kSoilCodeGrid,
       {10, 20},
       {{10, 20, 20}, {20, 20, 10}},
       {{1, 2, 2}, {2, 2, 1}},
       "10 replaced by 1 ...\n20 replaced by 2 ...\n"},
      // Irrigation codes 0 and below mean no irrigation: not checked, renumbered only by a rule of theirs.
      {"irrigation 0 and -5",
       &kIrrigationCodeGrid,
       {13},
       {{0, -5, N}, {13, 0, 13}},
       {{0, -5, N}, {1, 0, 1}},
       "13 replaced by 1 ...\n"},
      {"irrigation rule -5",
       &kIrrigationCodeGrid,
       {13, -5},
       {{0, -5, N}, {13, 0, 13}},
       {{0, 2, N}, {1, 0, 1}},
       "13 replaced by 1 ...\n-5 replaced by 2 ...\n"},
      {"multilayer codes",
       &kMultilayerLanduseCodeGrid,
       {7, 5},
       {{5, 7, N}, {5, 5, 7}},
       {{2, 1, N}, {2, 2, 1}},
       "7 replaced by 1 ...\n5 replaced by 2 ...\n"},
  };
  for (const Case& c : cases) {
    SetupTestBench bench("codes_replace");
    Matrix grid = Grid(c.grid);
    ASSERT_EQ(Check(bench, *c.kind, Codes(c.codes), grid), 0) << c.name << "\n" << bench.Console();
    EXPECT_EQ(RowsOf(grid), c.expected) << c.name;
    const std::string expected_log =
        std::string(c.kind->checking_entry) + "\n" + c.kind->replacing_entry + "codes.asc\n" + c.replacements;
    EXPECT_EQ(bench.Console(), expected_log) << c.name;
  }
}

TEST(GridCodeValidation, UnknownOrFractionalCodeInTheDomainStops) {
  const std::string rule(71, '-');
  struct Case {
    const CodeGridKind* kind;
    std::vector<int> codes;
    double value;  // put into a domain cell
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {&kLanduseCodeGrid,
       {10, 20},
       30,
       31,
       "land use 30 in grid codes.asc (soil_types)\nis not present in the land use table in the control file \n"},
      {&kMultilayerLanduseCodeGrid,
       {5, 7},
       6,
       311,
       "land use 6 in grid codes.asc (soil_types)\nis not present in the multilayer-landuse-table in the control file "
       "\n"},
      {&kSoilCodeGrid,
       {10, 20},
       30,
       32,
       "soil type 30 in grid codes.asc (soil_types)\nis not present in the control file \n"},
      {&kIrrigationCodeGrid,
       {13},
       15,
       31,
       "irrigation type 15 in grid codes.asc (soil_types)\nis not present in the irrigation table in the control file "
       "\n"},
      // 12 is a code, but 12.7 is no code: it would pass a check of its integer part and then
      // never be renumbered.
      {&kSoilCodeGrid,
       {12, 20},
       12.7,
       32,
       "soil type 12.7 in grid codes.asc (soil_types)\nis not present in the control file \n"},
      {&kLanduseCodeGrid, {12}, -12.7, 31, "land use -12.7 in grid codes.asc"},
      {&kIrrigationCodeGrid, {12}, 0.5, 31, "irrigation type 0.5 in grid codes.asc"},
  };
  for (const Case& c : cases) {
    SetupTestBench bench("codes_unknown");
    const double known = c.codes[0];
    Matrix grid = Grid({{known, known, N}, {known, c.value, known}});
    const Matrix before = grid;
    EXPECT_EQ(Check(bench, *c.kind, Codes(c.codes), grid), c.code) << c.value;
    EXPECT_NE(bench.Console().find("\n" + rule + "\n" + c.message), std::string::npos) << c.value << "\n"
                                                                                       << bench.Console();
    // Nothing is renumbered before every code has been found.
    EXPECT_EQ(RowsOf(grid), RowsOf(before)) << c.value;
    EXPECT_EQ(bench.Console().find("replaced"), std::string::npos) << c.value;
  }
  // The whole message of one of them, with its closing rule.
  SetupTestBench bench("codes_unknown_message");
  Matrix grid = Grid({{10, 10, N}, {10, 11, 10}});
  ASSERT_EQ(Check(bench, kSoilCodeGrid, Codes({10}), grid), 32);
  EXPECT_NE(bench.Console().find("\n" + rule +
                                 "\nsoil type 11 in grid codes.asc (soil_types)\n"
                                 "is not present in the control file \n" +
                                 rule + "\n\n"),
            std::string::npos)
      << bench.Console();
}

TEST(GridCodeValidation, SavedCopyIsRenumberedWithTheGrid) {
  SetupTestBench bench("codes_saved_copy");
  Matrix grid = Grid({{10, 20, N}, {20, 20, 10}});
  Matrix saved = grid;
  ASSERT_EQ(Check(bench, kSoilCodeGrid, Codes({10, 20}), grid, &saved), 0);
  EXPECT_EQ(RowsOf(saved), (Rows{{1, 2, N}, {2, 2, 1}}));
}

TEST(GridCodeValidation, MultilayerLayerCodesBecomeLanduseIndices) {
  auto entry = [](int code, std::vector<int> layers) {
    MultilayerLanduseRecord r;
    r.code = code;
    r.LayerCount = static_cast<int>(layers.size());
    layers.insert(layers.begin(), r.LayerCount);
    r.LayerCodes = layers;
    r.LayerCodesAsRead = layers;
    return r;
  };
  SetupTestBench bench("codes_layers");
  std::vector<MultilayerLanduseRecord> table = {entry(2, {}), entry(5, {20, 10}), entry(7, {10, -9999})};
  // Land-use codes 20 and 10: 20 becomes 1 and 10 becomes 2, an absent second layer is kept.
  CheckMultilayerLayerCodes(*bench.Log(), table, Codes({20, 10}), N);
  EXPECT_EQ(table[1].LayerCodes, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(table[2].LayerCodes, (std::vector<int>{2, 2, -9999}));
  EXPECT_EQ(table[1].LayerCodesAsRead, (std::vector<int>{2, 20, 10}));
  EXPECT_EQ(bench.Console(),
            "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #1 from 20 to 1\n"
            "Code replacement in MultiLayer-Landuse 1: changed Layer-Code #2 from 10 to 2\n"
            "Code replacement in MultiLayer-Landuse 2: changed Layer-Code #1 from 10 to 2\n");

  const std::string rule(71, '-');
  struct Case {
    std::vector<int> layers;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{20, 30},
       "\n" + rule +
           "\nError: not all layer codes from landuse 7 from MultiLayer_Landuse-Table\n"
           "are present in the landuse-table in the control file: Here, code 30 is missing.\n" +
           rule + "\n\n"},
      {{-9999, 20},
       "\n\n" + rule +
           "\nError: the first Layer code of each MultiLayer-Landuse Entry \n"
           "must be a valid entry (not 9999 or larger):\nHere, line 2 contains -9999 as first layer code.\n" +
           rule + "\n\n"},
  };
  for (const Case& c : cases) {
    SetupTestBench failing("codes_layers_bad");
    std::vector<MultilayerLanduseRecord> bad = {entry(2, {}), entry(5, {20, 10}), entry(7, c.layers)};
    int code = 0;
    try {
      CheckMultilayerLayerCodes(*failing.Log(), bad, Codes({20, 10}), N);
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, 312);
    EXPECT_NE(failing.Console().find(c.message), std::string::npos) << failing.Console();
  }
}

}  // namespace grid_code_validation_test
