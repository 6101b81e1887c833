#include "framework/original_line_numbers.h"

#include <map>
#include <mutex>
#include <string_view>

namespace {

std::mutex& Guard() {
  static std::mutex guard;
  return guard;
}

std::map<std::string, std::vector<long>>& Maps() {
  static std::map<std::string, std::vector<long>> maps;
  return maps;
}

}  // namespace

void OriginalLineNumbers::Register(const std::string& copy_path, std::vector<long> original) {
  const std::lock_guard<std::mutex> lock(Guard());
  Maps()[copy_path] = std::move(original);
}

long OriginalLineNumbers::Of(const std::string& path, long line) {
  const std::lock_guard<std::mutex> lock(Guard());
  const auto found = Maps().find(path);
  if (found == Maps().end() || line < 1 || line > static_cast<long>(found->second.size())) return line;
  return found->second[static_cast<std::size_t>(line - 1)];
}

std::string OriginalLineNumbers::FileOf(const std::string& path) {
  static constexpr std::string_view kCopySuffix = ".$$$";
  {
    const std::lock_guard<std::mutex> lock(Guard());
    if (Maps().find(path) == Maps().end()) return path;
  }
  if (path.size() > kCopySuffix.size() && path.ends_with(kCopySuffix)) return path.substr(0, path.size() - kCopySuffix.size());
  return path;
}
