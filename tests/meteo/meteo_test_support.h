#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "framework/diagnostics_log.h"
#include "temp_dir.h"
#include "code_of.h"

inline std::string MeteoFixture(const std::string& name) { return std::string(FLUMO_FIXTURES) + "/meteo/" + name; }

// A fresh directory per test with a diagnostics log whose console copy is kept.
class MeteoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("meteo_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = TestDir(name);
    log_ = std::make_unique<DiagnosticsLog>((dir_ / "diag.xml").string(), DIAG_DEBUG, console_);
  }
  void TearDown() override {
    log_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Writes text to a file of the test directory and returns its path.
  std::string Write(const std::string& name, const std::string& text) const {
    const auto path = dir_ / name;
    WriteFile(path, text);
    return path.string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Console() const { return console_.str(); }
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }
  // An entry of the level whose text (without prefix) begins with text.
  bool LoggedAtLevel(int level, const std::string& text) const {
    const std::string xml = ReadFile(dir_ / "diag.xml");
    const std::string line =
        "<line level=\"" + std::to_string(level) + "\" description= \"" + DiagnosticsLog::EscapeXml(text);
    return xml.find(line) != std::string::npos;
  }
  bool FatalLogged(const std::string& text) const { return LoggedAtLevel(DIAG_FATAL, text); }
  bool WarningLogged(const std::string& text) const { return LoggedAtLevel(DIAG_WARNING, text); }

  std::filesystem::path dir_;
  std::ostringstream console_;
  std::unique_ptr<DiagnosticsLog> log_;
};
