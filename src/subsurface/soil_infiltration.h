#pragma once

class SoilColumn;

// Water at the soil surface of one internal step: the pond and the silting-up storage, which first
// serve the potential transpiration; macropore infiltration; and, after the iteration, infiltration
// excess, total infiltration, pond overflow and direct runoff.
class SoilInfiltration {
 public:
  // Result of the surface after the iteration, mm of the internal step.
  struct Surface {
    double infiltration_excess = 0;
    double total_infiltration = 0;
    double directflow = 0;
  };

  // Serves the potential transpiration of the land-use layers (c.pot_tr_step_mm, reduced in place;
  // what is taken adds to c.real_tr_mm) from the water `store_mm`. Returns what is left, mm.
  static double ServeTranspiration(SoilColumn& c, double store_mm);
  // Macropore infiltration: fills the layers from the deepest macropore layer upward when the input
  // rate (m/s) exceeds the soil's threshold, lowers the input rate by it and returns it, mm.
  static double MacroporeInfiltration(SoilColumn& c, double& input_rate, double tau_ms);
  // Surface after the iteration. input_rate, snow_rate, silting_direct_rate in m/s (input rate
  // after the macropores); q[0] the surface flux; pond_mm the pond before the step (after it took
  // the step's input) and with_pond whether the cell has a pond. Updates c.ponding_mm.
  static Surface SurfaceRunoff(SoilColumn& c, double input_rate, double snow_rate, double silting_direct_rate,
                               double macro_mm, bool with_pond, double tau_ms);
};
