#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "framework/diagnostics_log.h"

// A diagnostics log whose console copy (entries without level prefix and end marker) is kept for
// the test, with its XML file in the temporary directory under the test's name.
struct LogCapture {
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;

  LogCapture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("flumo_") + info->test_suite_name() + "_" + info->name() + ".xml";
    for (char& c : name)
      if (c == '/') c = '_';
    log =
        std::make_unique<DiagnosticsLog>((std::filesystem::temp_directory_path() / name).string(), DIAG_DEBUG, console);
  }
  std::string Text() const { return console.str(); }
};

// The int code that f throws, 0 when it throws none.
template <typename F>
int CodeThrown(F&& f) {
  try {
    f();
  } catch (int code) {
    return code;
  }
  return 0;
}
