// The sub-step of the unsaturated zone on a small world: every column conserves its water, and the
// result does not depend on the number of threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/log_capture.h"
#include "subsurface/unsaturated_zone_model.h"
#include "temp_dir.h"
#include "unsatzon_world.h"

namespace unsatzon_step_test {

namespace {

namespace fs = std::filesystem;

class UnsatzonStep : public ::testing::Test {
 protected:
  UnsatzonStep()
      : cwd_(std::string("unsatzon_step_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

  // The fixture's submodel on a fresh world with rain of rain_mm per step in every cell.
  // With silting_direct_mm >= 0 a silting-up direct runoff of that amount per step in every cell.
  std::unique_ptr<unsatzonmodellklasse> Build(double rain_mm, const std::string& extra_sections = "",
                                              double silting_direct_mm = -1) {
    worlds_.push_back(std::make_unique<UnsatzonWorld>(capture_.log.get()));
    UnsatzonWorld& w = *worlds_.back();
    if (silting_direct_mm >= 0) w.Add("DirectRunoffSiltingUp", silting_direct_mm);
    std::ifstream in(kUnsatzonFixture);
    std::stringstream text;
    text << in.rdbuf();
    const fs::path path = cwd_.Dir() / ("control" + std::to_string(worlds_.size()) + ".ini");
    std::ofstream(path) << text.str() << extra_sections;
    int code = -1;
    auto m = std::make_unique<unsatzonmodellklasse>(code, capture_.log.get(), &w.registry, 200, "unsatzon_model",
                                                    path.string(), &w.store, w.settings, 0, nullptr, 1);
    EXPECT_EQ(code, 0) << capture_.Text();
    rain_ = &w.Add("precipitation", rain_mm);
    w.Add("potential_evaporation", 0.0);
    return m;
  }
  // Water of the column of a cell, mm.
  static double ColumnWater(const unsatzonmodellklasse& m, long row, long col) {
    double sum = 0;
    for (int j = 1; j <= m.LayerCount; ++j) {
      sum += m.Theta[row][col][j] * (m.GeodeticHeads[row][col][j - 1] - m.GeodeticHeads[row][col][j]);
    }
    return 1000 * sum;
  }

  ScopedTestCwd cwd_;
  LogCapture capture_;
  std::vector<std::unique_ptr<UnsatzonWorld>> worlds_;
  Matrix* rain_ = nullptr;
};

// Rain for a day, then dry days: in every cell the change of column water equals the rain less
// direct runoff, interflow, baseflow and evapotranspiration, to rounding.
TEST_F(UnsatzonStep, EveryColumnConservesWater) {
  auto m = Build(4.0);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(2);  // two rows: more threads only wait
  std::vector<double> before, balance(8, 0.0);
  for (long r = 1; r <= 2; ++r)
    for (long c = 1; c <= 4; ++c) before.push_back(ColumnWater(*m, r, c));
  for (int step = 0; step < 72; ++step) {
    rain_->Fill(step < 24 ? 4.0 : 0.0);
    m->PrepareStep(step % 24, 1 + step / 24, 1, 2021);
    m->RunStep(step % 24, 1 + step / 24, 1, 2021);
    for (long r = 1; r <= 2; ++r) {
      for (long c = 1; c <= 4; ++c) {
        double out = m->DirectFlow[r][c] + m->Interflow[r][c] + m->Baseflow[r][c] + (*m->RealEvaporationGrid)[r][c];
        out += (*m->RealTranspirationGrid[1])[r][c];
        balance[static_cast<std::size_t>((r - 1) * 4 + c - 1)] += (*rain_)[r][c] - out;
      }
    }
  }
  omp_set_num_threads(threads);
  for (long r = 1; r <= 2; ++r) {
    for (long c = 1; c <= 4; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * 4 + c - 1);
      EXPECT_NEAR(ColumnWater(*m, r, c) - before[i], balance[i], 1e-8) << r << " " << c;
    }
  }
  EXPECT_GT(m->DirectFlow[1][1] + m->Baseflow[1][1], 0.0);
}

// The direct runoff of silting-up is the amount of a whole time step: it reaches "directflow" once,
// however many sub-steps the step has.
TEST_F(UnsatzonStep, SiltingUpDirectRunoffIsCountedOncePerStep) {
  for (const int substeps : {1, 3}) {
    double directflow[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
      auto m = Build(2.0, "", run == 0 ? 0.0 : 5.0);
      m->SetSubsteps(substeps);
      for (int step = 0; step < 4; ++step) {
        m->PrepareStep(step, 1, 1, 2021);
        for (int k = 1; k <= substeps; ++k) {
          m->RunStep(step, 1, 1, 2021);
          for (long r = 1; r <= 2; ++r)
            for (long c = 1; c <= 4; ++c) directflow[run] += m->DirectFlow[r][c];
        }
      }
    }
    EXPECT_NEAR(directflow[1] - directflow[0], 5.0 * 4 * 8, 1e-9) << substeps << " sub-steps";
  }
}

// Silting-up with surface routing: in every sub-step after the first, the water that surface
// routing left on the surface ("SurfStorSiltingUp") returns to the soil surface; silting-up takes
// up what is left after the last sub-step at the next step. A stand-in for surface routing keeps
// all direct runoff on the surface (no river), so over many steps the rain and the silting-up
// direct runoff equal the change of column water, the outflows and the water still on the surface.
TEST_F(UnsatzonStep, SurfaceWaterLeftBetweenSubstepsIsTakenUpOnce) {
  for (const int substeps : {1, 3, 6}) {
    auto m = Build(2.0, "", 0.0);
    UnsatzonWorld& w = *worlds_.back();
    Matrix& silting = *w.store[w.store.IndexOf("DirectRunoffSiltingUp")].Data;
    Matrix& surface = w.Add("SurfStorSiltingUp", 0.0);
    w.Add("SurfaceRoutingWeights", 1.0);
    m->SetSubsteps(substeps);
    double before = 0, water_in = 0, out = 0, taken_later = 0;
    for (long r = 1; r <= 2; ++r)
      for (long c = 1; c <= 4; ++c) before += ColumnWater(*m, r, c);
    for (int step = 0; step < 12; ++step) {
      const double rain = step < 8 ? 3.0 : 0.0;
      rain_->Fill(rain);
      // Silting-up: this step's crust runoff and the water left on the surface since the last step.
      for (long r = 1; r <= 2; ++r)
        for (long c = 1; c <= 4; ++c) {
          silting[r][c] = (step < 8 ? 4.0 : 0.0) + surface[r][c];
          water_in += rain + (step < 8 ? 4.0 : 0.0);
        }
      m->PrepareStep(step, 1, 1, 2021);
      for (int k = 1; k <= substeps; ++k) {
        if (k > 1) {
          for (long r = 1; r <= 2; ++r)
            for (long c = 1; c <= 4; ++c) taken_later += surface[r][c];
        }
        m->RunStep(step, 1, 1, 2021);
        for (long r = 1; r <= 2; ++r)
          for (long c = 1; c <= 4; ++c) {
            out += m->Interflow[r][c] + m->Baseflow[r][c] + (*m->RealEvaporationGrid)[r][c] +
                   (*m->RealTranspirationGrid[1])[r][c];
            surface[r][c] = m->DirectFlow[r][c];  // surface routing: everything stays on the surface
            m->DirectFlow[r][c] = 0;
          }
      }
    }
    double after = 0, left = 0;
    for (long r = 1; r <= 2; ++r)
      for (long c = 1; c <= 4; ++c) {
        after += ColumnWater(*m, r, c);
        left += surface[r][c];
      }
    EXPECT_NEAR(water_in, after - before + out + left, 1e-8 * water_in) << substeps << " sub-steps";
    if (substeps > 1) {
      EXPECT_GT(taken_later, 1.0) << "water is left between sub-steps";
    }
  }
}

// The same run at 1 and at 4 threads gives the same state and outputs, bit for bit.
TEST_F(UnsatzonStep, ThreadCountDoesNotChangeTheResult) {
  auto one = Build(6.0);
  Matrix* rain_one = rain_;
  auto four = Build(6.0);
  Matrix* rain_four = rain_;
  const int threads = omp_get_max_threads();
  for (int step = 0; step < 30; ++step) {
    rain_one->Fill(step < 10 ? 6.0 : 0.0);
    rain_four->Fill(step < 10 ? 6.0 : 0.0);
    StepOnThreads(*one, 1, step);
    StepOnThreads(*four, 4, step);
  }
  omp_set_num_threads(threads);
  for (long r = 1; r <= 2; ++r) {
    for (long c = 1; c <= 4; ++c) {
      for (int j = 0; j <= one->LayerCount; ++j) EXPECT_EQ(one->Theta[r][c][j], four->Theta[r][c][j]);
      EXPECT_EQ(one->DirectFlow[r][c], four->DirectFlow[r][c]);
      EXPECT_EQ(one->GroundwaterDistance[r][c], four->GroundwaterDistance[r][c]);
      EXPECT_EQ(one->Baseflow[r][c], four->Baseflow[r][c]);
    }
  }
}

// The lines of a text that hold the word.
std::vector<std::string> LinesWith(const std::string& text, const std::string& word) {
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> found;
  while (std::getline(lines, line)) {
    if (line.find(word) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Columns whose iteration needs more than 100 passes get one line each in the run log, written in
// row and column order after the parallel loop; so do columns that end above the tolerance (after
// their shorter internal steps), and the run reports them in one WARNING at its end, however many
// steps and sub-steps had them: nothing on the console while the run goes on. With the default
// 100 passes at most, no slow-iteration line is written.
TEST_F(UnsatzonStep, SlowAndUnconvergedColumnsAreReportedInOrder) {
  // A tolerance below 0, which no pass meets: the iteration's mixing solves these columns' steps
  // exactly within a few passes, so even 1e-300 is met.
  auto strict = Build(40.0, "\n[unsatzon_tuning]\nmax_error = -1e-300\nmax_iterations = 120\n\n");
  ASSERT_EQ(strict->max_iterations, 120);
  strict->PrepareStep(6, 2, 3, 2021);
  strict->RunStep(6, 2, 3, 2021);
  strict->RunStep(6, 2, 3, 2021);
  const std::string log = ReadFile(cwd_.Dir() / "modell_0.log");
  // The run log also holds the start-of-run lines.
  const std::vector<std::string> all = LinesWith(log, "ziter=");
  // The first sub-step needs all 120 passes in every one of the 8 cells, even in its shorter
  // internal steps: one line a cell, in row and column order. (In the second the column has
  // settled so far that its shortest steps end without any change.)
  ASSERT_GE(all.size(), 8u) << log;
  EXPECT_EQ(all[0].substr(0, 41), " 2. 3.,  6 h r=  1, c=  1 : ziter=120, ma");
  EXPECT_NE(all[3].find("r=  1, c=  4"), std::string::npos);
  EXPECT_NE(all[4].find("r=  2, c=  1"), std::string::npos);
  EXPECT_NE(all[7].find("r=  2, c=  4"), std::string::npos);
  const std::vector<std::string> unconverged = LinesWith(log, "no convergence");
  ASSERT_GE(unconverged.size(), 8u) << log;
  EXPECT_EQ(unconverged[0].substr(0, 34), " 2. 3.2021,  6 h r=  1, c=  1 : no");
  EXPECT_NE(unconverged[7].find("r=  2, c=  4"), std::string::npos);
  // Nothing on the console while the run goes on; one WARNING for the run, counting every line.
  EXPECT_EQ(capture_.Text().find("did not converge"), std::string::npos) << capture_.Text();
  strict->ReportUnconvergedColumns();
  const std::string text = capture_.Text();
  const std::size_t first = text.find("did not converge in " + std::to_string(unconverged.size()) +
                                      " column-steps on 1 time steps (largest change left ");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("modell_0.log", first), std::string::npos) << text;
  strict->ReportUnconvergedColumns();  // reported once
  EXPECT_EQ(capture_.Text().find("did not converge", first + 1), std::string::npos);

  // The WARNING states both tolerances of the test and counts the column-steps computed again in
  // shorter internal steps (every one of them here).
  EXPECT_NE(text.find("from pass 21 on -5e-300"), std::string::npos) << text;
  EXPECT_NE(text.find(" column-steps were computed again in shorter internal steps"), std::string::npos) << text;

  fs::remove(cwd_.Dir() / "modell_0.log");
  auto usual = Build(40.0, "\n[unsatzon_tuning]\nmax_error = -1e-300\n\n");
  usual->PrepareStep(6, 2, 3, 2021);
  usual->RunStep(6, 2, 3, 2021);
  usual->RunStep(6, 2, 3, 2021);
  EXPECT_EQ(ReadFile(cwd_.Dir() / "modell_0.log").find("ziter="), std::string::npos);
}

// The run log is only ever appended to: every run marks its start there, before its first column
// line and also when it has none to list, so that the last block of the log is always the last
// run's (after a run that lists nothing the block was an earlier run's). The run's WARNING names
// the tolerance that applied: the loose one only where the pass limit reaches its pass.
TEST_F(UnsatzonStep, EachRunMarksItsStartInTheRunLog) {
  const struct {
    const char* tuning;
    bool lists_columns;
  } cases[] = {
      {"\n[unsatzon_tuning]\nmax_error = 1e-300\nmax_iterations = 3\n\n", true},
      {"", false},
  };
  for (const auto& k : cases) {
    fs::remove(cwd_.Dir() / "modell_0.log");
    for (int run = 0; run < 2; ++run) {
      auto model = Build(40.0, k.tuning);
      model->PrepareStep(6, 2, 3, 2021);
      model->RunStep(6, 2, 3, 2021);
      model->RunStep(6, 2, 3, 2021);
      const std::size_t from = capture_.Text().size();
      model->ReportUnconvergedColumns();
      const std::string warning = capture_.Text().substr(from);
      if (k.lists_columns) {
        EXPECT_NE(warning.find("test: no content changes by more than 1e-300 from one pass to the next)"),
                  std::string::npos)
            << warning;
        EXPECT_EQ(warning.find("from pass 21"), std::string::npos) << warning;
      } else {
        EXPECT_EQ(warning.find("did not converge"), std::string::npos) << warning;
      }
    }
    const std::string log = ReadFile(cwd_.Dir() / "modell_0.log");
    std::istringstream lines(log);
    std::string line;
    std::vector<int> per_run;
    while (std::getline(lines, line)) {
      if (line.rfind("---- ", 0) == 0) {
        EXPECT_NE(line.find("soil-column lines of the run started "), std::string::npos) << line;
        EXPECT_NE(line.find("from  2. 3.2021,  6 h"), std::string::npos) << line;
        per_run.push_back(0);
      } else if (line.find("no convergence") != std::string::npos) {
        ASSERT_FALSE(per_run.empty()) << "a column line before the first mark:\n" << log;
        ++per_run.back();
      }
    }
    ASSERT_EQ(per_run.size(), 2u) << log;
    EXPECT_EQ(per_run[0] > 0, k.lists_columns) << log;
    EXPECT_EQ(per_run[0], per_run[1]);
  }
}

}  // namespace

}  // namespace unsatzon_step_test
