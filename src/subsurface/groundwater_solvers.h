#pragma once

#include <cstdint>
#include <vector>

#include "subsurface/groundwater_aquifer.h"

// Interface transmissivities of every layer from the current heads (harmonic mean of the two cell
// transmissivities, with the wetting rule for dry cells next to wetter ones).
class GroundwaterTransmissivity {
 public:
  // Transmissivity of cell (r, c) of layer k towards a face, m2/s: 0 under a glacier, else
  // conductivity times the saturated thickness (never below 0). neighbour: the cell is the
  // neighbour of the face (full thickness from top + 0.01 m on, instead of above it).
  static double CellTransmissivity(const AquiferDomain& d, int k, long r, long c, const Matrix& conductivity,
                                   bool neighbour);
  // Effective thickness G of layer k (layer 1 less its frozen part or limited by the thaw depth).
  static double EffectiveThickness(const AquiferDomain& d, int k, long r, long c);
  // T_x and T_y of every cell of layer k, and the classes of its cells that the relaxation sweeps
  // of the sub-step read (from the heads at the start of the sub-step); parallel over rows.
  static void Prepare(AquiferDomain& d, int k);
};

// Net leakage source of cell (r, c) of layer k, m/s: L_k from below minus L_(k-1) to above.
double LeakageSource(const AquiferDomain& d, int k, long r, long c);

// Classes of the cells of a layer for the relaxation sweeps of a sub-step.
struct SweepClass {
  static constexpr std::uint8_t kSkip = 1;       // no zone, another region or fully glacierised
  static constexpr std::uint8_t kFixedHead = 2;  // a fixed head is given
  static constexpr std::uint8_t kFixedFlux = 4;  // a fixed flux is given
  static constexpr std::uint8_t kConfined = 8;   // top <= h_old
  static std::uint8_t Of(const AquiferDomain& d, int k, long r, long c);
  static void Fill(const AquiferDomain& d, int k, long r, std::uint8_t* row);  // columns 1..ncols of row r
};

// One relaxation sweep of a layer (successive over-relaxation of the implicit five-point scheme).
// Cells are swept in red-black order: all cells with r + c even, then all with r + c odd. A cell of
// one colour reads only cells of the other, so the heads do not depend on the number of threads.
// Both colours are done in one pass over the grid, by blocks of rows that the threads take as they
// become free (see the source).
class GroundwaterRelaxationSolver {
 public:
  struct Sweep {
    double max_change = 0;  // largest |change| (divided by 5 in confined cells), m
    double omega_sum = 0;   // summed relaxation factors (self-estimated relaxation only)
    long omega_cells = 0;
    double MeanOmega() const { return omega_cells > 0 ? omega_sum / static_cast<double>(omega_cells) : 0; }
  };
  // omega: the fixed relaxation factor; self_estimate: each cell estimates its own factor. The
  // cell classes are those made by the last GroundwaterTransmissivity::Prepare of the layer (made
  // here when there are none).
  static Sweep Iterate(const AquiferDomain& d, int k, double omega, bool self_estimate);
};

// One row-by-row solution of a layer: each row is split into segments of connected cells and each
// segment solved as a tridiagonal system, implicit along the row and with the old heads of the
// rows above and below. Rows are independent, so the result does not depend on the threads.
class GroundwaterRowSolver {
 public:
  // Returns the largest absolute head change, m.
  static double Solve(const AquiferDomain& d, int k);
  // Solves a[i]*x[i-1] + b[i]*x[i] + c[i]*x[i+1] = r[i] for i = 0..n-1 in place of r (no pivoting).
  static void Tridiagonal(std::vector<double>& a, std::vector<double>& b, std::vector<double>& c,
                          std::vector<double>& r, int n);
};
