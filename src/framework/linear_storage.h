#pragma once

#include <cmath>

// The discrete linear reservoir of runoff concentration: per step the outflow relaxes towards the
// inflow with the recession m = exp(-dt / k), Q_n = I_n (1 - m) + m Q_(n-1). Both the unsaturated
// zone and surface routing pass direct runoff and interflow of every subbasin through one each.
class LinearStorage {
 public:
  // Recession per step for a step of step_min and a storage constant of k_min (both minutes); 0
  // with immediate runoff, where the storage passes its inflow straight through.
  static double Recession(double step_min, double k_min, bool immediate) {
    return immediate ? 0.0 : std::exp(-step_min / k_min);
  }
  // Outflow of this step, mm, from the inflow of this step and the outflow of the previous one.
  static double Outflow(double inflow, double previous_outflow, double m) {
    return inflow * (1 - m) + m * previous_outflow;
  }
  // Tracer value of the outflow: the inflow's value c_in mixed with the value c_previous held in the
  // storage, by their shares of the outflow K. 0 when nothing flows out.
  static double TracerValue(double inflow, double c_in, double previous_outflow, double c_previous, double m,
                            double outflow) {
    if (!(outflow > 0)) return 0;
    return (inflow * c_in * (1 - m) + previous_outflow * c_previous * m) / outflow;
  }
};
