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
};

// "-diaglevel:" and "-diagfile:" at the start of an argument (a later one replaces an earlier
// one); "-h", "--help" and "--version" as whole arguments; every argument that is no option and
// contains none of "-dumpmode", "-closeAfterDump", "-repairAfterDump" is a control file.
CommandLine ParseCommandLine(int argc, char** argv);
