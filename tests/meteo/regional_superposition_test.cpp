#include "meteo/regional_superposition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "component_world.h"
#include "meteo/meteo_test_support.h"

namespace regional_superposition_test {

namespace {

constexpr double N = ThreeZoneWorld::N;

// The three-zone world (zones 7, 3, 5 on a 3 x 4 grid) with two regions, codes 1 and 3, two input
// grids and the region grids of two levels:
//
//   level 1 regions   1    1    3    -      level 1 weights   1    0.7  0.6  -
//                     -    1    3    3                        -    1    1    1
//                     1    -    -    -                        1    -    -    -
//   level 2 regions   0    3    1    -      level 2 weights   0    0.3  0.4  -
//                     -    0    0    0                        -    0    0    0
//                     0    -    -    -                        0    -    -    -
//
// gridA = 10 i + j, gridB = 100 + i j at cell (i, j).
class SuperpositionTest : public MeteoTest {
 protected:
  void SetUp() override {
    MeteoTest::SetUp();
    const double r1[3][4] = {{1, 1, 3, N}, {N, 1, 3, 3}, {1, N, N, N}};
    const double w1[3][4] = {{1, 0.7, 0.6, N}, {N, 1, 1, 1}, {1, N, N, N}};
    const double r2[3][4] = {{0, 3, 1, N}, {N, 0, 0, 0}, {0, N, N, N}};
    const double w2[3][4] = {{0, 0.3, 0.4, N}, {N, 0, 0, 0}, {0, N, N, N}};
    for (Matrix* m : {&regions1_, &weights1_, &regions2_, &weights2_, &a_, &b_, &process_}) *m = Matrix(1, 3, 4);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 4; ++j) {
        regions1_[i][j] = r1[i - 1][j - 1];
        weights1_[i][j] = w1[i - 1][j - 1];
        regions2_[i][j] = r2[i - 1][j - 1];
        weights2_[i][j] = w2[i - 1][j - 1];
        a_[i][j] = 10 * i + j;
        b_[i][j] = 100 + i * j;
      }
    }
    world_.Publish(2, "regression_regions", "r1.asc", &regions1_);
    world_.Publish(3, "regression_weights1", "w1.asc", &weights1_);
    world_.Publish(4, "regression_regions2", "r2.asc", &regions2_);
    world_.Publish(5, "regression_weights2", "w2.asc", &weights2_);
    world_.Publish(6, "gridA", "a.asc", &a_);
    world_.Publish(7, "gridB", "b.asc", &b_);
    world_.Publish(8, "MPIRegions", "mpi.asc", &process_);
    world_.settings.RegionCount = 2;
    world_.settings.HighestRegionCode = 3;
    world_.settings.RegionCodeMap = &rank_;
    world_.settings.DefaultOutputDirectory = dir_.string() + "/";
  }

  void TearDown() override {
    if (superposition_) superposition_->Release();
    superposition_.reset();
    MeteoTest::TearDown();
  }

  // Builds the superposition of a section whose text follows the flow control parameter and the
  // time interval; returns the code thrown (0 when none).
  int Build(const std::string& entities) {
    const std::string control = Write("control.ini", "[RegionalSuperposition]\n1\n60\n" + entities);
    try {
      int code = -1;
      superposition_ = std::make_unique<RegionalSuperposition>(code, log_.get(), &world_.registry, 200,
                                                               "RegionalSuperposition", control, &world_.store,
                                                               world_.settings, 0, nullptr);
    } catch (int code) {
      return code;
    }
    return 0;
  }

  static std::string Entity(const std::string& inputs, const std::string& name = "blend") {
    return name + " {\n" + inputs +
           "outputgrid = blend.asc; writecode = 0; outputtable = blend.tab; statcode = 2001;\n}\n";
  }

  ThreeZoneWorld world_;
  std::vector<int> rank_{0, 1, 0, 2};  // codes 1 and 3 are regions 1 and 2
  Matrix regions1_, weights1_, regions2_, weights2_, a_, b_, process_;
  std::unique_ptr<RegionalSuperposition> superposition_;
};

