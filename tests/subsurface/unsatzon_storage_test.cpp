// The section "[unsatzon_model]" of the storage content file and the end of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/log_capture.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "runoff_world.h"

namespace unsatzon_storage_test {

namespace {

class UnsatzonStorage : public ::testing::Test {
 protected:
  static constexpr double N = -9999;

  std::unique_ptr<unsatzonmodellklasse> Unsatzon(int read_mode = 0) {
    int code = -1;
    auto u = std::make_unique<unsatzonmodellklasse>(code, capture_.log.get(), &world_.registry, 200,
                                                    "unsatzon_model", kUnsatzonRunoff, &world_.store, world_.settings,
                                                    0, nullptr, 2);
    EXPECT_EQ(code, 0);
    u->ReadMode = read_mode;
    return u;
  }
  // The second set-up stage; in read mode 1 it reads the section.
  int Init(unsatzonmodellklasse& u) {
    RefillFlowTimes();
    int code = -1;
    u.InitTracerGrids(code, 0, tracers_.data(), &world_.registry, 200);
    return code;
  }
  // Flow times of 1, 2 and 3 steps of 60 minutes (the grid is converted in place by every set-up).
  void PublishFlowTimes() {
    world_.Publish(3, "flow_times", "flowtimes.asc", &flow_times_);
    RefillFlowTimes();
  }
  void RefillFlowTimes() {
    const double seconds[3][4] = {{3600, 7200, 10800, N}, {N, 60, 7000, 9000}, {60, N, N, N}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) flow_times_[r + 1][c + 1] = seconds[r][c];
  }
  // One model step: every active cell delivers runoff that varies with the step and the cell.
  void Step(unsatzonmodellklasse& u, int step) {
    u.PrepareStep(step, 1, 1, 2021);
    for (int s = 0; s < u.GetSubsteps(); ++s) {
      for (long r = 1; r <= 3; ++r) {
        for (long c = 1; c <= 4; ++c) {
          if (!u.IsActiveCell(r, c)) continue;
          const int i = u.Subbasins.code_map[static_cast<std::size_t>(world_.zone_grid[r][c])];
          const double q = 0.3 + 0.1 * r + 0.05 * c + 0.7 * std::sin(step + s);
          u.DeliverCellRunoff(i, u.FlowTimeZoneOfCell(r, c), q > 0 ? q : 0, 0.2 * (step % 3), 0, 1);
        }
      }
    }
    u.ConcentrateRunoff(step, 1, 1, 2021);
  }
  bool Logged(const std::string& text) const { return capture_.Text().find(text) != std::string::npos; }

