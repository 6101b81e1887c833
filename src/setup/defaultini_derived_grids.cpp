// Grids the set-up object derives at start-up when they were not supplied: cell sizes and relative
// cell areas, cell coordinates, the land-use layer grids of a multilayer land use, slope and
// aspect; also the maximum elevation and the glacier grid. A derived grid takes the file name of
// its source with a "$" suffix and is written once, right after it is computed.
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "setup/defaultini.h"
#include "setup/derived_grid_names.h"
#include "setup/terrain_functions.h"

namespace {

// Data-set names of the grids made or looked up here.
constexpr const char* kCellSizeX = "CellSizeX";
constexpr const char* kCellSizeY = "CellSizeY";
constexpr const char* kRelCellArea = "RelCellArea";
constexpr const char* kCoordX = "CoordX";
constexpr const char* kCoordY = "CoordY";
constexpr const char* kLanduse = "landuse";
constexpr const char* kMPIRegions = "MPIRegions";
constexpr const char* kElevationModel = "[elevation_model]";
constexpr const char* kSlopeAngle = "slope_angle";
constexpr const char* kSlopeAspect = "slope_aspect";
constexpr const char* kIceFirn = "ice_firn";

constexpr const char* kNoFreeGrid = "FATAL: no free grid found in memory (at position ";
// Largest difference between a supplied relative cell area and the one of the cell sizes.
constexpr double kCellAreaTolerance = 1e-5;

// Creates the folder the derived grid file_name is written into (behind the output prefix), with
// its parents, when it does not exist; code 26 naming the folder and the reason when that fails.
void CreateFolderOfDerivedGrid(DiagnosticsLog& log, const std::string& prefix, const std::string& file_name) {
  std::string path = file_name;
  modelobject::PrependPath(prefix, path);
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::filesystem::path folder = path.substr(0, slash);
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    log << "FATAL: error creating the folder " << folder.string() << " for the derived grid " << path
        << " (the output directory \"" << prefix << "\" of [output_interval] followed by the "
        << "name of its source grid): " << (error ? error.message() : std::string("it is not a folder"))
        << "[end-entry]";
    throw 26;
  }
  log << "created the folder " << folder.string() << " for the derived grids"
      << "[end-entry]";
}

}  // namespace

int defaultini::FreeEntriesOrFail(int count, const std::string& message_start, const std::string& message_end) {
  const int index = Store->FirstFreeIndex();
  if (index + count - 1 >= GridStore::kRefusedIndex) {
    *logger << message_start << GridStore::kRefusedIndex << message_end << "[end-entry]";
    throw 12;
  }
  return index;
}

Matrix& defaultini::CreateSetupGrid(int index, const std::string& file_name, const std::string& name) {
  Matrix& data = OwnedGrid(index);
  data = matrix(1, nrows, 1, ncols);
  data.Fill(nodata);
  RegisterGrid(index, file_name, &data, nullptr, 1, name, 0, 1, nrows);
  ++grid_count_;
  return data;
}

void defaultini::WriteGridOnce(int index) {
  GridEntry& e = (*Store)[index];
  CreateFolderOfDerivedGrid(*logger, DefaultOutputDirectory, e.FileName.value_or(""));
  e.WriteMode = 1;
  UpdateOutputGrids(index, 1, 0);
  e.WriteMode = 0;
}

