#pragma once

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/row_bounds.h"
#include "setup/defaultini.h"
#include "temp_dir.h"

// A set-up object over a model grid of 4 columns and 3 rows, with its grid store, zone grid
// (entry 1) and row bounds, working in a fresh directory. Its control file is a fixture copied
// there as "control.ini".
//
// Zone grid (N = nodata -9999)   active columns
//   1 1 2 2                      1..4
//   N 1 2 N                      2..3
//   1 N 2 2                      1..4
class DomainBench {
 public:
  static constexpr double N = -9999;

  DomainBench(const std::string& name, const std::string& fixture) : cwd_(name) {
    if (!fixture.empty()) {
      std::filesystem::copy_file(std::filesystem::path(FLUMO_FIXTURES) / fixture, "control.ini");
    }
    log_ = std::make_unique<DiagnosticsLog>("diag.xml", DIAG_DEBUG, console_);
    int code = -1;
    setup_ = std::make_unique<defaultini>(code, log_.get(), "control.ini", nullptr, 0, defaultini::kModelVariant, &store_);
    defaultini& s = *setup_;
    s.ncols = 4;
    s.nrows = 3;
    s.xllcorner = 1000;
    s.yllcorner = 2000;
    s.cellsize = 100;
    s.nodata = N;
    s.Store = &store_;
    s.WriteAsciiGrids = true;
    bounds_.first = {0, 1, 2, 1};
    bounds_.last = {-1, 4, 3, 4};
    s.Bounds = &bounds_;
    zone_ = Grid({{1, 1, 2, 2}, {N, 1, 2, N}, {1, N, 2, 2}});
    s.RegisterGrid(1, "zones.asc", &zone_, nullptr, 1, "[zone_grid]", 0, 1, 3);
  }
  ~DomainBench() { setup_.reset(); }

  // A grid of rows 1..3 and columns 1..4 from its rows, top row first.
  static Matrix Grid(const std::vector<std::vector<double>>& rows) {
    Matrix m(1, 3, 4);
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) m[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    return m;
  }
  static std::vector<std::vector<double>> Rows(const Matrix& m) {
    std::vector<std::vector<double>> rows(3, std::vector<double>(4));
    for (long i = 1; i <= 3; ++i)
      for (long j = 1; j <= 4; ++j) rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = m[i][j];
    return rows;
  }

  // Registers grid at the first free store entry under name (file name name + ".asc").
  int Add(const std::string& name, Matrix& grid) {
    const int index = store_.FirstFreeIndex();
    setup_->RegisterGrid(index, name + ".asc", &grid, nullptr, 1, name, 0, 1, 3);
    return index;
  }
  // Reads a grid file of the model grid.
  Matrix Read(const std::string& file) {
    Matrix m;
    setup_->ReadGrid(file, m, 0, true, false, 0, false, true);
    return m;
  }

  defaultini& Setup() { return *setup_; }
  DiagnosticsLog* Log() { return log_.get(); }
  GridStore& Store() { return store_; }
  const std::filesystem::path& Dir() const { return cwd_.Dir(); }
  std::string Console() const { return console_.str(); }
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

 private:
  ScopedTestCwd cwd_;
  std::ostringstream console_;
  std::unique_ptr<DiagnosticsLog> log_;
  GridStore store_;
  RowBounds bounds_;
  Matrix zone_;
  std::unique_ptr<defaultini> setup_;
};
