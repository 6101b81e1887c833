#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/landuse_record.h"
#include "framework/log_capture.h"
#include "framework/parameter_entry_keys.h"

namespace landuse_record_parse_test {

namespace {

// The required items of a block entry with three fix points, plus extra items.
std::string Items(const std::string& extra = "", const std::string& days = "100 200 300") {
  return "RootDist = 1.5; TReduWet = 0.9; HReduDry = 3.45; JulDays = " + days +
         "; Albedo = 0.1 0.2 0.3; rsc = 50 60 70; LAI = 1 3 5; Z0 = 0.1 0.1 0.1; VCF = 0.5 0.6 0.7; "
         "RootDepth = 1 1 1; AltDep = 0 0 0; " +
         extra;
}

// Items that methods 3, 4 and 6 require besides those of Items().
const std::string kPhenology1 =
    "F* = 300; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 150; ";
const std::string kPhenology2 =
    "DP2_t0_dorm = 280; DP2_t1_dorm = 20; DP2_T_Bf = 5; DP2_T_Bc = 4; DP2_Par_a = 500; "
    "DP2_Par_b = -0.01; ";
const std::string kPhenology4 =
    "DP4_t0_dorm = 250; DP4_t1_dorm = 10; DP4_T0 = 5; DP4_T1 = 0; DP4_Par_a = 100; "
    "DP4_Par_b = -10; DP4_T_xylstop = 8; DP4_t_xs1 = 200; DP4_SPSLF = 3; ";

std::string Entry(const std::string& method, const std::string& items) {
  return "7 test method = " + method + " {\n" + items + "\n}\n";
}

const std::string kOneLine =
    "10 meadow 0.2  10 20 30 40 50 60 70 80 90 100 110 120  110 170 250 280  1 2 3 2  0.02 0.03 0.05 0.02  "
    "0.5 0.6 0.9 0.7  0.2 0.3 0.4 0.3  1.5 -3.0\n";

}  // namespace

TEST(EntryKeys, WholeKeysFollowedByEqualsSign) {
  struct Case {
    std::string text, key;
    bool found;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"{ ksat_topmodel = 1; ksat = 2; }", "ksat", true, " 2"},
      {"{ ksat = 2; ksat_topmodel = 1; }", "ksat", true, " 2"},
      {"{ XLAI = 9; LAI = 1 2; }", "LAI", true, " 1 2"},
      {"{ SR_cultivation = other LAI; LAI\t= 4; }", "LAI", true, " 4"},
      {"{ F* = 300 }", "F*", true, " 300 }"},
      {"{ LAI 5; }", "LAI", false, ""},
      {"{ rsc=1;rsc=2; }", "rsc", true, "1"},
  };
  for (const Case& c : cases) {
    std::string value;
    EXPECT_EQ(FindEntryKey(c.text, c.key, value), c.found) << c.text;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_EQ(EntryNumber(" 2.5e1 x"), 25.0);
  EXPECT_EQ(EntryNumber(" none"), 0.0);
  EXPECT_EQ(EntryInteger(" 12.7"), 12);
}

TEST(LanduseRecordParse, BlockEntryTakesTheDefaultsOfAbsentKeys) {
  LogCapture cap;
  LanduseRecord r;
  r.ParseBlockEntry(*cap.log, Entry("VariableDayCount", Items()), "VariableDayCount");
  EXPECT_EQ(r.method, 2);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.name, "test");
  EXPECT_EQ(r.FixPointCount, 3);
  EXPECT_EQ(r.JulDays, (std::vector<int>{-66, 100, 200, 300}));
  EXPECT_EQ(r.LAI, (std::vector<double>{5, 1, 3, 5}));
  EXPECT_EQ(r.RootDist, 1.5);
  EXPECT_EQ(r.TReduWet, 0.9);
  EXPECT_EQ(r.HReduDry, 3.45);
  EXPECT_EQ(r.LimitReduWet, 0);
  EXPECT_EQ(r.InternalParameterText, "11111111");
  EXPECT_EQ(r.InternalParameterMask, 255);
  EXPECT_EQ(r.StartVegetationPeriodForBalance, 0);
  EXPECT_EQ(r.StopVegetationPeriodForBalance, 0);
  EXPECT_EQ(r.JDVegetationResetForBalance, -1);
  EXPECT_EQ(r.JDVegetationWriteForBalance, -1);
  EXPECT_EQ(r.IntercepCap, -1);
  EXPECT_EQ(r.StressFactorDynPhen, 0);
  EXPECT_EQ(r.PhenologyStartDay, -1);
  EXPECT_FALSE(r.ChillingUnknown);
  EXPECT_EQ(r.rs_interception, (std::vector<double>(4, 20)));
  EXPECT_EQ(r.rs_evaporation, (std::vector<double>(4, 200)));
  EXPECT_EQ(r.SoilTillageCount, 0);
  EXPECT_EQ(r.SoilTillage, (std::vector<int>{-9999}));
  EXPECT_EQ(r.SR_cultivation, 3);
  EXPECT_EQ(r.SR_CropDistX, 0.3);
  EXPECT_EQ(r.SR_CropDistY, 0.3);
  EXPECT_EQ(r.SR_K_ST, 10);
  EXPECT_EQ(r.SR_C_WR, 1.5);
  EXPECT_EQ(r.SR_rough_coeff1, (std::vector<double>{0, 0.0198, 0.712, 0.142}));
  EXPECT_EQ(r.SR_rough_coeff2, r.SR_rough_coeff1);
  EXPECT_EQ(r.SR_StemDiameter, (std::vector<double>(4, 0.01)));
  EXPECT_EQ(r.SR_ResidCovrg, (std::vector<double>(4, 0.01)));
  EXPECT_EQ(r.NFactor, (std::vector<double>(4, -9999.9)));
  EXPECT_EQ(r.nf_freezing, -9999.9);
  EXPECT_EQ(r.nf_thawing, -9999.9);
  EXPECT_TRUE(cap.Text().empty());
}

