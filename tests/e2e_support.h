#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

// Runs the built flumo program in a fresh working directory and collects what it left behind.
struct FlumoRun {
  int exit_status = -1;
  // Standard output and standard error as one stream, as a terminal shows them: FATAL, ERROR and
  // WARNING entries stand there with their prefix, the others without.
  std::string console;
  std::filesystem::path dir;

  std::string File(const std::string& name) const {
    std::ifstream in(dir / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Has(const std::string& name) const { return std::filesystem::exists(dir / name); }
};

// A fresh, empty directory under the temporary directory, of this build only.
inline std::filesystem::path FreshDir(const std::string& name) { return TestDir(name); }

// Copies a fixture file or folder into dir.
inline void CopyFixture(const std::string& fixture, const std::filesystem::path& dir) {
  const std::filesystem::path src = std::filesystem::path(FLUMO_FIXTURES) / fixture;
  std::filesystem::copy(src, dir / src.filename(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// Runs "flumo <args>" in dir with stdin from input (may be empty) and returns status and console
// (both output streams into one pipe). shell_prefix goes before the command in its shell (limits,
// traps: "ulimit -f 40; ").
inline FlumoRun RunFlumo(const std::filesystem::path& dir, const std::string& args, const std::string& input = "",
                         const std::string& shell_prefix = "") {
  FlumoRun r;
  r.dir = dir;
  const std::string in_file = (dir / ".stdin").string();
  {
    std::ofstream(in_file) << input;
  }
  const std::string cmd =
      "cd '" + dir.string() + "' && " + shell_prefix + "'" FLUMO_EXE "' " + args + " < '" + in_file + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.console.append(buf.data(), n);
  const int status = pclose(pipe);
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Sets environment variables for its lifetime; the program run inherits them.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Two threads that sleep when idle, for end-to-end runs that share the machine with other tests.
inline ScopedEnv QuietThreads() { return ScopedEnv{{"OMP_NUM_THREADS", "2"}, {"OMP_WAIT_POLICY", "passive"}}; }

// Replaces the first occurrence of from in text; a text without it fails the test.
inline void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The values of a statistics table: rows after its three header lines, without the four date fields.
inline std::vector<std::vector<double>> TableValues(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 3 && std::getline(in, line); ++k) {
  }
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    double skip;
    for (int d = 0; d < 4; ++d) fields >> skip;
    std::vector<double> values;
    for (double v; fields >> v;) values.push_back(v);
    rows.push_back(values);
  }
  return rows;
}

// The name of the folder a run stages its outputs in, beside them.
inline constexpr const char* kStagingFolderName = ".flumo-staging";

// Whether a path relative to an output folder lies in one of its staging folders.
inline bool InStagingFolder(const std::filesystem::path& relative) {
  for (const auto& part : relative) {
    if (part == kStagingFolderName) return true;
  }
  return false;
}

// The outputs below folder (relative path -> content), without the staging folders.
inline std::map<std::string, std::string> OutputsBelow(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::filesystem::path relative = std::filesystem::relative(e.path(), folder);
    if (e.is_regular_file() && !InStagingFolder(relative)) files[relative.string()] = ReadFile(e.path());
  }
  return files;
}
