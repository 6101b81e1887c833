#pragma once

#include <string>
#include <vector>

// Line numbers of the user's control file for the lines of its preprocessed copy, so that a
// message about a value names the line the user wrote, not the line of the copy (which lacks the
// comment and definition lines). Kept per copy path for the whole process.
class OriginalLineNumbers {
 public:
  // original[k - 1] is the user's line of line k of the copy at copy_path.
  static void Register(const std::string& copy_path, std::vector<long> original);
  // The user's line of line of the file at path; line itself for a file that is not a copy.
  static long Of(const std::string& path, long line);
  // The user's file of the file at path: the control file of a registered copy (its name without
  // the copy's ".$$$"), path itself otherwise.
  static std::string FileOf(const std::string& path);
};
