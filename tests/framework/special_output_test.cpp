#include "framework/special_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/signal_control.h"
#include "framework/special_output_keys.h"
#include "framework/zone_record.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace special_output_test {

namespace {

constexpr double N = -9999;

std::string Fixture(const std::string& name) { return std::string(FLUMO_FIXTURES) + "/special/" + name; }

int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// A 4 x 3 model grid with its lower-left corner at (1000, 2000) and cells of 100, the grids the
// fixtures name, and the "MPIRegions" grid whose cell (3, 1) lies outside the domain.
struct SpecialWorld {
  GridStore store;
  OutputRegistry registry;
  GeneralSettings settings;
  std::vector<ZoneRecord> zones{{0, 0, 0, 0.12, 0}, {11, 11, 1, 1, 11}};
  std::vector<int> code_map{0, 1};
  RowBounds bounds{{0, 1, 1, 1}, {-1, 4, 4, 4}};
  Matrix zone_grid{1, 3, 4};
  Matrix regions{1, 3, 4};
  Matrix recharge{1, 3, 4};
  Matrix temperature{1, 3, 4};
  Matrix moisture_plane{1, 3, 4};
  Matrix3D moisture{1, 3, 4, 3};  // rows 1..3, cells 0..4, levels 0..3

  explicit SpecialWorld(const std::filesystem::path& out_dir) {
    zone_grid.Fill(1);
    zone_grid[3][1] = N;
    regions.Fill(0);
    regions[3][1] = N;
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 4; ++c)
        for (int l = 0; l <= 3; ++l) moisture[r][c][l] = r * 100 + c * 10 + l;
    Publish(1, "[zone_grid]", &zone_grid);
    Publish(2, "MPIRegions", &regions);
    Publish(3, "groundwater_recharge", &recharge);
    Publish(4, "temperature", &temperature);
    Publish(5, "soil_moisture", &moisture_plane);
    store[5].StackData = &moisture;
    store[5].Levels = 3;

    settings.ZoneCount = 1;
    settings.Zones = &zones;
    settings.ZoneCodeMap = &code_map;
    settings.Bounds = &bounds;
    settings.Columns = 4;
    settings.Rows = 3;
    settings.FirstRow = 1;
    settings.LastRow = 3;
    settings.XllCorner = 1000;
    settings.YllCorner = 2000;
    settings.CellSize = 100;
    settings.NodataValue = N;
    settings.End = ModelDate{24, 31, 12, 2021};
    settings.DefaultOutputDirectory = out_dir.string() + "/";
  }

  void Publish(int index, const std::string& name, Matrix* data) {
    store[index].DataSetName = name;
    store[index].FileName = name + ".asc";
    store[index].Data = data;
  }
};

class SpecialOutput : public ::testing::Test {
 protected:
  std::unique_ptr<SpecialOutputClass> Make(const std::string& control_file, int substeps, int* code = nullptr) {
    int out_code = -1;
    auto made = std::make_unique<SpecialOutputClass>(capture_.log.get(), "special_output", control_file, &world_.store,
                                                     &world_.registry, world_.settings, false, nullptr, out_code,
                                                     substeps);
    if (code) *code = out_code;
    return made;
  }
  // Out-code of building the special output from a [special_output] section holding body.
  int CodeOfSection(const std::string& body) {
    const auto path = dir_ / "control.ini";
    WriteFile(path, "[special_output]\n1\n60\n" + body);
    int code = -1;
    Make(path.string(), 1, &code);
    return code;
  }
  // One model step: k = 1..substeps with recharge k * column / 4 in every cell and a temperature
  // that changes with k, then the end of the step with temperature end_temperature.
  void Step(SpecialOutputClass& special, int substeps, std::int64_t hour, double end_temperature) {
    for (int k = 1; k <= substeps; ++k) {
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) world_.recharge[r][c] = k * c * 0.25;
      world_.temperature.Fill(100 + k);
      special.WriteStep(hour, 7, 3, 2021, 1, k);
    }
    world_.temperature.Fill(end_temperature);
    special.WriteStep(hour, 7, 3, 2021, 0, 0);
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }
  std::string Out(const std::string& name) const { return ReadFile(dir_ / name); }

  LogCapture capture_;
  std::filesystem::path dir_ = TestDir(std::string("special_") +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  SpecialWorld world_{dir_};
};

