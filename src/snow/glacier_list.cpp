// The glacier list with its code-to-index map.
#include "snow/glacier_list.h"

void GlacierList::Clear() {
  glaciers_.clear();
  index_.clear();
}

Glacier& GlacierList::Append(const Glacier& glacier) {
  index_[glacier.code] = glaciers_.size();
  glaciers_.push_back(glacier);
  return glaciers_.back();
}

Glacier* GlacierList::Find(std::int32_t code) {
  const auto it = index_.find(code);
  return it == index_.end() ? nullptr : &glaciers_[it->second];
}
