#pragma once

struct SoilColumnSettings;
class SoilColumn;

// One pass of the iteration of the soil-column solver: heads from water contents, interface
// conductivities and fluxes with their limits, and the balance of every layer that keeps its content
// between residual and saturated content (the new contents and the next iterate are the solver's,
// SoilColumnSolver::Iterate). Also the integration of water over a depth range. Every function reads and writes only the column it is given.
//
// Layers 1..last_layer take part in a pass; interfaces 1..lowest_interface carry a flux (the
// deeper ones stay 0, so the column is closed at its bottom).
class SoilLayerFluxes {
 public:
  // Darcy flux between two layer centres, m/s, positive upward: k in m/s, heads and thicknesses in m.
  static double LayerFlux(double k, double h_upper, double h_lower, double d_upper, double d_lower);
  // Flux (m/s, positive upward) across interface j between two unsaturated layers above the
  // groundwater layer, from the suctions and contents of the pass (InterfaceHeads); with
  // upper_saturated, the flux if layer j were saturated.
  static double UnsaturatedFlux(SoilColumn& c, int j, bool upper_saturated);
  // Share (0..1) of the sharp-front flux into a layer of thickness_m whose soil has the capillary
  // length capillary_length_m (m): 0 where the layers resolve a wetting front, 1 where a layer is
  // too thick to hold it other than as a sharp front.
  static double FrontShare(double thickness_m, double capillary_length_m);
  // Conductivity (m/s) of layer j + 1's soil at layer j's suction suction_m, given layer j's
  // conductivity k_upper there (read off it when both layers have the same retention curve).
  static double LowerConductivityAt(const SoilColumn& c, int j, double suction_m, double k_upper);
  // Infiltration capacity of the surface (m/s) over an internal step of tau s under a water input
  // of input_rate m/s, while the wetting front is inside the top layer: the mean rate at which it
  // takes water over the step from its content at the start (the input in full while the soil
  // takes more).
  static double SurfaceCapacity(SoilColumn& c, double input_rate, double tau);
  // Lowest interface of a pass: below the groundwater layer g (or the lowest layer kept), at most n-1.
  static int LowestInterface(const SoilColumn& c, int kept);
  // Hydraulic heads, suctions, flux-table coordinates, own matric flux potentials and relative
  // conductivities of layers 1..last_layer, from the liquid content of the relaxed iterate.
  static void InterfaceHeads(SoilColumn& c, int last_layer);
  // Surface flux, interface conductivities and fluxes, interflow and tile drainage, then the flux
  // limits. input_rate in m/s, tau in s.
  static void LayerConductivities(SoilColumn& c, const SoilColumnSettings& s, int lowest_interface, int clay_layer,
                                  double input_rate, double tau);
  // Flux across interface j limited so that it neither oversaturates layer j from below nor
  // reverses the head gradient between layers j and j+1 within one step.
  static double LimitLayerFlux(SoilColumn& c, int j, double tau);
  // Adjusts fluxes and interflow (at most `sweeps` sweeps) so that no layer leaves theta_res..theta_sat.
  static void UpdateLayerBalance(SoilColumn& c, int sweeps, int last_layer, int lowest_interface, double tau);
  // mode 1: water between the depths top and bottom (m below the surface), m; mode 0: mean relative
  // content theta/theta_sat there. bottom 9999 means the whole profile. nodata for bottom <= 0 or
  // top < -1e-4; 1 when the range is thinner than 1e-8 m.
  static double IntegrateOverDepth(const SoilColumn& c, int mode, double top, double bottom, double nodata);
};
