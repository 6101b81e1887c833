// Evapotranspiration as a component: the section and its checks, the layer grids and their file
// names, the rates of a step by each method, the temperature amplitude, and the lake settings.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "component_world.h"
#include "framework/log_capture.h"
#include "surface/evapotranspiration_model.h"
#include "temp_dir.h"

namespace evapotranspiration_model_test {

namespace {

constexpr double N = ThreeZoneWorld::N;

// The lines of an [evapotranspiration] section; each test changes what it needs.
struct Section {
  int flow = 1;
  int interval = 1440;
  std::string method = "1";
  std::string pec = "0.8 0.9 1.0 1.1 1.2 1.3 1.4 1.2 1.1 1.0 0.9 0.8";
  std::string fh = "0.2 0.2 0.21 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.2 0.2";
  std::string etp = "etp.asc";
  std::string coefficients = "0.25 0.5 0.25 0.0";
  std::string cs = "0.072 -0.808 1.749 -0.239";
  std::string amplitude_split = "0.6 0.1";
  std::string cloudiness = "clouds.tab 0";

  std::string Text() const {
    return "[evapotranspiration]\n" + std::to_string(flow) + "\n" + std::to_string(interval) + "\n" + method +
           "  method\n" + pec + "\n" + fh + "\n0.6  coast factor\n" + etp +
           "\n0\netp.tab 0\netr.asc\n0\netr.tab 0\nevap.asc\n0\nevap.tab 0\nevar.asc\n0\nevar.tab 0\nevs.asc\n0\n"
           "evs.tab 0\neip.asc\n0\neip.tab 0\nrgex.tab 0\n" +
           coefficients + "\n" + cs + "\n0.7 0.05\n1000\n5 6 7 8 9 10 10 10 9 8 6 5\n" + amplitude_split + "\n" +
           cloudiness + "\n";
  }
};

class Evapotranspiration : public ::testing::Test {
 protected:
  Evapotranspiration() {
    world_.settings.Latitude = 47.5;
    world_.settings.Longitude = 8.5;
    world_.settings.ReferenceMeridian = 15;
    world_.settings.MultilayerLanduseTable = &multilayer_;
  }

  // Publishes name with value in every domain cell (nodata outside).
  Matrix& Input(const std::string& name, double value) {
    Matrix& m = grids_[name];
    m = Matrix(1, 3, 4);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) m[i][j] = world_.zone_grid[i][j] == N ? N : value;
    world_.Publish(world_.store.FirstFreeIndex(), name, name + ".asc", &m);
    return m;
  }
  // The inputs of every method with one vegetation layer of grass.
  void Inputs(int layers = 1) {
    Input("temperature", 15);
    Input("temperature_night", 15);  // the radiation correction's copy in daily runs
    Input("[elevation_model]", 500);
    Input("albedo", 0.2);
    Input("wind_speed", 2);
    Input("air_humidity", 0.7);
    Input("sunshine_duration", 0.5);
    Input("SurfaceEvaporationResistance", 100);
    for (int k = 1; k <= layers; ++k) {
      const std::string n = std::to_string(k);
      Input("landuse" + n, k);
      Input("leaf_area_index" + n, k == 1 ? 4 : 2);
      Input("root_depth" + n, 0.5);
      Input("vegetation_coverage_degree" + n, 0.8);
      Input("SurfaceCanopyResistance" + n, 80);
      Input("SurfaceIntercepResistance" + n, 0);
      Input("RoughnessLength" + n, k == 1 ? 0.5 : 0.05);
    }
  }
  void TwoLayers() {
    multilayer_.resize(2);
    multilayer_[0].code = 1;
    multilayer_[1].LayerCount = 2;
    multilayer_[1].k_extinct = 0.5;
    multilayer_[1].LAI_scale = 10;
    Input("landuse", 1);
  }

