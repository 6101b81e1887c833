#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/grid_store.h"
#include "framework/output_registry.h"
#include "setup/defaultini.h"
#include "setup_test_support.h"
#include "temp_dir.h"

namespace general_sections_test {

namespace {

// Stands for the directory of the run's copy of the domain grids, next to which the derived grids
// are written.
#define GRIDS "@grids@/"

const std::string kBase =
    "[output_interval]\n"
    "24\n"
    "0\n"
    "1\n"
    "90\n"
    "\n"
    "[output_list]\n"
    "0\n"
    "\n"
    "[coordinates]\n"
    "47.5\n"
    "8.25\n"
    "15\n"
    "-1\n"
    "\n"
    "[meteo_data_count]\n"
    "2\n"
    "\n"
    "[meteo_names]\n"
    "temperature   extra words are skipped\n"
    "precipitation\n"
    "\n"
    "[model_time]\n"
    "1\n1\n1\n2001\n24\n31\n12\n2001\n"
    "\n"
    "[radiation_correction]\n"
    "1\n"
    "\n"
    "[zone_grid]\n" GRIDS "zones.asc\n"
    "\n"
    "[elevation_model]\n" GRIDS "dem.asc\n"
    "\n"
    "[standard_grids]\n"
    "0\n"
    "\n"
    "[variable_grids]\n"
    "0\n"
    "\n"
    "[landuse_table]\n"
    "0\n"
    "\n"
    "[soil_table]\n"
    "0\n"
    "\n"
    "[irrigation]\n"
    "0\n"
    "\n"
    "[region_transition_distance]\n"
    "1000\n"
    "\n";

// Runs the start-up sequence of a set-up object over a control text to its end or first error.
struct SetupRun {
  SetupRun(const std::string& name, std::string content) : cwd(name + "_cwd"), bench(name) {
    std::filesystem::copy(FLUMO_FIXTURES "/domain/grids", bench.Path("grids"));
    for (std::size_t at; (at = content.find(GRIDS)) != std::string::npos;) {
      content.replace(at, std::string(GRIDS).size(), bench.Path("grids/"));
    }
    const std::string path = bench.Write("control.ini", content);
    int out = -1;
    setup = std::make_unique<defaultini>(out, bench.Log(), path, &registry, OutputRegistry::kCapacity,
                                         defaultini::kModelVariant, &store);
    EXPECT_EQ(out, 0);
    try {
      for (bool done = false; !done;) setup->InitStep(done);
    } catch (int thrown) {
      code = thrown;
    }
  }
  const GeneralSettings& Settings() const { return setup->Settings(); }
  bool Logged(const std::string& text) const { return bench.Console().find(text) != std::string::npos; }

