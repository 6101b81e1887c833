#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

// Runs the built flumo program in a fresh working directory and collects what it left behind.
struct FlumoRun {
  int exit_status = -1;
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

// Runs "flumo <args>" in dir with stdin from input (may be empty) and returns status and console.
inline FlumoRun RunFlumo(const std::filesystem::path& dir, const std::string& args, const std::string& input = "") {
  FlumoRun r;
  r.dir = dir;
  const std::string in_file = (dir / ".stdin").string();
  {
    std::ofstream(in_file) << input;
  }
  const std::string cmd = "cd '" + dir.string() + "' && '" FLUMO_EXE "' " + args + " < '" + in_file + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.console.append(buf.data(), n);
  const int status = pclose(pipe);
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
