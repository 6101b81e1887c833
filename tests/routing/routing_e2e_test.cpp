#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace routing_e2e_test {

namespace {

namespace fs = std::filesystem;

// The run of every submodel switched off (tests/fixtures/run/all_off.ini) with the discharge
// routing switched on over the domain grids (zones 7, 3, 5): without the unsaturated zone there
// are neither subbasins nor runoff to route, and the run stops at set-up with code 43 before any
// table is written.
TEST(RoutingEndToEnd, RoutingWithoutTheUnsaturatedZoneStopsAtSetUp) {
  std::string control = ReadFile(fs::path(FLUMO_FIXTURES) / "run" / "all_off.ini");
  const std::string off = "[routing_model]\n0\n60\n";
  const std::size_t at = control.find(off);
  ASSERT_NE(at, std::string::npos);
  control.replace(at, off.size(), ReadFile(fs::path(FLUMO_FIXTURES) / "routing" / "e2e_routing_section.txt"));
  const fs::path dir = FreshDir("routing_e2e_no_unsatzon");
  CopyFixture("domain/grids", dir);
  WriteFile(dir / "control.ini", control);

  const FlumoRun r = RunFlumo(dir, "control.ini");
  EXPECT_EQ(r.exit_status, 43) << r.console;
  EXPECT_NE(r.File("Flumo_Diag.xml")
                .find("<line level=\"0\" description= \"No valid discharges for discharge routing!"),
            std::string::npos)
      << r.File("Flumo_Diag.xml");
  EXPECT_EQ(r.console.find("number inbetween areas"), std::string::npos) << "no description was read";
  EXPECT_FALSE(r.Has("wq_table.003"));
}

}  // namespace

}  // namespace routing_e2e_test