  LogCapture capture_;
  RunoffWorld world_;
  Matrix flow_times_{1, 3, 4};
  std::vector<TracerRecord> tracers_ = TestTracers(0, 1);
};

TEST_F(UnsatzonStorage, SectionIsWrittenInItsFrame) {
  ScopedTestCwd cwd("unsatzon_section_text");
  auto u = Unsatzon();
  ASSERT_EQ(u->StorageFileName, "storage.ftz_0");
  ASSERT_EQ(Init(*u), 0);
  u->QDd[0][2] = 1.23456789;  // the storages are written so that they read back exactly
  u->QIi[0][3] = 0.5;
  u->WriteStorageSection(false);
  const std::string zone = "0 0 0 1 0 (zoneFZT_Q";
  std::string expected =
      "[unsatzon_model]\n"
      "3 (number of subasins)\n"
      "3\t5\t7\t(code)\n"
      "120 180 60 (kelsqd in min)\n"
      "480 240 600 (kelsqi in min)\n"
      "14 14 14 (drainage density)\n"
      "2.5 2 4 (inverse recession constant for baseflow [needed when using no groundwater model])\n"
      "0.01 0.02 0.03 (max. baseflow [needed when using no groundwater model])\n"
      "0.1 0.1 0.1 (surface runoff fraction of snowmelt)\n"
      "0 (number of tracers)\n"
      "0 (0=runoff, 1...9 = tracers)\n";
  const char* storages[3][2] = {{"0", "0"}, {"1.2345678899999999", "0"}, {"0", "0.5"}};
  for (int j = 1; j <= 3; ++j) {
    const std::string n = std::to_string(j);
    expected += n + " 1 (zone " + n + " and maxzeit)\n";
    expected += zone + "D.n/.sx/.zonenwert/.rel/.RelCellSum)\n" + zone + "I.n/.sx/.zonenwert/.rel/.RelCellSum)\n";
    expected += std::string(storages[j - 1][0]) + " (QDd[0][" + n + "])\n";
    expected += std::string(storages[j - 1][1]) + " (QIi[0][" + n + "])\n";
  }
  expected += "\n";
  EXPECT_EQ(ReadFile(cwd.Dir() / "storage.ftz_0"), expected);
}

TEST_F(UnsatzonStorage, MismatchRulesOfTheSection) {
  ScopedTestCwd cwd("unsatzon_section_mismatch");
  PublishFlowTimes();
  auto writer = Unsatzon();
  ASSERT_EQ(Init(*writer), 0);
  writer->WriteStorageSection(false);
  const std::string good = ReadFile(cwd.Dir() / "storage.ftz_0");
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string file;  // empty: no file at all
    double q0_control;  // control value of Q0 of subbasin 1
    int code;
    const char* logged;
  } cases[] = {
      {"unchanged", good, 0.01, 0, ""},
      {"5e-6 relative agrees", replaced("120 180", "120.0006 180"), 0.01, 0, ""},
      {"stored 0 against 1e-7", replaced("0.01 0.02", "0 0.02"), 1e-7, 71,
       "error in storage file content reading Q0:\nvalue in actual control is:   "},
      {"8 significant digits rounded to 6", good, 0.0100000004, 0, ""},
      {"other subbasin count", replaced("3 (number", "2 (number"), 0.01, 71,
       "error in storage file content reading number of subbasins"},
      {"other subbasin code", replaced("5\t7\t(code)", "5\t8\t(code)"), 0.01, 71,
       "error in storage file content reading subbasin code"},
      {"other tracer count", replaced("0 (number of tracers)", "1 (number of tracers)"), 0.01, 71,
       "reading number of tracers"},
      {"other flow-time grid", replaced("2 3 (zone 2 and maxzeit)", "2 4 (zone 2 and maxzeit)"), 0.01, 71,
       "error in storage file content reading maxzeit of actual subbasin"},
      {"zone line cut short", replaced("0 0 1 0.33333333333333331 3 (zoneFZT_QD", "0 0 1 (zoneFZT_QD"), 0.01, 71,
       "reading number of fields for zonal statistics QD"},
      {"no section", "[routing_model]\n1 (x)\n\n", 0.01, 71,
       "error locking for the section [unsatzon_model] in storage.ftz_0"},
      {"no file", "", 0.01, 64, "error opening storage content file storage.ftz_0"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(cwd.Dir() / "storage.ftz_0");
    if (!c.file.empty()) WriteFile(cwd.Dir() / "storage.ftz_0", c.file);
    auto reader = Unsatzon(1);
    reader->QBRedFactor[1] = c.q0_control;
    EXPECT_EQ(Init(*reader), c.code) << c.what;
    if (c.code != 0) {
      EXPECT_TRUE(Logged(c.logged)) << c.what << "\n" << capture_.Text();
    }
  }
}

TEST_F(UnsatzonStorage, OnlyReadModeOneReadsTheSection) {
  ScopedTestCwd cwd("unsatzon_section_modes");
  for (int mode : {0, 2, 3, 4, 7}) {
    auto u = Unsatzon(mode);
    EXPECT_EQ(Init(*u), 0) << "read mode " << mode << " needs no storage content file";
  }
  auto u = Unsatzon(1);
  EXPECT_EQ(Init(*u), 64);
}

// A run split in two through the storage content file equals one long run within the file's
// precision (six significant digits).
TEST_F(UnsatzonStorage, SplitRunEqualsOneLongRun) {
  ScopedTestCwd cwd("unsatzon_split_run");
  PublishFlowTimes();
  std::vector<std::vector<double>> long_run;
  {
    auto u = Unsatzon();
    ASSERT_EQ(Init(*u), 0);
    ASSERT_EQ(u->maxzeit, (std::vector<double>{0, 3, 3, 2}));
    for (int step = 1; step <= 8; ++step) {
      Step(*u, step);
      long_run.push_back(u->Qg[0]);
    }
  }
  {
    auto first = Unsatzon();
    ASSERT_EQ(Init(*first), 0);
    for (int step = 1; step <= 4; ++step) Step(*first, step);
    first->SetReady(1);
    first->FinishRun(false);
  }
  auto second = Unsatzon(1);
  ASSERT_EQ(Init(*second), 0);
  for (int step = 5; step <= 8; ++step) {
    Step(*second, step);
    for (int i = 1; i <= 3; ++i) {
      const double expected = long_run[static_cast<std::size_t>(step - 1)][static_cast<std::size_t>(i)];
      EXPECT_GT(expected, 0);
      EXPECT_NEAR(second->Qg[0][static_cast<std::size_t>(i)], expected, 1e-5 * expected)
          << "step " << step << " subbasin " << i;
    }
  }
}

TEST_F(UnsatzonStorage, EndOfRunWritesTheSectionOnlyAfterACompletedSetUp) {
  ScopedTestCwd cwd("unsatzon_finish");
  const std::string routing = "[routing_model]\n1 (routing)\n\n";
  WriteFile(cwd.Dir() / "storage.ftz_0", routing);
  {
    auto not_ready = Unsatzon();
    ASSERT_EQ(Init(*not_ready), 0);
    not_ready->FinishRun(true);
  }
  EXPECT_EQ(ReadFile(cwd.Dir() / "storage.ftz_0"), routing) << "no section from a set-up that did not complete";
  {
    auto appending = Unsatzon();
    ASSERT_EQ(Init(*appending), 0);
    appending->SetReady(1);
    appending->FinishRun(true);
    EXPECT_TRUE(appending->Qg.empty());
    EXPECT_TRUE(appending->zoneFZT_QD.Empty());
  }
  const std::string appended = ReadFile(cwd.Dir() / "storage.ftz_0");
  EXPECT_EQ(appended.find(routing + "[unsatzon_model]\n3 (number of subasins)\n"), 0u);
  // Without routing before it the unsaturated zone creates the file anew.
  {
    auto creating = Unsatzon();
    ASSERT_EQ(Init(*creating), 0);
    creating->SetReady(1);
    creating->FinishRun(false);
  }
  EXPECT_EQ(ReadFile(cwd.Dir() / "storage.ftz_0").find("[unsatzon_model]\n"), 0u);

  // Model-end lines: without glaciers and without RelCellArea both means count every cell.
  const std::string log = ReadFile(cwd.Dir() / "modell_0.log");
  const auto end = log.rfind("mean soil water content for all cells at model-end: ");
  ASSERT_NE(end, std::string::npos);
  double all = 0, soil = 0, glacier = -1;
  ASSERT_EQ(std::sscanf(log.c_str() + end,
                        "mean soil water content for all cells at model-end: %lf m^3/m^2\n"
                        "mean soil water content for unglacierized or only partly unglacierized cells at model-end: "
                        "%lf m^3/m^2\n"
                        "mean soil water content for partly or completely glacierized cells at model-end: %lf",
                        &all, &soil, &glacier),
            3);
  EXPECT_EQ(glacier, 0);
  EXPECT_EQ(all, soil);
  EXPECT_GT(soil, 0.078 * 1.5) << "above the residual water of the 1.5 m column";
  EXPECT_LE(soil, 0.43 * 1.5);

  // A file that cannot be written is a warning, and the run ends normally.
  auto unwritable = Unsatzon();
  ASSERT_EQ(Init(*unwritable), 0);
  unwritable->StorageFileName = "no_such_directory/storage.ftz_0";
  unwritable->SetReady(1);
  unwritable->FinishRun(false);
  EXPECT_TRUE(Logged("couldn\u00b4t open file \"no_such_directory/storage.ftz_0\": "));
  EXPECT_TRUE(Logged("No such file or directory"));
  EXPECT_TRUE(Logged(" \n(model version doesn\u00b4t support this feature or write access error)"));
}

TEST_F(UnsatzonStorage, PointFilesAreAppendedAndEmptied) {
  ScopedTestCwd cwd("unsatzon_point_files");
  auto u = Unsatzon();
  PointBuffer buffer;
  buffer.Allocate("theta.pnt", u->LayerCount + 1);
  u->FlushPointFile("theta.pnt", buffer, 1, 0);
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "theta.pnt")) << "an empty buffer opens no file";
  EXPECT_FALSE(Logged("write theta.pnt"));
  for (int line = 0; line < 2; ++line) {
    const std::int64_t date[4] = {2021, 1, 2, 6 + line};
    std::copy(date, date + 4, buffer.Dates.get() + 4 * line);
    for (int k = 0; k <= 3; ++k) buffer.Values[static_cast<std::size_t>(line * 4 + k)] = k + 0.25 * line;
  }
  buffer.LineCount = 2;
  u->FlushPointFile("theta.pnt", buffer, 1, 0);
  EXPECT_EQ(buffer.LineCount, 0);
  EXPECT_EQ(ReadFile(cwd.Dir() / "theta.pnt"), "2021\t1\t2\t6\t1\t2\t3\n2021\t1\t2\t7\t1.25\t2.25\t3.25\n");
  EXPECT_TRUE(Logged("write theta.pnt"));
  EXPECT_TRUE(Logged("(112 of 2097152 buffer-bytes)"));
  // With L = 10 a layer file holds floor(2097152 / 120) lines.
  EXPECT_EQ(PointBuffer::CapacityFor(11), 17476);

