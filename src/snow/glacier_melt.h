#pragma once

// Melt of the ice and firn of one glacier cell in one step and the firn layers it empties. The
// functions read the inputs of the cell and write only its values; the parallel cell loop calls
// them without locks.

namespace snow {

// Parameters of [ice_firn] and of the step, read-only in the cell loop.
struct GlacierMeltParameters {
  int method = 1;             // Glacier-Method: 1, 2 static; 11, 12, 13 dynamic
  double T0 = 0;              // melt threshold, degC
  double DDFice = 0;          // mm/(degC day)
  double DDFfirn = 0;         // mm/(degC day)
  double DDFsnow = 0;         // mm/(degC day)
  double MF = 0;              // melt factor, mm/(degC day)
  double debris_scaling = 1;  // global debris scaling factor
  double steps_per_day = 24;
  double aice = 0;   // seasonal radiation factor of ice of the step
  double asnow = 0;  // seasonal radiation factor of snow of the step
};

// Melt rate of snow on a glacier for the methods 1, 2, 11 and 12, mm per step: degree days
// (1, 11) or degree days with radiation (2, 12) above T0; radiation in the unit of the radiation
// grid.
double GlacierSnowMeltRate(const GlacierMeltParameters& p, double t_air, double radiation);

// Ice and firn melt of a glacier cell, mm per step, before the firn layers: each formula minus the
// snow melt pack_melt already taken from the glacier's snow, and 0 where negative. glacier_value:
// the "ice_firn" value (static methods: 1 ice, 2 firn); firn_mm: "firn_WE_stack" (dynamic
// methods: above 0 firn, else ice); debris: the debris factor of the cell (1 without).
struct IceFirnMelt {
  double ice = 0;
  double firn = 0;
};
IceFirnMelt IceAndFirnMelt(const GlacierMeltParameters& p, double t_air, double radiation, double debris,
                           double glacier_value, double firn_mm, double pack_melt);

// Takes the firn melt from layers 1..levels of one cell (layers[0] the total; a layer holding
// nodata counts as 0), from the top down. Returns the melt that no layer covered; layers[0]
// becomes the sum of layers 1..levels (0 when levels is below 1).
double TakeFirnMelt(double firn_melt, double* layers, int levels, double nodata);

}  // namespace snow
