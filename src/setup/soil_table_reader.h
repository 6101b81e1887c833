#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "framework/soil_type_record.h"
#include "setup/soil_value_ranges.h"

class DiagnosticsLog;
class modelobject;

// Reads the section "[soil_table]" of a control file: the number of soils N on its first line,
// then N entries, each either a one-line entry or a "MultipleHorizons" block from "{" to "}".
// Every failure logs FATAL entries and throws an integer code: 17 for a missing section or
// count, 29 for a block entry, 30 for a one-line entry and for soils of different layer counts.
class SoilTableReader {
 public:
  explicit SoilTableReader(DiagnosticsLog* log) : log_(log) {}

  // Finds "[soil_table]" in the control file of owner (opened there when it is not yet open)
  // and returns the table of N+1 records; entry 0 holds N in its code.
  SoilTable ReadSoilTable(modelobject& owner) const;

  // Fill one record from a one-line entry (code 30) or from the text of a block entry (code 29).
  // A value outside its physical range fails the entry; a value that is only unusual is kept for
  // the one WARNING of the table (UnusualValues).
  void ParseLegacyEntry(const std::string& line, SoilTypeRecord& record) const;
  void ParseBlockEntry(const std::string& text, SoilTypeRecord& record) const;

  // What was unusual in the entries parsed so far, one text per soil type.
  const std::vector<std::string>& UnusualValues() const { return unusual_; }

 private:
  // Where the entry being parsed stands, to name it in messages: " ([soil_table], line N of
  // <file>: ...)", or empty when the entry was not read from a control file.
  std::string EntryPlace() const;
  // A value outside its range logs its FATAL entry and throws RangeRefusal: the entry's values
  // were read, so no summary entry says they could not be.
  void RequireValueRanges(const SoilTypeRecord& r, int horizon, const SoilHorizonValues& v) const;
  void RequireThicknesses(const SoilTypeRecord& r, const std::vector<double>& horizon_thickness_m) const;
  void RequireDepthRange(const SoilTypeRecord& r, const std::string& key, double depth_m,
                         double deepest_m = kDeepestSoilDepth_m, double column_depth_m = kDeepestColumn_m) const;
  void NoteUnusual(const SoilTypeRecord& r, double ksat_ms, double thickest_layer_m, double column_depth_m) const;

  DiagnosticsLog* log_;
  // The control file and the offset of the first line of the entry being parsed.
  mutable std::FILE* file_ = nullptr;
  mutable long entry_start_ = -1;
  mutable std::string path_;
  mutable std::vector<std::string> unusual_;
};
