#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "framework/flow_time_zones.h"
#include "framework/submodel_arrays.h"
#include "framework/zone_record.h"

class DiagnosticsLog;
class StorageContentFile;

// The section "[unsatzon_model]" of the storage content file: the subbasin parameters that must
// agree between the run that wrote it and the run that reads it, and the state of runoff
// concentration (flow-time zones and the outflows of the two linear storages per tracer and
// subbasin). It refers to the arrays of the unsaturated zone; per-subbasin arrays run 1..N.
class UnsatzonStorageSection {
 public:
  static constexpr const char* kSectionWord = "unsatzon_model";

  int subbasins = 0;
  const std::vector<ZoneRecord>* zones = nullptr;  // zone codes, 1..N
  const std::vector<double>* kelsqd = nullptr;     // minutes
  const std::vector<double>* kelsqi = nullptr;     // minutes
  const std::vector<double>* drainage_density = nullptr;
  const std::vector<double>* kelsqlat = nullptr;   // inverse recession constant of baseflow
  const std::vector<double>* q0 = nullptr;         // maximum baseflow
  const std::vector<double>* snow_runoff_fraction = nullptr;
  int tracers = 0;
  const std::vector<double>* maxzeit = nullptr;  // zones per subbasin
  FlowTimeZoneArray* qd_zones = nullptr;
  FlowTimeZoneArray* qi_zones = nullptr;
  PerTracerArray* qdd = nullptr;  // outflow of the direct-runoff storage, mm
  PerTracerArray* qii = nullptr;  // outflow of the interflow storage, mm

  // Writes the whole section, from "[unsatzon_model]" to its closing empty line.
  void Write(std::FILE* file) const;
  // Reads the section from the line after its header. A value that disagrees with this run, or a
  // number that cannot be read, logs the mismatch and throws code 71; what was read before stays.
  void Read(StorageContentFile& file, DiagnosticsLog& log) const;

 private:
  // Next number compared with the value of this run (StorageContentFile::Disagrees).
  void ReadValue(StorageContentFile& file, DiagnosticsLog& log, double control, const std::string& label) const;
  static double ReadNumber(StorageContentFile& file, DiagnosticsLog& log, const std::string& label);
  static int ReadInteger(StorageContentFile& file, DiagnosticsLog& log, const std::string& label);
};
