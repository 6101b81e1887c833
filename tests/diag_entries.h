// What end-to-end tests read of a finished run: the diagnostics entries of one level, and the run
// itself on two threads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diag_xml.h"
#include "e2e_support.h"

// Descriptions of the entries of a level (0 FATAL, 2 WARNING, 3 INFO) in the diagnostics file,
// which must be well-formed.
inline std::vector<std::string> EntriesOfLevel(const FlumoRun& run, int level) {
  std::vector<DiagLine> lines;
  EXPECT_EQ(ParseDiagXml(run.File("Flumo_Diag.xml"), lines), "");
  std::vector<std::string> found;
  for (const DiagLine& l : lines) {
    if (l.level == level) found.push_back(l.description);
  }
  return found;
}

// Runs flumo on control.ini with two threads: the cell loops run in parallel, and idle threads of a
// busy machine do not spin away the time of the serial parts.
inline FlumoRun RunTwoThreads(const std::filesystem::path& dir) {
  const ScopedEnv env{{"OMP_NUM_THREADS", "2"}};
  return RunFlumo(dir, "control.ini");
}
