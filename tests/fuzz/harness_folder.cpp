#include "harness_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace fuzz_entry {

namespace fs = std::filesystem;

HarnessFolder::HarnessFolder(const std::string& reader)
    : previous_(fs::current_path()),
      dir_(fs::temp_directory_path() / ("flumo_fuzz_" + std::to_string(getpid()) + "_" + reader + ".d")) {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
  fs::create_directories(dir_);
  fs::current_path(dir_);
}

HarnessFolder::~HarnessFolder() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
  fs::remove_all(dir_, ignored);
}

void HarnessFolder::Write(const std::string& name, const std::string& text) const {
  std::ofstream(dir_ / FolderFileName(name), std::ios::binary) << text;
}

std::vector<InputFile> SplitInput(const std::string& text, const std::string& first_name) {
  static const std::string kMark = "=== ";
  std::vector<InputFile> files{{first_name, ""}};
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    if (line.compare(0, kMark.size(), kMark) == 0) {
      std::string name = line.substr(kMark.size());
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
      files.push_back({FolderFileName(name), ""});
    } else {
      files.back().text += line;
    }
    at = end;
  }
  return files;
}

std::string FolderFileName(const std::string& name) {
  std::string safe;
  for (const char c : name) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    safe.push_back(plain ? c : '_');
  }
  if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');
  return safe.substr(0, 100);
}

std::string WithoutPaths(std::string text) {
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace fuzz_entry