void defaultini::MakeCellSizeGrids() {
  int next = FreeEntriesOrFail(1, kNoFreeGrid, ")");
  const std::string zone_file = (*Store)[1].FileName.value_or("");

  // A supplied grid is used as read; a missing one is made in the next free entry.
  struct SizeGrid {
    int index = 0;
    Matrix* data = nullptr;
    bool read = false;
  };
  auto take = [&](int supplied, const char* name, const char* suffix) {
    SizeGrid g;
    if (supplied > 0) {
      g.index = supplied;
      g.data = (*Store)[supplied].Data;
      g.read = true;
    } else {
      if (next >= GridStore::kRefusedIndex) {
        *logger << kNoFreeGrid << GridStore::kRefusedIndex << ")"
                << "[end-entry]";
        throw 12;
      }
      g.index = next++;
      g.data = &CreateSetupGrid(g.index, DerivedFileName(zone_file, suffix), name);
    }
    return g;
  };
  const SizeGrid x = take(FindGrid(kCellSizeX, false), kCellSizeX, ".$csx");
  const SizeGrid y = take(FindGrid(kCellSizeY, false), kCellSizeY, ".$csy");
  // Step 9 found the supplied relative cell areas, if any.
  const SizeGrid r = take(RelCellArea ? FindGrid(kRelCellArea, false) : 0, kRelCellArea, ".$rca");
  cell_size_x_index_ = x.index;
  cell_size_y_index_ = y.index;
  rel_cell_area_index_ = r.index;
  cell_size_x_read_ = x.read;
  cell_size_y_read_ = y.read;
  rel_cell_area_read_ = r.read;
  RelCellArea = r.data;

  *logger << "Checking cell sizes for variable Cells..."
          << "[end-entry]";
  const std::string x_file = (*Store)[x.index].FileName.value_or("");
  const std::string y_file = (*Store)[y.index].FileName.value_or("");
  const std::string r_file = (*Store)[r.index].FileName.value_or("");
  const double c = cellsize;
  const double c2 = c * c;
  const Matrix& zone = *zone_grid_;
  Matrix& xs = *x.data;
  Matrix& ys = *y.data;
  Matrix& rs = *r.data;
  auto zero_x = [&](long i, long j) {
    *logger << "FATAL: cell size in x direction is zero at row " << i << ", column " << j << ",\nread from file "
            << x_file << "\n"
            << "[end-entry]";
    throw 66;
  };
  auto zero_y = [&](long i, long j) {
    *logger << "FATAL: cell size in y direction is zero at row " << i << ", column " << j << ",\nread from file "
            << y_file << "[end-entry]";
    throw 66;
  };
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (zone[i][j] == nodata) {
        xs[i][j] = ys[i][j] = rs[i][j] = nodata;
        continue;
      }
      double& xv = xs[i][j];
      double& yv = ys[i][j];
      double& rv = rs[i][j];
      if (x.read && y.read) {
        if (xv == 0) zero_x(i, j);
        const double area = xv * yv / c2;
        if (!r.read) {
          rv = area;
        } else if (!(std::fabs(rv - area) <= kCellAreaTolerance)) {
          *logger << "FATAL: Cell size Y (" << yv << ", from " << y_file << ") times\ncell size X (" << xv << ", from "
                  << x_file << ") \ndivided by the mean cell area is " << area << " and differs from \nthe relative "
                  << "grid cell size " << rv << " (from " << r_file << ") by more than 0.001%%\n"
                  << "[end-entry]";
          throw 66;
        }
      } else if (x.read) {
        if (xv == 0) zero_x(i, j);
        // Without a supplied height or relative area the cell has the height of the header.
        if (r.read) {
          yv = rv * c2 / xv;
        } else {
          yv = c;
          rv = xv * yv / c2;
        }
      } else if (y.read) {
        if (yv == 0) zero_y(i, j);
        if (r.read) {
          xv = rv * c2 / yv;
        } else {
          xv = c;
          rv = xv * yv / c2;
        }
      } else {
        if (!r.read) rv = 1;
        xv = yv = std::sqrt(c2 * rv);
      }
    }
  }
  if (!r.read) WriteGridOnce(r.index);
  if (!x.read) WriteGridOnce(x.index);
  if (!y.read) WriteGridOnce(y.index);
}

