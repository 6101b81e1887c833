#pragma once

#include <string>
#include <vector>

class DiagnosticsLog;
class GridStore;
class SpecialOutputClass;
class SpecialOutputFile;

// One entity of a special output file: the points of one grid-store grid (by data-set name), each
// given by its map coordinates and, for multi-layer grids, a layer. Columns, rows and the grid
// index are resolved once at construction.
class SpecialOutputEntity {
 public:
  static constexpr double kMissing = -9999;  // a value that cannot be taken

  // Reads the entity text (keys "ID", "Symbol", "Xcoords", "Ycoords", "Level"). Codes 1006 and 1007
  // for lists of different lengths, 1008 for a point outside the grid; std::out_of_range or
  // std::invalid_argument for a missing key or a coordinate that is no number.
  SpecialOutputEntity(SpecialOutputClass& owner, SpecialOutputFile* file, const std::string& text, int substeps);

  // Fills slots[0..PointCount()-1] of the current row. flag 1: a sub-step k (1..n), where only flux
  // entities take values (k 1 replaces, higher k adds); flag 0: the end of the step, where the
  // other entities take their values and a flux point without a value gets kMissing.
  void TakeValues(int flag, int k, double* slots) const;
  // Value of point i now; kMissing when it cannot be taken.
  double PointValue(std::size_t i) const;

  int PointCount() const { return static_cast<int>(ColumnIndices.size()); }
  bool HasLevels() const { return !LevelList.empty(); }

  DiagnosticsLog* logger = nullptr;
  int GridIndex = 0;  // 0: no grid of this name is registered
  double xllcorner = 0;
  double yllcorner = 0;
  double cellsize = 0;
  int ncols = 0;
  int nrows = 0;
  std::string ID;
  std::string Symbol;
  std::vector<double> XList;  // map coordinates as read
  std::vector<double> YList;
  std::vector<int> LevelList;  // empty: the entity has no levels
  std::vector<int> ColumnIndices;
  std::vector<int> RowIndices;
  GridStore* Store = nullptr;
  SpecialOutputFile* File = nullptr;
  bool Flux = false;  // values are summed over the sub-steps
  int Substeps = 1;

 private:
  const SpecialOutputClass& owner_;
};
