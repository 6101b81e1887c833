#include "framework/output_registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/output_file.h"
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
// Empty on success, else why the file could not be written.
std::string WriteHeaderNow(const std::string& path, const std::string& header) {
  std::string reason;
  std::FILE* file = OutputFile::Open(path, "wt", reason);
  if (!file) return reason;
  errno = 0;
  const bool written = std::fputs(header.c_str(), file) >= 0;
  const int write_error = errno;
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return {};
  const int error = !written ? write_error : errno;
  return error != 0 ? std::strerror(error) : "write error";
}
}  // namespace

void OutputRegistry::CreateHeaderFile(const std::string& path, const std::string& header,
                                      const std::function<void(const std::string& reason)>& fail) {
  if (!defer_) {
    if (const std::string reason = WriteHeaderNow(path, header); !reason.empty()) fail(reason);
    return;
  }
  // Only tried: the file of the earlier run stays as it is until the set-up has succeeded.
  if (std::string reason; !OutputFile::Probe(path, reason)) fail(reason);
  deferred_files_.push_back([path, header, fail] {
    if (const std::string failure = WriteHeaderNow(path, header); !failure.empty()) fail(failure);
  });
}