TEST(LanduseRecordParse, BlockEntryReadsGivenKeys) {
  LogCapture cap;
  LanduseRecord r;
  r.ParseBlockEntry(
      *cap.log,
      Entry("VariableDayCount", Items("SR_rough_coeff1 = 1 2 3 4; SR_K_ST_old = 5; SR_K_ST = 7; SoilTillage = 90, 250;"
                                      "rs_interception = 1 2 3; n-factor = 0.5 1 0.8; IntercepCap = 0.4; "
                                      "StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3; "
                                      "JDVegetationWriteForBalance = 300; nf_thawing = 0.7;")),
      "VariableDayCount");
  EXPECT_EQ(r.SR_rough_coeff1, (std::vector<double>{3, 1, 2, 3}));
  EXPECT_EQ(r.SR_K_ST, 7);
  EXPECT_EQ(r.SoilTillageCount, 2);
  EXPECT_EQ(r.SoilTillage, (std::vector<int>{-116, 90, 250}));
  EXPECT_EQ(r.rs_interception, (std::vector<double>{3, 1, 2, 3}));
  EXPECT_EQ(r.NFactor, (std::vector<double>{0.8, 0.5, 1, 0.8}));
  EXPECT_EQ(r.IntercepCap, 0.4);
  EXPECT_EQ(r.StartVegetationPeriodForBalance, 2);
  EXPECT_EQ(r.StopVegetationPeriodForBalance, 3);
  EXPECT_EQ(r.JDVegetationWriteForBalance, 300);
  EXPECT_EQ(r.nf_thawing, 0.7);
  double c1, c2, c3;
  r.GetSRRoughCoeff1(c1, c2, c3);
  EXPECT_EQ(c1 + c2 + c3, 6);
}

