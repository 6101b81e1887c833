#pragma once

#include <cstddef>

// Terrain of one grid cell from its elevation neighbours, and the means that fill cells without
// a value from their neighbours.

// Slope angle of a cell in degrees from the elevations (m) of its northern, southern, western and
// eastern neighbours; cell_size in the same length unit as the elevations.
double SlopeAngle(double north, double south, double west, double east, double cell_size);

// Aspect of a cell: the compass direction (degrees clockwise from north, 0..360) in which the
// terrain falls; 90 falls to the east, 270 to the west, 0 for a flat cell.
double SlopeAspect(double north, double south, double west, double east, double cell_size);

// Arithmetic mean of count values (count > 0).
double ArithmeticMean(const double* values, std::size_t count);

// Mean direction of count compass directions in degrees (count > 0), in [0, 360): 350 and 10
// give 0. Directions that cancel out (90 and 270) have no mean direction; their arithmetic mean
// is returned then.
double CircularMeanDegrees(const double* values, std::size_t count);
