#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class DiagnosticsLog;

// The outputs of one run as one transaction. While it is active every output file is written into
// the staging folder ".flumo-staging" of its own folder, under a short name of the run's counter
// ("17.qg.tab", the output's name cut to fit), so that every name the file system takes for an
// output can be staged, and no output name can meet a staged one. Commit puts them over their
// names once the run has ended well:
//   1. the commit record ("<output folder>/.flumo-staging/commit": every staged file and its
//      target) is written under a temporary name, synced and renamed into place;
//   2. every staged file is renamed over its target, in the order of the first writes;
//   3. the record and the empty staging folders are removed.
// A run that fails before the commit removes its staged files, so the folder holds the outputs of
// the earlier run as they were. A run killed before step 1 leaves staged files only, which the next
// run in the folder removes; killed during steps 1 to 3 it leaves the record, and the next run in
// the output folder completes it (Recover) before it writes anything, so that the new outputs stand
// whole. A rename that fails in step 2 stops the commit with everything left where it is: the
// record stays for the next run. Outside a transaction (unit tests of a single writer) files are
// written under their own names.
class OutputTransaction {
 public:
  static constexpr const char* kStagingFolder = ".flumo-staging";
  static constexpr const char* kRecordName = "commit";

  OutputTransaction() = default;
  // Ends the transaction if it is the active one and removes the staged files not committed
  // (nothing after a commit that failed half-way: its record names them).
  ~OutputTransaction();
  OutputTransaction(const OutputTransaction&) = delete;
  OutputTransaction& operator=(const OutputTransaction&) = delete;

  // Makes this the active transaction of the process (a run holds one at a time). folder is the
  // output folder ("output/", "" for the working folder), which holds the commit record.
  void Begin(const std::string& folder);

  // What a commit that stopped left: its failure and where each output stands.
  struct Failure {
    std::string target;        // the output whose rename failed
    std::string staged;        // its staged file
    std::string reason;        // the errno text
    std::size_t in_place = 0;  // outputs renamed before it
    std::size_t staged_left = 0;  // it and the later ones, still staged
    std::string record;        // the commit record that names them
    bool record_written = true;  // false: the record itself failed, nothing was renamed
  };
  // A path of the commit record (absolute) as the run names it: relative inside the working folder.
  static std::string Shown(const std::string& path);
  // Where the outputs of a failed commit stand, for its FATAL entry.
  static std::string DescribeFailure(const Failure& failure);
  // Puts every staged file over its own name (steps 1 to 3 above) and ends the transaction. False
  // at the first failure, with failure filled; nothing is removed then.
  bool Commit(Failure& failure);
  std::size_t Files() const;

  // Completes the commit a run in folder left unfinished (killed, or stopped by a failed rename),
  // before the run that now holds the folder writes anything: its staged files are renamed over
  // their targets and the record removed, with an INFO entry saying how many. A rename that fails
  // again is a FATAL entry naming the target, the reason, what is in place and where the rest
  // stands, code 26; the record stays. Nothing when there is no record.
  static void Recover(const std::string& folder, DiagnosticsLog& log);

  // True from the first write of a commit record to the end of its renames: a process that must
  // end lets the commit finish first (TerminationWatchdog).
  static bool CommitInProgress();
  // True once a commit of this process has put every output in place.
  static bool Committed();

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
  std::string StagedNameOf(const std::string& path);
  void RemoveStaged();

  mutable std::mutex mutex_;
  std::string folder_;
  std::vector<std::string> targets_;
  std::unordered_map<std::string, std::string> staged_;  // target -> staged file
  std::vector<std::string> staging_folders_;              // in the order of first use
  std::unordered_set<std::string> known_folders_;
  // The staging folders by device and inode: one folder may be named in several ways ("output/"
  // and "output/./" of a tracer's path), and only its first name may empty it.
  std::set<std::pair<std::uint64_t, std::uint64_t>> known_folder_ids_;
  long counter_ = 0;
  bool keep_staged_ = false;  // a commit failed half-way: its record names the staged files
};