  ScopedTestCwd cwd;  // grids without an output directory are written into the working directory
  SetupTestBench bench;
  GridStore store;
  OutputRegistry registry;
  std::unique_ptr<defaultini> setup;
  int code = 0;
};

}  // namespace

TEST(GeneralSections, ReadsACompleteControlFile) {
  SetupRun run("complete", kBase);
  ASSERT_EQ(run.code, 0) << run.bench.Console();
  const GeneralSettings& s = run.Settings();
  EXPECT_EQ(run.setup->StartupStep(), defaultini::kLastStep);
  EXPECT_EQ(s.ReportInterval, 24);
  EXPECT_EQ(s.WarningsSwitch, 0);
  EXPECT_EQ(s.DischargeUnit, 1);
  // Line 4, 90 minutes: its whole hour goes into every date read, the 30 minutes stay.
  EXPECT_EQ(s.HoursToStepEnd, 1);
  EXPECT_DOUBLE_EQ(s.min_to_int_end, 30);
  EXPECT_DOUBLE_EQ(run.setup->GetMinToIntEndHours(), 0.5);
  EXPECT_EQ(s.OutputListCount, 0);
  EXPECT_TRUE(s.OutputListCodes.empty());
  EXPECT_DOUBLE_EQ(s.Latitude, 47.5);
  EXPECT_DOUBLE_EQ(s.Longitude, 8.25);
  EXPECT_DOUBLE_EQ(s.ReferenceMeridian, 15);
  EXPECT_DOUBLE_EQ(s.TimeShift, -1);
  ASSERT_EQ(s.MeteoCount, 2);
  EXPECT_EQ(s.MeteoNames, (std::vector<std::string>{"", "temperature", "precipitation"}));
  EXPECT_EQ(s.Start, (ModelDate{2, 1, 1, 2001}));
  EXPECT_EQ(s.End, (ModelDate{1, 1, 1, 2002}));
  EXPECT_EQ(run.setup->EndDateKey, DateKey(2002, 1, 1, 1));
  EXPECT_EQ(run.setup->RadiationCorrection(), 1);
  // Its own progress lines come every hour once the start-up is done.
  EXPECT_EQ(run.setup->GetReportInterval(), 1);

  // The settings go over once, with the path of the expanded copy.
  GeneralSettings handed;
  run.setup->HandOverSettings(handed);
  EXPECT_EQ(handed.ExpandedControlFile, run.bench.Path("control.ini") + ".$$$");
  EXPECT_EQ(handed.MeteoNames, s.MeteoNames);
  EXPECT_EQ(run.setup->ReadGroundwaterSubsteps(), 1);  // section absent
}

TEST(GeneralSections, OutputIntervalClampsAndReadsKeyLines) {
  SetupRun run("output_interval", WithSection(kBase, "[output_interval]",
                                              "24\n5\n7\n-30\n"
                                              "  WriteDoubleGrids = 1\n"
                                              "\tInitialStateDirectory = /data/states/  trailing\n"
                                              "other text is passed over\n"
                                              "WriteDoubleGrids and WriteAsciiGrids = 1\n"
                                              "\n"
                                              "DefaultOutputDirectory = not/read/\n"));
  ASSERT_EQ(run.code, 0) << run.bench.Console();
  const GeneralSettings& s = run.Settings();
  EXPECT_EQ(s.ReportInterval, 24);
  EXPECT_EQ(s.WarningsSwitch, 1);
  EXPECT_EQ(s.DischargeUnit, 0);
  EXPECT_DOUBLE_EQ(s.min_to_int_end, 0);
  EXPECT_TRUE(s.WriteAsciiGrids);  // the first key found in a line applies
  EXPECT_TRUE(s.WriteDoubleGrids);
  EXPECT_EQ(s.InitialStateDirectory, "/data/states/");
  EXPECT_EQ(s.DefaultOutputDirectory, "");  // after the empty line
  EXPECT_EQ(run.setup->InitialStateDirectory, "/data/states/");
}

TEST(GeneralSections, OutputIntervalKeysStopAtTheEndOfTheFile) {
  // A last key line without a line end is not used.
  SetupRun run("output_interval_eof", WithoutSection(kBase, "[output_interval]") +
                                          "[output_interval]\n24\n0\n0\n0\nWriteDoubleGrids = 1\nWriteAsciiGrids = 1");
  ASSERT_EQ(run.code, 0) << run.bench.Console();
  EXPECT_TRUE(run.Settings().WriteDoubleGrids);
  EXPECT_FALSE(run.Settings().WriteAsciiGrids);
}

// The directory part of DefaultOutputDirectory is made with its parents ("run_" is a file prefix).
TEST(GeneralSections, AMissingOutputDirectoryIsCreatedWithItsParents) {
  SetupTestBench names("output_directory_names");
  const std::string directory = names.Path("made/by/the_run");
  SetupRun run("output_directory",
               WithSection(kBase, "[output_interval]", "24\n0\n1\n90\nDefaultOutputDirectory = " + directory + "/run_\n"));
  ASSERT_EQ(run.code, 0) << run.bench.Console();
  EXPECT_TRUE(std::filesystem::is_directory(directory));
  EXPECT_TRUE(run.Logged("created the output directory " + directory)) << run.bench.Console();
}

TEST(GeneralSections, OutputList) {
  struct Case {
    const char* body;
    int code;
    std::vector<int> codes;
  };
  const std::vector<Case> cases = {
      {"3\n4\n4\n9\n", 97, {}},
      {"3\n4\n9\n5\n", 97, {}},
      {"1\n-7\n", 0, {0, -7}},
      // The first code may stand on the line of the count.
      {"2 5\n7\n", 0, {0, 5, 7}},
      {"0\n", 0, {}},
      {"2\n5\nx\n", 17, {}},
      {"many\n", 17, {}},
  };
  for (const Case& c : cases) {
    SetupRun run("output_list", WithSection(kBase, "[output_list]", c.body));
    EXPECT_EQ(run.code, c.code) << c.body;
    if (c.code == 0) {
      EXPECT_EQ(run.Settings().OutputListCodes, c.codes) << c.body;
    }
    if (c.code == 97) {
      EXPECT_TRUE(run.Logged("order of subbasin codes in output_list!")) << c.body;
    }
  }
}

// A decimal comma in a value of any section stops with 17 naming the item, the line of the user's
// file (which here begins with comment lines the preprocessed copy lacks) and the text.
TEST(GeneralSections, DecimalCommaIsCode17NamingTheUsersLine) {
  struct Case {
    const char* header;
    std::string body;
    const char* text;  // the number as written, found once in the control text
    std::string item;
  };
  const std::vector<Case> cases = {
      {"[coordinates]", "47,5\n8.25\n15\n-1\n", "47,5", "geographic latitude in [coordinates]"},
      {"[coordinates]", "47.5\n8.25\n15\n-0,5 time shift\n", "-0,5", "time shift of data time to lokal time"},
      {"[output_interval]", "24\n0,5\n1\n90\n", "0,5", "warnings switch in [output_interval]"},
      {"[output_interval]", "24\n0\n1\n90,5\n", "90,5", "minutes to the interval end in [output_interval]"},
      {"[output_list]", "1\n5,5\n", "5,5", "code 1 in [output_list]"},
      {"[meteo_data_count]", "2,0\n", "2,0", "number of meteorological variables in [meteo_data_count]"},
      {"[radiation_correction]", "1,0\n", "1,0", "flow control parameter in [radiation_correction]"},
      {"[standard_grids]", "1\n" GRIDS "values.asc values 2,5\n", "2,5", "values of standard grid 1 in [standard_grids]"},
      {"[standard_grids]", "1\n" GRIDS "values.asc values fillcode=1 defaultValue=0,25\n", "defaultValue=0,25",
       "values of standard grid 1 in [standard_grids]"},
  };
  for (const Case& c : cases) {
    const std::string content = "# a comment line\n#\n" + WithSection(kBase, c.header, c.body);
    const std::size_t at = content.find(c.text);
    ASSERT_NE(at, std::string::npos) << c.text;
    const auto line = 1 + std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    SetupRun run("decimal_comma", content);
    EXPECT_EQ(run.code, 17) << c.body;
    EXPECT_TRUE(run.Logged("error in control file, " + c.item)) << c.body << run.bench.Console();
    EXPECT_TRUE(run.Logged(": line " + std::to_string(line) + " holds \"" + c.text + "\", a number with a decimal comma"))
        << c.body << run.bench.Console();
  }
}

// The base with the records dated at the ends of their steps (line 4 = 0): [model_time] as written.
std::string AtStepEnd() {
  std::string text = kBase;
  text.replace(text.find("1\n90\n"), 5, "1\n0\n");
  return text;
}

TEST(GeneralSections, ModelTimeThatCannotRunIsCode17) {
  struct Case {
    const char* body;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"0\n2\n1\n2001\n0\n1\n1\n2001\n", "[model_time]: the end 31.12.2000 24 h lies before the start 1.1.2001 24 h"},
      {"1\n45\n12\n2003\n24\n-3\n1\n2003\n",
       "[model_time]: the end 1.1.2003 24 h lies before the start 31.12.2003 1 h"},
      // A month is never taken as the nearest one: "31" in the month line would end the run in December.
      {"24\n1\n1\n2000\n24\n12\n31\n2000\n", "[model_time]: the end month 31 lies outside 1 .. 12, at line 30"},
      {"24\n1\n0\n2000\n24\n31\n12\n2000\n", "[model_time]: the start month 0 lies outside 1 .. 12, at line 26"},
      // Letters after a number are no unit the reader knows: "31x" is not read as 31.
      {"24\n1\n1\n2000\n24\n31x\n12\n2000\n", "and day in : line 29 holds \"31x\", a number with letters attached"},
      {"0\n1\n1\n2000\n0\n1\n1\n99999999999999\n",
       "[model_time]: the date 1.1.99999999999999 0 h needs a year up to"},
      {"0\n1\n1\n2000\n0,5\n1\n1\n2001\n", "end hour in : line "},
      // A step below an hour: dates hold whole hours.
      {"0.1667\n1\n1\n2000\n0\n1\n1\n2001\n", "[model_time]: the start hour 0.1667 at line 24 of "},
      {"0\n1\n1\n2000\n23.5\n31\n12\n2000\n",
       "\"23.5\" is no whole hour: dates hold whole hours, so a step below an hour cannot be set up"},
  };
  for (const Case& c : cases) {
    SetupRun run("model_time_mistakes", WithSection(AtStepEnd(), "[model_time]", c.body));
    EXPECT_EQ(run.code, 17) << c.body;
    EXPECT_TRUE(run.Logged(c.words)) << c.body << run.bench.Console();
  }
}