// gridA with 0.25 in region 1 and 0.6 in region 3, gridB with 0.75 and 0.4; the block spans lines.
const std::string kBlend =
    "NumberOfEntities = 1;\n"
    "blend {\n"
    "  entityinputgrid = gridA; regions = 1 3;\n"
    "  weights = 0.25, 0.6;\n"
    "  entityinputgrid = gridB;\n"
    "  regions = 1\n"
    "  3; weights = 0.75\t0.4;\n"
    "  outputgrid = blend.asc; writecode = 0;\n"
    "  outputtable = blend.tab; statcode = 2001;\n"
    "}\n";

TEST_F(SuperpositionTest, WeightedSumsOfTheInputsByRegionLevel) {
  ASSERT_EQ(Build(kBlend), 0) << Console();
  ASSERT_EQ(superposition_->Entities().size(), 1u);
  const cSuperposition& e = *superposition_->Entities().front();
  EXPECT_EQ(e.Name(), "blend");
  ASSERT_EQ(e.Inputs().size(), 2u);
  EXPECT_EQ(e.Inputs()[1].gridName, "gridB");
  EXPECT_EQ(e.Inputs()[1].regions, (std::vector<int>{1, 3}));
  EXPECT_EQ(e.OutputFile(), "blend.asc");
  EXPECT_EQ(e.TableFile(), "blend.tab");
  EXPECT_EQ(e.StatCode(), 2001);
  const int entry = world_.store.IndexOf("blend");
  ASSERT_NE(entry, 0);
  EXPECT_EQ(world_.store[entry].Data, &e.Result()) << "published under the entity's name";
  EXPECT_EQ(e.Result()[1][4], N) << "outside the domain from the start";
  EXPECT_EQ(e.Result()[1][1], 0) << "0 inside until the first step";

  superposition_->RunStep(6, 2, 3, 2021);
  const Matrix& r = e.Result();
  // By hand: level 1 region 1 with weight 1 at (1, 1): 0.25 * 11 + 0.75 * 101.
  EXPECT_NEAR(r[1][1], 78.5, 1e-12);
  // (1, 2): region 1 with 0.7 and region 3 with 0.3: (0.25 * 12 + 0.75 * 102) * 0.7 + (0.6 * 12 + 0.4 * 102) * 0.3.
  EXPECT_NEAR(r[1][2], 55.65 + 14.4, 1e-12);
  // (1, 3): region 3 with 0.6 and region 1 with 0.4.
  EXPECT_NEAR(r[1][3], (0.6 * 13 + 0.4 * 103) * 0.6 + (0.25 * 13 + 0.75 * 103) * 0.4, 1e-12);
  // (2, 3): region 3 alone; its second-level code 0 adds nothing.
  EXPECT_NEAR(r[2][3], 0.6 * 23 + 0.4 * 106, 1e-12);
  EXPECT_NEAR(r[3][1], 0.25 * 31 + 0.75 * 103, 1e-12);
  EXPECT_EQ(r[2][1], N) << "not a domain cell";

  superposition_->WriteResults();
  superposition_->FlushStatistics();
  std::ifstream table(dir_ / "blend.tab");
  ASSERT_TRUE(table) << "the statistics table";
  int lines = 0;
  for (std::string line; std::getline(table, line);) ++lines;
  EXPECT_EQ(lines, 4) << "three header lines and the row of the step";
}

TEST_F(SuperpositionTest, OneRegionUsesTheFirstLevelOnly) {
  world_.settings.RegionCount = 1;
  std::vector<int> one{0, 1};
  world_.settings.RegionCodeMap = &one;
  world_.settings.HighestRegionCode = 1;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j)
      if (regions1_[i][j] != N) regions1_[i][j] = 1;
  ASSERT_EQ(Build("NumberOfEntities = 1;\n" + Entity("entityinputgrid = gridA; regions = 1; weights = 1;\n")), 0)
      << Console();
  superposition_->RunStep(6, 2, 3, 2021);
  const Matrix& r = superposition_->Entities().front()->Result();
  EXPECT_NEAR(r[1][2], 12 * 0.7, 1e-12) << "grid value times its weight times the level-1 weight";
  EXPECT_NEAR(r[1][3], 13 * 0.6, 1e-12) << "no second level with one region";
}

