#pragma once

#include <array>
#include <memory>
#include <type_traits>

// The work of one cell of surface routing, as functions of the cell's inputs. Directions 1..8 are
// N, NE, E, SE, S, SW, W, NW (north = row above, east = column to the right); index 0 is the cell
// itself or, in weight/velocity/flux arrays, the summary level.

using DirectionValues = std::array<double, 9>;

// Row and column steps of the directions 0..8 (0 the cell itself).
inline constexpr int kDirectionRow[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
inline constexpr int kDirectionColumn[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr int OppositeDirection(int j) { return (j + 3) % 8 + 1; }

// Land-use values that decide the Strickler coefficient of a cell.
struct FlowResistanceParameters {
  int cultivation = 0;         // 1 conserving, 2 non-conserving, other: plain soil roughness
  double k_st = 0;             // soil Strickler coefficient kS [m^(1/3)/s]
  double coeff1[3] = {0, 0, 0};  // a, b, e of the Reynolds law below Re 20000
  double coeff2[3] = {0, 0, 0};  // a, b, e from Re 20000 on
  double stem_diameter_m = 0;  // of the current date and cell
  double crop_dist_x_m = 0;
  double crop_dist_y_m = 0;
  double c_wr = 0;             // drag coefficient of a stem at Rep >= 10000
};

struct FlowResistanceSettings {
  double anl_tolerance_m = 0;  // wake-length iteration tolerance [m]
  int anl_limit = 0;           // wake-length (and backwater) iteration limit
  double min_crop_depth_m = 0; // below this flow depth standing crops add no drag [m]
};

// Concentration of a cell's surface water after an inner sub-step: of water [mm] at concentration
// c, out [mm] leaves at c, the rest mixes with in_water [mm] carrying in_load [mm x concentration].
// c when no water is left.
double SurfaceTracerMix(double water, double out, double c, double in_water, double in_load);

// Strickler coefficient k [m^(1/3)/s] for v = k h^0.66667 r. v flow velocity [m/s], h flow depth [m],
// c residue coverage [1/1], r square root of the slope.
double FlowResistance(const FlowResistanceParameters& p, const FlowResistanceSettings& s, double v, double h, double c,
                      double r);

// The 3 x 3 neighbourhood of a cell as the flow of methods 1 to 5 sees it.
struct CellNeighbourhood {
  DirectionValues level{};   // water level [m]: ground, plus depth for methods 3 to 5 (depth of an invalid neighbour 0)
  DirectionValues ground{};  // ground level [m]
  std::array<bool, 9> valid{};   // inside the grid with zone value > 0
  std::array<bool, 9> present{};  // inside the grid with zone value not nodata
  bool interior = false;     // not on the grid border and all eight neighbours valid
};

enum CellKind { kCellNone = 0, kRiverCell = 1, kInteriorCell = 2, kBorderCell = 3 };

struct SlopeAspect {
  double slope = 0;
  double aspect_deg = 0;
  int kind = kCellNone;
};

// Steepest descent and kind of a cell. cell_size_m is the grid's cell size L.
SlopeAspect CellSlopeAspect(const CellNeighbourhood& n, bool river_cell, double cell_size_m);

struct FlowPathResult {
  DirectionValues weights{};  // 1..8 shares of the outflow (sum 1 or all 0); 0: stable-direction count
  int main_direction = 0;     // 1..8, 0 when none
  int kind = kCellNone;       // may turn from interior to border
};

// Shares of the outflow of a cell over the eight directions. previous: the weights of the previous
// sub-step (levels 1..8); substep_count: inner sub-steps already done in this call.
FlowPathResult FlowPathWeights(const CellNeighbourhood& n, const SlopeAspect& sa, int method, double plan_curvature,
                               const DirectionValues& previous, int substep_count);

struct CellOutflowSettings {
  int method = 1;
  double cell_size_m = 0;
  double dt_min_s = 0;
  double dt_max_s = 0;
  double velocity_tolerance_ms = 0;
  int velocity_limit = 0;
  double concentration_factor = 1.0;
};

// Strickler coefficient of the cell for a velocity [m/s], a depth [m] and r, the square root of
// the slope of the direction: a non-owning reference
// to a callable, so that the cell loop allocates nothing.
class ResistanceOfCell {
 public:
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ResistanceOfCell>>>
  ResistanceOfCell(const F& f)  // NOLINT: implicit on purpose
      : object_(std::addressof(f)), call_([](const void* o, double v, double h, double r) {
          return (*static_cast<const F*>(o))(v, h, r);
        }) {}
  double operator()(double v, double h, double r) const { return call_(object_, v, h, r); }

 private:
  const void* object_;
  double (*call_)(const void*, double, double, double);
};

// Velocities [m/s] and fluxes [m3/s] of the eight directions of a recomputed cell. depth_m the
// cell's water depth, velocities: in the stored velocities of the previous sub-step, out the new
// ones (levels 1..8; level 0 untouched); fluxes: out, level 0 the total before the main-direction
// rule. k_st the soil Strickler coefficient of the land use, critical_shear the cell's
// "CriticalShearStress".
void CellOutflow(const CellNeighbourhood& n, int kind, double depth_m, const DirectionValues& weights,
                 const CellOutflowSettings& s, double k_st, double critical_shear, const ResistanceOfCell& resistance,
                 DirectionValues& velocities, DirectionValues& fluxes);

// The flux-limit scaling of methods 1 to 4 and the main-direction rule: fluxes as CellOutflow left
// them; level 0 becomes the flux of the main direction.
void FinishCellFluxes(int main_direction, DirectionValues& fluxes);

// Largest Courant-stable inner sub-step of a cell [s]: min L / velocity over its directions, 1e36
// when none moves water.
double CellStableTimeStep(const DirectionValues& weights, const DirectionValues& velocities, double cell_size_m,
                          bool level_scheme);

// A sub-step bound [s] made an integer fraction of the sub-step T [s]: T / floor(T / bound), or T
// when the bound is longer than T.
double SubStepBound(double substep_s, double bound_s);

struct InnerSubSteps {
  double length_s = 0;  // inner sub-step length
  int fit = 0;          // floor(T / length) + 1
};

// The inner sub-step for the fastest flow: T / (floor(T / U) + 1), bounded by the minimum and
// maximum. stable_s is U (1e36 when nothing moves).
InnerSubSteps ChooseInnerSubStep(double substep_s, double stable_s, double dt_min_s, double dt_max_s);
