#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// Removes the directories the tests of a test program made once the program has run them all
// without a failure; after a failure they all stay for a look. Some tests share a directory that
// an earlier test of the program filled (a run made once), so none goes before the end. Each build
// checked out elsewhere (every clean clone) keys its directories anew: without this every run of
// the suite left thousands of them in the system's temporary folder.
class TestDirCleaner : public ::testing::EmptyTestEventListener {
 public:
  static void Track(const std::filesystem::path& dir) {
    // The runner owns and deletes its listeners.
    static TestDirCleaner* const cleaner = [] {
      auto* made = new TestDirCleaner;
      ::testing::UnitTest::GetInstance()->listeners().Append(made);
      return made;
    }();
    cleaner->dirs_.push_back(dir);
  }

  void OnTestProgramEnd(const ::testing::UnitTest& tests) override {
    if (tests.Failed()) return;
    for (const std::filesystem::path& dir : dirs_) {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  }

 private:
  std::vector<std::filesystem::path> dirs_;
};

// A fresh, empty directory for one test. Its name is keyed to the build (the program path) and to
// the running test, so the normal and the sanitizer build, other checkouts, and the test programs
// that ctest runs side by side never share one.
inline std::filesystem::path TestDir(const std::string& name) {
  std::string owner = FLUMO_EXE;
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
    owner += std::string("|") + info->test_suite_name() + "." + info->name();
  const std::string key = std::to_string(std::hash<std::string>{}(owner) % 1000000007);
  const std::filesystem::path relative = "flumo_test_" + key + "_" + name;
  auto dir = std::filesystem::temp_directory_path() / relative;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // A directory made outside a test has no test in its key: other test programs may share it.
  if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
    // A name with a slash (a parameterised test's) makes the directory below one of its own.
    TestDirCleaner::Track(std::filesystem::temp_directory_path() / *relative.begin());
  }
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

// Replaces the first from by to in dir/file; a missing from fails the running test.
inline void Edit(const std::filesystem::path& dir, const std::string& file, const std::string& from,
                 const std::string& to) {
  WriteFile(dir / file, Replaced(ReadFile(dir / file), from, to));
}

// Control text with lines appended to its [standard_grids] section and the section's count raised
// to match, whatever the count was; a text without the section fails the running test.
inline std::string WithStandardGrids(std::string text, const std::string& lines) {
  const std::string head = "[standard_grids]\n";
  const std::size_t at = text.find(head);
  EXPECT_NE(at, std::string::npos) << head;
  if (at == std::string::npos) return text;
  const std::size_t count_at = at + head.size();
  const std::size_t count_end = text.find('\n', count_at);
  const int count = std::stoi(text.substr(count_at, count_end - count_at));
  int added = 0;
  for (char c : lines) added += c == '\n';
  text.replace(count_at, count_end - count_at, std::to_string(count + added));
  text.insert(text.find('\n', count_at) + 1, lines);
  return text;
}
