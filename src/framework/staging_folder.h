#pragma once

#include <sys/types.h>

#include <string>

// One ".flumo-staging" folder as a run holds it: the folder it stands in and the staging folder
// itself, both kept open, the staging folder under an exclusive flock for the whole run. Every
// file of it is made, renamed and removed relative to these descriptors (openat, renameat,
// unlinkat), so that what was checked when the folder was taken is what is used: a staging folder
// swapped for a link or another folder meanwhile changes nothing the run does.
//
// A staging folder that is not the output folder's own (a sub-folder's, or the working folder's
// for the water level-discharge tables) gets an owner mark when a commit is about to begin: the
// file "commit-of" names the commit record, relative to the staging folder. While that record
// stands the folder belongs to the cut commit, and no other run may empty it.
class StagingFolder {
 public:
  // Which file a staged file is: its device and inode, and its birth time and generation number
  // where the file system keeps them (an inode number is handed at once to a file made after one
  // removed; the birth time alone is as coarse as the kernel's clock tick).
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    long long born_s = 0;
    unsigned born_ns = 0;
    unsigned generation = 0;
    bool operator==(const Identity&) const = default;
  };
  // The identity of the regular file name in the folder dir_fd, or of the open file fd (name
  // empty); false when it is missing or no regular file (a link is not followed).
  static bool IdentityOf(int dir_fd, const std::string& name, Identity& identity);

  static constexpr const char* kName = ".flumo-staging";
  static constexpr const char* kOwnerMark = "commit-of";

  StagingFolder() = default;
  ~StagingFolder() { Close(); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Opens the staging folder name (kName, or a name of its own for the folders outside the output
  // folder) of folder ("output/grids/", "" for the working folder), making it when create, without
  // following a link at its name, and takes its lock. False with the reason (naming the folder) in
  // fault: no folder of its own at the name, held by another run, missing. With folder_fd (open,
  // taken over and closed here) the staging folder is made and opened in that folder as opened,
  // not in what folder names by now.
  bool Take(const std::string& folder, const std::string& name, bool create, std::string& fault, int folder_fd = -1);
  // Whether name is a staging folder's: kName, or kName, '-' and more.
  static bool IsStagingName(const std::string& name);
  void Close();
  bool Held() const { return fd_ >= 0; }

  const std::string& Path() const { return path_; }  // "output/grids/.flumo-staging"
  const std::string& Name() const { return name_; }  // ".flumo-staging"
  int Fd() const { return fd_; }
  int ParentFd() const { return parent_fd_; }
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }

  // The output folder whose cut commit owns this folder (as shown to the user), or empty when no
  // owner mark stands or the record it names is gone (the commit was completed or given up).
  std::string Owner() const;
  // Marks the folder as owned by the commit whose staging folder is owner (open): true when the
  // mark is on the disk.
  bool MarkOwner(const StagingFolder& owner) const;
  void RemoveOwnerMark() const;
  // Removes every entry the folder holds (what a killed run left), never following a link.
  void Empty() const;
  // Removes the staging folder from its folder when it is empty.
  void RemoveIfEmpty() const;

  // The path from the folder open as from_fd to the one open as to_fd, as the system resolves both
  // ("../out1", "grids", "." for the same one); empty when either cannot be told.
  static std::string PathBetween(int from_fd, int to_fd);
  // Why the name staging cannot serve as a staging folder (a link or a file stands there); empty
  // when it is a folder or nothing is there.
  static std::string NotAFolderOfItsOwn(const std::string& staging);
  // path as the run names its outputs: relative to the working folder when it lies inside it.
  static std::string Shown(const std::string& path);

 private:
  std::string path_;
  std::string name_;
  int fd_ = -1;
  int parent_fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};
