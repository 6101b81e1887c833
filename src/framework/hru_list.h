#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// One hydrologic response unit: a group of cells that behave alike, of which only the master cell
// is computed.
struct HruRecord {
  std::int64_t number = 0;  // from 1; 0 in the placeholder entry
  std::string key;          // class key, e.g. "0003'0004'" or the unit-grid value "7"
  std::int32_t row = 0;     // master cell
  std::int32_t column = 0;
  std::uint8_t flag = 0;  // 0 when the unit is created
};

// The hydrologic response units of a run. Entry 0 is a placeholder (number 0, empty key, row and
// column 0); entry k holds unit k, the units numbered in the order in which they were created.
class HruList {
 public:
  HruList() { Clear(); }

  // Back to the placeholder alone.
  void Clear() {
    records_.assign(1, HruRecord{});
    by_key_.clear();
  }

  // Number of units, the placeholder not counted.
  std::int64_t Count() const { return static_cast<std::int64_t>(records_.size()) - 1; }
  const HruRecord& operator[](std::int64_t k) const { return records_.at(static_cast<std::size_t>(k)); }
  HruRecord& operator[](std::int64_t k) { return records_.at(static_cast<std::size_t>(k)); }

  // Number of the unit with this key, 0 when there is none.
  std::int64_t Find(const std::string& key) const {
    const auto it = by_key_.find(key);
    return it == by_key_.end() ? 0 : it->second;
  }

  // Appends a unit with the next number and the given master cell; returns its number.
  std::int64_t Add(const std::string& key, std::int32_t row, std::int32_t column) {
    const std::int64_t number = Count() + 1;
    records_.push_back(HruRecord{number, key, row, column, 0});
    by_key_.emplace(key, number);
    return number;
  }

 private:
  std::vector<HruRecord> records_;
  std::unordered_map<std::string, std::int64_t> by_key_;
};
