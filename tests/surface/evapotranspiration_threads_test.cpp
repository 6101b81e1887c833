// Snow evaporation and the real evapotranspiration totals at one and at four threads, with rows
// handed out one at a time to whichever thread is free: on a grid large enough for the cell loops
// to run in parallel, with three zones, nodata cells, glacierized cells and response units whose
// master cell lies in the last row (so a copy taken before its master is computed would show),
// every grid and every zone table must be the same.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/log_capture.h"
#include "framework/matrix.h"
#include "framework/output_registry.h"
#include "framework/row_bounds.h"
#include "framework/zone_record.h"
#include "surface/evapotranspiration_model.h"
#include "temp_dir.h"

namespace evapotranspiration_threads_test {

namespace {

constexpr double N = -9999;
constexpr long kRows = 130;  // 130 x 128 cells: above the size from which the rows go to the threads
constexpr long kColumns = 128;
constexpr long kFirstUnitColumn = 100;  // columns 100..109: one response unit each
constexpr long kUnits = 10;
constexpr long kMasterRow = kRows - 2;  // glacierized by 0.75

// A value that differs from cell to cell and from step to step (mm).
double Wave(long i, long j, int step, double scale) {
  return scale * (1.1 + std::sin(0.37 * static_cast<double>(i) + 0.11 * static_cast<double>(j) + step));
}

// What one run leaves: every grid of the cells after each step, and the table files.
struct RunResult {
  std::vector<double> grids;
  std::map<std::string, std::string> tables;
};

class Basin {
 public:
  explicit Basin(const std::string& name) : dir_(TestDir(name)) {
    // Zones 2, 4 and 6 in column bands; the first and last columns and a corner are outside.
    std::vector<int> first(kRows + 1, 0), last(kRows + 1, -1);
    zone_grid_ = Matrix(1, kRows, kColumns);
    for (long i = 1; i <= kRows; ++i) {
      for (long j = 1; j <= kColumns; ++j) {
        const bool outside = j == 1 || j == kColumns || (i < 10 && j < 10);
        const double code = j <= 40 ? 2 : (j <= 90 ? 4 : 6);
        zone_grid_[i][j] = outside ? N : code;
        if (outside) continue;
        if (first[i] == 0) first[i] = static_cast<int>(j);
        last[i] = static_cast<int>(j);
        zones_[static_cast<std::size_t>(code / 2)].area_sum += 1;
      }
    }
    bounds_ = RowBounds{first, last};
    double total = 0;
    for (std::size_t k = 1; k <= 3; ++k) {
      zones_[k].zone_code = static_cast<double>(2 * k);
      zones_[k].cell_count = zones_[k].weight_sum = zones_[k].area_sum;
      total += zones_[k].area_sum;
    }
    for (std::size_t k = 1; k <= 3; ++k) zones_[k].area_fraction = zones_[k].area_sum / total;
    zones_[0].area_fraction = total * 0.01;
    Publish("[zone_grid]", zone_grid_);
    Publish("zonegrid_soilmodel", zone_grid_);
    settings_.ReportInterval = 1;
    settings_.ZoneCount = 3;
    settings_.Zones = &zones_;
    settings_.ZoneCodeMap = &code_map_;
    settings_.Bounds = &bounds_;
    settings_.Columns = static_cast<int>(kColumns);
    settings_.Rows = static_cast<int>(kRows);
    settings_.FirstRow = 1;
    settings_.LastRow = static_cast<int>(kRows);
    settings_.CellSize = 100;
    settings_.NodataValue = N;
    settings_.Start = ModelDate{1, 1, 1, 2021};
    settings_.End = ModelDate{24, 31, 12, 2021};

    Input("temperature", 5);
    Input("[elevation_model]", 500);
    Input("landuse1", 1);
    Input("albedo", 0.2);
    Input("sunshine_duration", 0.5);
    Input("interception_evaporation0", 0.2);
    // Glacier fractions 0, 0.25, 0.5, 0.75 and 1 by row.
    Matrix& glacier = Input("GlacierizedCells", 0);
    for (long i = 1; i <= kRows; ++i)
      for (long j = 1; j <= kColumns; ++j)
        if (glacier[i][j] != N) glacier[i][j] = 0.25 * static_cast<double>(i % 5);
    Input("SnowEvaporation_onGlacier", 0);
    Input("TotalSnowStorage_onGlacier", 10);
    Input("SolidSnowStorage_onGlacier", 10);
    Matrix& units = Input("HydrologicResponseUnits", 0);
    Matrix& masters = Input("MasterHydrologicResponseUnits", 0);
    for (long u = 1; u <= kUnits; ++u) {
      const long column = kFirstUnitColumn + u - 1;
      hrus_.Add(std::to_string(u), static_cast<std::int32_t>(kMasterRow), static_cast<std::int32_t>(column));
      for (long i = 1; i <= kRows; ++i) {
        units[i][column] = static_cast<double>(u);
        masters[i][column] = i == kMasterRow ? static_cast<double>(u) : N;
      }
    }
    snow_ = Matrix(1, kRows, kColumns);
  }