const std::string kPointsHeader =
    "YY\tMM\tDD\tHH\tgwr/2/1\tgwr/4/3\tgwr/1/3\tT/1/1\tnone/3/2\n"
    "recharge\n"
    "YY\tMM\tDD\tHH\tgwr/1150/2250\tgwr/1400/2000\tgwr/1050/2050\tT/1000.5/2299\tnone/1250/2150\n";
const std::string kLayersHeader =
    "YY\tMM\tDD\tHH\tsm/2/1/1\tsm/2/1/2\tsm/2/1/7\tTl/2/2/3\n"
    "layers\n"
    "YY\tMM\tDD\tHH\tsm/1150/2250/1\tsm/1150/2250/2\tsm/1150/2250/7\tTl/1150/2150/3\n";

TEST_F(SpecialOutput, HeaderLinesAndRowsByteForByte) {
  int code = -1;
  auto special = Make(Fixture("special.ini"), 4, &code);
  ASSERT_EQ(code, 0) << capture_.Text();
  EXPECT_TRUE(Logged("file teilmod, compiled at "));
  ASSERT_EQ(special->numfiles, 2);
  EXPECT_EQ(Out("points.txt"), kPointsHeader) << "the header holds only the first word of its value";
  EXPECT_EQ(Out("layers.txt"), kLayersHeader);
  EXPECT_EQ(special->Files()[0]->PointCount(), 5);
  EXPECT_EQ(special->Files()[0]->Capacity(), 2097152 / (8 * 6 + 32));

  Step(*special, 4, 1, 12.5);
  Step(*special, 4, 2, -0.25);
  EXPECT_EQ(Out("points.txt"), kPointsHeader) << "rows stay in the buffer";
  special->Flush();

  // Recharge is a flux: its points hold the sum over the four sub-steps (0.5 + 1 + 1.5 + 2 in
  // column 2), or -9999 outside the domain. Temperature holds its end-of-step value; the unknown
  // grid gives -9999.
  EXPECT_EQ(Out("points.txt"), kPointsHeader +
                                   "2021\t3\t7\t1\t5\t10\t-9999\t12.5\t-9999\n"
                                   "2021\t3\t7\t2\t5\t10\t-9999\t-0.25\t-9999\n");
  // Stack levels 1 and 2 of cell (1, 2); level 7 is beyond the stack; a level on a plain grid is
  // ignored.
  EXPECT_EQ(Out("layers.txt"), kLayersHeader +
                                   "2021\t3\t7\t1\t121\t122\t-9999\t12.5\n"
                                   "2021\t3\t7\t2\t121\t122\t-9999\t-0.25\n");
  EXPECT_TRUE(Logged("write " + (dir_ / "points.txt").string() + "\n(144 of 2097152 buffer-bytes)\n"));
}

// While the run defers its output files, a file of an earlier run keeps its rows until the whole
// set-up has succeeded; a path that cannot be written still stops the set-up.
TEST_F(SpecialOutput, DeferredFilesAreEmptiedOnlyAfterTheSetUp) {
  world_.registry.DeferTableFiles();
  WriteFile(dir_ / "points.txt", "earlier run\n");
  int code = -1;
  auto special = Make(Fixture("special.ini"), 4, &code);
  ASSERT_EQ(code, 0) << capture_.Text();
  EXPECT_EQ(Out("points.txt"), "earlier run\n");
  EXPECT_EQ(Out("layers.txt"), "") << "only tried for appending";
  world_.registry.CreateTableFiles();
  EXPECT_EQ(Out("points.txt"), kPointsHeader);
  EXPECT_EQ(Out("layers.txt"), kLayersHeader);

  world_.registry.DeferTableFiles();
  EXPECT_EQ(CodeOfSection("numfiles = 1;\n{\nheader = h;\nfilename = no_such_directory/f.txt;\n}\n"), 1007);
  EXPECT_TRUE(Logged("error opening file for special output of file\n")) << capture_.Text();
  EXPECT_TRUE(Logged("no_such_directory/f.txt: No such file or directory\n-> check file name, disk space or user rights"))
      << capture_.Text();
}

