#pragma once

#include <string>
#include <vector>

class DiagnosticsLog;

// Lines 2 to 4 of a station file or grid list: after 4 + A heading fields, the altitude (m), x
// and y (grid units) of every station. Arrays are indexed 1..stationCount (entry 0 unused).
struct StationDescription {
  int stationCount = 0;
  std::vector<double> stationAltitude;
  std::vector<double> stationX;
  std::vector<double> stationY;
};

// Reads the header of a station file or grid list for the interpolator name. The station count
// is the number of fields of line 2 after the first 4 + additional_columns that begin with a
// number, up to the first that does not; a field of lines 2 to 4 that is no number gives 0.
// Codes: 49 the file cannot be opened, a header line holds too few fields, there is no station or
// additional_columns is negative; 50 the file cannot be closed.
StationDescription ReadStationDescription(DiagnosticsLog& log, const std::string& name, const std::string& file_name,
                                          int additional_columns);

// The station names of line 5 of a station file (after the date and additional fields), stations
// 1..count at 0..count-1; none when the line does not hold one word per station.
std::vector<std::string> ReadStationNames(const std::string& file_name, int additional_columns, int count);
