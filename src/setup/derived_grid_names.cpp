#include "setup/derived_grid_names.h"

#include "framework/output_file.h"

std::string DerivedFileName(const std::string& source, const std::string& suffix) {
  const std::size_t slash = source.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::string kept = OutputFile::NameFault(source).empty() ? source : source.substr(name_start);
  const std::size_t start = kept.size() - (source.size() - name_start);
  const std::size_t dot = kept.rfind('.');
  if (dot == std::string::npos || dot < start) return kept + suffix;
  return kept.substr(0, dot) + suffix;
}