TEST_F(SpecialOutput, WithOneSubstepNothingIsSummed) {
  auto special = Make(Fixture("special.ini"), 1);
  Step(*special, 1, 5, 3);
  special->Flush();
  // The end-of-step value of recharge (k 1: column / 4), not a sum.
  EXPECT_EQ(Out("points.txt"), kPointsHeader + "2021\t3\t7\t5\t0.5\t1\t-9999\t3\t-9999\n");
}

TEST_F(SpecialOutput, ARowCarriesTheDateOfTheFirstCallOfItsStep) {
  auto special = Make(Fixture("special.ini"), 2);
  world_.recharge.Fill(1);
  special->WriteStep(23, 6, 3, 2021, 1, 1);
  special->WriteStep(24, 6, 3, 2021, 1, 2);
  special->WriteStep(24, 6, 3, 2021, 0, 0);
  special->Flush();
  EXPECT_EQ(Out("points.txt"), kPointsHeader + "2021\t3\t6\t23\t2\t2\t-9999\t0\t-9999\n");

  // A flush between sub-steps writes the open row and the step goes on in a new one.
  special->WriteStep(1, 7, 3, 2021, 1, 1);
  special->Flush();
  special->WriteStep(1, 7, 3, 2021, 1, 2);
  special->WriteStep(1, 7, 3, 2021, 0, 0);
  special->Flush();
  EXPECT_EQ(LineCount(Out("points.txt")), 3 + 3);
}

TEST_F(SpecialOutput, FullBufferAppendsAndFlushAppendsTheRest) {
  auto special = Make(Fixture("special.ini"), 1);
  const SpecialOutputFile& points = *special->Files()[0];
  const std::int64_t capacity = points.Capacity();  // 26214 rows of 5 points

  for (std::int64_t s = 1; s < capacity; ++s) Step(*special, 1, 1, 1);
  EXPECT_EQ(LineCount(Out("points.txt")), 3);
  EXPECT_EQ(points.RowsUsed(), capacity - 1);
  Step(*special, 1, 1, 1);
  EXPECT_EQ(points.RowsUsed(), 0) << "the end of the step that fills the buffer writes it";
  EXPECT_EQ(LineCount(Out("points.txt")), 3 + capacity);
  EXPECT_TRUE(Logged("(" + std::to_string((8 * 5 + 32) * capacity) + " of 2097152 buffer-bytes)"));

  Step(*special, 1, 2, 1);
  Step(*special, 1, 3, 1);
  special->Flush();
  special->Flush();  // nothing left to write
  std::string text = Out("points.txt");
  EXPECT_EQ(LineCount(text), 3 + capacity + 2) << "appended behind the rows written before";
  EXPECT_EQ(text.substr(0, kPointsHeader.size()), kPointsHeader);
  const std::string last_row = "2021\t3\t7\t3\t0.5\t1\t-9999\t1\t-9999\n";
  EXPECT_EQ(text.substr(text.size() - last_row.size()), last_row);

  // Release empties the list without writing; rows not flushed by then are not written.
  Step(*special, 1, 4, 1);
  special->Release();
  EXPECT_TRUE(special->Files().empty());
  special->WriteStep(5, 7, 3, 2021, 0, 0);
  special->Flush();
  EXPECT_EQ(Out("points.txt"), text);
}

void TestHandler(int) {}