  RunResult Run(int steps) {
    const std::string d = dir_.string() + "/";
    const std::string text =
        "[evapotranspiration]\n1\n1440\n3\n1 1 1 1 1 1 1 1 1 1 1 1\n0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 0.2 "
        "0.2\n0.6\netp.asc\n0\netp.tab 0\netr.asc\n0\n" +
        d + "etr.tab 2001\nevap.asc\n0\nevap.tab 0\nevar.asc\n0\n" + d + "evar.tab 2001\nevs.asc\n0\n" + d +
        "evs.tab 2001\neip.asc\n0\neip.tab 0\nrgex.tab 0\n0.23 0.5 0.27 0.0\n0.072 -0.808 1.749 -0.239\n0.7 "
        "0.05\n1000\n5 6 7 8 9 10 10 10 9 8 6 5\n0.5 0.0\n";
    const std::string path = (dir_ / "control.ini").string();
    std::ofstream(path) << text;
    int code = -1;
    auto et = std::make_unique<verdunstungsmodellklasse>(code, capture_.log.get(), &registry_, 200,
                                                         "evapotranspiration", path, &store_, settings_, 0, &hrus_);
    EXPECT_EQ(code, 0) << capture_.Text();
    et->SetSnowStorage(&snow_);
    et->SetSnowMethod(1);
    RunResult result;
    Matrix& interception = grids_["interception_evaporation0"];
    for (int step = 1; step <= steps; ++step) {
      for (long i = 1; i <= kRows; ++i) {
        for (long j = 1; j <= kColumns; ++j) {
          if (zone_grid_[i][j] == N) continue;
          et->EtpGrids[1][i][j] = Wave(i, j, step, 0.7);
          et->PotentialEvaporation[i][j] = Wave(j, i, step, 0.3);
          snow_[i][j] = step % 2 == 1 ? Wave(i, j, -step, 1.3) : 0.0;
        }
      }
      et->RunSnowEvaporation(24, step, 1, 2021);
      et->BeginRealEvaporation(24, step, 1, 2021);
      for (long i = 1; i <= kRows; ++i) {
        for (long j = 1; j <= kColumns; ++j) {
          if (zone_grid_[i][j] == N) continue;
          et->EtrGrids[1][i][j] = Wave(i, j, 2 * step, 0.5);
          et->RealEvaporation[i][j] = Wave(i, j, 3 * step, 0.2);
          interception[i][j] = Wave(j, i, step, 0.1);
        }
      }
      et->FinishRealEvaporation(24, step, 1, 2021);
      for (const Matrix* grid :
           {&et->SnowEvaporation, &et->EtpGrids[1], &et->PotentialEvaporation, &snow_,
            &grids_["SnowEvaporation_onGlacier"], &grids_["SolidSnowStorage_onGlacier"], &et->EtrGrids[0]}) {
        for (long i = 1; i <= kRows; ++i)
          for (long j = 1; j <= kColumns; ++j) result.grids.push_back((*grid)[i][j]);
      }
    }
    et->Release();
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().extension() != ".tab") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      result.tables[entry.path().filename().string()] = bytes.str();
    }
    return result;
  }

 private:
  Matrix& Input(const std::string& name, double value) {
    Matrix& m = grids_[name];
    m = Matrix(1, kRows, kColumns);
    for (long i = 1; i <= kRows; ++i)
      for (long j = 1; j <= kColumns; ++j) m[i][j] = zone_grid_[i][j] == N ? N : value;
    Publish(name, m);
    return m;
  }
  void Publish(const std::string& name, Matrix& data) {
    const int index = store_.FirstFreeIndex();
    store_[index].DataSetName = name;
    store_[index].FileName = name + ".asc";
    store_[index].Data = &data;
  }

  std::filesystem::path dir_;
  LogCapture capture_;
  GridStore store_;
  OutputRegistry registry_;
  GeneralSettings settings_;
  HruList hrus_;
  std::vector<ZoneRecord> zones_ = std::vector<ZoneRecord>(4);
  std::vector<int> code_map_{0, 0, 1, 0, 2, 0, 3};
  RowBounds bounds_;
  Matrix zone_grid_;
  Matrix snow_;
  std::map<std::string, Matrix> grids_;
};

TEST(EvapotranspirationThreads, SnowEvaporationAndRealTotalsAreTheSameAtOneAndFourThreads) {
  const int threads_before = omp_get_max_threads();
  omp_sched_t kind_before;
  int chunk_before = 0;
  omp_get_schedule(&kind_before, &chunk_before);
  omp_set_schedule(omp_sched_dynamic, 1);
  RunResult runs[2];
  const int threads[2] = {1, 4};
  for (int k = 0; k < 2; ++k) {
    omp_set_num_threads(threads[k]);
    Basin basin("et_threads_" + std::to_string(threads[k]));
    runs[k] = basin.Run(4);
  }
  omp_set_num_threads(threads_before);
  omp_set_schedule(kind_before, chunk_before);

  ASSERT_EQ(runs[0].tables.size(), 4u) << "etr.tab, etr_Layer_1.tab, evar.tab, evs.tab";
  EXPECT_TRUE(runs[0].grids == runs[1].grids);
  for (const auto& [name, bytes] : runs[0].tables) {
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(runs[1].tables[name], bytes) << name;
  }
  // The cells of a response unit carry their master's snow evaporation.
  const std::size_t cells = static_cast<std::size_t>(kRows * kColumns);
  const auto at = [&](long i, long j) { return runs[1].grids[static_cast<std::size_t>((i - 1) * kColumns + j - 1)]; };
  EXPECT_EQ(at(1, kFirstUnitColumn), at(kMasterRow, kFirstUnitColumn));
  EXPECT_NE(at(1, kFirstUnitColumn - 1), at(kMasterRow, kFirstUnitColumn - 1)) << "no unit: a value of its own";
  EXPECT_EQ(runs[1].grids.size(), 4 * 7 * cells);
}

}  // namespace

}  // namespace evapotranspiration_threads_test
