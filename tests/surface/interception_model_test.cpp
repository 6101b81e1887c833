// Interception as a component: its section and grids, the step over the cells of a small world
// (water input, capacities from the land-use table, the potential transpiration it reduces,
// inactive cells), the glacier weighting of its tables and a run split in two.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "code_of.h"
#include "component_world.h"
#include "framework/log_capture.h"
#include "surface/interception_model.h"
#include "temp_dir.h"

namespace interception_model_test {

namespace {

constexpr double N = ThreeZoneWorld::N;

class Interception : public ::testing::Test {
 protected:
  Interception() {
    // Entry 1: capacity 0.5 mm per unit of leaf area index; entry 2: none given.
    landuse_.resize(3);
    landuse_[1].IntercepCap = 0.5;
    world_.settings.LanduseTable = &landuse_;
    world_.settings.MultilayerLanduseTable = &multilayer_;
  }

  Matrix& Input(const std::string& name, double value) {
    Matrix& m = grids_[name];
    m = Matrix(1, 3, 4);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) m[i][j] = world_.zone_grid[i][j] == N ? N : value;
    world_.Publish(world_.store.FirstFreeIndex(), name, name + ".asc", &m);
    return m;
  }
  // Grass of leaf area index 2 (capacity 1 mm), half covered; 4 mm of water in every cell.
  void Inputs(const std::string& water = "precipitation", int layers = 1) {
    Input("[elevation_model]", 500);
    Input(water, 4);
    for (int k = 1; k <= layers; ++k) {
      const std::string n = std::to_string(k);
      Input("landuse" + n, 1);
      Input("leaf_area_index" + n, 2);
      Input("vegetation_coverage_degree" + n, 0.5);
    }
    for (int k = 0; k <= layers; ++k) {
      const std::string n = std::to_string(k);
      Input("pot_transpiration" + n, 0.3);
      Input("potential_InterceptionEvap" + n, 0.6);
      Input("real_transpiration" + n, 0);
    }
  }
  std::string Section(int method, int statcode = 2001, const std::string& readgrid = "0") const {
    const std::string d = dir_.string() + "/";
    const std::string code = std::to_string(statcode);
    return "[interception_model]\n1\n1440\n" + std::to_string(method) + "  method\n" + d + "tf.asc\n0\n" + d +
           "tf.tab " + code + "\n" + d + "ie.asc\n0\n" + d + "ie.tab " + code + "\n" + d + "is.asc\n0\n" + d +
           "is.tab " + code + "\n0.25  thickness per leaf area index\n" + readgrid + "  readgrid\n";
  }
  std::unique_ptr<interzeptionsmodellklasse> Make(const std::string& section, int& code) {
    const std::string path = (dir_ / "control.ini").string();
    std::ofstream(path) << section;
    code = -1;
    return std::make_unique<interzeptionsmodellklasse>(code, capture_.log.get(), &world_.registry, 200,
                                                       "interception_model", path, &world_.store, world_.settings, 0,
                                                       nullptr);
  }
  Matrix& Grid(const std::string& name) { return *world_.store[world_.store.IndexOf(name)].Data; }
  // The zone values (columns after the date) of the last row of a table.
  std::vector<double> LastRow(const std::string& table) const {
    std::istringstream in(ReadFile(dir_ / table));
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    std::istringstream fields(last);
    std::vector<double> values;
    double v = 0;
    for (int k = 0; k < 4; ++k) fields >> v;
    while (fields >> v) values.push_back(v);
    return values;
  }

