#pragma once

#include <array>
#include <cstdint>
#include <vector>

// River flow of one subbasin in the current step. Discharge routing fills it, the river exchange of
// the unsaturated zone, irrigation and the groundwater model read it.
struct riverflow_table {
  std::array<double, 10> flow_mm{};  // runoff in the river, mm over the channel area; index 0 water, 1..9 tracers
  double flowm3s = 0;                // discharge, m3/s
  double speed = 0;                  // flow velocity, m/s
  double area = 0;                   // area value of the subbasin's routing link
  double infiltration_taken = 0;     // river water taken by infiltration in this step, m3/s
  double exchange_reserve = 0;       // reset by discharge routing every step
  std::int32_t stretch = 0;          // routing stretch serving the subbasin, 0 for none
  std::int32_t channel = 0;          // channel of the subbasin within that stretch
};

// One record per subbasin index 0..n; record 0 belongs to no subbasin. The unsaturated zone owns it
// and allocates it only when the groundwater model is on.
using RiverflowTable = std::vector<riverflow_table>;
