// Elevation band of a glacier: its cells and the change of their glacierized fractions.
#include "snow/glacier_band.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr double kPlaced = 1e-5;  // a change below this counts as placed
constexpr int kSweeps = 5;

}  // namespace

void GlacierBand::Clear() {
  cellCount = 0;
  fractions.clear();
  codes.clear();
  flags.clear();
}

void GlacierBand::AddCell(double& fraction, double& code) {
  ++cellCount;
  fractions.push_back(&fraction);
  codes.push_back(&code);
  flags.push_back(0);
}

std::int64_t GlacierBand::CountChangeableCells(double w) {
  if (w == 0 || cellCount == 0) return 0;
  std::int64_t changeable = 0;
  for (std::size_t k = 0; k < fractions.size(); ++k) {
    const double f = *fractions[k];
    if ((w > 0 && f < 1) || (w < 0 && f > 0)) {
      ++changeable;
    } else {
      flags[k] = 1;
    }
  }
  return changeable;
}

GlacierBand::Change GlacierBand::ChangeCells(double d) {
  std::int64_t open = 0;
  for (const std::int32_t flag : flags) open += flag == 0 ? 1 : 0;
  double total = d * static_cast<double>(open);
  std::int64_t takers = open;
  double rest = total;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    const double share = takers >= 1 ? total / static_cast<double>(takers) : 0;
    rest = total;
    takers = 0;
    for (std::size_t k = 0; k < fractions.size(); ++k) {
      if (flags[k] != 0 || *codes[k] < 0) continue;
      double& f = *fractions[k];
      const double c = f + share;
      if (c < 0) {
        // Only the cell's former fraction counts as placed.
        rest -= share - c;
        f = 0;
        *codes[k] = kLeftGlacierCode;
      } else if (c > 1) {
        rest -= share - (c - 1);
        f = 1;
      } else {
        f = c;
        rest -= share;
        ++takers;
      }
    }
    if (sweep == kSweeps - 1) break;
    if (std::fabs(rest) <= kPlaced || std::fabs(total - rest) <= kPlaced) return {rest, false};
    total = rest;
  }
  return {rest, std::fabs(rest) > kPlaced};
}
