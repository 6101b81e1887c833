#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/staging_folder.h"

class DiagnosticsLog;

// The outputs of one run as one transaction. While it is active every output file is written into
// the staging folder ".flumo-staging" of its own folder, under a short name of the run's counter
// ("17.qg.tab", the output's name cut to fit), so that every name the file system takes for an
// output can be staged, and no output name can meet a staged one. Commit puts them over their
// names once the run has ended well:
//   1. every other staging folder of the commit is marked as its own, then the commit record
//      ("<output folder>/.flumo-staging/commit": every staged file and its target, relative to the
//      output folder) is written under a temporary name, synced and renamed into place;
//   2. every staged file is renamed over its target, in the order of the first writes;
//   3. the record and the empty staging folders are removed.
// A run that fails before the commit removes its staged files, so the folder holds the outputs of
// the earlier run as they were. A run killed before step 1 leaves staged files only, which the next
// run in the folder removes; killed during steps 1 to 3 it leaves the record, and the next run in
// the output folder completes it (Recover) before it writes anything, so that the new outputs stand
// whole. A rename that fails in step 2 stops the commit with everything left where it is: the
// record stays for the next run. Outside a transaction (unit tests of a single writer) files are
// written under their own names.
//
// Nothing outside the output folders is ever touched: a staging folder is used only when it is a
// folder of its own (never through a symbolic link, nor below a sub-folder of the output folder that
// is one), and it is held open with an exclusive flock for the whole run (StagingFolder), so that a
// run whose output folder lies inside another run's cannot empty what the other stages there. The
// staged files are made, checked, renamed and removed relative to the held folders, and each one is
// known by its identity (device and inode) from its creation on: one replaced by another file or a
// link stops the run instead of being put in place. A staging folder other than the output
// folder's own is marked as the commit's before the record is written, so that no later run empties
// it while the record of the cut commit stands. A record's entry is honoured only when its staged
// file lies in a staging folder below the record's output folder (or, for the tables the run writes
// into its working folder, in the staging folder this output folder keeps there, the folder named
// by its path from the output folder and found to be the working folder of this start) and its
// target beside that staging folder, with no "..", no "." and no symbolic link on
// the way; a record naming anything else is refused whole.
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
  // output folder ("output/", "" for the working folder), which holds the commit record;
  // control_folder the control file's folder, where the run writes a few tables of its own (the
  // water level-discharge tables): outputs there are named relative to it in the record.
  void Begin(const std::string& folder, const std::string& control_folder = "");

  // What a commit that stopped left: its failure and where each output stands.
  struct Failure {
    std::string target;        // the output whose rename failed
    std::string staged;        // its staged file
    std::string reason;        // the errno text
    std::size_t in_place = 0;  // outputs renamed before it
    std::size_t staged_left = 0;  // it and the later ones, still staged
    std::string record;           // the commit record that names them
    bool record_written = true;   // false: the record itself failed, nothing was renamed
    bool staged_missing = false;  // the staged file was gone or replaced before the record (reason says
                                  // which): nothing was renamed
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
  // their targets and the record removed, with an INFO entry saying how many it renamed. Code 26
  // with a FATAL entry, the record kept and nothing renamed: a staging folder that is a symbolic
  // link or no folder, a record that is no regular file or is damaged, an entry outside the output
  // folder (see above; an entry of the working folder's tables counts there, by its path from the
  // output folder, and so do an entry of the control file's folder and an absolute entry of the
  // earlier record forms when it lies inside the output folder), a staged file missing where the commit had not come
  // yet, a staging folder of this output folder that holds outputs of an enclosing folder's cut
  // commit (that folder's run must complete it first). A rename that fails is a FATAL entry naming the target, the reason, what is in place and where the rest
  // stands, code 26; the record stays. Nothing when there is no record.
  static void Recover(const std::string& folder, const std::string& control_folder, DiagnosticsLog& log);

  // True from the first write of a commit record to the end of its renames: a process that must
  // end lets the commit finish first (TerminationWatchdog).
  static bool CommitInProgress();
  // True once a commit of this process has put every output in place.
  static bool Committed();

  // The active transaction, or null.
  static OutputTransaction* Active();
  // The name that path is written under now: its staged name inside the active transaction (the
  // first call for a path takes it into the transaction, and so_far is false then), path itself
  // outside one or inside a DirectWrites scope. Empty when the staging folder of path's folder
  // cannot be used (a symbolic link or a file at its name, held by another run, holding the record
  // of another run's cut commit), with the reason, which names that folder, in fault.
  static std::string WrittenName(const std::string& path, bool* so_far = nullptr, std::string* fault = nullptr);
  // The staged file of path has been made: the commit must find it, the same file (one gone or
  // replaced by then stops it).
  static void Created(const std::string& path);
  // Opens the staged file of path (named by WrittenName before) inside its held staging folder with
  // the open(2) flags (O_WRONLY or O_RDWR, perhaps O_APPEND; never O_TRUNC: truncate says so). The
  // first open of the run makes the file anew and keeps its identity; a later one opens only that
  // file, and one with truncate, once it found that file, makes it anew in its place (also when it
  // is gone) and keeps the new identity. -1 with the reason in reason.
  static int OpenStaged(const std::string& path, int flags, bool truncate, std::string& reason);
  // The folder (a descriptor) and the name in it that path is written under now, for files made
  // beside a staged one: the held staging folder and the staged name once WrittenName has taken
  // path in, else AT_FDCWD and path itself.
  static int StagedAt(const std::string& path, std::string& name);
  static bool WasCreated(const std::string& path);
  // The open file fd has been written up to its end now (its writer closes it): when it is a staged
  // file of the active transaction, the commit and a later open for appending refuse it shorter
  // than that (cut in place by another run or program, which keeps its identity).
  static void Wrote(int fd);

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
  struct Staged {
    std::string path;        // the staged file as the run names it
    std::size_t folder = 0;  // its staging folder in folders_
    std::string name;        // its name there
    bool created = false;
    StagingFolder::Identity identity;  // from its creation on
    long long written = -1;            // bytes, at the last close of its writer; -1: not known
  };
  std::string StagedNameOf(const std::string& path, std::size_t& folder, std::string& fault);
  bool TakeStagingFolder(const std::string& parent, std::size_t& index, std::string& fault);
  std::string StagingNameIn(const std::string& parent) const;
  void RemoveStaged();
  void LetStagingFoldersGo();
  void Forget();

  mutable std::mutex mutex_;
  std::string folder_;
  std::string control_folder_;
  // The staging folder's name in folders outside the output folder: of its own for each output
  // folder (".flumo-staging-<device>-<inode>"), so that runs with sibling output folders stage
  // their tables in the one working folder side by side.
  std::string foreign_name_;
  std::vector<std::string> targets_;
  std::unordered_map<std::string, Staged> staged_;        // target -> its staged file
  std::vector<std::unique_ptr<StagingFolder>> folders_;   // held, in the order of first use
  std::unordered_map<std::string, std::size_t> known_folders_;  // staging path -> index in folders_
  long counter_ = 0;
  bool keep_staged_ = false;  // a commit failed half-way: its record names the staged files
  // The output folder as taken at Begin: it and its sub-folders are opened through it, so that a
  // folder renamed away during the run keeps every output and a new one at the name gets none.
  int folder_fd_ = -1;
};
