#include "framework/output_registry.h"

#include <algorithm>
#include <cstdio>

#include "framework/zonal_statistic.h"

OutputRegistry::OutputRegistry(int entries) : entries_(static_cast<std::size_t>(std::max(entries, 0))) {}

int OutputRegistry::FirstFree(int size) const {
  const int limit = std::min(size, Entries());
  for (int i = 0; i < limit; ++i) {
    if (entries_[static_cast<std::size_t>(i)].IsFree()) return i;
  }
  return -1;
}

bool OutputRegistry::IsFree(int index, int size) const {
  return index >= 0 && index < std::min(size, Entries()) && entries_[static_cast<std::size_t>(index)].IsFree();
}

void OutputRegistry::AddDeferredTable(zonalstatistic* table) { deferred_.push_back(table); }

void OutputRegistry::ForgetDeferredTable(zonalstatistic* table) { std::erase(deferred_, table); }

void OutputRegistry::CreateTableFiles() {
  defer_ = false;
  // Each creation takes the table off the list.
  while (!deferred_.empty()) deferred_.front()->CreateTableFile();
  std::vector<std::function<void()>> files;
  files.swap(deferred_files_);
  for (const auto& create : files) create();
}

namespace {
bool WriteHeaderNow(const std::string& path, const std::string& header) {
  std::FILE* file = std::fopen(path.c_str(), "wt");
  const bool written = file && std::fputs(header.c_str(), file) >= 0;
  const bool closed = file && std::fclose(file) == 0;
  return written && closed;
}
}  // namespace

void OutputRegistry::CreateHeaderFile(const std::string& path, const std::string& header,
                                      const std::function<void()>& fail) {
  if (!defer_) {
    if (!WriteHeaderNow(path, header)) fail();
    return;
  }
  std::FILE* probe = std::fopen(path.c_str(), "a");
  if (!probe || std::fclose(probe) != 0) fail();
  deferred_files_.push_back([path, header, fail] {
    if (!WriteHeaderNow(path, header)) fail();
  });
}
