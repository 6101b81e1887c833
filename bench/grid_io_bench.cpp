#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/model_object.h"
#include "framework/row_bounds.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCells = 1000;  // columns and rows of the benchmark grid

// A model object of a 1000 x 1000 grid of 100 m cells with its zone grid, active columns and
// grid store, working in a directory of its own.
class BenchGrid {
 public:
  BenchGrid() : dir_(fs::temp_directory_path() / ("flumo_bench_" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
    log_ = std::make_unique<DiagnosticsLog>((dir_ / "diag.xml").string(), DIAG_FATAL, console_);
    object_ = std::make_unique<modelobject>(log_.get(), "control.ini", false, false, dir_.string() + "/",
                                            dir_.string() + "/");
    modelobject& o = *object_;
    o.ModuleName = "bench";
    o.ncols = kCells;
    o.nrows = kCells;
    o.xllcorner = 3456789.5;
    o.yllcorner = 5432109.5;
    o.cellsize = 100;
    o.nodata = -9999;
    o.Store = &store_;
    bounds_.first.assign(kCells + 1, 1);
    bounds_.last.assign(kCells + 1, kCells);
    o.Bounds = &bounds_;
    zone_ = o.matrix(1, kCells, 1, kCells);
    values_ = o.matrix(1, kCells, 1, kCells);
    for (long i = 1; i <= kCells; ++i) {
      for (long j = 1; j <= kCells; ++j) {
        zone_[i][j] = (i + j) % 50 == 0 ? -9999 : 1 + (i * j) % 7;
        values_[i][j] = 0.001 * ((i * 7919 + j * 104729) % 100000) - 20;  // six significant digits
      }
    }
    o.RegisterGrid(1, "zone.asc", &zone_, nullptr, 1, "zone", 0, 1, kCells);
  }
  ~BenchGrid() {
    object_.reset();
    log_.reset();
    fs::remove_all(dir_);
  }

  modelobject& Object() { return *object_; }
  Matrix& Values() { return values_; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
  std::ostringstream console_;
  std::unique_ptr<DiagnosticsLog> log_;
  GridStore store_;
  RowBounds bounds_;
  Matrix zone_;
  Matrix values_;
  std::unique_ptr<modelobject> object_;
};

enum Format { kAscii = 0, kDouble = 1, kSingle = 2 };

const char* FormatName(int format) { return format == kAscii ? "ascii" : format == kDouble ? "double" : "single"; }

void BM_WriteGrid(benchmark::State& state) {
  BenchGrid grid;
  const int format = static_cast<int>(state.range(0));
  const std::string name = std::string("w.") + FormatName(format);
  for (auto _ : state) {
    grid.Object().WriteGrid(name, grid.Values(), format == kAscii, format == kDouble);
  }
  const auto bytes = static_cast<std::int64_t>(fs::file_size(grid.Path(name)));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetLabel(FormatName(format));
}
BENCHMARK(BM_WriteGrid)->Arg(kAscii)->Arg(kDouble)->Arg(kSingle)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading parses the whole file; bytes per second of the file read are the figure to watch.
void BM_ReadGrid(benchmark::State& state) {
  BenchGrid grid;
  const int format = static_cast<int>(state.range(0));
  const std::string name = std::string("r.") + FormatName(format);
  grid.Object().WriteGrid(name, grid.Values(), format == kAscii, format == kDouble);
  Matrix target = grid.Object().matrix(1, kCells, 1, kCells);
  for (auto _ : state) {
    grid.Object().ReadGrid(name, target, 0, false, false, 0, false, true);
    benchmark::DoNotOptimize(target.Data());
  }
  const auto bytes = static_cast<std::int64_t>(fs::file_size(grid.Path(name)));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetLabel(FormatName(format));
}
BENCHMARK(BM_ReadGrid)->Arg(kAscii)->Arg(kDouble)->Arg(kSingle)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of the output of a grid with a day sum (tens digit 4) and the run minimum and
// maximum (hundreds digit 3), at an hour that ends no period: the per-step aggregation alone.
void BM_UpdateOutputGrids(benchmark::State& state) {
  BenchGrid grid;
  modelobject& o = grid.Object();
  o.SetEndDate(2100, 1, 1, 24);
  o.ActDate = ModelDate{12, 7, 3, 2021};
  o.RegisterGrid(2, "tempr.grd", &grid.Values(), nullptr, 1, "tempr", 340, 1, kCells);
  for (auto _ : state) {
    o.UpdateOutputGrids(2, 1, 0);
  }
  state.SetItemsProcessed(state.iterations() * kCells * kCells);
}
BENCHMARK(BM_UpdateOutputGrids)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
