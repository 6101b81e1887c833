#pragma once

#include <array>

// The four stations around a cell used by bilinear interpolation, indices into the first station
// file: [0] upper right, [1] upper left, [2] lower left, [3] lower right; 0 = none.
using LookupStations = std::array<int, 4>;
