#pragma once

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// The outputs of one run as one transaction: while it is active every output file is written
// under its staged name ("<name>.unfinished") and renamed over its own name by Commit once the run
// has ended well. A run that fails removes its staged files (the transaction ends uncommitted), so
// the folder holds the outputs of the earlier run as they were; a killed run leaves them beside
// the earlier outputs, which the next run in the folder overwrites. Never a mix of two runs under
// the outputs' own names. Outside a transaction (unit tests of a single writer) files are written
// under their own names.
class OutputTransaction {
 public:
  static constexpr const char* kStagedSuffix = ".unfinished";

  OutputTransaction() = default;
  // Ends the transaction if it is the active one and removes the staged files not committed.
  ~OutputTransaction();
  OutputTransaction(const OutputTransaction&) = delete;
  OutputTransaction& operator=(const OutputTransaction&) = delete;

  // Makes this the active transaction of the process (a run holds one at a time).
  void Begin();
  // Renames every staged file over its own name, in the order of their first writes, and ends the
  // transaction. False at the first rename that fails, with its path and the errno text.
  bool Commit(std::string& failed_path, std::string& reason);
  std::size_t Files() const;

  // The active transaction, or null.
  static OutputTransaction* Active();
  // The name that path is written under now: its staged name inside the active transaction (the
  // first call for a path takes it into the transaction, and so_far is false then), path itself
  // outside one or inside a DirectWrites scope.
  static std::string WrittenName(const std::string& path, bool* so_far = nullptr);

  // While one lives on a thread, files of that thread are written under their own names at once:
  // exchange files that another program reads during the run.
  class DirectWrites {
   public:
    DirectWrites();
    ~DirectWrites();
    DirectWrites(const DirectWrites&) = delete;
    DirectWrites& operator=(const DirectWrites&) = delete;
  };

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
  std::unordered_set<std::string> known_;
};
