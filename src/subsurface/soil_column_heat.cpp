#include "subsurface/soil_column_heat.h"

#include <cstddef>

void SoilColumnHeat::Resize(int n) {
  const std::size_t size = static_cast<std::size_t>(n) + 2;
  for (std::vector<double>* v :
       {&t, &t_start, &lambda, &capacity, &freezing, &flux, &change, &t_new, &a, &b, &c, &r, &x, &no_extra}) {
    v->resize(size, 0.0);
  }
  liquid.assign(size, 1.0);
}
