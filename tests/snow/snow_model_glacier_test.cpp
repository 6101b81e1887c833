// The glacier part of the snow model on a small world: the section [ice_firn] with its checks,
// the glacier grids and list at set-up, the water balance of static glaciers through the linear
// storages into Qg, the ice and firn melt of a dynamic glacier cell, the yearly evaluation on its
// date, and a run split in two through the state grids and the state section.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "component_world.h"
#include "documented_examples.h"
#include "framework/grid_store.h"
#include "snow_test_support.h"

namespace snow_model_glacier_test {

namespace {

constexpr double N = ThreeZoneWorld::N;

// Lines of [ice_firn]; static methods end after line 22.
std::vector<std::string> IceFirnLines(int method) {
  std::vector<std::string> lines = {
      "[ice_firn]", std::to_string(method) + " Glacier-Method", "6 DDFice", "4 DDFfirn", "3 DDFsnow", "2 MF",
      "0.01 Aice_min", "0.01 Aice_max", "0.005 Asnow_min", "0.005 Asnow_max", "10 kice_els", "20 kfirn_els",
      "30 ksnow_els", "1 initial Qice_els", "2 initial Qfirn_els", "3 initial Qsnow_els", "firnmelt.asc", "0",
      "qfirn.tab 0", "icemelt.asc", "0", "qice.tab 0", "qglac.tab 0"};
  if (method > 10) {
    for (const char* line :
         {"qsnowglac.tab 0", "0 read grid parameter", "2 1900 0.1 firn levels, base, per m", "30 9 evaluation date",
          "28.5 1.36 3 0 volume-area relation, bands", "firn.stk", "0", "firn.tab 0", "mb.asc", "0", "oldmb.asc", "0",
          "mb1.tab 0", "mb2.tab 0", "1 debris scaling", "nosnowglac.tab 0", "gsolid.asc", "0", "gliquid.asc", "0",
          "gtotal.asc", "0", "gmelt.asc", "0", "gsurf.asc", "0", "gsnowt.asc", "0", "gevap.asc", "0",
          "1000 0.25 maxSnowPackToCreateGlacier relSizeNewGlacier"}) {
      lines.push_back(line);
    }
  }
  return lines;
}

class GlacierTest : public ::testing::Test {
 protected:
  GlacierTest() : cwd_("glacier_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  std::unique_ptr<schneemodellklasse> Make(GlacierWorld& world, const std::string& text, int& code,
                                           int time_interval = 60) {
    const std::string path = (cwd_.Dir() / ("control" + std::to_string(++files_) + ".ini")).string();
    WriteFile(path, Joined(SnowLines(1, time_interval)) + text);
    code = -1;
    return std::make_unique<schneemodellklasse>(code, capture_.log.get(), &world.registry, 200, "snow_model", path,
                                                &world.store, world.settings, 0, nullptr);
  }
  std::unique_ptr<schneemodellklasse> Made(GlacierWorld& world, const std::string& text, int time_interval = 60) {
    int code = 0;
    auto snow = Make(world, text, code, time_interval);
    EXPECT_EQ(code, 0) << capture_.Text();
    return snow;
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  ScopedTestCwd cwd_;
  int files_ = 0;
  LogCapture capture_;
};

TEST_F(GlacierTest, SetUpStopsWithItsCodes) {
  const std::string dynamic = Joined(IceFirnLines(11));
  const struct {
    const char* what;
    bool static_grid;
    std::string text;
    int code;
    const char* message;
  } cases[] = {
      {"method 3", true, Replaced(Joined(IceFirnLines(1)), "1 Glacier-Method", "3 Glacier-Method"), 80,
       "Method for glacier melt must be 1(resp 11 for dynamic model; t-index)"},
      {"no section", true, "", 17, "[ice_firn]"},
      {"static method without ice_firn", false, Joined(IceFirnLines(1)), 33, "ice_firn"},
      {"line 25 short", false, Replaced(dynamic, "2 1900 0.1 firn", "2 1900 firn"), 80,
       "Could not read the three parameters firn_levels (int),\nfirn_base (double), and deltafirnper100m"},
      {"line 26 short", false, Replaced(dynamic, "30 9 evaluation", "30 evaluation"), 80,
       "Could not read the two parameters GMBEvalDay (int 1...31)\nand GMBEvalMonth"},
      {"line 27 short", false, Replaced(dynamic, "28.5 1.36 3 0 volume", "28.5 1.36 3 volume"), 80,
       "Could not read the four parameters VAscaling, VAexponent, numElevBands and extraWeightFactorBand0"},
      {"unreadable DDFice", true, Replaced(Joined(IceFirnLines(1)), "6 DDFice", "x DDFice"), 17, "DDFice  for "},
  };
  for (const auto& c : cases) {
    GlacierWorld world;
    if (c.static_grid) {
      world.Add("ice_firn", 1);
    } else {
      world.DynamicGlaciers();
    }
    int code = 0;
    auto snow = Make(world, c.text, code);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << capture_.Text();
  }
  // Glacier grids that cannot work.
  const struct {
    const char* what;
    void (*prepare)(Matrix& f, Matrix& k);
    int code;
    const char* message;
  } grids[] = {
      {"a glacierized cell without code", [](Matrix& f, Matrix&) { f[2][3] = 0.4; }, 80,
       "There is a cell in the GlacierizedCells-grid having no valid value in \nGlacierCodes (must be an integer ID "
       "for each separate glacier) at row 2 and col 3"},
      {"no glacierized cell", [](Matrix& f, Matrix&) { f.Fill(0); }, 80,
       "There are no glacierized cells in GlacierizedCells-grid (all nodata or equal to 0)!"},
      {"no positive code", [](Matrix&, Matrix& k) {
         for (long i = 1; i <= 3; ++i)
           for (long j = 1; j <= 4; ++j) k[i][j] = k[i][j] > 0 ? 0 : k[i][j];
       },
       80, "The GlacierCodes grid (GlacierCodes.asc)contains nodata values only. \n"},
      {"one glacier in two subbasins", [](Matrix& f, Matrix& k) { f[1][3] = 0.2, k[1][3] = 1; }, 84,
       "glacier 1 is located in more than one subbasin:\nFirst cell was found in subbasin 7,\nwhereas the cell in row "
       "1 and col 3 belongs to subbasin 3.\nPlease make sure that each single glacier belongs to one specific subbasin "
       "only."},
  };
  for (const auto& c : grids) {
    GlacierWorld world;
    world.DynamicGlaciers();
    c.prepare(world.Data("GlacierizedCells"), world.Data("GlacierCodes"));
    int code = 0;
    auto snow = Make(world, dynamic, code);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << capture_.Text();
  }
}

TEST_F(GlacierTest, StaticSetUpReadsTwentyTwoLines) {
  GlacierWorld world;
  Matrix& ice = world.Add("ice_firn", 0);
  ice[1][1] = 1, ice[1][2] = 2, ice[2][2] = 1.7;
  world.Add("global_radiation", 100);  // method 2 melts with radiation
  // The section may end after line 22; a total table name without '.' gets the suffix appended.
  auto snow = Made(world, Replaced(Joined(IceFirnLines(2)), "qglac.tab 0", "qglac 1001"));
  EXPECT_EQ(snow->GlacierMethod, 2);
  EXPECT_FALSE(snow->DynamicGlaciers());
  EXPECT_EQ(snow->Tables[schneemodellklasse::kSnowOnIceTable].file, "qglac_qsgl_");
  EXPECT_EQ(snow->Tables[schneemodellklasse::kSnowOnIceTable].code, 1001);
  EXPECT_EQ(snow->Tables[schneemodellklasse::kWithoutGlaciersTable].code, 0);
  EXPECT_GT(world.store.IndexOf("melt_from_firn"), 0);
  EXPECT_GT(world.store.IndexOf("melt_from_ice"), 0);
  EXPECT_EQ(world.store.IndexOf("GlacierizedCellsOld"), 0) << "static glaciers have no old fraction";
  EXPECT_EQ(world.store.IndexOf("SolidSnowStorage_onGlacier"), 0) << "nor a glacier pack";
  // Subbasin shares: zone 7 (index 3) holds 1 + 1 (2 and 1.7 count as 1); zone 5 none.
  ASSERT_EQ(snow->GlacierShares.size(), 4u);
  EXPECT_TRUE(snow->GlacierShares[3].glacier);
  EXPECT_DOUBLE_EQ(snow->GlacierShares[3].glacier_share, 2);
  EXPECT_DOUBLE_EQ(snow->GlacierShares[3].free_share, 0);
  EXPECT_TRUE(snow->GlacierShares[1].glacier);
  EXPECT_DOUBLE_EQ(snow->GlacierShares[1].glacier_share, 1);
  EXPECT_DOUBLE_EQ(snow->GlacierShares[1].free_share, 1);
  EXPECT_FALSE(snow->GlacierShares[2].glacier);
  EXPECT_DOUBLE_EQ(snow->GlacierShares[2].free_share, 3);
  EXPECT_EQ(snow->Qsnow_els, (std::vector<double>{0, 3, 3, 3}));
  // Radiation factors from the section: 0.01 for ice, 0.005 for snow, all year.
  EXPECT_DOUBLE_EQ(snow->SeasonalIceRadFactor(15, 7), 0.01);
  EXPECT_DOUBLE_EQ(snow->SeasonalSnowRadFactor(15, 1), 0.005);
  snow->Release();
}

TEST_F(GlacierTest, DynamicSetUpRegistersItsGridsAndBuildsTheList) {
  GlacierWorld world;
  world.DynamicGlaciers();
  const int first = world.store.FirstFreeIndex();
  // Line 53 missing: the defaults stay and a warning says so.
  std::string text = Joined(IceFirnLines(11));
  text = Replaced(text, "1000 0.25 maxSnowPackToCreateGlacier relSizeNewGlacier\n", "");
  auto snow = Made(world, text);
  EXPECT_TRUE(Logged("relSizeNewGlacier; the defaults 1000 and 0.25 are used")) << capture_.Text();
  EXPECT_EQ(snow->maxSnowPackToCreateGlacier, 1000);
  EXPECT_EQ(snow->relSizeNewGlacier, 0.25);
  std::vector<std::string> names;
  for (int k = first; k < world.store.FirstFreeIndex(); ++k) names.push_back(world.store[k].DataSetName.value_or(""));
  const std::vector<std::string> expected = {
      "snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow", "snow_age", "snow_fraction",
      "rain_fraction", "snowcover_outflow", "melt_from_snowcover", "melt_from_firn", "melt_from_ice",
      "firn_WE_stack", "GlacierMassBalance", "OldGlacierMassBalance", "SolidSnowStorage_onGlacier",
      "LiquidSnowStorage_onGlacier", "TotalSnowStorage_onGlacier", "GlacierizedCellsOld", "GlacierCodesOld",
      "SnowMelt_onGlacier", "SnowEvaporation_onGlacier"};
  EXPECT_EQ(names, expected);
  // Cold-start firn: (elevation - 1900 m) * 0.1 mm per layer, two layers; nodata off the glaciers.
  const Matrix& firn = world.Data("firn_WE_stack");
  EXPECT_DOUBLE_EQ(firn[1][1], 20);
  EXPECT_DOUBLE_EQ(firn[1][2], 40);
  EXPECT_DOUBLE_EQ(firn[2][2], 60);
  EXPECT_EQ(firn[2][3], N);
  EXPECT_DOUBLE_EQ(snow->FirnStack[2][2][1], 30);
  EXPECT_DOUBLE_EQ(snow->FirnStack[2][2][2], 30);
  EXPECT_EQ(world.Data("GlacierCodesOld")[2][2], 2);
  EXPECT_EQ(world.Data("GlacierMassBalance")[2][3], 0);
  // The list: glacier 1 of 1.5 cells of 1 ha, glacier 2 of 0.3 cells raised to 0.01 km2.
  ASSERT_EQ(snow->Glaciers.Size(), 2u);
  const Glacier& one = snow->Glaciers[0];
  EXPECT_EQ(one.code, 1);
  EXPECT_EQ(one.subbasin, 7);
  EXPECT_NEAR(one.area, 0.015, 1e-12);
  EXPECT_NEAR(one.volume, 28.5 * std::pow(0.015, 1.36), 1e-12);
  EXPECT_NEAR(one.oldArea, 0.015, 1e-12);
  EXPECT_EQ(one.bands.size(), 3u);
  const Glacier& two = snow->Glaciers[1];
  EXPECT_NEAR(two.area, 0.01, 1e-12);
  EXPECT_NEAR(two.oldVolume, 28.5 * std::pow(0.01, 1.36), 1e-12) << "above the floor of 0.0543";
  EXPECT_EQ(two.assignedCells, 1);
  snow->Release();
}

// Static glaciers of zone 7: the precipitation and the ice melt of the subbasin leave as snow-pack
// change, glacier runoff in Qg and the contents of the three linear storages.
TEST_F(GlacierTest, StaticGlacierWaterBalanceClosesThroughTheStorages) {
  GlacierWorld world;
  Matrix& ice = world.Add("ice_firn", 0);
  ice[1][1] = 1, ice[1][2] = 2;
  auto snow = Made(world, Joined(IceFirnLines(1)));
  snow->SetPrecipitationSource(false);
  PerTracerArray qg(1, std::vector<double>(4, -1));
  snow->SetUnsatzonQg(&qg);
  const std::vector<double> start_ice = snow->Qice_els, start_firn = snow->Qfirn_els, start_snow = snow->Qsnow_els;
  const auto pack = [&] {
    const Matrix& t = world.Data("snow_storage_total");
    return (t[1][1] + t[1][2]) / 2;
  };
  double inflow = 0, runoff = 0;
  const double pack_start = pack();
  // Snow and rain first, then the pack melts away and the ice and firn below it.
  const double temperatures[] = {-4, -2, 1, 3, -1, 6, 8, 10, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12};
  const double precipitation[] = {2, 1, 1, 0.5, 1, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 18; ++k) {
    world.Data("temperature").Fill(temperatures[k]);
    world.Data("precipitation").Fill(precipitation[k]);
    snow->RunStep(k + 1, 1, 7, 2021);
    const Matrix& ice_melt = world.Data("melt_from_ice");
    const Matrix& firn_melt = world.Data("melt_from_firn");
    inflow += precipitation[k] + (ice_melt[1][1] + ice_melt[1][2] + firn_melt[1][1] + firn_melt[1][2]) / 2;
    runoff += qg[0][3];
    EXPECT_EQ(qg[0][2], -1) << "a subbasin without glacier keeps its value";
  }
  EXPECT_GT(world.Data("melt_from_ice")[1][1], 0) << "the ice melted at the end";
  EXPECT_GT(world.Data("melt_from_firn")[1][2], 0) << "and the firn";
  // The storage holds q e / (1 - e) for an outflow q of the step and e = exp(-1/k).
  const auto held = [](double q, double k) {
    const double e = std::exp(-1 / k);
    return q * e / (1 - e);
  };
  const double change = held(snow->Qice_els[3], 10) - held(start_ice[3], 10) + held(snow->Qfirn_els[3], 20) -
                        held(start_firn[3], 20) + held(snow->Qsnow_els[3], 30) - held(start_snow[3], 30);
  EXPECT_NEAR(inflow, pack() - pack_start + runoff + change, 1e-9);
  EXPECT_GT(runoff, 0);
  snow->Release();
}

// The tracer table of the snow pack counts only glacier-free cells: a glacierized cell carries no
// tracer in its pack (its water takes the glacier computation).
TEST_F(GlacierTest, TracerStatisticsCountOnlyGlacierFreeCells) {
  GlacierWorld world;
  Matrix& ice = world.Add("ice_firn", 0);
  ice[1][1] = 1;  // zone 7 holds (1,1) glacierized and (1,2) free
  world.Add("concflux_tracer_1_input", 4);
  auto snow = Made(world, Joined(IceFirnLines(1)));
  auto tracers = TestTracers(1, 10);
  int code = -1;
  snow->InitTracerGrids(code, 1, tracers.data(), &world.registry, 200);
  ASSERT_EQ(code, 0) << capture_.Text();
  snow->SetPrecipitationSource(false);
  world.Data("temperature").Fill(-5);
  world.Data("precipitation").Fill(2);
  snow->RunStep(1, 1, 7, 2021);
  const ZoneRecord& zone7 = snow->TracerStates[1].Zones[3];  // subbasins ranked 3, 5, 7
  const ZoneRecord& zone3 = snow->TracerStates[1].Zones[1];  // (1,3) and (2,2), both free
  EXPECT_EQ(zone7.area_sum, 1.0) << "one glacier-free cell";
  EXPECT_EQ(zone3.area_sum, 2.0);
  const Matrix& store = world.Data("concstor_tracer_1_snow_model");
  EXPECT_NEAR(zone7.cell_count, store[1][2], 1e-12) << "the free cell's store, weight 1";
  snow->ReleaseTracerGrids();
  snow->Release();
}

TEST_F(GlacierTest, DynamicCellMeltsFirnBeforeIce) {
  GlacierWorld world;
  world.DynamicGlaciers();
  world.Add("temperature_night", 5);
  auto snow = Made(world, Joined(IceFirnLines(11)), 1440);
  snow->SetPrecipitationSource(false);
  // Cell (2,2): 3 mm of firn in two layers; 5 degC on a day gives 4 * 5 = 20 mm of firn melt.
  snow->FirnStack[2][2][1] = 1;
  snow->FirnStack[2][2][2] = 2;
  world.Data("firn_WE_stack")[2][2] = 3;
  world.Data("temperature").Fill(5);
  world.Data("precipitation").Fill(0);
  PerTracerArray qg(1, std::vector<double>(4, 0));
  snow->SetUnsatzonQg(&qg);
  // A glacier pack with snow protects the ice of (1,1): 3 * 5 = 15 mm of it melt, the ice does not.
  world.Data("SolidSnowStorage_onGlacier")[1][1] = 100;
  world.Data("TotalSnowStorage_onGlacier")[1][1] = 100;
  snow->RunStep(24, 1, 7, 2021);
  EXPECT_DOUBLE_EQ(world.Data("melt_from_firn")[2][2], 20);
  EXPECT_DOUBLE_EQ(world.Data("melt_from_ice")[2][2], 17) << "what the 3 mm of firn did not cover";
  EXPECT_EQ(world.Data("firn_WE_stack")[2][2], 0);
  EXPECT_EQ(snow->FirnStack[2][2][0], 0);
  EXPECT_EQ(world.Data("melt_from_ice")[1][1], 0);
  EXPECT_EQ(world.Data("melt_from_firn")[1][1], 0);
  EXPECT_DOUBLE_EQ(world.Data("SolidSnowStorage_onGlacier")[1][1], 85);
  EXPECT_EQ(world.Data("GlacierizedCellsOld")[1][2], 0.5);
  // Mass balance of the day: minus the melt that left.
  EXPECT_DOUBLE_EQ(world.Data("GlacierMassBalance")[2][2], -37);
  snow->Release();
}

TEST_F(GlacierTest, RescanGivesMarkedCellsTheirGlacier) {
  GlacierWorld world;
  world.DynamicGlaciers();
  auto snow = Made(world, Joined(IceFirnLines(11)));
  Matrix& f = world.Data("GlacierizedCells");
  Matrix& k = world.Data("GlacierCodes");
  // Code 0 means no glacier: a rescan leaves such a cell alone.
  k[2][3] = 0;
  snow->RescanGlacierCells(-1, false);
  EXPECT_EQ(f[2][3], 0);
  EXPECT_EQ(snow->Glaciers.Size(), 2u);
  // Two marked cells side by side in zone 5 form one new glacier with the largest code plus 1; a
  // marked cell of zone 3 takes the code of its diagonal neighbour of that zone.
  k[2][3] = k[2][4] = k[1][3] = -1;
  snow->RescanGlacierCells(-1, false);
  EXPECT_EQ(k[2][3], 3);
  EXPECT_EQ(k[2][4], 3);
  EXPECT_EQ(k[1][3], 2);
  EXPECT_EQ(f[2][4], 0.25);
  EXPECT_EQ(world.Data("GlacierCodesOld")[2][4], 3);
  ASSERT_EQ(snow->Glaciers.Size(), 3u);
  EXPECT_EQ(snow->Glaciers[2].subbasin, 5);
  snow->Release();
}

// The glacier list of the state section: a glacier the grids do not know may stay (the list keeps
// glaciers without cells), but one outside the subbasins, or with a volume or area that is no
// amount, stops with 71 naming the glacier and the file.
TEST_F(GlacierTest, StateSectionGlacierListRefusesNonsense) {
  const std::string file = (cwd_.Dir() / "storage.ftz").string();
  std::string head = "[snow_model]\n3 (number of subasins)\n";
  for (int i = 1; i <= 3; ++i) {
    for (const char* what : {"ice", "firn", "snow"})
      head += std::to_string(i) + "\t0.5(TG code and Q" + what + "_slr value)\n";
  }
  struct Case {
    std::string line;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"99 5 0.1 0.01", 0, ""},
      {"99 99999 1e300 -5", 71,
       "reading glacier 99 (line 1 of 1 of the glacier list) in " + file +
           ": subbasin 99999 is no subbasin of zonegrid_soilmodel"},
      {"1 4 0.1 0.01", 71, "subbasin 4 is no subbasin"},
      {"1 7 inf 0.01", 71,
       "reading glacier 1 (line 1 of 1 of the glacier list) in " + file +
           ": volume inf and area 0.01 must be finite numbers of 0 or more"},
      {"2 3 0.1 -5", 71, "volume 0.1 and area -5 must be finite"},
      {"2 3 nan 0.1", 71, "volume nan and area 0.1"},
  };
  for (const Case& c : cases) {
    WriteFile(file, head + "1 (number of glaciers: code, subbasin, volume and area after the last update)\n" + c.line +
                        "\n\n");
    GlacierWorld world;
    world.DynamicGlaciers();
    auto snow = Made(world, Joined(IceFirnLines(11)));
    EXPECT_EQ(CodeThrown([&] { snow->ReadStorageSection(&file, 1); }), c.code) << c.line << "\n" << capture_.Text();
    if (c.code == 0) {
      ASSERT_EQ(snow->Glaciers.Size(), 3u) << "the two of the grids and the one without cells";
      EXPECT_EQ(snow->Glaciers[0].code, 99);
      EXPECT_EQ(snow->Glaciers[0].oldVolume, 0.1);
    } else {
      EXPECT_TRUE(Logged(c.message)) << c.line << "\n" << capture_.Text();
    }
    snow->Release();
  }
}

TEST_F(GlacierTest, EvaluationFallsOnceOnItsDay) {
  GlacierWorld world;
  world.DynamicGlaciers();
  auto snow = Made(world, Joined(IceFirnLines(11)));
  // Hourly records labelled with the end of the interval (hours 1..24) and with its start (0..23).
  for (const double minutes_to_end : {0.0, 60.0}) {
    snow->min_to_int_end = minutes_to_end;
    int due = 0;
    int due_hour = -1;
    for (int day : {29, 30, 1}) {
      const int month = day == 1 ? 10 : 9;
      for (int h = minutes_to_end > 0 ? 0 : 1; h <= (minutes_to_end > 0 ? 23 : 24); ++h) {
        if (snow->GlacierEvaluationDue(h, day, month)) ++due, due_hour = h;
      }
    }
    EXPECT_EQ(due, 1) << minutes_to_end;
    EXPECT_EQ(due_hour, minutes_to_end > 0 ? 23 : 24);
  }
  EXPECT_FALSE(snow->GlacierEvaluationDue(24, 9, 10));
  snow->Release();
}

TEST_F(GlacierTest, YearlyEvaluationMakesANewGlacierAndShiftsTheFirn) {
  GlacierWorld world;
  world.DynamicGlaciers();
  auto snow = Made(world, Joined(IceFirnLines(11)));
  snow->SetPrecipitationSource(false);
  world.Data("temperature").Fill(-5);
  world.Data("precipitation").Fill(0);
  // (2,3) in zone 5 holds 1200 mm of snow and no glacier; (1,3) (zone 3) holds exactly 1000 mm.
  for (const char* name : {"snowstorage_solid", "snow_storage_total"}) {
    world.Data(name)[2][3] = 1200;
    world.Data(name)[1][3] = 1000;
  }
  world.Data("TotalSnowStorage_onGlacier")[1][1] = 50;
  world.Data("SolidSnowStorage_onGlacier")[1][1] = 50;
  snow->RunStep(23, 30, 9, 2021);
  EXPECT_EQ(snow->GlacierEvaluations, 0);
  snow->RunStep(24, 30, 9, 2021);
  EXPECT_EQ(snow->GlacierEvaluations, 1);

  const Matrix& f = world.Data("GlacierizedCells");
  const Matrix& k = world.Data("GlacierCodes");
  EXPECT_EQ(f[1][3], 0) << "exactly the limit creates no glacier";
  // The new glacier: 1200 mm, of which 200 above the limit move onto a quarter of the cell, so its
  // firn holds 1200 + 3 * 200 mm. Its volume stays below the floor of 0.01 km2, one whole cell:
  // it grows to fill its cell and into the neighbour of its zone, by the area of the floor volume
  // in whole cells of 1 ha less the three quarters its own cell took.
  const double cells = 100 * std::pow(0.0543 / 28.5, 1 / 1.36);
  EXPECT_EQ(k[2][3], 3) << "no coded neighbour in its zone: the largest code plus 1";
  EXPECT_DOUBLE_EQ(f[2][3], 1);
  EXPECT_EQ(k[2][4], 3);
  EXPECT_NEAR(f[2][4], cells - 0.75, 1e-9);
  EXPECT_DOUBLE_EQ(world.Data("firn_WE_stack")[2][3], 1800);
  EXPECT_DOUBLE_EQ(world.Data("firn_WE_stack")[2][4], 1800);
  EXPECT_DOUBLE_EQ(snow->FirnStack[2][4][1], 900);
  EXPECT_DOUBLE_EQ(world.Data("snow_storage_total")[2][3], 1000);
  ASSERT_EQ(snow->Glaciers.Size(), 3u);
  EXPECT_NEAR(snow->Glaciers[2].oldArea, 0.01, 1e-9);
  EXPECT_EQ(snow->Glaciers[2].oldVolume, 0.0543);
  // The mass balance moved off the part the glacier no longer covers sums to the old one.
  const Matrix& mb = world.Data("GlacierMassBalance");
  EXPECT_NEAR(f[2][3] * mb[2][3] + f[2][4] * mb[2][4], 0, 1e-9);
  EXPECT_EQ(world.Data("OldGlacierMassBalance")[2][3], mb[2][3]);
  // The firn of the full cell (1,1) moved one layer down; its glacier pack became layer 1.
  EXPECT_DOUBLE_EQ(snow->FirnStack[1][1][1], 50);
  EXPECT_DOUBLE_EQ(snow->FirnStack[1][1][2], 10);
  EXPECT_DOUBLE_EQ(world.Data("firn_WE_stack")[1][1], 60);
  EXPECT_EQ(world.Data("TotalSnowStorage_onGlacier")[1][1], 0);
  // Zone 5 now holds glacier in its shares.
  EXPECT_NEAR(snow->GlacierShares[2].glacier_share, 1 + f[2][4], 1e-12);
  for (const char* line : {"Glacierbalance\n", "Old Volume:\t", "New Area:\t", "growing the glacier...",
                           "glaciers changed, updating glaicerlist now..."}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  snow->Release();
}

}  // namespace

// Every example of the glacier and permafrost sections in docs/control-file.md is read by the
// snow model as it stands there, with the grids the page names for it.
TEST_F(GlacierTest, TheDocumentedExamplesAreRead) {
  int glacier_examples = 0;
  int permafrost_examples = 0;
  for (const auto& [section, text] : DocumentedExamples()) {
    if (section.rfind("[ice_firn]", 0) != 0 && section.rfind("[permafrost]", 0) != 0) continue;
    SCOPED_TRACE(text);
    GlacierWorld world;
    if (section.rfind("[permafrost]", 0) == 0) {
      ++permafrost_examples;
      world.Add("ThawCoeffPermaFrost", 0.5);
      world.Add("PermafrostThawDepth", 0);
      world.Add("root_depth1", 2);
      auto snow = Made(world, text);
      EXPECT_TRUE(snow->PermafrostOn);
      EXPECT_EQ(snow->Max_SWE_SnowFree, 5);
      EXPECT_EQ(snow->ReducedKsat, 1e-7);
      continue;
    }
    ++glacier_examples;
    const bool dynamic = text.find("dynamic glaciers") != std::string::npos;
    if (dynamic) {
      world.DynamicGlaciers();
    } else {
      world.Add("ice_firn", 1);
    }
    auto snow = Made(world, text);
    EXPECT_EQ(snow->GlacierMethod, dynamic ? 11 : 1);
    EXPECT_EQ(snow->DDFsnow, 3);
    if (dynamic) {
      EXPECT_EQ(snow->GMBEvalMonth, 9);
      EXPECT_FALSE(Logged("could not read the two optional parameters"));
    }
  }
  EXPECT_EQ(glacier_examples, 2);
  EXPECT_EQ(permafrost_examples, 1);
}

}  // namespace snow_model_glacier_test