TEST(GeneralSections, ModelTimeCompletesAndChecksDates) {
  struct Case {
    const char* body;
    ModelDate start;
    ModelDate end;
    int february;  // days of February in the object's month table
  };
  const std::vector<Case> cases = {
      {"24\n1\n1\n98\n24\n1\n1\n2000\n", {24, 1, 1, 1998}, {24, 1, 1, 2000}, 29},
      {"24\n1\n1\n2004\n24\n1\n1\n2004\n", {24, 1, 1, 2004}, {24, 1, 1, 2004}, 29},
      {"24\n1\n1\n1900\n24\n1\n1\n1900\n", {24, 1, 1, 1900}, {24, 1, 1, 1900}, 28},
      {"24\n1\n1\n999\n24\n1\n1\n3000\n", {24, 1, 1, 2899}, {24, 1, 1, 3000}, 28},
      {"1\n0\n1\n2003\n24\n31\n2\n2003\n", {1, 1, 1, 2003}, {24, 28, 2, 2003}, 28},
      {"1\n45\n12\n2003\n24\n-3\n1\n2004\n", {1, 31, 12, 2003}, {24, 1, 1, 2004}, 29},
      // Each date is checked against its own year: 2001 has no 29 February even when the run
      // ends in a leap year.
      {"1\n29\n2\n2001\n24\n29\n2\n2004\n", {1, 28, 2, 2001}, {24, 29, 2, 2004}, 29},
      // Hour 0 is hour 24 of the day before: the year's end decides February (2000, not 2001).
      {"0\n2\n1\n2000\n0\n1\n1\n2001\n", {24, 1, 1, 2000}, {24, 31, 12, 2000}, 29},
      {"0\n1\n3\n2004\n0\n1\n1\n2005\n", {24, 29, 2, 2004}, {24, 31, 12, 2004}, 29},
  };
  for (const Case& c : cases) {
    SetupRun run("model_time", WithSection(AtStepEnd(), "[model_time]", c.body));
    ASSERT_EQ(run.code, 0) << c.body << run.bench.Console();
    EXPECT_EQ(run.Settings().Start, c.start) << c.body;
    EXPECT_EQ(run.Settings().End, c.end) << c.body;
    EXPECT_EQ(run.setup->DaysPerMonth[2], c.february) << c.body;
  }
}

