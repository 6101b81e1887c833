// One glacier of the dynamic glacier model: volume-area scaling and its elevation bands.
#include "snow/glacier.h"

#include <cmath>
#include <cstddef>

Glacier::Glacier(std::int32_t code_, std::int32_t num_elev_bands, std::int32_t extra_weight_band0,
                 std::int32_t subbasin_, double va_scaling, double va_exponent, double volume_, double area_,
                 double cell_size_m)
    : code(code_),
      cellSize(cell_size_m),
      area(area_),
      volume(volume_),
      oldArea(area_),
      oldVolume(volume_),
      VAscaling(va_scaling),
      VAexponent(va_exponent),
      numElevBands(num_elev_bands),
      extraWeightFactorBand0(extra_weight_band0),
      subbasin(subbasin_) {}

void Glacier::VolumeFromArea() {
  if (area <= kMinArea) area = kMinArea;
  volume = VAscaling * std::pow(area, VAexponent);
}

void Glacier::AreaFromVolume() {
  if (volume <= kMinVolume) volume = kMinVolume;
  area = std::pow(volume / VAscaling, 1 / VAexponent);
}

void Glacier::OldAreaFromOldVolume() {
  if (oldVolume <= kMinVolume) oldVolume = kMinVolume;
  oldArea = std::pow(oldVolume / VAscaling, 1 / VAexponent);
}

void Glacier::ComputeCellsToChange() {
  cellsToChange = 1e6 * (area - oldArea) / (cellSize * cellSize);
  rest = 0;
}

void Glacier::AddCell(bool update_range, double fraction, double elevation_m, double cell_area_m2) {
  ++cellCount;
  area += fraction * cell_area_m2 / 1e6;
  if (cellCount == 1) {
    minElevation = elevation_m;
    maxElevation = elevation_m;
  } else if (update_range) {
    if (elevation_m < minElevation) minElevation = elevation_m;
    if (elevation_m > maxElevation) maxElevation = elevation_m;
  }
}

void Glacier::ResetScan() {
  cellCount = 0;
  area = 0;
  minElevation = kNoMinElevation;
  maxElevation = kNoMaxElevation;
}

void Glacier::ClearBands() {
  for (std::size_t k = 0; k < bands.size() && static_cast<std::int32_t>(k) < numElevBands; ++k) bands[k].Clear();
  assignedCells = 0;
}

void Glacier::BuildBands() {
  bands.clear();
  if (numElevBands <= 0) return;
  const double h = (maxElevation - minElevation) / numElevBands;
  bands.reserve(static_cast<std::size_t>(numElevBands));
  for (std::int32_t i = 0; i < numElevBands; ++i) bands.emplace_back(minElevation + i * h, minElevation + (i + 1) * h);
}

void Glacier::AddCellToBand(double& fraction, double& code_cell, double elevation_m) {
  const std::size_t count = bands.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (bands[i].Contains(elevation_m) || (elevation_m >= maxElevation && i + 1 == count) ||
        (elevation_m <= minElevation && i == 0)) {
      bands[i].AddCell(fraction, code_cell);
      ++assignedCells;
      return;
    }
  }
}

std::int64_t Glacier::CountChangeableCells(double w) {
  std::int64_t sum = 0;
  for (GlacierBand& band : bands) sum += band.CountChangeableCells(w);
  return sum;
}

double Glacier::FractionPerIteration(double w) const {
  // The counts come from the flags CountChangeableCells set for the current pass.
  const auto changeable = [](const GlacierBand& band) {
    std::int64_t n = 0;
    for (const std::int32_t flag : band.flags) n += flag == 0 ? 1 : 0;
    return static_cast<double>(n);
  };
  const auto b = static_cast<double>(bands.size());
  double weights = bands.empty() ? 0 : extraWeightFactorBand0 * changeable(bands[0]) * b;
  for (std::size_t g = 0; g < bands.size(); ++g) weights += changeable(bands[g]) * (b - static_cast<double>(g));
  return w / weights;
}

double Glacier::ChangeUpToBand(std::size_t band, double d) {
  double sum = 0;
  for (std::size_t h = 0; h <= band; ++h) {
    const auto record = [&](const GlacierBand::Change& change) {
      sum += change.rest;
      if (change.incomplete) ++incompleteBandChanges;
    };
    record(bands[h].ChangeCells(d));
    if (h == 0) {
      for (std::int32_t e = 0; e < extraWeightFactorBand0; ++e) record(bands[0].ChangeCells(d));
    }
  }
  return sum;
}

double Glacier::ApplyChangePass(double d) {
  if (numElevBands <= 0) return 0;
  double w = 0;
  for (std::size_t g = 0; g < bands.size(); ++g) {
    rest = ChangeUpToBand(g, d);
    w += rest;
  }
  return w;
}
