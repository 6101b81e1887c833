#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/diagnostics_log.h"

// A diagnostics log whose console text is kept for the test, with its XML file in a fresh
// directory that also takes the control files the test writes.
class SetupTestBench {
 public:
  explicit SetupTestBench(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() / ("flumo_setup_unit_" + name)) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    log_ = std::make_unique<DiagnosticsLog>((dir_ / "diag.xml").string(), DIAG_DEBUG, console_);
  }
  ~SetupTestBench() {
    log_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  DiagnosticsLog* Log() { return log_.get(); }
  std::string Console() const { return console_.str(); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return Path(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::filesystem::path dir_;
  std::ostringstream console_;
  std::unique_ptr<DiagnosticsLog> log_;
};

// Replaces the body of section header (up to the next empty line) in a control text.
inline std::string WithSection(std::string text, const std::string& header, const std::string& body) {
  const std::size_t at = text.find(header + "\n");
  if (at == std::string::npos) return text + "\n" + header + "\n" + body;
  const std::size_t start = at + header.size() + 1;
  std::size_t end = text.find("\n\n", start);
  end = end == std::string::npos ? text.size() : end + 1;
  return text.replace(start, end - start, body);
}

// Removes section header and its body.
inline std::string WithoutSection(std::string text, const std::string& header) {
  const std::size_t at = text.find(header + "\n");
  if (at == std::string::npos) return text;
  std::size_t end = text.find("\n\n", at);
  end = end == std::string::npos ? text.size() : end + 2;
  return text.erase(at, end - at);
}
