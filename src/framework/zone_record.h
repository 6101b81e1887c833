#pragma once

// One entry of the zone table, entries 0..n with n the zone count. Entries 1..n hold the zones
// (subbasins) in ascending order of zone code; entry 0 holds zeros except its area fraction, which is
// the total area of the model domain in km2. The statistics writers reuse the first, second and fifth
// fields of their own copy of the table as per-step accumulators (see zonalstatistic).
struct ZoneRecord {
  double area_sum = 0;       // sum of the cell weights of the zone (its cell count without weights);
                             // writers: weight count
  double cell_count = 0;     // domain cells of the zone; writers: weighted value sum
  double zone_code = 0;      // grid value of the first cell met with this code (a whole number)
  double area_fraction = 0;  // area sum / total area sum of all zones; entry 0: domain area, km2
  double weight_sum = 0;     // equal to the area sum after ranking; writers: weight sum, the divisor of zone means
};

static_assert(sizeof(ZoneRecord) == 5 * sizeof(double), "a zone record is five doubles");
