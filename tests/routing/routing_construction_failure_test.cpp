#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routing_test_bench.h"

namespace routing_construction_failure_test {

namespace {

const std::string kTG3 = "TG 3 (AE = 0.04, f = 1.0)\n";
const std::string kTG5 = "TG 5 (AE = 0.07, f = 1.0)\n";
const std::string kOL7 = "  OL 7" + kValues;

struct FailureCase {
  const char* name;
  RoutingSection section;
  int code;
  std::string message;  // as it stands in the log, without its level prefix
};

RoutingSection With(std::string RoutingSection::*field, const std::string& value,
                    const std::string& descriptions = kTG3 + kOL7) {
  RoutingSection s;
  s.descriptions = descriptions;
  s.*field = value;
  return s;
}

RoutingSection Describing(const std::string& descriptions) {
  RoutingSection s;
  s.descriptions = descriptions;
  return s;
}

// Every way the section and the routing descriptions can stop the set-up, each with its code and
// the entry that names the line, value or element.
TEST(RoutingConstruction, FailuresStopWithTheirCodeAndNameTheItem) {
  using S = RoutingSection;
  const std::vector<FailureCase> cases = {
      // Third line of the section: four values, and a table that can be built from them.
      {"three_values", With(&S::line3, "1 1000 4"), 17,
       "values for min/max specific discharge and/or discharge and time interval splitting   \nnot found in control "
       "file"},
      {"q_min_zero", With(&S::line3, "0 1000 4 4"), 17, "third line: smallest specific discharge 0 "},
      {"q_max_not_above_min", With(&S::line3, "10 10 4 4"), 17, "third line: largest specific discharge 10 "},
      {"no_intervals", With(&S::line3, "1 1000 0 4"), 17, "third line: number of table intervals 0 "},
      {"no_sub_intervals", With(&S::line3, "1 1000 4 0"), 17, "third line: number of sub-intervals 0 "},
      {"huge_table", With(&S::line3, "1 1000 1e9 4"), 17, "third line: number of table intervals 1e+09 "},
      {"no_statistics_code", With(&S::stat, "routed.tab"), 17, "name of the Qstatfiles for ; routing_model"},
      // Gauge pairs.
      {"gauge_count_negative", With(&S::gauges, "-1"), 17, "number of gauges -1"},
      {"gauge_without_subbasin", With(&S::gauges, "1\n4 2"), 17, "gauge 1: there is no subbasin with code 4"},
      {"gauge_beyond_code_map", With(&S::gauges, "1\n40000 2"), 17, "gauge 1: there is no subbasin with code 40000"},
      {"gauge_negative_code", With(&S::gauges, "1\n-3 2"), 17, "gauge 1: there is no subbasin with code -3"},
      {"gauge_code_unreadable", With(&S::gauges, "1\nx 2"), 17,
       "error reading a subbasin index for column indexing in routing model"},
      {"gauge_column_unreadable", With(&S::gauges, "1\n3 x"), 17,
       "error reading a column number for column indexing in routing model"},
      {"gauge_column_negative", With(&S::gauges, "2\n3 1\n5 -1"), 17, "gauge 2 (subbasin 5): column -1"},
      // End of the file inside the descriptions (no line break after the last line).
      {"eof_in_description", With(&S::after, "", kTG3 + "  OL 7" + kValues.substr(0, kValues.size() - 1)), 38,
       "error reading a routing description from control file! (eof reached)."},
      {"description_over_12000_characters",
       Describing(kTG3 +
                  [] {
                    std::string lines;
                    for (int i = 0; i < 11; ++i) lines += "  OL 7" + std::string(1100, ' ') + kValues;
                    return lines;
                  }()),
       40, "routing description 1 is too long (max. 12000 chars):\nTG 3"},
      // TG.
      {"tg_without_subbasin", Describing("TG 4 (AE = 1, f = 1)\n" + kOL7), 41, "there is no subbasin with code 4\n"},
      {"tg_code_unreadable", Describing("TG x (AE = 1, f = 1)\n" + kOL7), 41,
       "routing description 1: no subbasin code after \"TG\""},
      {"tg_value_missing", Describing("TG 3 (AE = 1)\n"), 41, "the two values of TG 3 not found"},
      {"tg_factor_zero", Describing("TG 3 (AE = 0.04, f = 0)\n" + kOL7), 41,
       "TG 3: the area (0.04 km2) and the factor (0) must both be greater than 0"},
      {"tg_area_negative", Describing("TG 3 (AE = -1, f = 1)\n" + kOL7), 41,
       "TG 3: the area (-1 km2) and the factor (1) must both be greater than 0"},
      // OL and SUMTRIB.
      {"ol_without_subbasin", Describing(kTG3 + "  OL 9" + kValues), 41,
       "there cant be a tributary with code 9 for no subbasin (according to zones)\n"},
      {"ol_equal_to_tg", Describing(kTG3 + "  OL 3" + kValues), 41,
       "subbasin 3: code of tributary 1 (3) is equal to subbasin code!\nIt is not allowed to rout the outflow of a "
       "subbasin back into \nthe same subbasin. Use a reservoir instead.\n"},
      {"ol_values_missing", Describing(kTG3 + "  OL 7: kh = 2, kv = 5\n"), 41,
       "routing description 1: value 3 of OL 7 not found"},
      {"sumtrib_without_subbasin", Describing(kTG3 + "  SUMTRIB 9" + kValues), 41,
       "there cant be a tributary with code 9 for no subbasin (according to zones)(routing description 1, SUMTRIB)"},
      {"sumtrib_equal_to_tg", Describing(kTG3 + "  SUMTRIB 3&7" + kValues), 41,
       "subbasin 3: code of tributary 1 (3) is equal to subbasin code!"},
      {"ampersand_without_subbasin", Describing(kTG3 + "  SUMTRIB 7&9" + kValues), 41,
       "there cant be a tributary with code 9 for no subbasin (according to zones)(routing description 1, SUMTRIB &)"},
      {"ampersand_equal_to_tg", Describing(kTG3 + "  SUMTRIB 7&3" + kValues), 41,
       "subbasin 3: code of tributary 1 (7&3) is equal to subbasin code!"},
      {"ampersand_without_code", Describing(kTG3 + "  SUMTRIB 7&" + kValues), 41,
       "SUMTRIB 7: no subbasin code after \"&\" number 1"},
      {"more_tributaries_than_entries",
       Describing(kTG5 + "  OL 3" + kValues + "  OL 7" + kValues + "  OL 3" + kValues + "  OL 7" + kValues + "  OL 3" +
                  kValues + "  OL 7" + kValues + "  OL 3" + kValues),
       41, "routing description 1: more tributaries than 6 (twice the number of subbasins)"},
      {"cycle", Describing(kTG3 + kOL7 + "TG 7 (AE = 0.02, f = 1)\n  OL 3" + kValues), 41,
       "the routing network holds a cycle: subbasin 3 -> 7 -> 3"},
      // ZL.
      {"inflow_number_above_total", Describing(kTG3 + "  ZL 2 = constant 1" + kValues), 42,
       "there is/are only 1 inflow(s) for the entire basin,\n but the codes ranges from 1 to at least 2! in "
       "routing_model"},
      {"inflow_number_zero", Describing(kTG3 + "  ZL 0 = constant 1" + kValues), 42,
       "routing description 1 (TG 3): inflow number 0 (the inflows are numbered from 1 to 1)"},
      {"inflow_mode_capital", Describing(kTG3 + "  ZL 1 = Constant 1" + kValues), 42,
       "the modus \"Constant\" is not supported for inflow 1"},
      {"inflow_constant_without_value", Describing(kTG3 + "  ZL 1 = constant (m3/s)" + kValues), 42,
       "inflow 1 of mode \"constant\" is incomplete"},
      {"inflow_file_missing", Describing(kTG3 + "  ZL 1 = extern missing.txt 1 5" + kValues), 37,
       "error opening missing.txt for inflow 1"},
      // The water column of an inflow file: a date column, a negative one, or one so large that the
      // table's block of rows would overflow.
      {"inflow_column_date", Describing(kTG3 + "  ZL 1 = extern missing.txt 1 4" + kValues), 17,
       "routing description 1 (TG 3): inflow 1 from missing.txt: column 4 (the water column"},
      {"inflow_column_negative", Describing(kTG3 + "  ZL 1 = extern missing.txt 1 -3" + kValues), 17,
       "inflow 1 from missing.txt: column -3 (the water column is counted over the whole row with year, month, "
       "day and hour, so it must be 5 to 100000)"},
      {"inflow_column_huge", Describing(kTG3 + "  ZL 1 = extern missing.txt 1 300000000" + kValues), 17,
       "inflow 1 from missing.txt: column 300000000 ("},
      // AL and SP: a word containing them counts as an element.
      {"abstraction", Describing(kTG3 + "  OL 7 (CALIBRATED)" + kValues), 44,
       "the modus \"2,\" is not supported for abstraction 0"},
      {"reservoir", Describing(kTG3 + "  SP 2 file = sp.out" + kValues), 35, "for reservoir 2: no \"V0 =\" found!"},
  };
  for (const FailureCase& c : cases) {
    RoutingBench bench(std::string("failure_") + c.name);
    EXPECT_EQ(bench.Build(c.section), c.code) << c.name << "\n" << bench.capture.Text();
    EXPECT_TRUE(bench.Logged(c.message)) << c.name << "\n" << bench.capture.Text();
    if (bench.routing) bench.routing->Release();
  }
}

// A description line holds at most 1198 characters before its line break.
TEST(RoutingConstruction, DescriptionLinesUpTo1198Characters) {
  for (const std::size_t length : {std::size_t{1198}, std::size_t{1199}}) {
    std::string line = "  OL 7" + kValues.substr(0, kValues.size() - 1);
    line.append(length - line.size(), ' ');
    RoutingBench bench("line_" + std::to_string(length));
    const int code = bench.Build(Describing(kTG3 + line + "\n"));
    if (length == 1198) {
      EXPECT_EQ(code, 0) << bench.capture.Text();
    } else {
      EXPECT_EQ(code, 40);
      EXPECT_TRUE(bench.Logged("string is too long (max. 1200 chars):\n  OL 7: kh = 2")) << bench.capture.Text();
      // The entry naming the description comes first.
      const std::string text = bench.capture.Text();
      const std::size_t named = text.find("reading routing description 1");
      ASSERT_NE(named, std::string::npos) << text;
      EXPECT_LT(named, text.find("string is too long")) << text;
    }
  }
}

// More than nine subbasins joined with "&" do not fit the tributary list.
TEST(RoutingConstruction, AtMostNineAmpersandCodes) {
  RoutingBench bench("ampersands");
  RankedZones zones;
  zones.count = 12;
  zones.max_code = 12;
  zones.zones.resize(13);
  zones.code_map.resize(13);
  for (int k = 1; k <= 12; ++k) {
    zones.zones[static_cast<std::size_t>(k)].zone_code = k;
    zones.zones[static_cast<std::size_t>(k)].area_fraction = 1.0 / 12;
    zones.code_map[static_cast<std::size_t>(k)] = k;
  }
  const std::string nine = "  SUMTRIB 1&2&3&4&5&6&7&8&9&10";
  EXPECT_EQ(bench.Build(Describing("TG 12 (AE = 1, f = 1)\n" + nine + kValues).Text(), &zones), 0)
      << bench.capture.Text();
  EXPECT_EQ(bench.routing->stretches[1]->tributaryLists[1], (std::vector<int>{9, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  bench.routing->Release();

  RoutingBench ten("ampersands_ten");
  EXPECT_EQ(ten.Build(Describing("TG 12 (AE = 1, f = 1)\n" + nine + "&11" + kValues).Text(), &zones), 41);
  EXPECT_TRUE(ten.Logged("routing description 1 (TG 12): SUMTRIB 1 joins more than 9 subbasins with \"&\""))
      << ten.capture.Text();
}

// Without the unsaturated zone's subbasins (it is off) nothing can be resolved or routed.
TEST(RoutingConstruction, NoSubbasins) {
  RoutingBench bench("no_subbasins");
  const RankedZones none;
  EXPECT_EQ(bench.Build(Describing(kTG3 + kOL7).Text(), &none), 43);
  EXPECT_TRUE(bench.Logged("No valid discharges for discharge routing!\n")) << bench.capture.Text();
  EXPECT_FALSE(bench.Logged("number inbetween areas")) << "stopped before the descriptions";
}

// Every grid-store entry taken: the grid "PrecOnLakes" finds no place.
TEST(RoutingConstruction, NoFreeGridEntry) {
  RoutingBench bench("no_free_grid");
  for (int i = 3; i < GridStore::kRefusedIndex; ++i) bench.world.store[i].DataSetName = "taken_" + std::to_string(i);
  EXPECT_EQ(bench.Build(Describing(kTG3 + kOL7)), 12);
  EXPECT_TRUE(bench.Logged("no more free grids in memory, (max. 1000)!")) << bench.capture.Text();
}

// An observed file whose first data row cannot be read stops with 203.
TEST(RoutingConstruction, ObservedFileThatCannotBeAnalysed) {
  RoutingBench bench("observed_unreadable");
  WriteFile("observed.txt", "header\n2021 1 x 1 0.5\n");
  RoutingSection s = Describing(kTG3 + kOL7);
  s.observed = "observed.txt";
  EXPECT_EQ(bench.Build(s), 203);
  EXPECT_TRUE(
      bench.Logged("error analysing or reading observed.txt at row 2 or before \n(e.g. due to wrong "
                   "formatting or wrong number of columns or start date not found)"))
      << bench.capture.Text();
}

}  // namespace

}  // namespace routing_construction_failure_test
