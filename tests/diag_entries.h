// What end-to-end tests read of a finished run: the diagnostics entries of one level, the run
// itself on two threads, a stop at set-up, and the line of an input that a message names.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "diag_xml.h"
#include "e2e_support.h"
#include "framework/diagnostics_log.h"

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

// How many entries of a level hold part (as the message reads: escaped here as the file holds it).
inline long EntriesHolding(const FlumoRun& run, int level, const std::string& part) {
  const std::vector<std::string> entries = EntriesOfLevel(run, level);
  const std::string escaped = DiagnosticsLog::EscapeXml(part);
  return std::count_if(entries.begin(), entries.end(),
                       [&](const std::string& e) { return e.find(escaped) != std::string::npos; });
}

// Runs flumo on control.ini with two threads: the cell loops run in parallel, and idle threads of a
// busy machine do not spin away the time of the serial parts.
inline FlumoRun RunTwoThreads(const std::filesystem::path& dir) {
  const ScopedEnv env{{"OMP_NUM_THREADS", "2"}};
  return RunFlumo(dir, "control.ini");
}

// A run that stopped at set-up: exit code `code`, the first FATAL entry holding every one of
// `parts`, and no step computed (no routed discharge in dir's output folder).
inline void ExpectStoppedAtSetUp(const FlumoRun& run, const std::filesystem::path& dir, int code,
                                 const std::vector<std::string>& parts) {
  EXPECT_EQ(run.exit_status, code) << run.console;
  const std::vector<std::string> fatal = EntriesOfLevel(run, 0);
  ASSERT_FALSE(fatal.empty()) << run.console;
  for (const std::string& part : parts) {
    EXPECT_NE(fatal.front().find(DiagnosticsLog::EscapeXml(part)), std::string::npos) << part << "\n" << fatal.front();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "output" / "routed_discharge.tab")) << "stopped at set-up";
}

// Line number, from 1, of the first line of text that holds part.
inline int LineOf(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  EXPECT_NE(at, std::string::npos) << part;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}
