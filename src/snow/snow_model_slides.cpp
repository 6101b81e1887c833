// The slide pass of the snow time step: the snow model's grids handed to the slide computation.
#include <algorithm>

#include "snow/snow_model.h"
#include "snow/snow_slides.h"

void schneemodellklasse::SlideStep() {
  snow::SlideGrids g;
  g.nrows = std::min<long>(nrows, ZoneGrid->LastRow());
  g.ncols = ncols;
  g.nodata = nodata;
  g.zones = ZoneGrid;
  g.bounds = Bounds;
  g.slope = slope_;
  for (int k = 0; k < 4; ++k) g.shares[k] = slide_shares_[k];
  g.max_deposition = max_deposition_;
  g.order_row = Grid(kElevOrderRow);
  g.order_col = Grid(kElevOrderCol);
  g.input_mass = Grid(kInputMass);
  g.mobile_mass = Grid(kMobileMass);
  g.deposition = Grid(kDeposition);
  g.pack = {Grid(kSolid), Grid(kLiquid), Grid(kTotal)};
  if (Role[kGlacierTotal] >= 0) {
    g.glacier_pack = {Grid(kGlacierSolid), Grid(kGlacierLiquid), Grid(kGlacierTotal)};
    g.glacier_fraction = glacier_fraction_;
  }
  snow::SlideSnow(g, minSlideSlope, slideMassFrac);
}
