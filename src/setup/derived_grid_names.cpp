#include "setup/derived_grid_names.h"

std::string DerivedFileName(const std::string& source, const std::string& suffix) {
  const std::size_t slash = source.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = source.rfind('.');
  if (dot == std::string::npos || dot < name_start) return source + suffix;
  return source.substr(0, dot) + suffix;
}
