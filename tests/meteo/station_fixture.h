#pragma once

#include <vector>

#include "meteo/station_view.h"

// Stations of one file for tests: position (m), altitude (m) and value, indices 1..n. The frame
// positions are the plain ones unless set.
struct TestStations {
  std::vector<double> x{0}, y{0}, altitude{0}, value{0}, rotatedX{0}, rotatedY{0};

  TestStations& Add(double sx, double sy, double v, double h = 0) {
    x.push_back(sx);
    y.push_back(sy);
    altitude.push_back(h);
    value.push_back(v);
    rotatedX.push_back(sx);
    rotatedY.push_back(sy);
    return *this;
  }
  int Count() const { return static_cast<int>(x.size()) - 1; }
  StationView View() const { return StationView{Count(), x, y, altitude, value, rotatedX, rotatedY}; }
};
