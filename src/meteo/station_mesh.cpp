// Arrangement of the stations into the mesh of the splines.
#include "meteo/station_mesh.h"

#include <deque>
#include <vector>

#include "framework/diagnostics_log.h"

bool StationMesh::AnyFlagSet(std::span<const int> flags, int n) {
  for (int i = 1; i <= n && i < static_cast<int>(flags.size()); ++i) {
    if (flags[static_cast<std::size_t>(i)] != 0) return true;
  }
  return false;
}

void StationMesh::Build(DiagnosticsLog* log, std::span<const double> x, std::span<const double> y, int count,
                        double spacing_x, double spacing_y, double tolerance, const BoxSearch& box) {
  const double a = spacing_x;
  const double b = spacing_y;
  const double t = tolerance;
  std::vector<int> remainingStation(static_cast<std::size_t>(count) + 1, 1);
  remainingStation[0] = 0;
  auto remaining = [&](int s) { return s >= 1 && s <= count && remainingStation[static_cast<std::size_t>(s)] != 0; };

  std::vector<std::deque<int>> columns;
  while (AnyFlagSet(remainingStation, count)) {
    // A column starts at the westernmost remaining station (the first of equal ones).
    int start = 0;
    for (int i = 1; i <= count; ++i) {
      if (remaining(i) && (start == 0 || x[static_cast<std::size_t>(i)] < x[static_cast<std::size_t>(start)])) start = i;
    }
    std::deque<int> column;
    // Downwards from the start station, appending.
    for (int s = start; remaining(s);) {
      column.push_back(s);
      remainingStation[static_cast<std::size_t>(s)] = 0;
      s = box(x[static_cast<std::size_t>(s)], y[static_cast<std::size_t>(s)], -t * a, t * a, -(1 + t) * b,
              -(1 - t) * b);
    }
    // Upwards from the start station, putting each in front.
    for (int s = box(x[static_cast<std::size_t>(start)], y[static_cast<std::size_t>(start)], -t * a, t * a,
                     (1 - t) * b, (1 + t) * b);
         remaining(s);
         s = box(x[static_cast<std::size_t>(s)], y[static_cast<std::size_t>(s)], -t * a, t * a, (1 - t) * b,
                 (1 + t) * b)) {
      column.push_front(s);
      remainingStation[static_cast<std::size_t>(s)] = 0;
    }
    columns.push_back(std::move(column));
  }

  for (const auto& column : columns) {
    if (column.size() != columns.front().size()) {
      *log << "FATAL: Error converting the station coordinates into a grid:\nThe actual version of Flumo-ZEV accepts "
              "only station meshs\nwith an equal number of more or less equally spaced stations\nin each column, "
              "whereas the total number of both, rows \nand columns, are each virtually unlimited\n"
           << "[end-entry]";
      throw 70;
    }
  }

  nodesPerColumn = columns.empty() ? 0 : static_cast<long>(columns.front().size());
  columnCount = static_cast<long>(columns.size());
  for (Matrix* m : {&nodeStation, &nodeX, &nodeY, &nodeValue, &nodeSecondDerivative})
    *m = Matrix(1, nodesPerColumn, columnCount);
  for (long c = 1; c <= columnCount; ++c) {
    const auto& column = columns[static_cast<std::size_t>(c - 1)];
    for (long j = 1; j <= nodesPerColumn; ++j) {
      const int s = column[static_cast<std::size_t>(j - 1)];
      nodeStation[j][c] = s;
      nodeX[j][c] = x[static_cast<std::size_t>(s)];
      nodeY[j][c] = y[static_cast<std::size_t>(s)];
    }
  }
}

void StationMesh::TakeValues(std::span<const double> station_values, double nodata) {
  for (long c = 1; c <= columnCount; ++c) {
    for (long j = 1; j <= nodesPerColumn; ++j) {
      const double v = station_values[static_cast<std::size_t>(nodeStation[j][c])];
      // Whatever the interpolator's bound, a value it counts as missing is no node.
      nodeValue[j][c] = v < -nodata ? kNodeNodata : v;
    }
  }
}
