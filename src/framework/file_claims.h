#pragma once

#include <string>

class DiagnosticsLog;

// The files one run's set-up claims: every output under the name it writes, and every file the
// run reads (control file, grids, station, observed and table files). A file is known by the
// device and inode of its folder and its own name, so that one folder under two names (a link, a
// mount) is one folder; a folder that does not exist yet is known by its resolved name. Two
// outputs of one file, or an output of a file the run reads, stop the set-up with code 17 naming
// both before anything is written. A grid's dated and period names ("x_YYMM.sum") and the names of
// the periodic grids it reads ("x_YYYYMMDDHH") are patterns that every name they can take meets
// ("x_0001.sum"). Set-up runs on one thread.
class FileClaims {
 public:
  static constexpr int kConflictCode = 17;

  // Starts (on) or ends (off) gathering one run's claims; both forget the claims before.
  static void Gather(bool on);
  static bool Gathering();

  // The claim of path, the file written for the output name of section (without brackets) of the
  // control file at control_file (whose lines the messages name). Claims
  // of one non-empty owner ("grid 12") are one output whatever their names; one name claimed again
  // by its section is one output unless a later line of that section names it too. Code 17 with a
  // FATAL entry when another output or an input claimed the file, or when something other than a
  // regular file (a FIFO, a device, a folder) stands at path.
  static void ClaimOutput(const std::string& path, const std::string& name, const std::string& section,
                          const std::string& owner, const std::string& control_file, DiagnosticsLog& log);
  // The claim of path, a file the run reads under the name of section (empty for the control
  // file itself), for owner (a grid entry, whose own output of the file is no conflict: a state
  // grid read and written again; empty: none). Code 17 with a FATAL entry when another output
  // claimed it.
  static void ClaimInput(const std::string& path, const std::string& name, const std::string& section,
                         const std::string& owner, const std::string& control_file, DiagnosticsLog& log);
  // Forgets the claims of owner.
  static void Forget(const std::string& owner);

  // Whether name (a file name without folder) is one that the pattern (a grid's dated or period
  // name, "x_YYMM.sum") can take; false when pattern is no such name.
  static bool PatternMeets(const std::string& pattern, const std::string& name);

  // The first line after line after of section [section] of the control file at control_file that
  // holds name as a word of its own; 0 when none.
  static long LineOfName(const std::string& control_file, const std::string& section, const std::string& name,
                         long after = 0);
  // Line line of the control file as its user knows it ("line 57 of control.ini"); empty for 0.
  static std::string PlaceOfLine(const std::string& control_file, long line);
};