TEST(LanduseRecordParse, InternalParameterMaskAndCultivation) {
  struct Case {
    std::string item;
    int mask;
    std::string text;
  };
  const std::vector<Case> masks = {{"useInternalParameters = 10111111;", 191, "10111111"},
                                   {"useInternalParameters = 0101;", 80, "0101"},
                                   {"useInternalParameters = x0000001 ;", 2, "0000001 "},
                                   {"useInternalParameters = 1000000000;", 128, "1000000000"},
                                   {"", 255, "11111111"}};
  for (const Case& c : masks) {
    LogCapture cap;
    LanduseRecord r;
    r.ParseBlockEntry(*cap.log, Entry("VariableDayCount", Items(c.item)), "VariableDayCount");
    EXPECT_EQ(r.InternalParameterMask, c.mask) << c.item;
    EXPECT_EQ(r.InternalParameterText, c.text) << c.item;
  }
  const std::vector<std::pair<std::string, int>> cultivations = {
      {"nonconserving", 2}, {"conserving", 1}, {"other", 3}, {" other nonconserving", 3}};
  for (const auto& [word, value] : cultivations) {
    LogCapture cap;
    LanduseRecord r;
    r.ParseBlockEntry(*cap.log, Entry("VariableDayCount", Items("SR_cultivation = " + word + ";")), "VariableDayCount");
    EXPECT_EQ(r.SR_cultivation, value) << word;
  }
}

TEST(LanduseRecordParse, DynamicFixPointIsTheFirstNegativeDayBeforeTheLast) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"1 -1 60 366", 2}, {"1, -1, 60, 366", 2}, {"1 100 200 -5", -1}, {"1 100 200 366", -1}, {"-1 100 200 366", 1}};
  for (const auto& [days, fix_point] : cases) {
    LogCapture cap;
    LanduseRecord r;
    const std::string four = "RootDist = 1; TReduWet = 1; HReduDry = 1; JulDays = " + days + "; " + kPhenology1 +
                             "Albedo = 1 1 1 1; rsc = 1 1 1 1; LAI = 1 1 1 1; Z0 = 1 1 1 1; VCF = 1 1 1 1; "
                             "RootDepth = 1 1 1 1; AltDep = 0 0 0 0;";
    r.ParseBlockEntry(*cap.log, Entry("DynamicPhenology_1", four), "DynamicPhenology_1");
    EXPECT_EQ(r.DynamicFixPoint, fix_point) << days;
    EXPECT_EQ(r.FixPointCount, 4) << days;
  }
}

TEST(LanduseRecordParse, DynamicPhenology2LogsTheDefaultOffsets) {
  LogCapture cap;
  LanduseRecord r;
  r.ParseBlockEntry(*cap.log, Entry("DynamicPhenology_2", Items(kPhenology1 + kPhenology2)), "DynamicPhenology_2");
  EXPECT_EQ(r.method, 4);
  EXPECT_EQ(r.DP2_Offset_1, -3.4);
  EXPECT_EQ(r.DP2_Offset_2, 12);
  EXPECT_EQ(r.DP2_Par_a, 500);
  EXPECT_EQ(r.DP2_t0_dorm, 280);
  EXPECT_EQ(cap.Text(),
            "parameter \"DP2_Offset_1\" not found for land use 7; Using default of -3.4\n"
            "parameter \"DP2_Offset_2\" not found for land use 7; Using default of 12\n");
}

