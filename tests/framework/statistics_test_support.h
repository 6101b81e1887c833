#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "temp_dir.h"
#include "framework/diagnostics_log.h"
#include "framework/zone_record.h"

namespace stats_test {

inline std::string Fixture(const std::string& name) { return std::string(FLUMO_FIXTURES) + "/statistics/" + name; }

inline int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Zone table of zones 3, 5 and 7 with area fractions 0.2, 0.3 and 0.5; entry 0 holds the
// domain area (km2), which no table shows.
inline std::vector<ZoneRecord> ThreeZones() {
  std::vector<ZoneRecord> z(4);
  z[0].area_fraction = 12.5;
  z[1].zone_code = 3;
  z[1].area_fraction = 0.2;
  z[2].zone_code = 5;
  z[2].area_fraction = 0.3;
  z[3].zone_code = 7;
  z[3].area_fraction = 0.5;
  for (auto& r : z) r.area_sum = r.cell_count = r.weight_sum = 99;  // stale sums, cleared by the writer
  return z;
}

// A fresh directory with a diagnostics log whose console copy is kept.
struct LogDir {
  explicit LogDir(const std::string& name)
      : dir(FreshDir(name)), log(std::make_unique<DiagnosticsLog>((dir / "diag.xml").string(), DIAG_DEBUG, console)) {}
  std::string Path(const std::string& file) const { return (dir / file).string(); }
  std::string Console() const { return console.str(); }

  std::filesystem::path dir;
  std::ostringstream console;
  std::unique_ptr<DiagnosticsLog> log;
};

}  // namespace stats_test