  std::filesystem::path dir_ =
      TestDir(std::string("interception_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  LogCapture capture_;
  ComponentWorld world_;
  std::vector<LanduseRecord> landuse_;
  std::vector<MultilayerLanduseRecord> multilayer_;
  std::map<std::string, Matrix> grids_;
};

TEST_F(Interception, SectionGridsAndWaterInputOfTheMethods) {
  Inputs("precipitation");
  Input("snowcover_outflow", 0);  // the snow model kept all the water
  for (int method : {1, 2, 11, 12}) {
    int code = -1;
    auto ic = Make(Section(method), code);
    ASSERT_EQ(code, 0) << method << capture_.Text();
    EXPECT_EQ(ic->GetInterceptionMethod(), method);
    // Storage, evaporation and throughfall of each layer at consecutive entries.
    const int first = world_.store.IndexOf("interception_storage0");
    EXPECT_EQ(world_.store.IndexOf("interception_evaporation0"), first + 1);
    EXPECT_EQ(world_.store.IndexOf("throughfall0"), first + 2);
    EXPECT_EQ(world_.store.IndexOf("interception_storage1"), first + 3);
    EXPECT_EQ(world_.store[first + 3].FileName, dir_.string() + "/is_Layer_1.asc");
    EXPECT_EQ(world_.store[first + 5].FileName, dir_.string() + "/tf_Layer_1.asc");
    // Methods 1 and 2 take the snow model's outflow, 11 and 12 the precipitation.
    ic->RunStep(24, 1, 6, 2021);
    EXPECT_EQ(Grid("throughfall0")[1][1], method < 10 ? 0 : 3) << method;
    ic->Release();
    EXPECT_EQ(world_.store.IndexOf("throughfall0"), 0) << "released";
  }
}

TEST_F(Interception, MissingGridsAndSectionValues) {
  int code = -1;
  Make(Section(1), code);
  EXPECT_EQ(code, 33) << "no land use";
  Inputs("precipitation");
  std::string broken = Section(1);
  broken.replace(broken.find("0.25  thickness"), 4, "x.25");
  EXPECT_EQ(CodeOf([&] { Make(broken, code); }), 0);
  EXPECT_EQ(code, 17);
  EXPECT_NE(capture_.Text().find("parameter interception storage maximum water layer thickness for "),
            std::string::npos);
}

TEST_F(Interception, OneStepOverTheCells) {
  Inputs("snowcover_outflow");
  Matrix& water = Grid("snowcover_outflow");
  Matrix& landuse = Grid("landuse1");
  landuse[2][3] = 2;  // no capacity in the table: 2 * 0.25 mm
  water[3][1] = 0.2;  // a drizzle
  int code = -1;
  auto ic = Make(Section(1), code);
  ASSERT_EQ(code, 0) << capture_.Text();
  ic->RunStep(24, 1, 6, 2021);
  const Matrix& tf = Grid("throughfall1");
  const Matrix& ie = Grid("interception_evaporation1");
  const Matrix& is = Grid("interception_storage1");
  const Matrix& t1 = Grid("pot_transpiration1");
  // 2 mm through the gaps, 2 caught of which 1 spills; 0.3 of the 1 held evaporate.
  EXPECT_DOUBLE_EQ(tf[1][1], 3);
  EXPECT_DOUBLE_EQ(is[1][1], 0.7);
  EXPECT_DOUBLE_EQ(ie[1][1], 0.3);
  EXPECT_DOUBLE_EQ(t1[1][1], 0);
  // Capacity 0.5 from the thickness: 1.5 spill.
  EXPECT_DOUBLE_EQ(tf[2][3], 3.5);
  EXPECT_DOUBLE_EQ(is[2][3], 0.2);
  // The drizzle: 0.1 caught and evaporated; the transpiration keeps 0.2.
  EXPECT_DOUBLE_EQ(tf[3][1], 0.1);
  EXPECT_DOUBLE_EQ(is[3][1], 0);
  EXPECT_DOUBLE_EQ(t1[3][1], 0.2);
  // Layer 0 repeats layer 1, the potential transpiration of the cell included.
  for (const char* name : {"throughfall", "interception_evaporation", "interception_storage", "pot_transpiration"}) {
    EXPECT_EQ(Grid(name + std::string("0"))[3][1], Grid(name + std::string("1"))[3][1]) << name;
  }
  // Outside the domain: nodata in the fluxes; the storage keeps its nodata.
  EXPECT_EQ(tf[1][4], N);
  EXPECT_EQ(ie[1][4], N);
  EXPECT_EQ(is[1][4], N);
  EXPECT_EQ(Grid("potential_InterceptionEvap1")[1][1], 0.6) << "never changed";
  ic->Release();
}

TEST_F(Interception, GlacierizedCellsAreWeightedOutOfTheTables) {
  Inputs("precipitation");
  Matrix& glacier = Input("GlacierizedCells", 0);
  glacier[1][1] = 0.4;      // zone 7: with (1, 2)
  glacier[2][3] = 0.99999;  // zone 5: with (2, 4) and (3, 1)
  int code = -1;
  auto ic = Make(Section(1), code);
  ASSERT_EQ(code, 0) << capture_.Text();
  ic->RunStep(24, 1, 6, 2021);
  EXPECT_DOUBLE_EQ(Grid("throughfall0")[1][1], 3) << "the bucket works as usual";
  EXPECT_EQ(Grid("throughfall0")[2][3], 0);
  EXPECT_EQ(Grid("interception_storage1")[2][3], 0);
  EXPECT_DOUBLE_EQ(Grid("throughfall1")[2][3], 3) << "the layer keeps its throughfall";
  ic->Release();
  // Zones 3, 5, 7: zone 7 = (3 * 0.6 + 0 * 0.4 + 3) / 2; zone 5 = (3 * 0.00001 + 0 + 3 + 3) / 3.
  const std::vector<double> tf = LastRow("tf.tab");
  ASSERT_GE(tf.size(), 3u);
  EXPECT_NEAR(tf[0], 3, 1e-5);
  EXPECT_NEAR(tf[1], (3 * 0.00001 + 6) / 3, 1e-5);
  EXPECT_NEAR(tf[2], 2.4, 1e-5);
  EXPECT_EQ(LastRow("tf_Layer_1.tab"), tf) << "one layer: the layer-0 table repeats it";
  const std::vector<double> storage = LastRow("is.tab");
  EXPECT_NEAR(storage[2], 0.7 * 1.6 / 2, 1e-5);
}

TEST_F(Interception, ARunSplitThroughTheStorageGridsEqualsOneLongRun) {
  Inputs("precipitation");
  Matrix& rain = Grid("precipitation");
  const double showers[] = {4, 0.5, 0, 3};
  int code = -1;
  std::vector<double> whole;
  {
    auto ic = Make(Section(11, 0), code);
    ASSERT_EQ(code, 0);
    for (int d = 0; d < 4; ++d) {
      rain[1][1] = showers[d];
      Grid("pot_transpiration1")[1][1] = 0.3;
      ic->RunStep(24, d + 1, 6, 2021);
      whole.push_back(Grid("throughfall0")[1][1]);
    }
    whole.push_back(Grid("interception_storage0")[1][1]);
    ic->Release();
  }
  std::vector<double> split;
  for (int part = 0; part < 2; ++part) {
    auto ic = Make(Section(11, 0, part == 0 ? "0" : "1"), code);
    ASSERT_EQ(code, 0) << capture_.Text();
    for (int d = 2 * part; d < 2 * part + 2; ++d) {
      rain[1][1] = showers[d];
      Grid("pot_transpiration1")[1][1] = 0.3;
      ic->RunStep(24, d + 1, 6, 2021);
      split.push_back(Grid("throughfall0")[1][1]);
    }
    if (part == 1) split.push_back(Grid("interception_storage0")[1][1]);
    // The state between the parts: the storage grids as files.
    ic->WriteGrid((dir_ / "is.asc").string(), Grid("interception_storage0"), false, true);
    ic->WriteGrid((dir_ / "is_Layer_1.asc").string(), Grid("interception_storage1"), false, true);
    ic->Release();
  }
  EXPECT_EQ(split, whole);
}

}  // namespace

}  // namespace interception_model_test
