#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/model_object.h"
#include "temp_dir.h"
#include "code_of.h"

// In a namespace of its own: the test files of a folder are compiled together, and some have a
// Fixture of their own.
namespace grid_test {
inline std::string Fixture(const std::string& name) { return std::string(FLUMO_FIXTURES) + "/grids/" + name; }
}  // namespace grid_test

// A model object of a 4 x 3 model grid with a grid store, working in a fresh directory with
// its console captured.
class GridFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // Keyed to the build as well, so two builds running these tests side by side never share it.
    dir_ = TestDir("grids_" + name);
    previous_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    log_ = std::make_unique<DiagnosticsLog>((dir_ / "diag.xml").string(), DIAG_DEBUG, console_);
    obj_ = MakeObject();
  }

  void TearDown() override {
    obj_.reset();
    log_.reset();
    std::filesystem::current_path(previous_dir_);
    std::filesystem::remove_all(dir_);
  }

  virtual std::unique_ptr<modelobject> MakeObject() {
    auto o = std::make_unique<modelobject>(log_.get(), "control.ini");
    SetGeometry(*o);
    return o;
  }

  void SetGeometry(modelobject& o) {
    o.ModuleName = "testmodule";
    o.ncols = 4;
    o.nrows = 3;
    o.xllcorner = 1000.5;
    o.yllcorner = 2000.25;
    o.cellsize = 100;
    o.nodata = -9999;
    o.Store = &store_;
  }

  // A grid of rows 1..nrows with values(row, column).
  template <typename F>
  Matrix MakeGrid(F values) const {
    Matrix m(1, obj_->nrows, obj_->ncols);
    for (long i = 1; i <= obj_->nrows; ++i)
      for (long j = 1; j <= obj_->ncols; ++j) m[i][j] = values(i, j);
    return m;
  }

  std::string Console() const { return console_.str(); }
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  std::filesystem::path dir_;
  std::filesystem::path previous_dir_;
  std::ostringstream console_;
  std::unique_ptr<DiagnosticsLog> log_;
  GridStore store_;
  std::unique_ptr<modelobject> obj_;
};
