#pragma once

#include <vector>

#include "framework/riverflow_record.h"
#include "framework/submodel_arrays.h"

// Surface water for irrigation in one step, per subbasin 1..n (index 0 unused), mm per time step
// over the subbasin's area.
struct SurfaceWaterShares {
  std::vector<double> demand;     // mean surface-water amount of the subbasin's cells; 0 without cells
  std::vector<double> reservoir;  // taken from the reservoirs
  std::vector<double> river;      // taken from the subbasin's own river
  std::vector<double> fraction;   // share of the demand left after the reservoirs that the river gives, 0..1
  std::vector<double> share;      // (reservoir + river) / demand, 1 without demand: what the cells receive

  bool Short(int k) const { return share[static_cast<std::size_t>(k)] < 1.0; }
};

// Shares the surface-water demand of the subbasins out among reservoirs and rivers.
//
// demand: the step's sums of the surface-water amounts (weighted sum, weight sum) with the area
// fractions of the subbasins (entry 0: domain area, km2). river_available and
// reservoir_available: water of tracer 0 from discharge routing, mm per step; on return they hold
// the river fraction and the reservoir water taken of every subbasin. downstream: the subbasin each
// subbasin drains into (0 for an outlet). riverflow: may be null; else the discharge of every
// subbasin's river and of every river below it is lowered by what the subbasin takes from its own
// river (dt_min, minutes, converts mm to m3/s). Subbasins are served upstream first, so that a
// river gives downstream only what is left after the withdrawals above it.
SurfaceWaterShares ShareSurfaceWater(const IrrigationDemand& demand, std::vector<double>& river_available,
                                     std::vector<double>& reservoir_available, const std::vector<int>& downstream,
                                     RiverflowTable* riverflow, double dt_min);

// Lowers the discharge of a river record by m3s and recomputes its water (mm over the channel area
// per step of dt_min); a discharge that would fall below 0 becomes 0.
void LowerRiverflow(riverflow_table& river, double m3s, double dt_min);