TEST(LanduseRecordParse, PhenologyMethodsReadTheirKeys) {
  LogCapture cap;
  LanduseRecord r4;
  r4.ParseBlockEntry(*cap.log, Entry("DynamicPhenology_4", Items(kPhenology1 + kPhenology4, "1 -1 30")),
                     "DynamicPhenology_4");
  EXPECT_EQ(r4.method, 6);
  EXPECT_EQ(r4.DynamicFixPoint, 2);
  EXPECT_EQ(r4.FStar, 300);
  EXPECT_EQ(r4.DP4_SPSLF, 3);
  EXPECT_EQ(r4.DP4_T_xylstop, 8);
  EXPECT_EQ(r4.maxStartJDforDP1, 150);
  LanduseRecord r3;
  r3.ParseBlockEntry(*cap.log,
                     Entry("DynamicPhenology_3", Items("DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                                                       "maxStartJDforDP1 = 150; ForcingThreshold = -1 200 -1;",
                                                       "1 200 366")),
                     "DynamicPhenology_3");
  EXPECT_EQ(r3.method, 5);
  EXPECT_EQ(r3.ForcingThreshold, (std::vector<double>{-1, -1, 200, -1}));
  EXPECT_EQ(r3.DynamicValue(2), 200);
  EXPECT_EQ(r3.DynamicValue(4), -1);
  EXPECT_EQ(r4.DynamicValue(2), -1);
  EXPECT_TRUE(cap.Text().empty());
}

TEST(LanduseRecordParse, MalformedBlockEntriesFailWithCode29) {
  struct Case {
    std::string method, items, message;  // message: the failure's own message, empty when none
  };
  const std::string no_root_dist = Items().substr(Items().find(';') + 1);
  const std::string p3 =
      "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 150; "
      "ForcingThreshold = 1 2 3; ";
  const std::vector<Case> cases = {
      {"VariableDayCount", no_root_dist, ""},
      {"VariableDayCount", Items().substr(0, Items().find("JulDays")), ""},
      {"VariableDayCount", Items("useInternalParameters = yes;"), ""},
      {"DynamicPhenology_1", Items(kPhenology1.substr(kPhenology1.find(';') + 1)),
       "parameter \"F*\" not found for land use 7"},
      {"DynamicPhenology_4", Items(kPhenology1 + kPhenology4.substr(0, kPhenology4.find("DP4_SPSLF"))),
       "parameter \"DP4_SPSLF\" not found for land use 7"},
      {"DynamicPhenology_2", Items(kPhenology1 + kPhenology2.substr(kPhenology2.find(';') + 1)),
       "parameter \"DP2_t0_dorm\" not found for land use 7"},
      {"VariableDayCount", Items("SR_cultivation = sometimes;"),
       "no valid value for parameter \"SR_cultivation\" for land use 7"},
      {"DynamicPhenology_3", Items(p3, "2 200 366"),
       "Error in Landuse Table (Code: 7): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 "
       "and not 2"},
      {"DynamicPhenology_3", Items(p3, "1 200 365"),
       "Error in Landuse Table (Code: 7): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 "
       "and not 365"},
      {"VariableDayCount", Items("", "100 200 300 366"),
       "parameter \"Albedo\" for land use 7 gives fewer than 4 values"},
      {"VariableDayCount", Items("", ""), "parameter \"JulDays\" for land use 7 holds no list of days"},
      {"VariableDayCount", Items("SR_StemDiameter = 0.1, 0.2, 0.3;"),
       "parameter \"SR_StemDiameter\" for land use 7 gives fewer than 3 values"},
      {"VariableDayCount", Items("SoilTillage = 100 spring;"),
       "parameter \"SoilTillage\" for land use 7 holds a value that is no day"},
  };
  for (const Case& c : cases) {
    LogCapture cap;
    LanduseRecord r;
    const std::string text = Entry(c.method, c.items);
    EXPECT_EQ(CodeThrown([&] { r.ParseBlockEntry(*cap.log, text, c.method); }), 29) << c.items;
    const std::string summary = "landuse table code 7: some values could not be read\n" + text.substr(text.find('{'));
    // The console copy of every entry ends with a line break.
    EXPECT_EQ(cap.Text(), (c.message.empty() ? "" : c.message + "\n") + summary + "\n") << c.items;
  }
  LogCapture cap;
  LanduseRecord r;
  EXPECT_EQ(CodeThrown([&] { r.ParseBlockEntry(*cap.log, "7 x { }", "Static"); }), 29);
  EXPECT_EQ(cap.Text(), "landuse table method unknown 7 x { }\n");
}

