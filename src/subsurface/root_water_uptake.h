#pragma once

class SoilColumn;
struct LanduseLayerInput;

// Transpiration and soil evaporation taken out of a soil column: the potential transpiration of a
// land-use layer is spread over the rooted layers by the root distribution, reduced by dry and wet
// stress (a Feddes-type shape), shifted downward where a layer cannot give its share, and what no
// layer can give adds to the soil-evaporation demand of the top layers.
class RootWaterUptake {
 public:
  // Fraction of a layer's uptake share that the layer cannot give (0 unstressed .. 1): linear from
  // theta_dry down to theta_res on the dry side, from t_redu_wet*theta_sat up to theta_sat (where
  // the uptake left is limit_redu_wet) on the wet side.
  static double StressReduction(double theta, double theta_res, double theta_sat, double theta_dry, double t_redu_wet,
                                double limit_redu_wet);
  // Uptake (m/s) of one land-use layer into c.step_uptake and the soil evaporation (m/s) into
  // c.step_evap, both per soil layer. pot_rate: potential transpiration, evap_rate: potential soil
  // evaporation handed with this land-use layer, m/s; tau: internal step, s. Returns the number of
  // rooted layers.
  static int DistributeRootUptake(SoilColumn& c, const LanduseLayerInput& lu, double pot_rate, double evap_rate,
                                  double tau);
  // Takes c.step_uptake out of the contents (below the groundwater layer only water above field
  // capacity, the rest passing to the next layer; above it never below theta_res). Returns the
  // water taken, m.
  static double WithdrawUptake(SoilColumn& c, double tau);
  // Takes c.step_evap out of the contents (never below theta_res). Returns the water taken, m.
  static double WithdrawEvaporation(SoilColumn& c, double tau);
  // Ratio of the real to the potential transpiration of a cell (both summed over its land-use
  // layers, mm), which irrigation compares with a rule's minimum: the ratio while the root zone is
  // below its upper irrigation threshold (sb_high above sb1) and there is a potential, else 1.
  static double TranspirationRatio(double real_mm, double potential_mm, double sb_high, double sb1);
};
