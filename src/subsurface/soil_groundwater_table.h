#pragma once

struct SoilColumnSettings;
class SoilColumn;

// The groundwater part of a soil column: interflow and tile drainage of a layer, the layer that
// holds the groundwater table, baseflow taken from (or groundwater rising into) the column, the
// table height and the groundwater recharge of an internal step.
class SoilGroundwaterTable {
 public:
  // Water content above which 'saturated' counts, as a fraction of theta_sat.
  static constexpr double kSaturated = 0.9995;

  // Interflow and tile drainage of layer j (m/s) into c.interflow[j] and c.drain[j]; 0 at and below
  // the groundwater layer and where the layer lies 3.45 m or more above its head.
  static void LayerInterflow(SoilColumn& c, const SoilColumnSettings& s, int j, double tau);
  // Baseflow rate without groundwater model, m/s: q0 mm per time step scaled by the table depth.
  static double BaseflowRate(double q0_mm, double kelsqlat_per_m, double gw_distance_m, int substeps, double tau_ms,
                             double internal_steps);
  // Deepest layer, searched upward from n, that is not saturated (1 when all are).
  static int GroundwaterLayer(const SoilColumn& c);
  // Groundwater rising into the column (rate < 0) fills unsaturated layers from below (upflow,
  // the rest leaves at the surface in upflow[0]); a positive rate is taken from the groundwater
  // layer downward, each layer down to field capacity. Sets gw_level and theta_in_gw. Returns the
  // rate actually exchanged, m/s (positive: out of the column).
  static double ApplyBaseflow(SoilColumn& c, double rate, double tau);
  // Height of the groundwater table in the groundwater layer, m.
  static double TableHeight(const SoilColumn& c);
  // Groundwater recharge of an internal step, mm: storage change below the moving table plus the
  // baseflow and surface upflow of the step. g_old and table_old_m: layer and table at step start.
  // outflow_rate (m/s) is the saturated zone's outflow besides the recharge: the baseflow taken and,
  // with the groundwater model, the river exfiltration less the river infiltration.
  static double GroundwaterRecharge(const SoilColumn& c, int g_old, double table_old_m, double table_new_m,
                                    double outflow_rate, double tau_ms, bool external_table);
};
