// The meteorological library: station input, interpolation and radiation correction.
