#pragma once

#include <span>

class SoilTypeRecord;

// Heat conduction through one soil column and the frozen-soil properties it needs. Layers
// i = 1..n from the top; every span holds at least n + 1 values, index 0 unused unless stated.
// Temperatures in degC, thicknesses dz in m, conductivities lambda in W/(m K), volumetric heat
// capacities C in J/(m3 K), heat fluxes H in W/m2 at the lower face of layer i (H[0] at the
// surface), positive upward. Each function touches only the arrays it is given.
class SoilHeatTransfer {
 public:
  // Heat parameters of "[heat_transfer]".
  struct Parameters {
    double lambda_water = 0.5562;  // W/(m K)
    double lambda_ice = 2.33;      // W/(m K)
    double c_water = 4187;         // J/(kg K)
    double c_ice_0 = 2090;         // J/(kg K) at 0 degC
    double c_ice_20 = 1940;        // J/(kg K) at -20 degC
    double latent_heat = 334000;   // J/kg
    double rho_water = 1000;       // kg/m3
  };

  // Conductivity of every layer from the liquid fraction F and the water content theta: a
  // geometric mean of solid matrix, water and ice (plus air for an unsaturated layer). The matrix
  // and water factors are those of layer 1 (the first layer evaluated) for the whole column.
  static void ThermalConductivity(const SoilTypeRecord& soil, int n, double lambda_water, double lambda_ice,
                                  std::span<const double> liquid, std::span<const double> theta,
                                  std::span<double> lambda);
  // Turns the freezing capacity f (1/K) into the latent-heat term L rho_w (theta - theta_r) f
  // (J/(m3 K)); 0 where theta is not above theta_r.
  static void LatentHeat(const SoilTypeRecord& soil, int n, const Parameters& p, std::span<const double> theta,
                         std::span<double> freezing);
  // Face fluxes of the explicit scheme: the surface at nf * t_air, the bottom at t_lower.
  static void HeatFluxes(int n, double t_lower, double t_air, double n_factor, std::span<double> flux,
                         std::span<const double> lambda, std::span<const double> dz, std::span<const double> t);
  // dT_i = dt / (dz_i C_i) (H_i - H_(i-1)); dt_s is truncated to whole seconds.
  static void TemperatureChange(int n, std::span<double> change, std::span<const double> flux,
                                std::span<const double> dz, std::span<const double> capacity, double dt_s);
  // t_new = t + dT, from the bottom layer up; with limit the result stays within the bounds that
  // the direction of the two face fluxes allows, taken from the old profile (t_air above layer 1,
  // t_lower below layer n).
  static void UpdateTemperatures(int n, double t_lower, double t_air, std::span<double> t_new,
                                 std::span<const double> t, std::span<const double> change,
                                 std::span<const double> flux, bool limit);
  // Volumetric heat capacity of the water that carries heat between the layers, J/(m3 K).
  static constexpr double kWaterHeatCapacity = 4187000;

  // The water that carries heat through the column in a heat step (heat methods 12 and above).
  // Water takes the temperature of where it comes from (upwind): across a face between two layers
  // that of the layer it leaves; from above the soil (surface infiltration and macropores)
  // t_inflow; from below the column (across the bottom face, or rising from the aquifer into the
  // layers) the bottom temperature of the step. Water leaving a layer
  // (to a neighbour, sideways or to the roots) leaves at the layer's temperature and so does not
  // change it. A layer receiving the water volume V per m2 changes by
  // C_w V (T_in - T_i) / (dz_i C_i).
  struct WaterFlow {
    std::span<const double> q;      // interface fluxes q[0..n], m/s, positive upward; q[0] the surface
    std::span<const double> macro;  // macropore inflow into layers 1..n, m/s; empty: none
    std::span<const double> rising;  // water rising from the aquifer into layers 1..n, m/s; empty: none
    double t_inflow = 0;            // degC of the water entering from above the soil
  };

  // Adds the temperature change that the water of a heat step of dt_s seconds (truncated to
  // whole seconds, as in TemperatureChange) carries into each layer, from the profile t, to
  // change (explicit). Where the water entering a layer in the step would exceed the layer's heat
  // capacity, the layer takes at most the mixed temperature of the entering water.
  static void AdvectiveChange(int n, double dt_s, const WaterFlow& flow, double t_bottom,
                              std::span<const double> dz, std::span<const double> capacity,
                              std::span<const double> t, std::span<double> change);
  // One implicit (backward Euler) heat step of dt_s seconds: surface at nf * t_air, bottom at
  // t_bottom; the tridiagonal system is solved in place of t. a, b, c, r, x are work spans. With
  // flow, the water carries heat as well (upwind, implicit in the new temperatures; water from
  // below the column at t_bottom).
  static void SolveImplicit(int n, double dt_s, double n_factor, double t_air, double t_bottom,
                            std::span<const double> lambda, std::span<const double> capacity,
                            std::span<const double> dz, std::span<double> t, std::span<double> a,
                            std::span<double> b, std::span<double> c, std::span<double> r, std::span<double> x,
                            const WaterFlow* flow = nullptr);
  // Number of heat steps of a time step of dt_s seconds: from 1, one more while the top layer's
  // change over the whole step (change_top) exceeds a quarter of the surface difference per step
  // and the step is longer than shortest_s, or while it is longer than longest_s.
  static int HeatSteps(double change_top, double t_air, double t_top, double dt_s, double shortest_s,
                       double longest_s);
  // Lower-boundary temperature equivalent to a heat flux q_b (W/m2) into the bottom layer.
  static double BottomFromFlux(double t_bottom_layer, double flux_w_m2, double dz_bottom, double lambda_bottom) {
    return t_bottom_layer + flux_w_m2 * dz_bottom / (2 * lambda_bottom);
  }
  // Thaw depth (m below the column top): the deepest crossing of a layer's freezing temperature
  // between two layer centres; the whole column when the bottom layer is thawed and its freezing
  // temperature is not below t_lower; else 0. t_freeze[i] is layer i's freezing temperature.
  static double ThawDepth(int n, std::span<const double> t, std::span<const double> t_freeze,
                          std::span<const double> dz, double t_lower);
  // Freezing temperature of a layer: the temperature at which its liquid-saturation table first
  // reaches threshold (index divided by a tenth of the table length, negative); 0 when it never does.
  static double FreezingTemperature(const SoilTypeRecord& soil, int layer, double threshold);
  // True when every temperature lies within the physically possible range (-100..100 degC).
  static bool Plausible(int n, std::span<const double> t);
};
