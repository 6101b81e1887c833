#pragma once

#include <cstdint>

// A model date. Hours run 1..24 or 0..23 as the input gives them; all fields are 64-bit.
struct ModelDate {
  std::int64_t hour = 0;
  std::int64_t day = 0;
  std::int64_t month = 0;
  std::int64_t year = 0;

  bool operator==(const ModelDate&) const = default;
};

// Orders dates: later dates have larger keys as long as days are at most 31 and hours at most 24.
constexpr std::int64_t DateKey(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  return year * 93000 + month * 7750 + day * 250 + hour;
}
constexpr std::int64_t DateKey(const ModelDate& d) { return DateKey(d.year, d.month, d.day, d.hour); }