TEST_F(SpecialOutput, WritingRowsArmsCtrlCAgainAlsoWhenTheFileIsGone) {
  RegisterCtrlCHandler(TestHandler);
  auto special = Make(Fixture("special.ini"), 1);
  Step(*special, 1, 1, 1);
  std::signal(SIGINT, SIG_DFL);
  special->Flush();
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), &TestHandler);

  Step(*special, 1, 2, 1);
  std::filesystem::remove_all(dir_);
  EXPECT_EQ(CodeThrown([&] { special->Flush(); }), 65);
  EXPECT_TRUE(Logged("\nerror opening file " + (dir_ / "points.txt").string()));
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), &TestHandler);
  RegisterCtrlCHandler(nullptr);
}

TEST_F(SpecialOutput, MissingSectionOrFlowControlZeroSwitchesItOff) {
  for (const char* file : {"missing.ini", "off.ini"}) {
    int code = -1;
    auto special = Make(Fixture(file), 4, &code);
    EXPECT_EQ(code, 0) << file;
    EXPECT_TRUE(special->IsOff()) << file;
    EXPECT_TRUE(special->Files().empty()) << file;
    Step(*special, 4, 1, 1);
    special->Flush();
    special->Release();
  }
  EXPECT_TRUE(Logged("no section [special_output] in the control file: special_output is off"));
  EXPECT_FALSE(Logged("not found!"));
  EXPECT_FALSE(Logged("teilmod"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_)) << "no file is created";
}

TEST_F(SpecialOutput, BadSections) {
  const std::string kBlock = "numfiles = 1;\n{\nheader = h;\nfilename = f.txt;\n";
  const std::string kPrefix = "Error in section [special_output]: ";  // the console copy has no level
  const struct {
    std::string body;
    int code;
    std::string message;
  } cases[] = {
      {kBlock + "entity {ID = temperature; Symbol = T; Xcoords = 1150, 1250; Ycoords = 2250;}\n}\n", 1006,
       "count of X coordinates dos not match the number of Y coordinates for entity temperature\n"},
      {kBlock + "entity {ID = temperature; Symbol = T; Xcoords = 1150, 1250; Ycoords = 2250, 2250; Level = 1;}\n}\n",
       1007,
       "number of levels dos not match the number of X and Y coordinates for entity temperature. EIther each point "
       "has a level or none has.\n"},
      // The western edge x = xll is column 0; the point index counts from 0.
      {kBlock + "entity {ID = temperature; Symbol = T; Xcoords = 1150, 1000; Ycoords = 2250, 2250;}\n}\n", 1008,
       "x-coordinate 1000, defined as point 1 for entity temperature, is located outside the actual grid.\n"},
      {kBlock + "entity {ID = temperature; Symbol = T; Xcoords = 1e300; Ycoords = 2250;}\n}\n", 1008,
       "x-coordinate 1e+300, defined as point 0 for entity temperature, is located outside the actual grid.\n"},
      // The northern edge y = yll + 3 cells is row 0.
      {kBlock + "entity {ID = temperature; Symbol = T; Xcoords = 1150; Ycoords = 2300;}\n}\n", 1008,
       "y-coordinate 2300, defined as point 0 for entity temperature, is located outside the actual grid.\n"},
      {kBlock + "entity {ID = temperature; Symbol = T; Xcoords = 1150; Ycoords = north;}\n}\n", 104,
       "file block 1: \"north\" in the value of \"Ycoords\" is not a number"},
      {"numfiles = 1;\n{\nheader = h;\nentity {ID = temperature; Symbol = T; Xcoords = 1150; Ycoords = 2250;}\n}\n",
       104, "file block 1: the key \"filename\" is missing"},
      {kBlock + "entity {Symbol = T; Xcoords = 1150; Ycoords = 2250; ID temperature}\n}\n", 104,
       "file block 1: no '=' after the key \"ID\""},
      {"files = 1;\n{\n}\n", 104, "the line after the time interval must give \"numfiles\""},
      {"numfiles = one;\n", 104, "\"one\" in the value of \"numfiles\" is not a number"},
      // A block on one line leaves its level open, so the reader runs to the end of the file.
      {"numfiles = 1;\n{ header = h; filename = f.txt; entity {ID = temperature; Symbol = T; Xcoords = 1150; "
       "Ycoords = 2250;} }\n{\nheader = g;\n}\n",
       104, "the control file ends inside file block 1"},
      {"numfiles = 2;\n{\nheader = h;\nfilename = f.txt;\n}\n", 104, "the control file ends before file block 2"},
      {"numfiles = 1;\n{\nheader = h;\nfilename = no_such_directory/f.txt;\n}\n", 1007, ""},
  };
  for (const auto& c : cases) {
    capture_.console.str("");
    EXPECT_EQ(CodeOfSection(c.body), c.code) << c.body;
    if (!c.message.empty()) {
      EXPECT_TRUE(Logged(kPrefix + c.message)) << capture_.Text();
    }
  }
  EXPECT_TRUE(Logged("error opening file for special output of file\n" + (dir_ / "no_such_directory/f.txt").string() +
                     ": No such file or directory\n-> check file name, disk space or user rights"));
}

