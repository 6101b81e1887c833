#pragma once

#include <string>

#include "framework/soil_type_record.h"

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
  void ParseLegacyEntry(const std::string& line, SoilTypeRecord& record) const;
  void ParseBlockEntry(const std::string& text, SoilTypeRecord& record) const;

 private:
  DiagnosticsLog* log_;
};
