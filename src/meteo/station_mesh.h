#pragma once

#include <functional>
#include <span>

#include "framework/matrix.h"

class DiagnosticsLog;

// The stations of the first station file arranged as a mesh for the splines of methods 7 and 8:
// columns of stations, each holding the same number of more or less equally spaced stations,
// found by walking from station to station through search boxes one mesh spacing below and above.
// Node (j, c) is the j-th station from the top of column c; columns run from west to east.
class StationMesh {
 public:
  // Node value of a station without a value.
  static constexpr double kNodeNodata = -9999;

  // The first station (in index order) strictly inside x + dx1 .. x + dx2, y + dy1 .. y + dy2; 0
  // when there is none.
  using BoxSearch = std::function<int(double x, double y, double dx1, double dx2, double dy1, double dy2)>;

  // x, y: station positions in the anisotropy frame, 1..count (m); spacing_x, spacing_y: the mean
  // station spacing along the axes (m); tolerance: half width of a search box as a fraction of the
  // spacing. Throws 70 (with its FATAL entry) when the columns differ in their number of stations.
  void Build(DiagnosticsLog* log, std::span<const double> x, std::span<const double> y, int count, double spacing_x,
             double spacing_y, double tolerance, const BoxSearch& box);

  // Copies the station values of the step onto the nodes; a value below -N (N the interpolator's
  // nodata bound) is a missing node.
  void TakeValues(std::span<const double> station_values, double nodata);

  // True when one of flags[1..n] is not 0; false for n below 1.
  static bool AnyFlagSet(std::span<const int> flags, int n);

  long NodesPerColumn() const { return nodesPerColumn; }
  long ColumnCount() const { return columnCount; }

  // Rows 1..NodesPerColumn (row 1 the top), columns 1..ColumnCount.
  Matrix nodeStation;  // station index of every node
  Matrix nodeX;        // m
  Matrix nodeY;        // m
  Matrix nodeValue;
  Matrix nodeSecondDerivative;

 private:
  long nodesPerColumn = 0;
  long columnCount = 0;
};
