#pragma once

#include <string>
#include <vector>

// What the program entry takes from its arguments.
struct CommandLine {
  std::string diag_file;        // empty: the log's default name
  int diag_level = 4;           // 0 FATAL .. 4 DEBUG
  std::vector<int> control_files;  // argument positions, in command-line order
  bool help = false;               // "-h" or "--help"
  bool version = false;            // "--version"
  // Arguments that begin with '-' and are none of the options above (nor contain a dump option),
  // in command-line order: a usage error, never a control file.
  std::vector<std::string> unknown_options;
};

// "-diaglevel:" and "-diagfile:" at the start of an argument (a later one replaces an earlier
// one); "-h", "--help" and "--version" as whole arguments; an argument that contains one of
// "-dumpmode", "-closeAfterDump", "-repairAfterDump" is skipped; any other argument that begins
// with '-' is an unknown option ("-v", "--foo", "-DIAGFILE:x"), and the rest are control files (a
// control file whose name begins with '-' is named "./-name").
CommandLine ParseCommandLine(int argc, char** argv);