  buffer.LineCount = 1;
  EXPECT_EQ(CodeThrown([&] { u->FlushPointFile("no_such_directory/theta.pnt", buffer, 0, 0); }), 65);
  EXPECT_TRUE(Logged("\nerror opening file no_such_directory/theta.pnt"));
}

TEST_F(UnsatzonStorage, ControlCellLinesAreWrittenWhenTheBufferIsFullAndAtTheEnd) {
  ScopedTestCwd cwd("unsatzon_point_lines");
  auto u = Unsatzon();
  ASSERT_EQ(Init(*u), 0);
  u->AppendPointLines(1, 2, 3, 2021);
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "theta.pnt")) << "control row 0: no point lines";

  u->ControlRow = 2;
  u->ControlColumn = 3;
  PointBuffer& theta = u->PointBuffers[unsatzonmodellklasse::kPointTheta];
  theta.Allocate("theta.pnt", u->LayerCount + 1);
  theta.Capacity = 2;  // a small buffer, written when full
  u->Theta[2][3][1] = 0.25;
  u->Theta[2][3][2] = 0.3;
  u->Theta[2][3][3] = 0.43;
  u->AppendPointLines(1, 2, 3, 2021);
  EXPECT_FALSE(std::filesystem::exists(cwd.Dir() / "theta.pnt"));
  u->Theta[2][3][1] = 0.26;
  u->AppendPointLines(2, 2, 3, 2021);
  EXPECT_EQ(ReadFile(cwd.Dir() / "theta.pnt"), "2021\t3\t2\t1\t0.25\t0.3\t0.43\n2021\t3\t2\t2\t0.26\t0.3\t0.43\n");
  EXPECT_EQ(theta.LineCount, 0);
  u->AppendPointLines(3, 2, 3, 2021);
  u->SetReady(1);
  u->FinishRun(false);
  const std::string text = ReadFile(cwd.Dir() / "theta.pnt");
  EXPECT_NE(text.find("2021\t3\t2\t3\t0.26"), std::string::npos) << "the rest is written at the end";
  const std::string log = ReadFile(cwd.Dir() / "modell_0.log");
  // 0.26 * 500 + 0.3 * 500 + 0.43 * 500 mm
  EXPECT_NE(log.find("(mpi_rank 0) soil water content (control point r=2 c=3) at model-end: 495.000000 mm\n"),
            std::string::npos)
      << log;
}

}  // namespace

}  // namespace unsatzon_storage_test
