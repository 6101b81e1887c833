#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// A fresh, empty directory for one test. Its name is keyed to the build (the program path) and to
// the running test, so the normal and the sanitizer build, other checkouts, and the test programs
// that ctest runs side by side never share one.
inline std::filesystem::path TestDir(const std::string& name) {
  std::string owner = FLUMO_EXE;
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    owner += std::string("|") + info->test_suite_name() + "." + info->name();
  const std::string key = std::to_string(std::hash<std::string>{}(owner) % 1000000007);
  auto dir = std::filesystem::temp_directory_path() / ("flumo_test_" + key + "_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Makes a fresh test directory the working directory for its lifetime.
class ScopedTestCwd {
 public:
  explicit ScopedTestCwd(const std::string& name) : old_(std::filesystem::current_path()), dir_(TestDir(name)) {
    std::filesystem::current_path(dir_);
  }
  ~ScopedTestCwd() { std::filesystem::current_path(old_); }
  ScopedTestCwd(const ScopedTestCwd&) = delete;
  ScopedTestCwd& operator=(const ScopedTestCwd&) = delete;
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path dir_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// text with the first occurrence of from replaced by to; a missing from fails the running test.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