void defaultini::MakeCoordinateGrids() {
  const int index = FreeEntriesOrFail(2, kNoFreeGrid, ")");
  const std::string zone_file = (*Store)[1].FileName.value_or("");
  Matrix& cx = CreateSetupGrid(index, DerivedFileName(zone_file, ".$cx"), kCoordX);
  Matrix& cy = CreateSetupGrid(index + 1, DerivedFileName(zone_file, ".$cy"), kCoordY);
  coord_x_index_ = index;
  coord_y_index_ = index + 1;

  const Matrix* widths = cell_size_x_index_ > 0 ? (*Store)[cell_size_x_index_].Data : nullptr;
  const Matrix* heights = cell_size_y_index_ > 0 ? (*Store)[cell_size_y_index_].Data : nullptr;
  auto width = [&](long i, long j) { return widths && (*widths)[i][j] > nodata ? (*widths)[i][j] : cellsize; };
  auto height = [&](long i, long j) { return heights && (*heights)[i][j] > nodata ? (*heights)[i][j] : cellsize; };
  for (long i = 1; i <= nrows; ++i) {
    cx[i][1] = xllcorner;
    for (long j = 1; j < ncols; ++j) cx[i][j + 1] = cx[i][j] + width(i, j);
  }
  for (long j = 1; j <= ncols; ++j) cy[nrows][j] = yllcorner;
  for (long i = nrows - 1; i >= 1; --i) {
    for (long j = 1; j <= ncols; ++j) cy[i][j] = cy[i + 1][j] + height(i + 1, j);
  }
  const Matrix& zone = *zone_grid_;
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      if (zone[i][j] == nodata) cx[i][j] = cy[i][j] = nodata;
    }
  }
  WriteGridOnce(index);
  WriteGridOnce(index + 1);
}

double defaultini::GridMaximum(int index) {
  double maximum = nodata;
  const Matrix* data = (*Store)[index].Data;
  if (!data) return maximum;
  for (long i = 1; i <= nrows; ++i) {
    const double* row = (*data)[i];
    for (long j = row_bounds_.First(i); j <= row_bounds_.Last(i); ++j) {
      if (j >= 1 && row[j] > maximum) maximum = row[j];
    }
  }
  return maximum;
}

void defaultini::MakeLanduseLayerGrids() {
  const int layers = multilayer_landuse_table_.size() > 1 ? multilayer_landuse_table_[1].LayerCount : 0;
  const int landuse_index = FindGrid(kLanduse, false);
  Matrix* landuse = landuse_index > 0 ? (*Store)[landuse_index].Data : nullptr;
  landuse_layers_.assign(static_cast<std::size_t>(layers) + 1, nullptr);
  landuse_layers_[0] = landuse;
  if (!landuse || layers < 1) return;

  const int first = FreeEntriesOrFail(layers, kNoFreeGrid, ")\n");
  const int regions_index = FindGrid(kMPIRegions, false);
  const Matrix* regions = regions_index > 0 ? (*Store)[regions_index].Data : nullptr;
  const Matrix& zone = *zone_grid_;
  const int entries = static_cast<int>(multilayer_landuse_table_.size()) - 1;
  for (int k = 1; k <= layers; ++k) {
    const std::string name = kLanduse + std::to_string(k);
    Matrix& layer = CreateSetupGrid(first + k - 1, name, name);
    landuse_layers_[static_cast<std::size_t>(k)] = &layer;
    for (long i = 1; i <= nrows; ++i) {
      for (long j = 1; j <= ncols; ++j) {
        const bool own_cell = zone[i][j] > nodata && (!regions || (*regions)[i][j] == ProcessNumber);
        const double entry_number = (*landuse)[i][j];
        // The code check has made every domain cell an entry number of the multilayer table.
        if (!own_cell || !(entry_number >= 1 && entry_number <= entries)) {
          layer[i][j] = nodata;
          continue;
        }
        const MultilayerLanduseRecord& entry = multilayer_landuse_table_[static_cast<std::size_t>(entry_number)];
        const bool has_layer = entry.LayerCount >= k && static_cast<int>(entry.LayerCodes.size()) > k;
        layer[i][j] = has_layer ? entry.LayerCodes[static_cast<std::size_t>(k)] : -9999.0;
      }
    }
  }
}