TEST_F(SuperpositionTest, BadSectionsStopWithTheirCodes) {
  struct Case {
    const char* what;
    std::string text;
    int code;
    std::string fatal;
  };
  const std::string ab = "entityinputgrid = gridA; regions = 1 3; weights = 0.25 0.6;\n";
  const std::vector<Case> cases = {
      {"no NumberOfEntities line", "\nNumberOfEntities = 1;\n", 133,
       "could not read \"NumberOfEntities\" keyword in section [RegionalSuperposition]\n\n"},
      {"one region listed of two", "NumberOfEntities = 1;\n" + Entity("entityinputgrid = gridA; regions = 1; weights = 1 1;\n"),
       134,
       "\nerror reading regions in RegionalSuperposition entity: blend, inputgrid gridA\nThe number of regions here (1) "
       "does not equal the number of\nregions in the regiongrid (2)\n"},
      {"regions out of order",
       "NumberOfEntities = 1;\n" + Entity("entityinputgrid = gridA; regions = 3 1; weights = 1 1;\n"), 134,
       "\nerror reading regions in RegionalSuperposition entity: blend, inputgrid gridA\nregion on position 1 in the "
       "region list should have value 1\nbut was read as 3\nAll regions must be listet in ascending order here\n"
       "regardless of their actual weight for this superposition instance\n"},
      {"a code that is no region",
       "NumberOfEntities = 1;\n" + Entity("entityinputgrid = gridA; regions = 1 2; weights = 1 1;\n"), 134,
       "\nerror reading regions in RegionalSuperposition entity: blend, inputgrid gridA\nregion on position 2 was read "
       "as 2\nThere is now region with this code in the region grid\n"},
      {"one weight for two regions",
       "NumberOfEntities = 1;\n" + Entity("entityinputgrid = gridA; regions = 1 3; weights = 1;\n"), 135,
       "\nerror reading weights for regions in RegionalSuperposition entity: blend, inputgrid gridA\nThe number of "
       "regions (2) does not equal the number of weights (1)\n"},
      {"weights of region 1 sum to 0.95",
       "NumberOfEntities = 1;\n" + Entity(ab + "entityinputgrid = gridB; regions = 1 3; weights = 0.7 0.4;\n"), 135,
       "\nerror reading weights for regions in RegionalSuperposition\nentity: blend\nregion 1: The sum of all weights "
       "is not 1.0 but 0.95 \n"},
      {"an entity without inputs", "NumberOfEntities = 1;\n" + Entity(""), 135,
       "\nerror reading weights for regions in RegionalSuperposition\nentity: blend\nregion 1: The sum of all weights "
       "is not 1.0 but 0 \n"},
      {"an input grid that does not exist",
       "NumberOfEntities = 1;\n" + Entity("entityinputgrid = gridC; regions = 1 3; weights = 1 1;\n"), 33, ""},
      {"no outputgrid",
       "NumberOfEntities = 1;\nblend {\n" + ab + "entityinputgrid = gridB; regions = 1 3; weights = 0.75 0.4;\n"
       "writecode = 0; outputtable = blend.tab; statcode = 2001;\n}\n",
       17, "error in control file, [RegionalSuperposition] entity: blend: \"outputgrid\" not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(c.text), c.code) << Console();
    if (!c.fatal.empty()) { EXPECT_TRUE(FatalLogged(c.fatal)) << Console(); }
  }
  // Within 1e-4 of 1 is accepted.
  EXPECT_EQ(Build("NumberOfEntities = 1;\n" + Entity(ab + "entityinputgrid = gridB; regions = 1 3; weights = 0.75005 0.4;\n")),
            0)
      << Console();
}

TEST_F(SuperpositionTest, OffOnlyStoresTheDate) {
  const std::string control = Write("off.ini", "[RegionalSuperposition]\n0\n60\n");
  int code = -1;
  superposition_ = std::make_unique<RegionalSuperposition>(code, log_.get(), &world_.registry, 200,
                                                           "RegionalSuperposition", control, &world_.store,
                                                           world_.settings, 0, nullptr);
  superposition_->RunStep(6, 2, 3, 2021);
  superposition_->WriteResults();
  EXPECT_EQ(superposition_->ActDate, (ModelDate{6, 2, 3, 2021}));
  EXPECT_TRUE(superposition_->Entities().empty());
}

}  // namespace

}  // namespace regional_superposition_test
