#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "snow/glacier.h"

// The glaciers of the dynamic glacier model in the order they were found, and the map from
// glacier code to list index; both change together.
class GlacierList {
 public:
  void Clear();
  // Appends the glacier and maps its code to its index; returns it.
  Glacier& Append(const Glacier& glacier);
  // The glacier of a code, or null when the code is not in the map.
  Glacier* Find(std::int32_t code);
  bool Contains(std::int32_t code) const { return index_.count(code) > 0; }
  std::int32_t LargestCode() const { return index_.empty() ? 0 : index_.rbegin()->first; }
  std::size_t Size() const { return glaciers_.size(); }
  Glacier& operator[](std::size_t k) { return glaciers_[k]; }
  const Glacier& operator[](std::size_t k) const { return glaciers_[k]; }
  std::vector<Glacier>::iterator begin() { return glaciers_.begin(); }
  std::vector<Glacier>::iterator end() { return glaciers_.end(); }

 private:
  std::vector<Glacier> glaciers_;
  std::map<std::int32_t, std::size_t> index_;
};