  std::unique_ptr<verdunstungsmodellklasse> Make(const Section& section, int& code, const std::string& lake = "") {
    const std::string path = (dir_ / "control.ini").string();
    std::ofstream(path) << section.Text() << lake;
    code = -1;
    return std::make_unique<verdunstungsmodellklasse>(code, capture_.log.get(), &world_.registry, 200,
                                                      "evapotranspiration", path, &world_.store, world_.settings, 0,
                                                      nullptr);
  }
  const Matrix& Grid(const std::string& name) { return *world_.store[world_.store.IndexOf(name)].Data; }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  // One directory per test: ctest runs the tests of a fixture at the same time.
  std::filesystem::path dir_ =
      TestDir(std::string("evapotranspiration_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  LogCapture capture_;
  ComponentWorld world_;
  std::vector<MultilayerLanduseRecord> multilayer_;
  std::map<std::string, Matrix> grids_;
};

TEST_F(Evapotranspiration, SectionChecks) {
  Inputs();
  const struct {
    const char* what;
    Section section;
    int code;
    std::string message;
  } cases[] = {
      {"Hamon below a day", [] { Section s; s.method = "2"; s.interval = 720; return s; }(), 44,
       "for daily time steps or larger. The actual time step is less than 1440 min.\nactual parameters: method: 2, "
       "timestep: 720 minutes"},
      {"11 PEC values", [] { Section s; s.pec = "1 1 1 1 1 1 1 1 1 1 1 x"; return s; }(), 45,
       "there have to be 12 (monthly) values for the PEC-parameter for \nHAMON-evaporation"},
      {"coefficient sum 1.02", [] { Section s; s.coefficients = "0.25 0.5 0.25 0.02"; return s; }(), 10,
       "[evapotranspiration]: the four coefficients of relative sunshine to relative global radiation must sum to "
       "1\n current sum: 0.25 + 0.5 + 0.25 + 0.02 = 1.02\n(at line 27 of "},
      // The lines a method does not use are never refused, and a refusal names its line.
      {"Penman-Monteith, coefficients 0 0 0 0", [] { Section s; s.coefficients = "0 0 0 0"; return s; }(), 10,
       "[evapotranspiration]: fraction of diffuse radiation = 0 lies below 0.05 (the first coefficient of relative "
       "sunshine to relative global radiation, the share of the radiation that reaches the ground under a closed "
       "cloud cover, lies within 0.05 .. 0.5)\n(at line 27 of "},
      {"Wendling, CS 0 0 0 0", [] { Section s; s.method = "3"; s.cs = "0 0 0 0"; return s; }(), 10,
       "There must be at minimum a linear relationship between radiation and sunshine duration\nCS[0]=0, CS[1]=0, "
       "CS[2]=0, CS[3]=0; use e.g. 0.072 -0.808 1.749 -0.239\n(at line 28 of "},
      {"Hamon, radiation lines 0 0 0 0 and day share 2",
       [] { Section s; s.method = "2"; s.coefficients = "0 0 0 0"; s.cs = "0 0 0 0"; s.amplitude_split = "2 0";
            return s; }(), 0, ""},
      {"Haude, radiation lines 0 0 0 0", [] { Section s; s.method = "4"; s.coefficients = "0 0 0 0"; s.cs = "0 0 0 0";
                                              return s; }(), 0, ""},
      {"diffuse share 0.04", [] { Section s; s.coefficients = "0.04 0.5 0.46 0.0"; return s; }(), 10,
       "fraction of diffuse radiation = 0.04 lies below 0.05 ("},
      {"diffuse share in %", [] { Section s; s.coefficients = "25 0.5 0.25 0.0"; return s; }(), 10,
       "fraction of diffuse radiation = 25 lies above 0.5 (the first coefficient of relative sunshine to relative "
       "global radiation, the share of the radiation that reaches the ground under a closed cloud cover, lies within "
       "0.05 .. 0.5): it looks like % (25 % = 0.25)"},
      {"no root", [] { Section s; s.cs = "0.3 1 0 0"; return s; }(), 10, "No null point (root) was found"},
      {"no relation", [] { Section s; s.cs = "0.3 0 0 0"; return s; }(), 10, "There must be at minimum a linear"},
      {"day share 1.5", [] { Section s; s.amplitude_split = "1.5 0"; return s; }(), 10,
       "amplitude_fraction_day = 1.5 lies above 1 (the share of the bright day in the temperature amplitude runs "
       "from 0 to 1)"},
      {"one split value", [] { Section s; s.amplitude_split = "0.5 x"; return s; }(), 10,
       "error reading fraction for temperature amplitude for day/night\nor the annual variability"},
      {"method 5", [] { Section s; s.method = "5"; return s; }(), 46,
       "erlative sunshine duration (SSD, in 1/1)  or global radiation"},
      {"sum 1.005 passes", [] { Section s; s.coefficients = "0.25 0.5 0.25 0.005"; return s; }(), 0, ""},
  };
  Input("temperature_14", 15);  // Haude's inputs
  Input("air_humidity_14", 0.6);
  for (const auto& c : cases) {
    int code = -1;
    auto et = Make(c.section, code);
    EXPECT_EQ(code, c.code) << c.what << "\n" << capture_.Text();
    if (!c.message.empty()) {
      EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << capture_.Text();
    }
    if (code == 0) et->Release();
  }
}

TEST_F(Evapotranspiration, InputsTheMethodNeeds) {
  Input("temperature", 15);
  Input("[elevation_model]", 500);
  Input("landuse1", 1);
  Input("albedo", 0.2);
  int code = -1;
  Section wendling;
  wendling.method = "3";
  Make(wendling, code);
  EXPECT_EQ(code, 46) << "neither radiation nor sunshine";
  Input("global_radiation", 3000);
  auto w = Make(wendling, code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(w->hasRadiation && !w->netRadiationGiven && !w->hasSunshine);
  w->Release();
  Section haude;
  haude.method = "4";
  Input("temperature_14", 15);
  Make(haude, code);
  EXPECT_EQ(code, 46);
  EXPECT_TRUE(Logged("vapor pressure (e, in mbar) or relative air humidity (RLF, in 1/1)."));
}

TEST_F(Evapotranspiration, SeveralLayersNeedPenmanMonteith) {
  Inputs(2);
  TwoLayers();
  Section hamon;
  hamon.method = "2";
  hamon.interval = 720;  // the layer check comes first
  int code = -1;
  Make(hamon, code);
  EXPECT_EQ(code, 44);
  EXPECT_TRUE(Logged("for unlayered Vegetation. Actual parameters: method: 2, number of layers: 2"));
}

TEST_F(Evapotranspiration, LayerGridsAndTheirFileNames) {
  Inputs(2);
  TwoLayers();
  for (const std::string& name : {std::string("etp.asc"), std::string("etp")}) {
    Section s;
    s.etp = name;
    int code = -1;
    auto et = Make(s, code);
    ASSERT_EQ(code, 0) << capture_.Text();
    EXPECT_EQ(et->vegetationLayers, 2);
    const bool dotted = name == "etp.asc";
    EXPECT_EQ(world_.store[world_.store.IndexOf("pot_transpiration1")].FileName,
              dotted ? "etp_Layer_1.asc" : "etp_Layer_1");
    EXPECT_EQ(world_.store[world_.store.IndexOf("pot_transpiration2")].FileName,
              dotted ? "etp_Layer_2.asc" : "etp_Layer_2");
    // Per layer: potential, real and interception grids at consecutive entries.
    const int first = world_.store.IndexOf("pot_transpiration0");
    EXPECT_EQ(world_.store.IndexOf("real_transpiration0"), first + 1);
    EXPECT_EQ(world_.store.IndexOf("potential_InterceptionEvap0"), first + 2);
    EXPECT_EQ(world_.store.IndexOf("pot_transpiration1"), first + 3);
    EXPECT_EQ(world_.store.IndexOf("SSDTemp"), first + 14);
    EXPECT_EQ(Grid("SSDTemp")[2][3], 0.5);
    EXPECT_EQ(Grid("SSDTemp")[1][4], N);
    et->Release();
    EXPECT_EQ(world_.store.IndexOf("pot_transpiration0"), 0);
  }
}

TEST_F(Evapotranspiration, HamonFollowsTheMonthlyCoefficients) {
  Inputs();
  Section s;
  s.method = "2";
  int code = -1;
  auto et = Make(s, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  const struct {
    int day, month;
    double pec;
  } cases[] = {{15, 7, 1.4}, {16, 7, 1.4}, {1, 3, 0.9 + 16.0 / 30 * (1.0 - 0.9)}};
  for (const auto& c : cases) {
    et->RunPotentialEvaporation(24, c.day, c.month, 2021);
    const double f = et->Daylight().daylight_fraction;
    EXPECT_NEAR(Grid("pot_transpiration0")[2][3], HamonRate(15, c.pec, f), 1e-12) << c.day << "." << c.month;
    EXPECT_EQ(Grid("pot_transpiration1")[2][3], Grid("pot_transpiration0")[2][3]);
    EXPECT_EQ(Grid("potential_InterceptionEvap0")[2][3], Grid("pot_transpiration0")[2][3]);
    EXPECT_EQ(Grid("AspectCorrectedGlobalRadiation")[2][3], 0) << "Hamon computes no radiation";
    EXPECT_EQ(Grid("cloudiness")[2][3], 0.5);
    EXPECT_EQ(Grid("pot_transpiration0")[1][4], N);
  }
  et->Release();
}

TEST_F(Evapotranspiration, HaudeIsCappedAtSevenMillimetres) {
  Inputs();
  Input("temperature_14", 30);
  Input("air_humidity_14", 0.05);
  Section s;
  s.method = "4";
  int code = -1;
  auto et = Make(s, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  et->RunPotentialEvaporation(24, 10, 7, 2021);
  EXPECT_EQ(Grid("pot_transpiration0")[2][3], 7);
  et->Release();
}

TEST_F(Evapotranspiration, PenmanMonteithWithTwoLayersAndAnAbsentOne) {
  Inputs(2);
  TwoLayers();
  Matrix& second = grids_["landuse2"];
  second[2][3] = N;  // no second layer here: layer 1 is the lowest and evaporates from the soil
  grids_["leaf_area_index2"][2][3] = N;
  Section s;
  int code = -1;
  auto et = Make(s, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  et->RunPotentialEvaporation(24, 15, 6, 2021);
  const Matrix& etp0 = Grid("pot_transpiration0");
  const Matrix& etp1 = Grid("pot_transpiration1");
  const Matrix& etp2 = Grid("pot_transpiration2");
  const Matrix& soil = Grid("potential_evaporation");
  EXPECT_EQ(etp2[2][3], 0);
  EXPECT_EQ(Grid("potential_InterceptionEvap2")[2][3], 0);
  EXPECT_GT(etp1[2][3], 0);
  EXPECT_GT(soil[2][3], 0);
  EXPECT_NEAR(etp0[2][3], etp1[2][3] + soil[2][3], 1e-12) << "soil evaporation counted once";
  // A full column: the soil evaporation enters with the lowest layer.
  EXPECT_GT(etp2[2][2], 0);
  EXPECT_NEAR(etp0[2][2], etp1[2][2] + etp2[2][2] + soil[2][2], 1e-12);
  EXPECT_LT(soil[2][2], soil[2][3]) << "the second layer takes energy from the soil";
  // Daily steps: the day share of the amplitude warms the day, the rest cools the night.
  EXPECT_GT(grids_["temperature"][2][3], 15);
  EXPECT_LT(Grid("temperature_night")[2][3], 15);
  EXPECT_GT(Grid("AspectCorrectedGlobalRadiation")[2][3], 0);
  et->Release();
}

// The clear-sky radiation takes the logarithm of the step's transmissivity (which follows the day of
// the year) once per step: after a winter day, a summer day's radiation and rates equal those of a
// run that starts on the summer day, on cells whose air pressure (elevation) differs.
TEST_F(Evapotranspiration, ClearSkyFollowsTheStepsTransmissivity) {
  Inputs();
  const struct {
    const char* what;
    long row, column;
    double elevation;  // m
  } cells[] = {{"valley", 1, 1, 200}, {"hill", 2, 3, 1500}, {"summit", 3, 1, 3000}, {"plain", 2, 2, 500}};
  for (const auto& cell : cells) grids_["[elevation_model]"][cell.row][cell.column] = cell.elevation;
  const auto reset_temperatures = [&] {
    // Daily steps shift the day and night temperatures in place.
    for (const char* name : {"temperature", "temperature_night"}) {
      Matrix& t = grids_[name];
      for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 4; ++j)
          if (world_.zone_grid[i][j] != N) t[i][j] = 15;
    }
  };
  int code = -1;
  auto et = Make(Section{}, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  et->RunPotentialEvaporation(24, 15, 1, 2021);
  const Matrix winter = Grid("AspectCorrectedGlobalRadiation");
  reset_temperatures();
  et->RunPotentialEvaporation(24, 15, 7, 2021);
  const Matrix kept_radiation = Grid("AspectCorrectedGlobalRadiation");
  const Matrix kept_rates = Grid("pot_transpiration0");
  et->Release();

  reset_temperatures();
  auto fresh = Make(Section{}, code);
  ASSERT_EQ(code, 0) << capture_.Text();
  fresh->RunPotentialEvaporation(24, 15, 7, 2021);
  for (const auto& cell : cells) {
    const long i = cell.row;
    const long j = cell.column;
    EXPECT_EQ(kept_radiation[i][j], Grid("AspectCorrectedGlobalRadiation")[i][j]) << cell.what;
    EXPECT_EQ(kept_rates[i][j], Grid("pot_transpiration0")[i][j]) << cell.what;
    EXPECT_GT(kept_radiation[i][j], winter[i][j]) << cell.what;
  }
  EXPECT_GT(kept_radiation[3][1], kept_radiation[1][1]) << "thinner air above lets more through";
  fresh->Release();
}

TEST_F(Evapotranspiration, LakeSettings) {
  Inputs();
  const std::string lake_on = "\n[lake_model]\n1   flow control\n1   init method\n0.08  albedo\n0.001  z0\n";
  int code = -1;
  auto et = Make(Section{}, code, lake_on);
  ASSERT_EQ(code, 0);
  et->ReadLakeParameters("[lake_model]");
  EXPECT_TRUE(Logged("no LAKE-grid was found in evapotranspiration\nLake modelling is switched off for "
                     "evapotranspiration.\n"));
  EXPECT_FALSE(et->LakesOn());

  Input("lake_codes", 1);
  const Matrix& top = Input("ponding_storage_top", 5);
  et->ReadLakeParameters("[lake_model]");
  ASSERT_TRUE(et->LakesOn());
  EXPECT_EQ(et->PondingGrid, &top) << "the top ponding grid serves when there is no other";
  EXPECT_EQ(et->Albedo_OpenWater, 0.08);
  EXPECT_EQ(et->z0_OpenWater, 0.001);
  EXPECT_EQ(et->ControlFile(), nullptr);
  // Open water evaporates as much as all the energy allows; nothing is left to the soil.
  et->RunPotentialEvaporation(24, 15, 6, 2021);
  EXPECT_EQ(Grid("potential_evaporation")[2][3], 0);
  EXPECT_EQ(Grid("potential_InterceptionEvap1")[2][3], 0);
  EXPECT_GT(Grid("pot_transpiration1")[2][3], 0);
  et->Release();

  auto off = Make(Section{}, code, "\n[lake_model]\n0\n");
  off->ReadLakeParameters("[lake_model]");
  EXPECT_FALSE(off->LakesOn()) << "flow control 0 binds nothing";
  off->Release();

  auto bad = Make(Section{}, code, "\n[lake_model]\n1\n3\n0.08\n0.001\n");
  ASSERT_EQ(code, 0) << capture_.Text();
  EXPECT_EQ(CodeThrown([&] { bad->ReadLakeParameters("[lake_model]"); }), 211) ;
  EXPECT_TRUE(Logged("Error in initialization method for [lake_model].\nAllowed values are 1 (no change of grids) "
                     "or 2 (adjust DEM, SLOPE, DRAIN)."));
  bad->Release();
}

TEST_F(Evapotranspiration, LakeWithoutPondingGrid) {
  Inputs();
  Input("lake_codes", 1);
  int code = -1;
  auto et = Make(Section{}, code, "\n[lake_model]\n1\n1\n0.08\n0.001\n");
  EXPECT_EQ(CodeThrown([&] { et->ReadLakeParameters("[lake_model]"); }), 28);
  EXPECT_TRUE(Logged("LAKE-grid was found, but no POND-Grid."));
  et->Release();
}

}  // namespace

}  // namespace evapotranspiration_model_test
