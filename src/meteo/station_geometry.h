#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/matrix.h"
#include "meteo/anisotropy_frame.h"
#include "meteo/lookup_stations.h"
#include "meteo/station_view.h"

class modelobject;

// The system's own text of a refused anisotropy value (code 54), before the value and the table's
// explanation: row is "anisotropy direction" or "anisotropy ratio" of the interpolation sections.
std::string_view AnisotropyFatalText(std::string_view row);

// Station geometry of one interpolator, prepared once after its station files are open: the
// orientation of the station mesh, the anisotropy frame with the rotated cell and station
// coordinates, the mean station spacing and the four look-up stations of every cell.
//
// The owner is the interpolator's model object: its grid geometry, row range, row bounds, grid
// store and logger are used, and the rotated coordinate grids are registered in its store.
// Release() must be called before the geometry goes, while the store still exists.
class StationGeometry {
 public:
  // coord_x, coord_y: the cell coordinate grids "CoordX" and "CoordY" (m); name: the
  // interpolator's name.
  StationGeometry(modelobject& owner, std::string name, const Matrix& coord_x, const Matrix& coord_y);
  StationGeometry(const StationGeometry&) = delete;
  StationGeometry& operator=(const StationGeometry&) = delete;

  // Runs the set-up of a station-based method (1, 3 to 8, 10 to 12) in its order: mesh orientation
  // (methods 5 to 8), angle into radians, rotated cell coordinates, rotated station coordinates,
  // spacing report and, for methods 5 and 6, the look-up stations. files: the station files of the
  // interpolator (positions only are read); angle_deg and ratio as read from the section.
  // Throws 12 and 54.
  void Prepare(int method, double idw_weight, std::span<const StationView> files, double angle_deg, double ratio);

  // The steps of Prepare, callable one by one.
  //
  // Replaces the anisotropy angle (degrees) and ratio by the orientation of the mesh of the first
  // station file: the mean direction of the most common 10-degree class of nearest-neighbour lines.
  void FindStationMeshOrientation(const StationView& first);
  // Sets the anisotropy as used from here on; angle in radians.
  void SetAnisotropy(double angle, double ratio);
  // The grids "CoordXRot_<name>" and "CoordYRot_<name>" when the ratio is below 1. Throws 12.
  void CreateRotatedCoordinates(int method);
  // Weight code of the inverse distance weighting, checks of the anisotropy (code 54) and the
  // station positions in the frame.
  void RotateStationCoordinates(int method, double idw_weight, std::span<const StationView> files);
  // Mean distance to the nearest station to the right and above, logged.
  void ReportStationDistances();
  // The look-up stations of every active cell, for file_count station files. variant: method - 5.
  void ChooseLookupStations(int file_count, int variant);
  // First station of the first file (in index order) whose frame position lies strictly inside
  // x + dx1 .. x + dx2 and y + dy1 .. y + dy2; 0 when there is none.
  int FindStationInBox(double x, double y, double dx1, double dx2, double dy1, double dy2) const;

  // Frees the rotated grids and their store entries.
  void Release();

  // Results.
  double AnisotropyAngle() const { return anisotropyAngle; }  // radians after Prepare
  double AnisotropyRatio() const { return anisotropyRatio; }
  int WeightCode() const { return weightCode; }
  const AnisotropyFrame& Frame() const { return frame_; }
  // Cell coordinate grids of the distance-based methods: rotated, or CoordX and CoordY.
  const Matrix& CoordX() const { return *coordX; }
  const Matrix& CoordY() const { return *coordY; }
  const Matrix& PlainCoordX() const { return plainX_; }
  const Matrix& PlainCoordY() const { return plainY_; }
  // Station positions of file k (1-based) in the frame, indices 1..count.
  std::span<const double> RotatedX(int file) const { return rotatedX[file - 1]; }
  std::span<const double> RotatedY(int file) const { return rotatedY[file - 1]; }
  // The view with its frame positions filled in from this geometry.
  StationView FrameView(int file, StationView plain) const;
  double MeshSpacingX() const { return meshSpacingX; }
  double MeshSpacingY() const { return meshSpacingY; }
  double BoxTolerance() const { return boxTolerance; }
  int RotatedXEntry() const { return rotatedXEntry; }
  int RotatedYEntry() const { return rotatedYEntry; }

  // Look-up stations of a cell of file k; a cell outside the domain rows or without look-up grids
  // has none.
  LookupStations Lookup(int file, long row, long column) const;
  bool HasLookupStations() const { return !lookupStations.empty(); }
  // Row and column (1-based) of the cell containing (x, y), clamped to the grid.
  void ContainingCell(double x, double y, long& row, long& column) const;
  long DomainFirstRow() const { return firstRow_; }
  long DomainLastRow() const { return lastRow_; }

 private:
  bool UsesStations(int method) const;
  LookupStations LookupOfCell(int file, double cell_x, double cell_y) const;

  modelobject& owner_;
  std::string name_;
  const Matrix& plainX_;
  const Matrix& plainY_;
  long firstRow_ = 1;
  long lastRow_ = 0;

  double anisotropyAngle = 0;  // degrees until Prepare turns it into radians
  double anisotropyRatio = 1;
  AnisotropyFrame frame_;
  int weightCode = 0;
  std::vector<std::vector<double>> rotatedX;  // per station file, indices 1..count
  std::vector<std::vector<double>> rotatedY;
  Matrix rotatedXGrid_;
  Matrix rotatedYGrid_;
  const Matrix* coordX;
  const Matrix* coordY;
  int rotatedXEntry = 0;
  int rotatedYEntry = 0;
  double meshSpacingX = -9999;  // m
  double meshSpacingY = -9999;  // m
  double boxTolerance = 0.25;   // half width of a search box, fraction of the mesh spacing
  // Per station file: the look-up stations of the domain rows, (row - first row) * (ncols + 1) + column.
  std::vector<std::vector<LookupStations>> lookupStations;
};
