#include "framework/output_transaction.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {
OutputTransaction* active_transaction = nullptr;
thread_local int direct_scopes = 0;
}  // namespace

OutputTransaction::~OutputTransaction() {
  if (active_transaction == this) active_transaction = nullptr;
  for (const std::string& target : targets_) ::unlink((target + kStagedSuffix).c_str());
}

void OutputTransaction::Begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  targets_.clear();
  known_.clear();
  active_transaction = this;
}

bool OutputTransaction::Commit(std::string& failed_path, std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (active_transaction == this) active_transaction = nullptr;
  for (const std::string& target : targets_) {
    const std::string staged = target + kStagedSuffix;
    // rename replaces a symbolic link at the target by the file itself, never what it points to.
    if (std::rename(staged.c_str(), target.c_str()) != 0) {
      // A file whose first open failed was never staged (its writer gave up on it, or failed).
      if (errno == ENOENT && ::access(staged.c_str(), F_OK) != 0) continue;
      failed_path = target;
      reason = std::strerror(errno);
      return false;
    }
  }
  targets_.clear();
  known_.clear();
  return true;
}

std::size_t OutputTransaction::Files() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_.size();
}

OutputTransaction* OutputTransaction::Active() { return active_transaction; }

std::string OutputTransaction::WrittenName(const std::string& path, bool* so_far) {
  if (so_far) *so_far = true;
  OutputTransaction* t = active_transaction;
  if (!t || direct_scopes > 0) return path;
  std::lock_guard<std::mutex> lock(t->mutex_);
  if (t->known_.insert(path).second) {
    t->targets_.push_back(path);
    if (so_far) *so_far = false;
  }
  return path + kStagedSuffix;
}

OutputTransaction::DirectWrites::DirectWrites() { ++direct_scopes; }

OutputTransaction::DirectWrites::~DirectWrites() { --direct_scopes; }