TEST(GeneralSections, MissingSectionsAndUnreadableValuesStopWithCode17) {
  struct Case {
    std::string content;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {WithoutSection(kBase, "[output_interval]"), 17, "error in control file, [output_interval]; (EOF)not found!"},
      {WithoutSection(kBase, "[output_list]"), 17, "error in control file, [output_list]; (EOF)not found!"},
      {WithoutSection(kBase, "[coordinates]"), 17, "error in control file, [coordinates]; (EOF)not found!"},
      {WithoutSection(kBase, "[meteo_names]"), 17, "error in control file, [meteo_names]; (EOF)not found!"},
      {WithoutSection(kBase, "[model_time]"), 17, "error in control file, [model_time]; (EOF)not found!"},
      {WithoutSection(kBase, "[radiation_correction]"), 17,
       "error in control file, [radiation_correction]; (EOF)not found!"},
      {WithSection(kBase, "[output_interval]", "hourly\n"), 17, "error in control file, output control; not found!"},
      {WithSection(kBase, "[coordinates]", "47\n8\nmeridian\n0\n"), 17,
       "error in control file, reference meridian; not found!"},
      // Each value of [coordinates] is one whole number on its line, as everywhere else.
      {WithSection(kBase, "[coordinates]", "47 30\n8\n15\n0\n"), 17,
       "geographic latitude in [coordinates] at line "},
      {WithSection(kBase, "[coordinates]", "47.5\n\xE2\x88\x92" "8\n15\n0\n"), 17,
       "which holds a typographic minus (U+2212)"},
      {WithSection(kBase, "[output_interval]", "24\n0\n2\n0\n"), 0,
       "discharge unit = 2 lies above 1 (0 mm per step, 1 m3/s); the run takes it as 0"},
      {WithSection(kBase, "[meteo_data_count]", "two\n"), 17,
       "error in control file, number of meteorological variables; not found!"},
      {WithSection(kBase, "[meteo_data_count]", "-1\n"), 17, "must not be negative, read: -1"},
      {WithSection(kBase, "[model_time]", "1\nfirst\n"), 17,
       "error in control file, starting day in ; defaultsnot found!"},
      {WithSection(kBase, "[radiation_correction]", "on\n"), 17,
       "error in control file, flow control parameter ; [radiation_correction] not found!"},
      {WithSection(kBase, "[output_interval]", "24\n0\n0\n0\nWriteAsciiGrids = yes\n"), 17,
       "WriteAsciiGrids needs the value 0 or 1 after \"=\", read: WriteAsciiGrids = yes"},
      {WithSection(kBase, "[output_interval]", "24\n0\n0\n0\nDefaultOutputDirectory =\n"), 17,
       "DefaultOutputDirectory needs a directory"},
      // A section written twice: the readers would take the first and pass over the second.
      {kBase + "[meteo_data_count]\n3\n", 17,
       "error in control file, the section [meteo_data_count] is written twice, at line 16 and at line 60 of "},
      // A key written twice: one of its values would be passed over.
      {WithSection(kBase, "[output_interval]", "24\n0\n0\n0\nWriteAsciiGrids = 1\n  WriteAsciiGrids = 0\n"), 17,
       "[output_interval]: the key WriteAsciiGrids is written twice, at line 6 of "},
  };
  for (const Case& c : cases) {
    SetupRun run("missing", c.content);
    EXPECT_EQ(run.code, c.code) << c.message;
    if (!c.message.empty()) {
      EXPECT_TRUE(run.Logged(c.message)) << c.message << "\n" << run.bench.Console();
    }
  }
}

TEST(GeneralSections, Substeps) {
  struct Case {
    const char* section;
    int code;
    int substeps;
  };
  const std::vector<Case> cases = {
      {"", 0, 1},
      {"[soil_surface_groundwater_substeps]\n0\n", 0, 0},
      {"[soil_surface_groundwater_substeps]\n4\n", 0, 4},
      {"[soil_surface_groundwater_substeps]\nfour\n", 17, 0},
  };
  for (const Case& c : cases) {
    SetupRun run("substeps", kBase + c.section);
    ASSERT_EQ(run.code, 0);
    int code = 0;
    int substeps = -1;
    try {
      substeps = run.setup->ReadGroundwaterSubsteps();
    } catch (int thrown) {
      code = thrown;
    }
    EXPECT_EQ(code, c.code) << c.section;
    if (c.code == 0) {
      EXPECT_EQ(substeps, c.substeps) << c.section;
    }
  }
}

}  // namespace general_sections_test