TEST_F(SpecialOutput, GoodSectionLayouts) {
  // Blank lines around blocks, a block without entities, a header that holds the keys "ID" and
  // "Symbol", a coordinate list over two lines, the southern edge y = yll (last row) and the
  // eastern edge x = xll + 4 cells (last column).
  const std::string body =
      "\nnumfiles = 2;\n\n{\nheader = empty;\nfilename = empty.txt;\n}\n\n"
      "{\nheader = IDs_and_Symbols;\nfilename = edges.txt;\n"
      "entity\n{\nID = temperature;\nSymbol = T;\nXcoords = 1400,\n 1001;\nYcoords = 2000, 2000;\n}\n}\n";
  EXPECT_EQ(CodeOfSection(body), 0) << capture_.Text();
  EXPECT_EQ(Out("empty.txt"), "YY\tMM\tDD\tHH\nempty\nYY\tMM\tDD\tHH\n");
  EXPECT_EQ(Out("edges.txt"), "YY\tMM\tDD\tHH\tT/4/3\tT/1/3\nIDs_and_Symbols\nYY\tMM\tDD\tHH\tT/1400/2000\tT/1001/2000\n");
}

TEST(SpecialOutputKeys, ValuesListsAndBraceBlocks) {
  const std::string text = " n = 12x; name =  two words ;\tID = a;ID = b; L = 1,2 ;L = 3 ,\t4;5";
  EXPECT_EQ(ReadKeyInt(text, "n"), 12);
  EXPECT_EQ(ReadKeyText(text, "name"), "two");
  EXPECT_EQ(ReadKeyText(text, "ID"), "a") << "the first occurrence";
  EXPECT_EQ(ReadKeyIntList(text, "L"), (std::vector<int>{3, 4})) << "the last occurrence, up to its ';'";
  EXPECT_EQ(ReadKeyRealList(text, "X"), std::vector<double>{}) << "a missing list key gives an empty list";
  EXPECT_EQ(ReadKeyRealList("X = -1.5e2, 7;", "X"), (std::vector<double>{-150, 7}));
  EXPECT_EQ(ReadKeyText("filename = out.txt", "filename"), "out.txt") << "a value may run to the end";
  EXPECT_THROW(ReadKeyText(text, "missing"), std::out_of_range);
  EXPECT_THROW(ReadKeyText("key", "key"), std::out_of_range);

  std::string blocks = "{ header = h;\n entity {ID = a;}\n entity {ID = b;}\n}\n";
  EXPECT_EQ(CutBraceBlock(blocks), " header = h;\n entity {ID = a;}");
  EXPECT_EQ(blocks, "\n entity {ID = b;}\n}\n");
  EXPECT_EQ(CutBraceBlock(blocks), "ID = b;}");
  EXPECT_EQ(blocks, "\n}\n");
  EXPECT_THROW(CutBraceBlock(blocks), std::out_of_range);
}

}  // namespace

}  // namespace special_output_test
