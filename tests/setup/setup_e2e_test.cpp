#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace setup_e2e_test {

namespace {

std::string FixtureText(const std::string& name) {
  std::ifstream in(std::filesystem::path(FLUMO_FIXTURES) / "setup" / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs flumo on the fixture under the name control.ini in a fresh directory.
FlumoRun RunFixture(const std::string& fixture, const std::string& dir_name) {
  const auto dir = FreshDir(dir_name);
  std::filesystem::copy_file(std::filesystem::path(FLUMO_FIXTURES) / "setup" / fixture, dir / "control.ini");
  // The fixture reads its grids from its initial-state directory.
  std::filesystem::create_directories(dir / "input/states");
  std::filesystem::copy(std::filesystem::path(FLUMO_FIXTURES) / "domain/grids", dir / "input/states/grids");
  // Its derived grids go beside the grids under its output prefix "output/thur_".
  std::filesystem::create_directories(dir / "output/thur_grids");
  return RunFlumo(dir, "control.ini");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(SetupEndToEnd, ExpandsTheControlFileAndBuildsTheRun) {
  const FlumoRun r = RunFixture("symbols.ini", "setup_symbols");
  ASSERT_EQ(r.exit_status, 0) << r.console;
  // The expanded copy stays next to the control file after the run.
  EXPECT_EQ(r.File("control.ini.$$$"), FixtureText("symbols_expected_copy.ini"));

  const std::vector<std::string> in_order = {"compiling symbols in control file control.ini",
                                             "content of symbol $basin is the same as symbol $river",
                                             "reading parameters for tracer 2 ...\ndone.",
                                             "end of initialization reached...",
                                             "reached end of simulation sucessfully",
                                             "deleting module tracer_ini",
                                             "deleting module defaults",
                                             "o.k.\n\ndeleting modules...",
                                             "exitcode 0"};
  std::size_t at = 0;
  for (const std::string& text : in_order) {
    const std::size_t found = r.console.find(text, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << text << "\n" << r.console;
    if (found != std::string::npos) at = found;
  }
  const std::string xml = r.File("Flumo_Diag.xml");
  EXPECT_TRUE(Contains(xml,
                       "<line level=\"2\" description= \";-- WARNING --;possible error in control file!;"
                       "content of symbol $basin is the same as symbol $river, ; (which is: thur).;"))
      << xml;
}

TEST(SetupEndToEnd, FailuresGiveTheirEntryAndExitCode) {
  struct Case {
    std::string fixture;  // empty: no control file at all
    int exit_code;
    std::string xml_line;
  };
  const std::vector<Case> cases = {
      {"", 28,
       "<line level=\"0\" description= \"error opening control.ini (No such file or directory); relative names are "
       "taken from the working folder "},
      {"missing_section.ini", 17,
       "<line level=\"0\" description= \"error in control file, [model_time]; (EOF)not found!\"/>"},
      {"bad_value.ini", 17,
       "<line level=\"0\" description= \"error in control file, geographic latitude; not found!\"/>"},
      {"undefined_symbol.ini", 17,
       "<line level=\"0\" description= \";--;possible error in control file!;undefined symbol at line 16:; "
       "DefaultOutputDirectory = $output;;;--;\"/>"},
  };
  for (const Case& c : cases) {
    const auto dir = FreshDir("setup_failure");
    if (!c.fixture.empty()) {
      std::filesystem::copy_file(std::filesystem::path(FLUMO_FIXTURES) / "setup" / c.fixture, dir / "control.ini");
    }
    const FlumoRun r = RunFlumo(dir, "control.ini");
    EXPECT_EQ(r.exit_status, c.exit_code) << c.fixture << "\n" << r.console;
    const std::string xml = r.File("Flumo_Diag.xml");
    EXPECT_TRUE(Contains(xml, c.xml_line)) << c.fixture << "\n" << xml;
    EXPECT_TRUE(Contains(xml, "exceptions in ModellApplication::init() caught!")) << c.fixture;
    EXPECT_TRUE(Contains(r.console, "Program aborted with exit code " + std::to_string(c.exit_code))) << c.fixture;
  }
}

TEST(SetupEndToEnd, DemoControlFileRuns) {
  const auto dir = FreshDir("setup_demo");
  const auto demo = std::filesystem::path(FLUMO_FIXTURES) / ".." / ".." / "examples" / "demo";
  std::filesystem::copy(demo, dir, std::filesystem::copy_options::recursive);
  const FlumoRun r = RunFlumo(dir, "control.ini");
  EXPECT_EQ(r.exit_status, 0) << r.console;
  EXPECT_TRUE(r.Has("control.ini.$$$"));
  EXPECT_TRUE(r.File("output/elevation.tab").starts_with("YY\tMM\tDD\tHH\t\"3\"\t\"5\"\t\"7\"\ttot_average\n"));
}

}  // namespace setup_e2e_test
