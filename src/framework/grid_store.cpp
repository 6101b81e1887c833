#include "framework/grid_store.h"

int GridStore::FirstFreeIndex() const {
  for (int i = 1; i < kRefusedIndex; ++i) {
    if (!entries_[i].DataSetName) return i;
  }
  return kRefusedIndex;
}

int GridStore::Find(const std::string& name, bool data_optional) const {
  for (int i = 1; i < kRefusedIndex; ++i) {
    const GridEntry& e = entries_[i];
    if (!e.FileName || (!data_optional && !e.Data)) continue;
    if (e.DataSetName == name) return i;
  }
  return 0;
}

int GridStore::IndexOf(const std::string& name) const {
  for (int i = 1; i < kRefusedIndex; ++i) {
    if (entries_[i].DataSetName == name) return i;
  }
  return 0;
}
