#pragma once

#include <vector>

// The per-subbasin parameter block of "[unsatzon_model]": which column of the block serves which
// subbasin, and the conversions of its values.

// Mark of a subbasin index that takes the values of the index before it.
inline constexpr int kCopyMark = -1;

// Help text of every error of the block.
extern const char* const kSubbasinBlockHelp;

// Marks of subbasin indices 1..N (entry 0 unused): the zone code for an index that reads its own
// column, kCopyMark for one that copies its predecessor. zone_codes: code of each index 1..N in
// ascending order; listed: the codes of the codes line; code_map: zone code -> index.
std::vector<int> MarkListedSubbasins(const std::vector<int>& zone_codes, const std::vector<int>& listed,
                                     const std::vector<int>& code_map);

// Storage constant given in hours, held in minutes: 60 * hours from 0.001 h on, else (also for a
// value that is not a number) 0.06 minutes.
double StorageConstantMinutes(double hours);

// Recession constant held as its reciprocal; a negative value gives 0. (0 itself is refused while
// reading.)
double RecessionReciprocal(double value);