TEST(LanduseRecordParse, OneLineEntry) {
  LogCapture cap;
  LanduseRecord r;
  r.ParseLegacyEntry(*cap.log, kOneLine, 2);
  EXPECT_EQ(r.method, 1);
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.name, "meadow");
  EXPECT_EQ(r.FixPointCount, 4);
  EXPECT_EQ(r.Albedo, (std::vector<double>(5, 0.2)));
  EXPECT_EQ(r.rsc.size(), 14u);
  EXPECT_EQ(r.rsc[0], 120);
  EXPECT_EQ(r.rsc[1], 10);
  EXPECT_EQ(r.rsc[12], 120);
  EXPECT_EQ(r.rsc[13], 10);
  EXPECT_EQ(r.rs_evaporation, r.rsc);
  EXPECT_EQ(r.rs_interception, (std::vector<double>(14, 20)));
  EXPECT_EQ(r.JulDays, (std::vector<int>{-86, 110, 170, 250, 280}));
  EXPECT_EQ(r.LAI, (std::vector<double>{2, 1, 2, 3, 2}));
  EXPECT_EQ(r.RootDepth, (std::vector<double>{0.3, 0.2, 0.3, 0.4, 0.3}));
  EXPECT_EQ(r.AltDep, (std::vector<double>{-0.025, 0.025, 0.025, -0.025, -0.025}));
  EXPECT_EQ(r.TReduWet, 0.95);
  EXPECT_EQ(r.RootDist, 1.5);
  EXPECT_EQ(r.HReduDry, -3.0);
  EXPECT_EQ(r.StopVegetationPeriodForBalance, 1000);
  EXPECT_EQ(r.JDVegetationResetForBalance, 1);
  EXPECT_EQ(r.JDVegetationWriteForBalance, 0);
  EXPECT_EQ(r.NFactor.size(), 5u);
  EXPECT_EQ(r.SR_StemDiameter.size(), 5u);

  // Names are kept to 199 characters.
  LanduseRecord long_name;
  long_name.ParseLegacyEntry(*cap.log, "10 " + std::string(250, 'n') + kOneLine.substr(9), 2);
  EXPECT_EQ(long_name.name, std::string(199, 'n'));
  EXPECT_EQ(long_name.HReduDry, -3.0);

  LanduseRecord variant1;
  variant1.ParseLegacyEntry(*cap.log, kOneLine, 1);
  EXPECT_EQ(variant1.RootDist, 0);
  EXPECT_EQ(variant1.HReduDry, 0);
  EXPECT_TRUE(cap.Text().empty());
}

TEST(LanduseRecordParse, TruncatedOneLineEntryFailsWhereverItEnds) {
  // Cut after the name, inside the monthly values, inside the days and before HReduDry.
  for (const std::size_t cut : {std::size_t{10}, std::size_t{25}, std::size_t{60}, kOneLine.rfind(' ')}) {
    LogCapture cap;
    LanduseRecord r;
    const std::string line = kOneLine.substr(0, cut) + "\n";
    EXPECT_EQ(CodeThrown([&] { r.ParseLegacyEntry(*cap.log, line, 2); }), 29) << line;
    EXPECT_EQ(cap.Text(), "landuse table code 10: some values could not be read\n" + line + "\n");
  }
  LogCapture cap;
  LanduseRecord r;
  r.code = 3;
  EXPECT_EQ(CodeThrown([&] { r.ParseLegacyEntry(*cap.log, "meadow 10 0.2\n", 2); }), 29);
  EXPECT_EQ(cap.Text(), "landuse table code 3: some values could not be read\nmeadow 10 0.2\n\n");
}

}  // namespace landuse_record_parse_test