void defaultini::make_Slope_and_Aspect() {
  const int elevation_index = FindGrid(kElevationModel, false);
  slope_index_ = FindGrid(kSlopeAngle, false);
  aspect_index_ = FindGrid(kSlopeAspect, false);
  if (elevation_index == 0 || (slope_index_ > 0 && aspect_index_ > 0)) return;

  const std::string dem_file = (*Store)[elevation_index].FileName.value_or("");
  Matrix* slope = nullptr;
  Matrix* aspect = nullptr;
  if (slope_index_ == 0) {
    slope_index_ = FreeEntriesOrFail(1, "FATAL: no free grid found in memeory (at position ", ")");
    slope = &CreateSetupGrid(slope_index_, DerivedFileName(dem_file, ".$sl"), kSlopeAngle);
  }
  if (aspect_index_ == 0) {
    aspect_index_ = FreeEntriesOrFail(1, "FATAL: no free grid left (at position ", ")\n");
    aspect = &CreateSetupGrid(aspect_index_, DerivedFileName(dem_file, ".$ex"), kSlopeAspect);
  }
  slope_grid_ = (*Store)[slope_index_].Data;
  aspect_grid_ = (*Store)[aspect_index_].Data;
  *logger << "calculating the lokal topography (aspect, slope ...).. "
          << "[end-entry]";

  // The outer ring of the grid has no four neighbours and is filled below. Each cell writes only its
  // own values: the rows run in parallel.
  const Matrix& dem = *(*Store)[elevation_index].Data;
  const double c = cellsize;
#pragma omp parallel for schedule(runtime)
  for (long i = 1; i <= nrows; ++i) {
    for (long j = 1; j <= ncols; ++j) {
      double slope_value = nodata;
      double aspect_value = nodata;
      if (i > 1 && i < nrows && j > 1 && j < ncols) {
        const double north = dem[i - 1][j];
        const double south = dem[i + 1][j];
        const double west = dem[i][j - 1];
        const double east = dem[i][j + 1];
        if (north != nodata && south != nodata && west != nodata && east != nodata) {
          slope_value = SlopeAngle(north, south, west, east, c);
          aspect_value = SlopeAspect(north, south, west, east, c);
        }
      }
      if (slope) (*slope)[i][j] = slope_value;
      if (aspect) (*aspect)[i][j] = aspect_value;
    }
  }

  // Two passes; a cell filled early in a pass counts as a neighbour of the cells after it.
  for (int pass = 0; pass < 2; ++pass) {
    for (long i = 1; i <= nrows; ++i) {
      for (long j = 1; j <= ncols; ++j) {
        if (dem[i][j] == nodata) continue;
        if (aspect && (*aspect)[i][j] == nodata) FillFromNeighbours(i, j, *aspect, true);
        if (slope && (*slope)[i][j] == nodata) FillFromNeighbours(i, j, *slope, false);
      }
    }
  }
  if (aspect) WriteGridOnce(aspect_index_);
  if (slope) WriteGridOnce(slope_index_);
}

void defaultini::FillFromNeighbours(long row, long column, Matrix& grid, bool circular) {
  double values[8];
  std::size_t count = 0;
  for (long i = row - 1; i <= row + 1; ++i) {
    for (long j = column - 1; j <= column + 1; ++j) {
      if ((i == row && j == column) || i < 1 || i > nrows || j < 1 || j > ncols) continue;
      if (grid[i][j] != nodata) values[count++] = grid[i][j];
    }
  }
  if (count == 0) return;
  grid[row][column] = circular ? CircularMeanDegrees(values, count) : ArithmeticMean(values, count);
}

void defaultini::check_ice_firn_grid() {
  const int index = FindGrid(kIceFirn, false);
  if (index > 0) {
    ice_firn_grid_ = (*Store)[index].Data;
    return;
  }
  int position = 1;
  while (position < GridStore::kRefusedIndex && (*Store)[position].FileName) ++position;
  *logger << "INFO: ice-grid not found in memory (at position " << position << ")"
          << "[end-entry]";
}
