#include "main/command_line.h"

#include <cstring>

namespace {
int LevelFromText(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (text == "FATAL") return 0;
  if (text == "ERROR") return 1;
  if (text == "WARNING") return 2;
  if (text == "INFO") return 3;
  return 4;
}
}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  for (int p = 1; p < argc; ++p) {
    const std::string arg = argv[p];
    if (arg.compare(0, 11, "-diaglevel:") == 0) {
      cl.diag_level = LevelFromText(arg.substr(11));
      continue;
    }
    if (arg.compare(0, 10, "-diagfile:") == 0) {
      cl.diag_file = arg.substr(10);
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      cl.help = true;
      continue;
    }
    if (arg == "--version") {
      cl.version = true;
      continue;
    }
    // Every occurrence of an option is skipped, not only the last one.
    if (arg.find("-dumpmode") != std::string::npos || arg.find("-closeAfterDump") != std::string::npos ||
        arg.find("-repairAfterDump") != std::string::npos)
      continue;
    if (arg.size() > 1 && arg[0] == '-') {
      cl.unknown_options.push_back(arg);
      continue;
    }
    cl.control_files.push_back(p);
  }
  return cl;
}
