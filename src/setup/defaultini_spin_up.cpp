// [SpinUp] and the hydrologic response units of the set-up object.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/finite_values.h"
#include "framework/grid_store.h"
#include "framework/value_range.h"
#include "setup/defaultini.h"
#include "setup/hru_classification.h"

namespace {

constexpr const char* kHruGrid = "HydrologicResponseUnits";
constexpr const char* kHruMasterGrid = "MasterHydrologicResponseUnits";
constexpr const char* kPartitionGrid = "MPIRegions";
// File names of the unit grids written here. A supplied unit grid is written, renumbered, under
// kHruFile too (or, should that be the supplied file itself, under kHruFileRenumbered): the input
// is never overwritten.
constexpr const char* kHruFile = "All_HydrologicResponseUnits";
constexpr const char* kHruFileRenumbered = "All_HydrologicResponseUnits_renumbered";
constexpr const char* kHruMasterFile = "Master_HydrologicResponseUnits";
constexpr const char* kHruMasterFileSupplied = "MasterHydrologicResponseUnits";

struct ClassificationGrid {
  std::string name;
  double class_width = 0;
  bool square_root = false;  // method text contains "sqrt"
  const Matrix* grid = nullptr;
};

// True when a and b name the same existing file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

void defaultini::ReadSpinUpAndCreateHRUs(int& SpinUp, int& doTemperaturePreSpinUp, int& repeatCnt, HruList& hru_list) {
  *logger << "DEBUG: Creating HRUs"
          << "[end-entry]";
  hru_list.Clear();

  control_file_.reset(std::fopen(ControlFilePath_.c_str(), "r"));
  if (!control_file_) {
    *logger << "FATAL: Error opening " << ControlFilePath_ << "[end-entry]";
    throw 28;
  }
  if (!FindSection("[SpinUp]", false)) {
    SpinUp = 0;
    doTemperaturePreSpinUp = 0;
    repeatCnt = 0;
    CloseControlFile();
    return;
  }
  std::FILE* file = control_file_.get();
  ReadJudgedValue(file, &SpinUp, "SpinUp-switch not found", "[SpinUp]", "SpinUp", 0);
  if (SpinUp == 0) {
    CloseControlFile();
    return;
  }
  ReadJudgedValue(file, &doTemperaturePreSpinUp, "doTemperaturePreSpinUp not found", "[SpinUp]",
                  "doTemperaturePreSpinUp", 0);
  // The counts' bounds are their rows'; the count's own message names them first.
  const auto read_count = [&](int& count, const char* item, const char* row, const char* why) {
    const long start = std::ftell(file);
    ReadBoundedCount(*this, file, &count, item,
                     CountBound{static_cast<long>(ValueRangeOf("[SpinUp]", row).highest), why});
    JudgeControlValue(file, start, count, "[SpinUp]", row, 0);
  };
  read_count(repeatCnt, "repeatCnt of [SpinUp]", "repeatCnt",
             "passes over the spin-up period; a state settles within some dozens");
  int numGrids = 0;
  read_count(numGrids, "numGrids of [SpinUp]", "numGrids", "entries of the grid store");

  // Zone grid: the domain mask.
  const Matrix* zone = Store ? (*Store)[1].Data : nullptr;
  if (!zone) {
    *logger << "FATAL: the zone grid is not in memory (needed to create HRUs)"
            << "[end-entry]";
    throw 33;
  }
  const auto no_free_entry = [&](const char* what) {
    *logger << "FATAL: when trying to create " << what << " grid: no free grid found in memory (max position "
            << GridStore::kRefusedIndex << ")"
            << "[end-entry]";
    throw 12;
  };

  std::string hru_file;
  std::string master_file;
  Matrix* hru_grid = nullptr;
  Matrix* master_grid = nullptr;
  if (numGrids <= 0) {
    CloseControlFileOrFail();
    const int supplied = FindGrid(kHruGrid, false);
    if (supplied == 0) {
      *logger << "FATAL: standard grid with identifier " << kHruGrid
              << " not found (Hydrologic Respond Units, HRU; used for SpinUp mode)"
              << "[end-entry]";
      throw 1030;
    }
    hru_master_grid_index_ = Store->FirstFreeIndex();
    if (hru_master_grid_index_ >= GridStore::kRefusedIndex) no_free_entry("HRUMaster");
    hru_master_grid_ = matrix(1, nrows, 1, ncols);
    RegisterGrid(hru_master_grid_index_, kHruMasterFileSupplied, &hru_master_grid_, nullptr, 1, kHruMasterGrid, 0, 1,
                 nrows);
    settings_.GridCount += 1;
    hru_grid = (*Store)[supplied].Data;
    master_grid = &hru_master_grid_;
    NumberUnitsFromGrid(*hru_grid, *master_grid, hru_list);

    std::string input = (*Store)[supplied].FileName.value_or("");
    PrependPath(InitialStateDirectory, input);
    std::string output = kHruFile;
    output = OutputPath(output);
    hru_file = SameFile(input, output) ? kHruFileRenumbered : kHruFile;
    master_file = kHruMasterFileSupplied;
  } else {
    std::vector<ClassificationGrid> grids;
    for (int g = 0; g < numGrids; ++g) {
      char name[kLineLength + 1];
      char method[kLineLength + 1];
      ClassificationGrid c;
      if (std::fscanf(file, "%1200s%lf", name, &c.class_width) != 2) {
        ControlFileError(" error reading HRU defintions ", ModuleName);
      }
      RefuseDecimalComma(file, "class width of HRU grid " + std::string(name) + " in ");
      RefuseNonFinite(*this, file, {c.class_width}, "class width of HRU grid " + std::string(name) + " in " + ModuleName);
      if (std::fscanf(file, "%1200s", method) != 1) ControlFileError(" error reading HRU defintions ", ModuleName);
      for (int ch; (ch = std::fgetc(file)) != EOF && ch != '\n';) {
      }
      c.name = name;
      c.square_root = std::string(method).find("sqrt") != std::string::npos;
      const std::string bracketed = "[" + c.name + "]";
      const int index = GridIndex3(c.name, bracketed, bracketed);
      c.grid = (*Store)[index].Data;
      if (!c.grid) {
        *logger << "FATAL: the grid " << c.name << " holds no data (needed to create HRUs)"
                << "[end-entry]";
        throw 33;
      }
      grids.push_back(std::move(c));
    }

    hru_grid_index_ = Store->FirstFreeIndex();
    if (hru_grid_index_ >= GridStore::kRefusedIndex) no_free_entry("HRU");
    hru_grid_ = matrix(1, nrows, 1, ncols);
    RegisterGrid(hru_grid_index_, kHruFile, &hru_grid_, nullptr, 1, kHruGrid, 0, 1, nrows);
    hru_master_grid_index_ = Store->FirstFreeIndex();
    if (hru_master_grid_index_ >= GridStore::kRefusedIndex) no_free_entry("HRU");
    hru_master_grid_ = matrix(1, nrows, 1, ncols);
    RegisterGrid(hru_master_grid_index_, kHruMasterFile, &hru_master_grid_, nullptr, 1, kHruMasterGrid, 0, 1, nrows);
    settings_.GridCount += 2;
    hru_grid = &hru_grid_;
    master_grid = &hru_master_grid_;
    hru_file = kHruFile;
    master_file = kHruMasterFile;

    // Every instance computes the whole domain (rank 0) when the partition grid is absent.
    const int partition_index = FindGrid(kPartitionGrid, false);
    const Matrix* partition = partition_index ? (*Store)[partition_index].Data : nullptr;
    const RowBounds* bounds = Bounds ? Bounds : settings_.Bounds;
    for (long i = 1; i <= nrows; ++i) {
      const long first = bounds ? std::max(bounds->First(i), 1) : 1;
      const long last = bounds ? std::min(bounds->Last(i), ncols) : ncols;
      for (long j = first; j <= last; ++j) {
        hru_grid_[i][j] = nodata;
        hru_master_grid_[i][j] = nodata;
        if ((*zone)[i][j] == nodata || (partition && (*partition)[i][j] != ProcessNumber) ||
            (*grids[0].grid)[i][j] == nodata) {
          continue;
        }
        std::string key;
        for (const ClassificationGrid& c : grids) {
          const double value = (*c.grid)[i][j];
          if (value == nodata) break;
          const double hru_class = HruClass(value, c.class_width, c.square_root);
          // A class width of 0 gives no finite class either.
          if (!(hru_class <= kMaxHruClass) || !std::isfinite(hru_class)) {
            *logger << "FATAL: Creating HRUs resulted in a re-classify result of " << hru_class << " for grid "
                    << c.name << " at row=" << i << " and col=" << j
                    << ". Only 10'000 Classes are allowed for each grid. Choose a larger class width or use lg2 "
                       "spacing to reduce the amount of HRUs."
                    << "[end-entry]";
            throw 1031;
          }
          key += HruKeyPart(hru_class);
        }
        std::int64_t number = hru_list.Find(key);
        if (number == 0) {
          number = hru_list.Add(key, static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
          hru_master_grid_[i][j] = static_cast<double>(number);
        }
        hru_grid_[i][j] = static_cast<double>(number);
      }
    }
    CloseControlFileOrFail();
  }

  WriteGrid(hru_file, *hru_grid, WriteAsciiGrids, WriteDoubleGrids);
  WriteGrid(master_file, *master_grid, WriteAsciiGrids, WriteDoubleGrids);
}

void defaultini::NumberUnitsFromGrid(Matrix& hru_grid, Matrix& master_grid, HruList& hru_list) {
  const Matrix& zone = *(*Store)[1].Data;
  const RowBounds* bounds = Bounds ? Bounds : settings_.Bounds;
  for (long i = 1; i <= nrows; ++i) {
    const long first = bounds ? std::max(bounds->First(i), 1) : 1;
    const long last = bounds ? std::min(bounds->Last(i), ncols) : ncols;
    for (long j = first; j <= last; ++j) {
      master_grid[i][j] = nodata;
      if (zone[i][j] == nodata || hru_grid[i][j] == nodata) {
        hru_grid[i][j] = nodata;
        continue;
      }
      const std::string key = HruGridKey(hru_grid[i][j]);
      std::int64_t number = hru_list.Find(key);
      if (number == 0) {
        number = hru_list.Add(key, static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
        master_grid[i][j] = static_cast<double>(number);
      }
      hru_grid[i][j] = static_cast<double>(number);
    }
  }
}

void defaultini::ReleaseSpinUpAndCoupling() {
  coupling_.Clear();
  coupling_registry_ = nullptr;
  coupling_registry_capacity_ = 0;
  for (int* index : {&hru_grid_index_, &hru_master_grid_index_}) {
    if (*index != 0) ReleaseGrid(*index);
    *index = 0;
  }
  free_matrix(hru_grid_);
  free_matrix(hru_master_grid_);
}
