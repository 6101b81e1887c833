#pragma once

#include <deque>
#include <fstream>
#include <map>
#include <string>

#include "framework/matrix.h"
#include "subsurface/groundwater_aquifer.h"

inline const std::string kGroundwaterFixtures = std::string(FLUMO_FIXTURES) + "/groundwater";

// Analytic reference values of tests/fixtures/groundwater/reference.txt (make_reference.py).
inline std::map<std::string, double> GroundwaterReference() {
  std::map<std::string, double> values;
  std::ifstream in(kGroundwaterFixtures + "/reference.txt");
  std::string name;
  double value = 0;
  while (in >> name >> value) values[name] = value;
  return values;
}

// An aquifer of one or more uniform layers on a rows x columns grid of square cells, every cell in
// zone 1, without fixed heads or fluxes, for driving the solvers directly.
struct SolverGrid {
  static constexpr double N = -9999;
  std::deque<Matrix> grids;
  AquiferDomain d;

  SolverGrid(int rows, int columns, int layers, double cell_m, double dt_s) {
    d.nrows = rows;
    d.ncols = columns;
    d.nodata = N;
    d.cellsize = cell_m;
    d.dt_s = dt_s;
    d.zones = &Grid(1);
    d.layers.resize(static_cast<std::size_t>(layers) + 1);
    for (int k = 1; k <= layers; ++k) {
      AquiferLayer& L = d.layers[static_cast<std::size_t>(k)];
      for (Matrix** g : {&L.head, &L.head_old, &L.head_oo, &L.head_prev, &L.trans_x, &L.trans_y, &L.flow_x, &L.flow_y,
                         &L.balance, &L.leakage, &L.top}) {
        *g = &Grid(0);
      }
      L.thickness = &Grid(10);
      L.k_x = &Grid(1e-4);
      L.k_y = &Grid(1e-4);
      L.storage = &Grid(0.2);
      L.fixed_head = &Grid(N);
      L.fixed_flux = &Grid(N);
    }
  }
  Matrix& Grid(double value) {
    Matrix& m = grids.emplace_back(1, d.nrows, d.ncols);
    m.Fill(value);
    return m;
  }
  AquiferLayer& Layer(int k) { return d.layers[static_cast<std::size_t>(k)]; }
  Matrix& Mutable(const Matrix* g) { return const_cast<Matrix&>(*g); }
  // Uniform layer k: conductivity (m/s), thickness and top (m), storage coefficient, start head (m).
  void SetLayer(int k, double conductivity, double thickness, double top, double storage, double head) {
    AquiferLayer& L = Layer(k);
    Mutable(L.k_x).Fill(conductivity);
    Mutable(L.k_y).Fill(conductivity);
    Mutable(L.thickness).Fill(thickness);
    L.top->Fill(top);
    Mutable(L.storage).Fill(storage);
    for (Matrix* h : {L.head, L.head_old, L.head_oo, L.head_prev}) h->Fill(head);
  }
  // The start of a sub-step for layer k: the heads reached become the old heads.
  void NextSubstep(int k) {
    AquiferLayer& L = Layer(k);
    *L.head_oo = *L.head_old;
    *L.head_old = *L.head;
    *L.head_prev = *L.head;
  }
};
