#include "framework/input_places.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "framework/grid_store.h"
#include "framework/original_line_numbers.h"

std::string ControlFilePlace(std::FILE* file, const std::string& path) {
  if (!file) return "";
  const long position = std::ftell(file);
  if (position < 0) return "";
  const std::string name = OriginalLineNumbers::FileOf(path);
  std::rewind(file);
  long line = 1;
  std::string text;
  for (long k = 0; k < position; ++k) {
    const int c = std::fgetc(file);
    if (c == EOF) break;
    if (c == '\n') {
      ++line;
      text.clear();
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  // The rest of the line the position stands in (a failed read stops behind the token it took).
  int c = std::fgetc(file);
  const bool at_end = c == EOF && text.empty();
  for (; c != EOF && c != '\n'; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  std::clearerr(file);
  std::fseek(file, position, SEEK_SET);
  if (at_end) return "the end of " + name;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return "line " + std::to_string(OriginalLineNumbers::Of(path, line)) + " of " + name + ": \"" + text + "\"";
}

std::string MissingSubbasinText(int code, const GridStore* store, const std::string& section, std::FILE* file,
                                const std::string& path) {
  static const std::string kZoneGrid = "zonegrid_soilmodel";
  const int index = store ? store->IndexOf(kZoneGrid) : 0;
  const std::string grid_file = index > 0 ? (*store)[index].FileName.value_or(kZoneGrid) : kZoneGrid;
  const std::string place = ControlFilePlace(file, path);
  return "error! there is no subbasin with code " + std::to_string(code) + " in the zone grid " + grid_file + " (" +
         kZoneGrid + "), but the subbasin codes of [" + section + "] name it" +
         (place.empty() ? std::string() : " at " + place) +
         ".\nList only the codes the zone grid holds (a subbasin merged into another is gone from the grid).";
}

std::string CodeListEndText(std::FILE* file, long first_code_end, int last_good_code, int largest_code,
                            const std::string& section, const std::string& path) {
  if (!file || first_code_end < 0) return "";
  const long position = std::ftell(file);
  if (position <= first_code_end) return "";
  std::fseek(file, first_code_end, SEEK_SET);
  bool line_end = false;
  for (long k = first_code_end; k < position && !line_end; ++k) line_end = std::fgetc(file) == '\n';
  std::clearerr(file);
  std::fseek(file, first_code_end, SEEK_SET);
  const std::string list_place = ControlFilePlace(file, path);
  std::fseek(file, position, SEEK_SET);
  if (!line_end) return "";
  return "error in control file, the subbasin codes of [" + section + "] at " + list_place + " end with code " +
         std::to_string(last_good_code) + ", not with the largest subbasin code " + std::to_string(largest_code) +
         " of the zone grid: the code list must end with the largest code, so the line after it was read as more "
         "codes (up to " + ControlFilePlace(file, path) + "). Add " + std::to_string(largest_code) +
         " with its values at the end of the list.";
}

std::string OpenFailureReason(const std::string& path, int error_number) {
  std::string text = " (" + std::string(std::strerror(error_number)) + ")";
  const std::filesystem::path name(path);
  if (path.empty() || name.is_absolute()) return text;
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return text;
  return text + "; relative names are taken from the working folder " + folder.string() +
         ", not from the folder of the control file: the path tried was " + (folder / name).lexically_normal().string();
}
