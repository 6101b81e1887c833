// The snow model object: the section [snow_model], its grids and tables, the hand-overs, the
// time step on a small world and the state section.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/landuse_record.h"
#include "snow_test_support.h"

namespace snow_model_test {

namespace {

constexpr double N = ThreeZoneWorld::N;

std::vector<std::string> Names(const GridStore& store, int first, int last) {
  std::vector<std::string> names;
  for (int k = first; k <= last; ++k) names.push_back(store[k].DataSetName.value_or(""));
  return names;
}

TEST_F(SnowTest, MethodOneRegistersItsGridsInConsecutiveEntries) {
  auto snow = Make(SnowLines(1));
  EXPECT_EQ(snow->GetSnowMethod(), 1);
  EXPECT_EQ(snow->GetTimeInterval(), 60);
  EXPECT_EQ(snow->ControlFile(), nullptr);
  EXPECT_EQ(snow->ready, 0) << "ready only once the runoff array is handed over";
  EXPECT_EQ(Names(world_.store, 8, 17),
            (std::vector<std::string>{"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow",
                                      "snow_age", "snow_fraction", "rain_fraction", "snowcover_outflow",
                                      "melt_from_snowcover", ""}));
  EXPECT_EQ(world_.store[8].FileName, "solid.asc");
  ASSERT_NE(snow->GetSnowStorage(), nullptr);
  EXPECT_EQ(snow->GetSnowStorage(), world_.store[8].Data);
  // 0 in the domain, nodata elsewhere.
  EXPECT_EQ((*snow->GetSnowStorage())[1][1], 0);
  EXPECT_EQ((*snow->GetSnowStorage())[1][4], N);
  EXPECT_EQ(snow->GetSnowStorage()->LastRow(), 3);
  EXPECT_EQ(snow->GetSnowStorage()->LastColumn(), 4);
  // The runoff array makes the model ready and the state section due; the storage file name is
  // kept unless the unsaturated zone has none.
  PerTracerArray qg(1, std::vector<double>(4));
  EXPECT_FALSE(snow->StateSectionDue);
  snow->SetUnsatzonQg(&qg);
  EXPECT_TRUE(snow->StateSectionDue);
  EXPECT_EQ(snow->Qg, &qg);
  const std::string name = "storage.ftz_0";
  snow->ReadStorageSection(&name, 1);
  EXPECT_EQ(snow->StorageFileName, name);
  snow->ReadStorageSection(nullptr, 1);
  EXPECT_FALSE(snow->StorageFileName.has_value());
  snow->Release();
  EXPECT_FALSE(world_.store[8].DataSetName.has_value()) << "its entries are released";
  EXPECT_EQ(snow->GetSnowStorage(), nullptr);
}

TEST_F(SnowTest, EnergyBalanceAddsTheTemperatureGridsUnknownAtAColdStart) {
  for (const char* name : {"cloudiness", "air_humidity", "AspectCorrectedGlobalRadiation"}) world_.Add(name, 0.5);
  auto snow = Make(SnowLines(5));
  EXPECT_EQ(Names(world_.store, 11, 18),
            (std::vector<std::string>{"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow",
                                      "snow_age", "snowtemp", "surftemp", "snow_fraction"}));
  EXPECT_EQ((*world_.store[16].Data)[1][1], N);
  EXPECT_EQ(snow->EnBalScaling, 1.0);
  snow->Release();
}

TEST_F(SnowTest, BadSectionsStopWithTheirCodes) {
  for (const char* name : {"cloudiness", "air_humidity", "AspectCorrectedGlobalRadiation"}) world_.Add(name, 0.5);
  const struct {
    int line;
    const char* value;
    int code;
    const char* message;
  } cases[] = {
      {44, "a", 404, "cannot read additional parameters for snow model methods 5 to 11 from "},
      {44, "", 404, "cannot read additional parameters"},
      {44, "ab", 0, ""},
      {59, "90.5", 405, "maxDepositionSlope not within parameter bounds of [0...90] Here: 90.5; [snow_model]"},
      {59, "0", 0, ""},
      {60, "0", 406, "maxDepositionFactor not within parameter bounds of (0...inf). Here: 0; [snow_model]"},
      {60, "0", 406, "maxDepositionFactor = 0 is not above 0"},
      {61, "-1", 407, "minSlideSlope = -1 degrees lies below 0 degrees"},
      {61, "0", 0, ""},
      {62, "0", 408, "slideMassFrac = 0 is not above 0"},
      {62, "1", 0, ""},
      {62, "50", 408, "slideMassFrac = 50 lies above 1 (a slide moves a share above 0 and up to all of the snow): it "
                      "looks like % (50 % = 0.5)"},
      {63, "0", 408, "LWINcorr = 0 is not above 0"},
      {64, "3.5", 408,
       "outgoing long wave radiation correction factor LWOUTcorr not within parameter bounds of (0...3.0]. "
       "Here: 3.5; [snow_model]"},
      {64, "3.5", 408, "LWOUTcorr = 3.5 lies above 3"},
      {64, "3", 0, ""},
      {9, "x", 17, "error in control file, C0 for ; snow_modelnot found!"},
      {36, "", 17, "Name of the snow storage grids for "},
      // The melt and refreezing values before them: refused when no snow pack has them, warned of
      // when few have them, naming the slip.
      {8, "-0.5", 17, "CRFR = -0.5 lies below 0"},
      {12, "1", 0, "z0 = 1 m lies above the usual 0.1 m"},
      {14, "0.125", 0, "looks like mm/(degC h) (0.125 mm/(degC h) = 3 mm/(degC day))"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = SnowLines(5);
    lines[static_cast<std::size_t>(c.line)] = c.value;
    if (c.line == 36) lines.resize(36);
    int code = -1;
    int thrown = 0;
    std::unique_ptr<schneemodellklasse> snow;
    try {
      snow = Make(Joined(lines), code);
    } catch (int e) {
      thrown = e;
    }
    EXPECT_EQ(code > 0 ? code : thrown, c.code) << "line " << c.line << " '" << c.value << "'";
    if (*c.message) {
      EXPECT_TRUE(Logged(c.message)) << c.message << "\n" << capture_.Text();
    }
    if (snow) snow->Release();
  }
}

TEST_F(SnowTest, SectionEdgeCases) {
  // Off: the lines after the first two are not read.
  {
    int code = -1;
    auto off = Make("[snow_model]\n0\n60\nanything at all\n", code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(off->GetSnowMethod(), 0);
    EXPECT_EQ(off->GetSnowStorage(), nullptr);
    off->RunStep(3, 4, 5, 2021);
    EXPECT_EQ(off->ActDate, ModelDate{}) << "nothing, not even the date";
    auto tracers = TestTracers(1, 10);
    int tracer_code = -1;
    EXPECT_EQ(off->InitTracerGrids(tracer_code, 1, tracers.data(), &world_.registry, 200), nullptr);
    EXPECT_EQ(tracer_code, 0);
    EXPECT_EQ(world_.store.IndexOf("concstor_tracer_1_snow_model"), 0);
    PerTracerArray qg;
    off->SetUnsatzonQg(&qg);
    EXPECT_EQ(off->ready, 0);
    off->Release();
  }
  // A missing section stops the run.
  {
    int code = 0;
    EXPECT_EQ(CodeThrown([&] { Make("[interception_model]\n0\n60\n", code); }), 17);
  }
  // A negative flow control parameter hands over method 0.
  {
    std::vector<std::string> lines = SnowLines(1);
    lines[1] = "-1";
    EXPECT_EQ(Make(lines)->GetSnowMethod(), 0);
  }
  // Method 4 needs none of the lines 44 to 65.
  world_.Add("vapor_pressure", 6);
  Make(SnowLines(4))->Release();
  // T0 above T0R: an ERROR entry and T0R := T0; the reverse logs nothing.
  {
    std::vector<std::string> lines = SnowLines(1);
    lines[5] = "0";
    lines[6] = "1";
    auto snow = Make(lines);
    EXPECT_EQ(snow->T0R, 1);
    EXPECT_TRUE(Logged("   because these thresholds are contradicting each other, T0R was set to T0!"));
    snow->Release();
  }
  // Missing EnBalScaling: 1.0 and a warning, in UTF-8.
  {
    for (const char* name : {"cloudiness", "air_humidity", "AspectCorrectedGlobalRadiation"}) world_.Add(name, 0.5);
    std::vector<std::string> lines = SnowLines(5);
    lines[65] = "none";
    auto snow = Make(lines);
    EXPECT_EQ(snow->EnBalScaling, 1.0);
    EXPECT_TRUE(Logged("for snow melt methods with energy ba\xC3\xB6" "ance that will be used"));
    snow->Release();
  }
}

TEST_F(SnowTest, TemperatureGridsByNameAndStepLength) {
  const struct {
    std::vector<std::string> extra;
    int interval;
    int code;
  } cases[] = {
      {{}, 720, 0},  // the temperature doubles as night temperature
      {{}, 721, 33},
      {{"temperature_night"}, 721, 0},
  };
  for (const auto& c : cases) {
    SnowWorld world;
    for (const std::string& name : c.extra) world.Add(name, 0);
    int code = -1;
    auto snow = std::make_unique<schneemodellklasse>(code, capture_.log.get(), &world.registry, 200, "snow_model",
                                                     Control(Joined(SnowLines(1, c.interval))), &world.store,
                                                     world.settings, 0, nullptr);
    EXPECT_EQ(code, c.code) << c.interval;
    if (code == 0) snow->Release();
  }
}

TEST_F(SnowTest, GlacierGridsSwitchOnTheGlacierSection) {
  // Either glacier grid makes the set-up read [ice_firn]; without the section it stops.
  for (const char* name : {"ice_firn", "GlacierizedCells"}) {
    SnowWorld world;
    world.Add(name, 1);
    int code = -1;
    schneemodellklasse snow(code, capture_.log.get(), &world.registry, 200, "snow_model",
                            Control(Joined(SnowLines(1))), &world.store, world.settings, 0, nullptr);
    EXPECT_EQ(code, 17) << name;
    EXPECT_TRUE(Logged("[ice_firn]")) << capture_.Text();
  }
  // One of the permafrost grids alone switches nothing on.
  world_.Add("ThawCoeffPermaFrost", 1);
  Make(SnowLines(1))->Release();
}

TEST_F(SnowTest, SlideMethodsRegisterTheirGridsAndMoveSnowInTheStep) {
  for (const char* name : {"slidefraction1", "slidefraction2", "slidefraction3", "slidefraction4", "slope_angle"}) {
    world_.Add(name, 0);
  }
  std::vector<std::string> lines = SnowLines(8);  // maxDepositionSlope 30, factor 2, minSlideSlope 30, 0.5
  {
    // Without "max_deposition" the model computes it from the slope: 2 on flat ground.
    auto snow = Make(lines);
    EXPECT_EQ(Names(world_.store, 13, 26),
              (std::vector<std::string>{"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow",
                                        "snow_age", "max_deposition", "elev_order_row", "elev_order_col",
                                        "input_mass", "mobile_mass", "deposition", "snow_fraction", "rain_fraction",
                                        "snowcover_outflow"}));
    EXPECT_EQ(world_.store[21].FileName, "inmass.asc");
    EXPECT_EQ(world_.store[18].FileName, "");
    EXPECT_EQ(world_.Data("max_deposition")[1][1], 2);
    EXPECT_EQ(world_.Data("max_deposition")[1][4], N);
    EXPECT_EQ(world_.Data("input_mass")[1][1], 0);
    ASSERT_NE(snow->Tables[schneemodellklasse::kInputMassTable].writer, nullptr);
    snow->Release();
    EXPECT_FALSE(world_.store[18].DataSetName.has_value());
  }
  // A given "max_deposition" is used as it is and not registered again.
  Matrix& capacity = world_.Add("max_deposition", 1000);
  world_.Data("slope_angle").Fill(40);
  world_.Data("slidefraction3")[1][1] = 1;  // (1,1) sends east, to (1,2) of its own zone 7
  auto snow = Make(lines);
  EXPECT_EQ(Names(world_.store, 19, 20), (std::vector<std::string>{"elev_order_row", "elev_order_col"}));
  snow->SetPrecipitationSource(false);
  world_.Data("temperature").Fill(-5);
  world_.Data("precipitation").Fill(0);
  world_.Data("snowstorage_solid")[1][1] = 100;
  double before = 0;
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j)
      if (world_.zone_grid[i][j] != N) before += world_.Data("snowstorage_solid")[i][j];
  snow->RunStep(1, 1, 1, 2021);
  EXPECT_EQ(world_.Data("snowstorage_solid")[1][1], 50);
  EXPECT_EQ(world_.Data("snowstorage_solid")[1][2], 50);
  EXPECT_EQ(world_.Data("snow_storage_total")[1][2], 50);
  EXPECT_EQ(world_.Data("input_mass")[1][1], 50);
  EXPECT_EQ(world_.Data("deposition")[1][2], 50);
  EXPECT_EQ(world_.Data("input_mass")[1][4], N);
  EXPECT_EQ(&capacity, world_.store[world_.store.IndexOf("max_deposition")].Data);
  double after = 0;
  for (long i = 1; i <= 3; ++i)
    for (long j = 1; j <= 4; ++j)
      if (world_.zone_grid[i][j] != N) after += world_.Data("snow_storage_total")[i][j];
  EXPECT_EQ(after, before);
  snow->Release();
}

TEST_F(SnowTest, PermafrostSetUpAndThawInTheStep) {
  const std::string section = "[permafrost]\n1 Permafrost-Method\n2 Min_Snow_Age_Refreeze\n5 Max_SWE_SnowFree\n"
                              "thaw.tab 0\n1e-7 reduced k_sat\n";
  // Failures: a method other than 1, a missing section, a missing root depth grid.
  const struct {
    std::string text;
    bool root_depth;
    int code;
    const char* message;
  } failures[] = {
      {Replaced(section, "1 Permafrost-Method", "2 Permafrost-Method"), true, 80,
       "method for permafrost melt must be 1 (alpha*sqrt(time))"},
      {"", true, 17, "[permafrost]"},
      {Replaced(section, "1e-7 reduced k_sat\n", ""), true, 17, "reduced k_sat (in m/s)"},
      {section, false, 33, "root_depth1"},
  };
  for (const auto& c : failures) {
    SnowWorld world;
    world.Add("ThawCoeffPermaFrost", 0.5);
    world.Add("PermafrostThawDepth", 0);
    if (c.root_depth) world.Add("root_depth1", 2);
    int code = -1;
    schneemodellklasse snow(code, capture_.log.get(), &world.registry, 200, "snow_model",
                            Control(Joined(SnowLines(1)) + c.text), &world.store, world.settings, 0, nullptr);
    EXPECT_EQ(code, c.code) << c.message;
    EXPECT_TRUE(Logged(c.message)) << c.message;
  }

  world_.Add("ThawCoeffPermaFrost", 0.5);
  world_.Add("PermafrostThawDepth", 0.3);
  world_.Add("root_depth1", 2);
  world_.Add("temperature_night", -5);
  Matrix& free_days = world_.Add("SnowFreeDaysGrid", 3);  // present: bound; "SnowCoverDaysGrid" is created
  const int free_index = world_.store.IndexOf("SnowFreeDaysGrid");
  int code = -1;
  auto snow = Make(Joined(SnowLines(1, 1440)) + section, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  EXPECT_TRUE(snow->PermafrostOn);
  EXPECT_EQ(snow->Min_Snow_Age_Refreeze, 2);
  EXPECT_EQ(snow->Max_SWE_SnowFree, 5);
  EXPECT_EQ(snow->ReducedKsat, 1e-7);
  const int cover = world_.store.IndexOf("SnowCoverDaysGrid");
  EXPECT_EQ(world_.store.IndexOf("SnowFreeDaysGrid"), free_index) << "the given grid is used";
  EXPECT_EQ(world_.store[free_index].Data, &free_days);
  EXPECT_EQ(world_.store[cover].FileName, "");
  EXPECT_EQ((*world_.store[cover].Data)[1][1], 0);
  EXPECT_EQ((*world_.store[cover].Data)[1][4], N);
  ASSERT_NE(snow->Tables[schneemodellklasse::kThawDepthTable].writer, nullptr);

  // Daily steps: (1,1) stays bare and thaws; (1,2) is snow covered and freezes back after 2 days.
  snow->SetPrecipitationSource(false);
  world_.Data("temperature").Fill(-5);
  world_.Data("precipitation").Fill(0);
  world_.Data("precipitation")[1][2] = 20;
  snow->RunStep(24, 1, 1, 2021);
  EXPECT_DOUBLE_EQ(world_.Data("PermafrostThawDepth")[1][1], 1.0) << "0.5 * sqrt(3 + 1 days)";
  EXPECT_DOUBLE_EQ(world_.Data("root_depth1")[1][1], 1.0);
  EXPECT_DOUBLE_EQ(world_.Data("PermafrostThawDepth")[1][2], 0.3) << "one day of cover: unchanged";
  EXPECT_DOUBLE_EQ(world_.Data("root_depth1")[1][2], 0.3);
  snow->RunStep(24, 2, 1, 2021);
  EXPECT_EQ(world_.Data("PermafrostThawDepth")[1][2], 0);
  EXPECT_EQ(world_.Data("SnowFreeDaysGrid")[1][2], 0);
  EXPECT_EQ(world_.Data("root_depth1")[1][2], 0);
  snow->Release();
  EXPECT_EQ(world_.store[cover].DataSetName, std::nullopt) << "the created grid is released";
  EXPECT_TRUE(world_.store[free_index].DataSetName.has_value()) << "the given grid stays with its owner";
}

TEST_F(SnowTest, SeasonalFactorsFollowTheDayOfTheYear) {
  auto snow = Make(SnowLines(1));  // RMFMIN 1, RMFMAX 3
  const double w = 0.017214206;
  const struct {
    int day, month, day_of_year;
  } cases[] = {{1, 1, 1}, {15, 3, 74}, {1, 3, 60}, {28, 2, 59}, {31, 12, 365}, {20, 6, 171}};
  for (const auto& c : cases) {
    EXPECT_NEAR(snow->SeasonalMeltFactor(c.day, c.month), 2 + 1 * std::sin((c.day_of_year - 80) * w), 1e-12)
        << c.day << "." << c.month;
    EXPECT_EQ(snow->SeasonalIceRadFactor(c.day, c.month), 0) << "no glacier part";
    EXPECT_EQ(snow->SeasonalSnowRadFactor(c.day, c.month), 0);
  }
  EXPECT_LT(snow->SeasonalMeltFactor(28, 2), snow->SeasonalMeltFactor(1, 3)) << "no jump back at a month end";
  EXPECT_EQ(snow->SatVapourPressureIce(0), 6.1078);
  snow->Release();

  std::vector<std::string> lines = SnowLines(1);
  lines[13] = "2";
  lines[14] = "2";
  auto constant = Make(lines);
  EXPECT_EQ(constant->SeasonalMeltFactor(1, 1), 2);
  EXPECT_EQ(constant->SeasonalMeltFactor(20, 6), 2);
  constant->Release();
}

TEST_F(SnowTest, LakeParameters) {
  const std::string lake = "[lake_model]\n1 flow control parameter\n";
  {
    auto snow = Make(SnowLines(1));
    snow->ReadLakeParameters("[lake_model]");
    EXPECT_TRUE(Logged("no LAKE-grid was found in snow_model\nLake modelling is switched off for snow_model."));
    EXPECT_EQ(snow->LakeFlowControl, 0);
    snow->Release();
  }
  world_.Add("lake_codes", 1);
  {
    int code = 0;
    auto snow = Make(Joined(SnowLines(1)) + lake, code);
    EXPECT_EQ(CodeThrown([&] { snow->ReadLakeParameters("[lake_model]"); }), 28);
    EXPECT_TRUE(Logged("LAKE-grid was found, but no POND-Grid."));
    snow->Release();
  }
  world_.Add("ponding_storage_top", 2);
  {
    int code = 0;
    auto snow = Make(Joined(SnowLines(1)) + lake, code);
    snow->ReadLakeParameters("[lake_model]");
    EXPECT_EQ(snow->LakeFlowControl, 1);
    // Lake cells with a pond take all as rain: a step at -20 degC.
    world_.Data("temperature").Fill(-20);
    world_.Data("precipitation").Fill(4);
    snow->SetPrecipitationSource(false);
    snow->RunStep(1, 1, 1, 2021);
    EXPECT_EQ(world_.Data("rain_fraction")[1][1], 4);
    EXPECT_EQ(world_.Data("snow_fraction")[1][1], 0);
    snow->Release();
  }
  // The section is read also while the snow model is off; a missing section is code 17.
  {
    int code = 0;
    auto off = Make("[snow_model]\n0\n60\n", code);
    EXPECT_EQ(CodeThrown([&] { off->ReadLakeParameters("[lake_model]"); }), 17);
  }
}

TEST_F(SnowTest, TracerInputsPreferIrrigation) {
  world_.Add("concflux_tracer_1_input", 1);
  world_.Add("concflux_tracer_2_input", 2);
  world_.Add("concflux_tracer_2_irrigation", 3);
  auto snow = Make(SnowLines(1));
  auto tracers = TestTracers(2, 10);
  int code = -1;
  snow->InitTracerGrids(code, 2, tracers.data(), &world_.registry, 200);
  EXPECT_EQ(code, 0) << capture_.Text();
  EXPECT_NE(world_.store.IndexOf("concstor_tracer_1_snow_model"), 0);
  // 2 mm of rain on an empty pack at 5 degC: the tracer store gains P c and gives to the outflow in
  // proportion to it, limited by the outflow times max_conc of the tracer.
  world_.Data("temperature").Fill(5);
  world_.Data("precipitation").Fill(2);
  snow->SetPrecipitationSource(false);
  snow->RunStep(1, 1, 1, 2021);
  const Matrix& flux2 = world_.Data("concflux_tracer_2_snow_model");
  EXPECT_EQ(world_.Data("snowcover_outflow")[1][1], 2) << "rain on a pack without snow passes";
  EXPECT_NEAR(flux2[1][1], 0, 1e-12) << "max_conc 0 of the test tracers limits the outflow concentration";
  EXPECT_NEAR(world_.Data("concstor_tracer_2_snow_model")[1][1], 2 * 3, 1e-12) << "irrigation concentration 3";
  snow->ReleaseTracerGrids();
  snow->Release();

  SnowWorld without;
  int c2 = -1;
  schneemodellklasse missing(c2, capture_.log.get(), &without.registry, 200, "snow_model",
                             Control(Joined(SnowLines(1))), &without.store, without.settings, 0, nullptr);
  auto one = TestTracers(1, 10);
  missing.InitTracerGrids(c2, 1, one.data(), &without.registry, 200);
  EXPECT_EQ(c2, 33);
}

// One hourly step of method 1 on the world: accumulation below the threshold, melt above it.
TEST_F(SnowTest, StepOfTheCells) {
  auto snow = Make(SnowLines(1));  // C0 2.5, T0 0, T0R 0.5, transzone 1, CWH 0.1
  PerTracerArray qg(1, std::vector<double>(4, 7.0));
  snow->SetUnsatzonQg(&qg);
  EXPECT_EQ(snow->ready, 1);
  snow->SetPrecipitationSource(false);
  Matrix& t = world_.Data("temperature");
  Matrix& p = world_.Data("precipitation");
  world_.Data("albedo").Fill(0.2);
  t.Fill(-3);
  p.Fill(10);
  t[2][3] = 12;  // zone 5: rain
  snow->RunStep(1, 1, 1, 2021);
  EXPECT_EQ(world_.Data("snowstorage_solid")[1][1], 10);
  EXPECT_EQ(world_.Data("snow_fraction")[1][1], 10);
  EXPECT_EQ(world_.Data("days_snow")[1][1], 1.0 / 24);
  EXPECT_EQ(world_.Data("snow_age")[1][1], 0) << "fresh snow";
  EXPECT_NEAR(world_.Data("albedo")[1][1], 0.9, 1e-12);
  EXPECT_EQ(world_.Data("snowcover_outflow")[2][3], 10) << "rain on bare ground passes the pack";
  EXPECT_EQ(world_.Data("melt_from_snowcover")[2][3], 0) << "no melt in it";
  EXPECT_EQ(world_.Data("albedo")[2][3], 0.2) << "bare ground keeps the land-use albedo";
  EXPECT_EQ(world_.Data("snowstorage_solid")[1][4], N) << "outside the domain";

  // 6 degC without input: 2.5 * 6 / 24 = 0.625 mm melt, held up to 10% of the solid storage.
  t.Fill(6);
  p.Fill(0);
  snow->RunStep(2, 1, 1, 2021);
  EXPECT_NEAR(world_.Data("snowstorage_solid")[1][1], 9.375, 1e-12);
  EXPECT_NEAR(world_.Data("snowstorage_liquid")[1][1], 0.625, 1e-12);
  EXPECT_EQ(world_.Data("snowcover_outflow")[1][1], 0);
  EXPECT_NEAR(world_.Data("snow_age")[1][1], 1.0 / 24, 1e-12);
  EXPECT_EQ(qg[0][1], 7.0) << "no glacier runoff without glaciers";
  snow->Release();
}

// Cells without snow take their land use's albedo of the day, at their altitude; a cell without
// a land-use entry keeps the albedo it has.
TEST_F(SnowTest, CellsWithoutSnowTakeTheLanduseAlbedoOfTheDay) {
  const auto course = [&](const std::string& albedo, const std::string& altdep) {
    LanduseRecord r;
    r.ParseBlockEntry(*capture_.log,
                      "1 test method = VariableDayCount { RootDist = 1; TReduWet = 1; HReduDry = 1; "
                      "JulDays = 100 200; Albedo = " +
                          albedo + "; rsc = 50 50; LAI = 1 1; Z0 = 0.1 0.1; VCF = 1 1; RootDepth = 1 1; AltDep = " +
                          altdep + "; }",
                      "VariableDayCount");
    return r;
  };
  // Entry 1 the same at every altitude; entry 2's fix points 10 days later at 1400 m.
  std::vector<LanduseRecord> table(3);
  table[1] = course("0.1 0.3", "0 0");
  table[2] = course("0.2 0.4", "0.01 0.01");
  world_.settings.LanduseTable = &table;
  Matrix elevation(1, 3, 4);
  const double e[3][4] = {{400, 1400, 400, N}, {N, 1400, 800, 800}, {400, N, N, N}};
  Matrix& landuse = world_.Data("landuse1");
  const double codes[3][4] = {{1, 1, 2, N}, {N, 2, 0, 9}, {1, N, N, N}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      elevation[r + 1][c + 1] = e[r][c];
      landuse[r + 1][c + 1] = codes[r][c];
    }
  }
  world_.Publish(2, "[elevation_model]", "dem.asc", &elevation);
  world_.Publish(world_.store.FirstFreeIndex(), "zonegrid_soilmodel", "soilzones.asc", &world_.zone_grid);
  auto snow = Make(SnowLines(1));
  snow->SetPrecipitationSource(false);
  world_.Data("albedo").Fill(0.5);
  world_.Data("temperature").Fill(10);
  world_.Data("precipitation").Fill(0);
  world_.Data("snowstorage_solid")[3][1] = 30;  // stays snow-covered

  const Matrix& albedo = world_.Data("albedo");
  const struct {
    int day, month;
    double class1, class2_400m, class2_1400m;
  } days[] = {
      {30, 5, 0.2, 0.3, 0.2 * 0.6 + 0.4 * 0.4},   // day 150
      {29, 6, 0.26, 0.36, 0.2 * 0.3 + 0.4 * 0.7},  // day 180
  };
  for (const auto& d : days) {
    snow->RunStep(1, d.day, d.month, 2021);
    SCOPED_TRACE(d.day);
    EXPECT_DOUBLE_EQ(albedo[1][1], d.class1);
    EXPECT_DOUBLE_EQ(albedo[1][2], d.class1) << "1400 m";
    EXPECT_DOUBLE_EQ(albedo[1][3], d.class2_400m);
    EXPECT_DOUBLE_EQ(albedo[2][2], d.class2_1400m);
    EXPECT_EQ(albedo[2][3], 0.5) << "no land-use entry (code 0)";
    EXPECT_EQ(albedo[2][4], 0.5) << "a code beyond the table";
    EXPECT_GT(albedo[3][1], 0.85) << "snow";
  }
  EXPECT_EQ(capture_.Text().find("FATAL"), std::string::npos) << capture_.Text();
  snow->Release();
}

TEST_F(SnowTest, StateSection) {
  const std::string file = (cwd_.Dir() / "storage.ftz").string();
  const std::string expected =
      "[snow_model]\n3 (number of subasins)\n"
      "1\t0(TG code and Qice_slr value)\n1\t0(TG code and Qfirn_slr value)\n"
      "1\t0(TG code and Qsnow_slr value)\n2\t0(TG code and Qice_slr value)\n"
      "2\t0(TG code and Qfirn_slr value)\n2\t0(TG code and Qsnow_slr value)\n"
      "3\t0(TG code and Qice_slr value)\n3\t0(TG code and Qfirn_slr value)\n"
      "3\t0(TG code and Qsnow_slr value)\n\n";
  // Read mode 0: nothing read, the section appended at release once ready.
  {
    WriteFile(file, "[routing_model]\n");
    auto snow = Make(SnowLines(1));
    snow->ReadStorageSection(&file, 0);
    PerTracerArray qg;
    snow->SetUnsatzonQg(&qg);
    snow->Release();
    EXPECT_EQ(ReadFile(file), "[routing_model]\n" + expected);
  }
  // Read modes 2 and 4, no name, or never ready: nothing written.
  for (int mode : {2, 4}) {
    WriteFile(file, "");
    auto snow = Make(SnowLines(1));
    snow->ReadStorageSection(&file, mode);
    snow->SetReady(1);
    snow->Release();
    EXPECT_EQ(ReadFile(file), "") << mode;
  }
  {
    WriteFile(file, "");
    auto snow = Make(SnowLines(1));
    snow->ReadStorageSection(&file, 1);
    snow->Release();
    EXPECT_EQ(ReadFile(file), "") << "not ready";
  }
  // A file that cannot be opened at release: an ERROR entry naming it.
  {
    const std::string bad = (cwd_.Dir() / "no_such_dir" / "storage.ftz").string();
    auto snow = Make(SnowLines(1));
    snow->ReadStorageSection(&bad, 1);
    snow->SetReady(1);
    snow->Release();
    EXPECT_TRUE(Logged("(snow model) cannot open the storage content file " + bad)) << capture_.Text();
  }
}

// The reader of the section serves the glacier storages; here they are given by hand.
TEST_F(SnowTest, StateSectionReader) {
  const std::string file = (cwd_.Dir() / "storage.ftz").string();
  const auto make = [&] {
    auto snow = Make(SnowLines(1));
    for (auto* v : {&snow->Qice_els, &snow->Qfirn_els, &snow->Qsnow_els}) v->assign(4, -1.0);
    return snow;
  };
  std::string good = "[unsatzon_model]\n1\n\n[snow_model]\n3 (number of subasins)\n";
  for (int i = 1; i <= 3; ++i) {
    for (const char* what : {"ice", "firn", "snow"}) {
      good += std::to_string(i) + "\t" + std::to_string(i * 1.5) + "(TG code and Q" + what + "_slr value)\n";
    }
  }
  WriteFile(file, good + "\n");
  {
    auto snow = make();
    snow->ReadStorageSection(&file, 1);
    EXPECT_EQ(snow->Qice_els[2], 3.0);
    EXPECT_EQ(snow->Qsnow_els[3], 4.5);
    snow->Release();
  }
  const struct {
    std::string text;
    int code;
    const char* message;
  } cases[] = {
      {"[snow_model]\n4 (number of subasins)\n", 71,
       "(snow model) error in storage file content reading number of subbasins:\nvalue in actual control is:   3\n"
       "but value in storage file is: 4"},
      {"[snow_model]\n3 (number of subasins)\n2\t1.500000(TG code and Qice_slr value)\n", 71,
       "reading subbasin code:\nvalue in actual control is:   1\nbut value in storage file is: 2"},
      {"[unsatzon_model]\n", 0, "in snow/glacier model: [snow_model] not found in storage content file "},
  };
  for (const auto& c : cases) {
    WriteFile(file, c.text);
    auto snow = make();
    EXPECT_EQ(CodeThrown([&] { snow->ReadStorageSection(&file, 3); }), c.code) << c.text;
    EXPECT_TRUE(Logged(c.message)) << capture_.Text();
  }
  {
    const std::string missing = (cwd_.Dir() / "missing.ftz").string();
    auto snow = make();
    snow->ReadStorageSection(&missing, 1);
    EXPECT_TRUE(Logged("in snow/glacier model: error opening storage content file " + missing));
    EXPECT_TRUE(Logged("glacier model will be run with cold start initialization values"));
    EXPECT_EQ(snow->Qice_els[1], -1.0) << "cold start values stay";
  }
  // The agreement rule of values that also stand in the control file.
  {
    auto snow = Make(SnowLines(1));
    for (const auto& [text, code] : std::vector<std::pair<std::string, int>>{
             {"100.0009", 0}, {"100.002", 71}, {"0", 71}}) {
      WriteFile(file, text + "\n");
      std::FILE* f = std::fopen(file.c_str(), "r");
      snow->StorageReading = f;
      EXPECT_EQ(CodeThrown([&] { snow->ReadStorageValue(100, "value"); }), code) << text;
      std::fclose(f);
    }
    snow->StorageReading = nullptr;
  }
}

}  // namespace

namespace {

// Steps over 720 minutes run a night and a day part; wind deposition raises the water input once
// per step, not once per part.
TEST_F(SnowTest, LongStepsDepositOnce) {
  world_.Add("temperature_night", -5);
  world_.Add("deposition_index", 0.5);
  auto snow = Make(SnowLines(10, 1440));
  snow->SetPrecipitationSource(false);
  world_.Data("temperature").Fill(-5);
  world_.Data("precipitation").Fill(10);
  snow->RunStep(24, 15, 1, 2021);
  EXPECT_DOUBLE_EQ(world_.Data("precipitation")[1][1], 15);
  EXPECT_DOUBLE_EQ(world_.Data("snow_fraction")[1][1], 15);
  EXPECT_DOUBLE_EQ(world_.Data("snowstorage_solid")[1][1], 15) << "night and day share make the whole step";
  EXPECT_DOUBLE_EQ(world_.Data("days_snow")[1][1], 1);
  snow->Release();
}

// With response units, only master cells are computed; the others take the master's values.
TEST_F(SnowTest, ResponseUnitsCopyTheirMasterCell) {
  HruList units;
  units.Add("a", 1, 1);  // unit 1: master (1, 1)
  world_.Add("HydrologicResponseUnits", 1);  // every cell in unit 1
  Matrix& master = world_.Add("MasterHydrologicResponseUnits", N);
  master[1][1] = 1;
  int code = -1;
  schneemodellklasse snow(code, capture_.log.get(), &world_.registry, 200, "snow_model",
                          Control(Joined(SnowLines(1))), &world_.store, world_.settings, 0, &units);
  ASSERT_EQ(code, 0) << capture_.Text();
  snow.SetPrecipitationSource(false);
  Matrix& t = world_.Data("temperature");
  t.Fill(-5);
  t[1][1] = -2;
  world_.Data("precipitation").Fill(3);
  world_.Data("precipitation")[1][1] = 8;
  snow.RunStep(1, 1, 1, 2021);
  for (const char* name : {"snowstorage_solid", "snow_fraction", "snow_storage_total", "days_snow", "albedo"}) {
    const Matrix& g = world_.Data(name);
    EXPECT_EQ(g[2][3], g[1][1]) << name;
    EXPECT_EQ(g[3][1], g[1][1]) << name;
  }
  EXPECT_EQ(world_.Data("snowstorage_solid")[2][3], 8);
  snow.Release();
}

}  // namespace

}  // namespace snow_model_test
