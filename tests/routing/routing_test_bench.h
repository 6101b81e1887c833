#pragma once

#include <memory>
#include <string>

#include "component_world.h"
#include "framework/log_capture.h"
#include "routing/discharge_routing_model.h"
#include "temp_dir.h"

// The pieces of a control file for the discharge routing: "[output_interval]" (routed discharge in
// mm), "[routing_model]" from its lines, and "[lake_model]" after it.
struct RoutingSection {
  std::string flow_control = "1";
  std::string line3 = "1 1000 4 4";
  std::string stat = "routed.tab 1000";
  std::string observed = "none.txt";
  std::string gauges = "0";  // the count line and the pair lines
  std::string offset = "0";
  std::string descriptions;  // lines with their newlines
  std::string after = "\n[lake_model]\n0\n";

  std::string Text() const {
    return "[output_interval]\n1\n0\n0\n0\n\n[routing_model]\n" + flow_control + "\n60\n" + line3 + "\n" + stat + "\n" +
           observed + "\n" + gauges + "\n" + offset + "\n" + descriptions + after;
  }
};

// Channel values of one element, after its code.
inline const std::string kValues =
    ": kh = 2, kv = 5, Bh = 3, Bv = 20, Th = 0.5, Mh = 25, Mv = 15, I = 0.002, L = 3000, AE = 20\n";

// The discharge routing over the three-zone world (zones 7, 3, 5 with 2, 3 and 2 cells of the
// 0.07 km2 domain), built in a fresh working directory from a control text.
class RoutingBench {
 public:
  explicit RoutingBench(const std::string& name) : cwd_("routing_" + name) {}

  // Writes the control file and builds the routing; returns the code of the failure, 0 on success.
  int Build(const std::string& control, const RankedZones* zones = nullptr, int read_mode = 0) {
    WriteFile("control.ini", control);
    int code = -1;
    try {
      routing = std::make_unique<abflussmodellklasse>(code, capture.log.get(), &world.registry, 200, "routing_model",
                                                      "control.ini", &world.store, world.settings, 0, nullptr,
                                                      zones ? *zones : Zones(), 0, nullptr, read_mode);
    } catch (int thrown) {
      return thrown;
    }
    return code;
  }
  int Build(const RoutingSection& section) { return Build(section.Text()); }

  RankedZones Zones() { return RankedZones{&world.zone_grid, world.zones, world.code_map, 3, 7}; }
  bool Logged(const std::string& text) const { return capture.Text().find(text) != std::string::npos; }
  const std::filesystem::path& Dir() const { return cwd_.Dir(); }

  ScopedTestCwd cwd_;
  LogCapture capture;
  ComponentWorld world;
  std::unique_ptr<abflussmodellklasse> routing;
};
