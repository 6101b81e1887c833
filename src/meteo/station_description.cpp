#include "meteo/station_description.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/model_object.h"
#include "framework/text_file_reading.h"
#include "framework/text_layout_hint.h"
#include "framework/text_tools.h"
#include "meteo/ctrl_c_ignored.h"
#include "meteo/input_text_fields.h"

namespace {

// Values of the stations 1..n of header line line_number (2 to 4) into values. Returns how many
// numbers the line holds after its heading fields (the stations it describes).
int ReadHeaderValues(DiagnosticsLog& log, std::FILE* file, const std::string& file_name, int line_number,
                     int additional_columns, int n, std::vector<double>& values) {
  std::string line;
  const bool read = ReadTextLine(file, line);
  const std::vector<std::string_view> fields = SplitFields(line);
  const std::size_t needed = static_cast<std::size_t>(4 + additional_columns) + static_cast<std::size_t>(n);
  if (!read || fields.size() < needed) {
    log << "FATAL: error reading station description from " << file_name << ": line " << line_number << " holds "
        << static_cast<long>(fields.size()) << " fields, " << static_cast<long>(needed) << " expected (4 + "
        << additional_columns << " heading fields and " << n << " stations)"
        << "[end-entry]";
    throw 49;
  }
  values.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (int k = 1; k <= n; ++k) {
    const std::string_view field = fields[static_cast<std::size_t>(3 + additional_columns + k)];
    // "1420,5" would be read as 1420 and the station moved.
    if (DecimalCommaIn(std::string(field)) != std::string::npos) {
      log << "FATAL: line " << line_number << " of " << file_name << ", station " << k << ": \"" << std::string(field)
          << "\" is a number with a decimal comma; write it with a decimal point"
          << "[end-entry]";
      throw 49;
    }
    double v = 0;
    values[k] = ParseLeadingNumber(fields[static_cast<std::size_t>(3 + additional_columns + k)], v) ? v : 0.0;
    if (!std::isfinite(values[k])) {
      log << "FATAL: error reading station description from " << file_name << ": line " << line_number
          << " holds " << values[k] << " for station " << k << ", which is no finite number"
          << "[end-entry]";
      throw 49;
    }
  }
  int numbers = 0;
  for (std::size_t k = static_cast<std::size_t>(4 + additional_columns); k < fields.size(); ++k, ++numbers) {
    double v = 0;
    if (!ParseLeadingNumber(fields[k], v)) break;
  }
  return numbers;
}

}  // namespace

StationDescription ReadStationDescription(DiagnosticsLog& log, const std::string& name, const std::string& file_name,
                                          int additional_columns) {
  CtrlCIgnored no_ctrl_c;
  log << "reading station description for " << name << " from " << file_name << " ..."
      << "[end-entry]";
  if (additional_columns < 0) {
    log << "FATAL: negative number of additional columns (" << additional_columns << ") for " << file_name
        << " in interpolation of " << name << "[end-entry]";
    throw 49;
  }
  const int heading_fields = 4 + additional_columns;

  StationDescription d;
  {
    FilePtr file(std::fopen(file_name.c_str(), "r"));
    if (!file) {
      log << "FATAL: \nerror opening " << file_name << OpenFailureReason(file_name, errno) << "[end-entry]";
      throw 49;
    }
    std::string line;
    SkipByteOrderMark(file.get());
    ReadTextLine(file.get(), line);  // line 1: free text
    line.clear();
    ReadTextLine(file.get(), line);
    const std::vector<std::string_view> fields = SplitFields(line);
    for (std::size_t k = static_cast<std::size_t>(heading_fields); k < fields.size(); ++k) {
      double v = 0;
      if (!ParseLeadingNumber(fields[k], v)) break;
      ++d.stationCount;
    }
  }
  log << " (" << d.stationCount << ") Stationen "
      << "[end-entry]";
  if (d.stationCount < 1) {
    const std::string layout = TextLayoutHint(file_name);
    log << "FATAL: no station in " << file_name << " for " << name << ": line 2 holds no number after its "
        << heading_fields << " heading fields" << ListSeparatorNote(file_name, 2)
        << (layout.empty() ? "" : "." + layout) << "[end-entry]";
    throw 49;
  }

  FilePtr file(std::fopen(file_name.c_str(), "r"));
  if (!file) {
    log << "FATAL: error opening file " << file_name << "[end-entry]";
    throw 49;
  }
  std::string line;
  SkipByteOrderMark(file.get());
  ReadTextLine(file.get(), line);
  ReadHeaderValues(log, file.get(), file_name, 2, heading_fields - 4, d.stationCount, d.stationAltitude);
  const int x_count = ReadHeaderValues(log, file.get(), file_name, 3, heading_fields - 4, d.stationCount, d.stationX);
  const int y_count = ReadHeaderValues(log, file.get(), file_name, 4, heading_fields - 4, d.stationCount, d.stationY);
  // The stations are counted in the altitude line: one value short there would drop the last
  // station (and shift no other) without a word.
  if (std::max(x_count, y_count) > d.stationCount) {
    const bool x_longer = x_count >= y_count;
    log << "FATAL: line 2 of " << file_name << " (the station altitudes) holds " << d.stationCount
        << (d.stationCount == 1 ? " value" : " values") << ", line " << (x_longer ? 3 : 4) << " ("
        << (x_longer ? "x" : "y") << " coordinates) holds " << std::max(x_count, y_count)
        << ": every header line holds one value per station; an altitude is missing in line 2" << "[end-entry]";
    throw 49;
  }
  if (std::fclose(file.release()) != 0) {
    log << "FATAL: error closing " << file_name << "[end-entry]";
    throw 50;
  }
  return d;
}

std::vector<std::string> ReadStationNames(const std::string& file_name, int additional_columns, int count) {
  std::ifstream in(file_name);
  std::string line;
  for (int k = 0; k < 5 && std::getline(in, line); ++k) {
  }
  if (!in) return {};
  std::istringstream words(line);
  std::vector<std::string> all;
  for (std::string w; words >> w;) all.push_back(w);
  const std::size_t skip = 4 + static_cast<std::size_t>(std::max(additional_columns, 0));
  if (all.size() != skip + static_cast<std::size_t>(count)) return {};
  return std::vector<std::string>(all.begin() + static_cast<long>(skip), all.end());
}
