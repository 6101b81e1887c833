#include <gtest/gtest.h>

#include <vector>

#include "grid_test_support.h"

namespace grid_store_test {

using grid_test::Fixture;

namespace {

// Records the aggregation runs that registration starts.
class RecordingObject : public modelobject {
 public:
  using modelobject::modelobject;
  void UpdateOutputGrids(int index, int region_check, int aggregate_only) override {
    calls.push_back({index, region_check, aggregate_only});
  }
  std::vector<std::vector<int>> calls;
};

class GridStoreTest : public GridFixture {
 protected:
  std::unique_ptr<modelobject> MakeObject() override {
    auto o = std::make_unique<RecordingObject>(log_.get(), "control.ini");
    SetGeometry(*o);
    return o;
  }
  RecordingObject& Obj() { return static_cast<RecordingObject&>(*obj_); }

  Matrix a_{1, 3, 4}, b_{1, 3, 4}, c_{1, 3, 4};
};

TEST_F(GridStoreTest, FreshEntriesHoldTheirStartValues) {
  const GridEntry& e = store_[1000];
  EXPECT_EQ(e.Levels, 1);
  EXPECT_EQ(e.AggregationCount, 1.0);
  EXPECT_EQ(e.PeriodCount, -1);
  EXPECT_EQ(e.UnitCounter, -1);
  EXPECT_TRUE(e.Persistent);
  EXPECT_FALSE(e.ReRead);
  EXPECT_EQ(e.ReadCode, 1);
  EXPECT_FALSE(e.DataSetName.has_value());
  EXPECT_EQ(store_.FirstFreeIndex(), 1);
}

TEST_F(GridStoreTest, IndexNineHundredNinetyNineIsTheLastUsable) {
  Obj().RegisterGrid(999, "last.asc", &a_, nullptr, 1, "last", 0, 1, 3);
  EXPECT_EQ(Obj().FindGrid("last", false), 999);
  for (int index : {1000, 1001, 0, -1}) {
    EXPECT_EQ(CodeOf([&] { Obj().RegisterGrid(index, "x.asc", &a_, nullptr, 1, "x", 0, 1, 3); }), 12) << index;
  }
  EXPECT_TRUE(Logged("no free grid in memory,(max. 1000)!"));
}

struct WriteCodeCase {
  int code;
  int write_mode, tens, buffer2, buffer3, thousands;
  bool has1, has2, has3, has4;
  int aggregation_runs;
};

void PrintTo(const WriteCodeCase& c, std::ostream* os) { *os << c.code; }

class WriteCodeDigits : public GridStoreTest, public ::testing::WithParamInterface<WriteCodeCase> {};

TEST_P(WriteCodeDigits, SplitIntoDigitsAndBuffers) {
  const WriteCodeCase& c = GetParam();
  Obj().RegisterGrid(5, "out/tempr.grd", &a_, nullptr, 1, "tempr", c.code, 2, 3);
  const GridEntry& e = store_[5];
  EXPECT_EQ(e.WriteMode, c.write_mode);
  EXPECT_EQ(e.TensDigit, c.tens);
  EXPECT_EQ(e.Buffer2Flag, c.buffer2);
  EXPECT_EQ(e.Buffer3Flag, c.buffer3);
  EXPECT_EQ(e.ThousandsDigit, c.thousands);
  EXPECT_EQ(!e.Buffer1.Empty(), c.has1);
  EXPECT_EQ(!e.Buffer2.Empty(), c.has2);
  EXPECT_EQ(!e.Buffer3.Empty(), c.has3);
  EXPECT_EQ(!e.Buffer4.Empty(), c.has4);
  for (const auto* buffer : {&e.Buffer1, &e.Buffer2, &e.Buffer3, &e.Buffer4}) {
    if (buffer->Empty()) continue;
    EXPECT_EQ(buffer->FirstRow(), 2);
    EXPECT_EQ(buffer->LastRow(), 3);
    EXPECT_EQ(buffer->LastColumn(), 4);
    EXPECT_EQ((*buffer)[3][4], 0.0);
  }
  EXPECT_EQ(e.BufferFileName1, c.has1 ? "out/tempr.grd" : "");
  EXPECT_EQ(e.BufferFileName4, c.has4 ? "out/tempr.grd" : "");
  EXPECT_EQ(e.AggregationCount, 0.0);
  EXPECT_EQ(e.BuffersStarted, 0);
  ASSERT_EQ(Obj().calls.size(), static_cast<std::size_t>(c.aggregation_runs));
  if (c.aggregation_runs) {
    EXPECT_EQ(Obj().calls[0], (std::vector<int>{5, 1, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, WriteCodeDigits,
                         ::testing::Values(WriteCodeCase{2, 2, 0, 0, 0, 0, false, false, false, false, 0},
                                           WriteCodeCase{2130, 0, 3, 1, 0, 2, true, true, false, true, 0},
                                           WriteCodeCase{218, 8, 1, 0, 1, 0, true, false, true, false, 1},
                                           WriteCodeCase{305, 5, 0, 1, 1, 0, false, true, true, false, 0},
                                           WriteCodeCase{2080, 0, 8, 0, 0, 2, true, false, false, true, 0},
                                           WriteCodeCase{3130, 0, 3, 1, 0, 3, true, true, false, true, 0},
                                           WriteCodeCase{9999, 9, 9, 0, 0, 9, true, false, false, true, 0},
                                           WriteCodeCase{498, 8, 9, 0, 0, 0, true, false, false, false, 1}),
                         [](const auto& info) { return "code" + std::to_string(info.param.code); });

// Only a negative code or one of five digits has no meaning. A code whose digits all ask for
// nothing is registered with a warning, so that the run does not quietly write nothing of it.
TEST_F(GridStoreTest, WriteCodesOutsideFourDigitsAreCode17AndCodesWritingNothingWarn) {
  for (const int code : {10000, 12345, -1, -3130}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(CodeOf([&] { Obj().RegisterGrid(5, "out/tempr.grd", &a_, nullptr, 1, "tempr", code, 2, 3); }), 17);
    EXPECT_TRUE(Logged("grid tempr (out/tempr.grd): write code " + std::to_string(code) +
                       " is none of the defined forms"))
        << Console();
  }
  for (const int code : {9, 90, 99, 400, 909, 999}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(CodeOf([&] { Obj().RegisterGrid(5, "out/tempr.grd", &a_, nullptr, 1, "tempr", code, 2, 3); }), 0);
    EXPECT_TRUE(Logged("grid tempr (out/tempr.grd): write code " + std::to_string(code) + " writes no file"))
        << Console();
  }
  for (const int code : {0, 8, 88, 388, 2388, 3000, 3130, 9000, 9999, 19, 91, 419}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(CodeOf([&] { Obj().RegisterGrid(6, "out/other.grd", &a_, nullptr, 1, "other", code, 2, 3); }), 0);
    EXPECT_FALSE(Logged("grid other (out/other.grd)")) << Console();
  }
}

TEST_F(GridStoreTest, RegisteringTwiceKeepsTheFirstFileName) {
  Obj().RegisterGrid(3, "first.asc", &a_, nullptr, 1, "one", 10, 1, 3);
  Obj().RegisterGrid(3, "second.asc", &b_, nullptr, 1, "two", 0, 1, 3);
  const GridEntry& e = store_[3];
  EXPECT_EQ(*e.FileName, "second.asc");
  EXPECT_EQ(*e.FirstFileName, "first.asc");
  EXPECT_EQ(*e.DataSetName, "two");
  EXPECT_EQ(e.Data, &b_);
  EXPECT_TRUE(e.Buffer1.Empty());  // write code 0 asks for no buffer any more
  EXPECT_EQ(Obj().FindGrid("one", false), 0);
  EXPECT_EQ(Obj().FindGrid("two", false), 3);
}

TEST_F(GridStoreTest, GridsAfterAReleasedEntryAreStillFound) {
  Obj().RegisterGrid(1, "zone.asc", &a_, nullptr, 1, "zone", 0, 1, 3);
  Obj().RegisterGrid(2, "b.asc", &b_, nullptr, 1, "b", 1110, 1, 3);
  Obj().RegisterGrid(3, "c.asc", &c_, nullptr, 1, "c", 0, 1, 3);
  Obj().ReleaseGrid(2);

  const GridEntry& e = store_[2];
  EXPECT_FALSE(e.FileName.has_value());
  EXPECT_FALSE(e.DataSetName.has_value());
  EXPECT_FALSE(e.FirstFileName.has_value());
  EXPECT_EQ(e.Data, nullptr);
  EXPECT_TRUE(e.Buffer1.Empty());
  EXPECT_TRUE(e.Buffer2.Empty());
  EXPECT_TRUE(e.Buffer4.Empty());
  EXPECT_EQ(e.ThousandsDigit, 1);  // settings stay until the next registration

  EXPECT_EQ(Obj().FindGrid("c", false), 3);
  EXPECT_EQ(Obj().GridIndex("c"), 3);
  EXPECT_EQ(Obj().FindGrid("b", true), 0);
  EXPECT_EQ(store_.FirstFreeIndex(), 2);
  Obj().ReleaseGrid(1001);  // ignored
}

TEST_F(GridStoreTest, FindGridTellsEntriesWithoutData) {
  Obj().RegisterGrid(1, "zone.asc", &a_, nullptr, 1, "zone", 0, 1, 3);
  // A catalogue entry of the set-up object: file and name, no data yet.
  store_[2].FileName = "soil.asc";
  store_[2].DataSetName = "soil_types";
  Obj().RegisterGrid(3, "lai.asc", &c_, nullptr, 1, "leaf_area_index", 0, 1, 3);

  EXPECT_EQ(Obj().FindGrid("soil_types", true), 2);
  EXPECT_EQ(Obj().FindGrid("soil_types", false), 0);
  EXPECT_EQ(Obj().FindGrid("leaf_area_index", false), 3);
  EXPECT_EQ(Obj().FindGrid("zone", false), 1);
  EXPECT_EQ(Obj().FindGrid("missing", true), 0);
}

TEST_F(GridStoreTest, GridIndexTriesNamesInTheOrderGiven) {
  Obj().RegisterGrid(1, "zone.asc", &a_, nullptr, 1, "zone", 0, 1, 3);
  Obj().RegisterGrid(2, "t3.asc", &b_, nullptr, 1, "third", 0, 1, 3);
  Obj().RegisterGrid(3, "t2.asc", &c_, nullptr, 1, "second", 0, 1, 3);
  EXPECT_EQ(Obj().GridIndex3("first", "second", "third"), 3);
  EXPECT_EQ(Obj().GridIndex4("first", "fourth", "zone", "third"), 1);
  EXPECT_EQ(Obj().GridIndex("third"), 2);
}

TEST_F(GridStoreTest, MissingDataSetsStopWithCode33) {
  Obj().RegisterGrid(1, "zone.asc", &a_, nullptr, 1, "zone", 0, 1, 3);
  EXPECT_EQ(CodeOf([&] { Obj().GridIndex("precipitation"); }), 33);
  EXPECT_TRUE(
      Logged("\n---------------- !!! ERROR !!!  --------------------------\nprecipitation not found in memory,\n"
             "These data are needed within testmodule \nif they are interpolated data, please specify an "
             "interpolator for\nprecipitation in the control file or read it in as a standardfile,\n"
             "-----------------------------------------------------------\n"));

  EXPECT_EQ(CodeOf([&] { Obj().GridIndex3("a", "b", "c"); }), 33);
  EXPECT_TRUE(
      Logged("\n---------------- !!! ERROR !!!  ------------------------------------\nWether a, b or c \n"
             "where found in memory,\nOne of these data sets has to be present within testmodule \n"
             "If the data are to be interpolated, please specify an interpolatior for\na, b or c in the "
             "control file,\nor read it as a standard grid \n" +
             std::string(71, '-') + "\n"));

  EXPECT_EQ(CodeOf([&] { Obj().GridIndex4("a", "b", "c", "d"); }), 33);
  EXPECT_TRUE(Logged("Wether a, b, c or d \nwhere"));
  EXPECT_TRUE(Logged("\na, b, c or d in the control file,\n"));
}

}  // namespace

}  // namespace grid_store_test
