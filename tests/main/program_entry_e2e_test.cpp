#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "diag_xml.h"
#include "e2e_support.h"

namespace program_entry_e2e_test {

namespace {

using Lines = std::vector<DiagLine>;

// The entries of a diagnostics file the run left behind; fails the test when it is malformed.
Lines DiagFile(const FlumoRun& r, const std::string& name) {
  Lines lines;
  EXPECT_TRUE(r.Has(name)) << name;
  EXPECT_EQ(ParseDiagXml(r.File(name), lines), "") << r.File(name);
  return lines;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

std::size_t CountLines(const Lines& lines, const DiagLine& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

const std::string kBannerConsole = std::string(76, '-') + "\nFlumo-ZEV (OpenMP) \n64-bit Version on Linux \nVersion: ";

// The banner: five DEBUG entries at the start of the file.
void ExpectBanner(const Lines& lines) {
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], (DiagLine{4, "--"}));
  EXPECT_EQ(lines[1], (DiagLine{4, "Flumo-ZEV (OpenMP) "}));
  EXPECT_EQ(lines[2], (DiagLine{4, "64-bit Version on Linux "}));
  EXPECT_EQ(lines[3].level, 4);
  EXPECT_TRUE(lines[3].description.starts_with("Version: ")) << lines[3].description;
  EXPECT_GT(lines[3].description.size(), 9u);
  EXPECT_EQ(lines[3].description.find('$'), std::string::npos);
  EXPECT_EQ(lines[4].level, 4);
  EXPECT_FALSE(lines[4].description.empty());
}

TEST(ProgramEntryEndToEnd, NoArgumentsPrintsUsageAndExitsWith2) {
  const auto dir = FreshDir("e2e_no_args");
  const FlumoRun r = RunFlumo(dir, "");
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(r.console.starts_with(kBannerConsole)) << r.console;
  // The usage names the program as it was invoked, and no other, and is the whole text of "-h".
  const FlumoRun help = RunFlumo(FreshDir("e2e_no_args_help"), "-h");
  EXPECT_NE(r.console.find("\nFATAL: \n" + help.console), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("\nFATAL: \nusage: " FLUMO_EXE " <1-st cntrl-file> [<2-nd cntrl-file> ... "
                           "[n-th cntrl-file]] [-diagfile:<diagnostics_file> "
                           "[-diaglevel:<FATAL|ERROR|WARNING|INFO|DEBUG>]] [-dumpmode "
                           "[-closeAfterDump|-repairAfterDump]]\n       " FLUMO_EXE " -h | --help | --version\n\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(r.console.find("flumovz"), std::string::npos);
  EXPECT_TRUE(r.console.ends_with("FATAL: Exception 2 caught at top level!\nFATAL: Program aborted with exit code 2\n"))
      << r.console;
  EXPECT_EQ(r.console.find("exitcode"), std::string::npos);

  const Lines lines = DiagFile(r, "Flumo_Diag.xml");
  ExpectBanner(lines);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5].level, 0);
  EXPECT_TRUE(lines[5].description.starts_with(";usage: " FLUMO_EXE " &lt;1-st cntrl-file&gt;")) << lines[5].description;
  for (const char* option : {";-diagfile: ", ";-diaglevel: ", ";-dumpmode: if soil moisture", ";-closeAfterDump: Flumo stops",
                             ";-repairAfterDump: let Flumo try", ";-h, --help: this text"}) {
    EXPECT_NE(lines[5].description.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(lines[6], (DiagLine{0, "Exception 2 caught at top level!"}));
  EXPECT_EQ(lines[7], (DiagLine{0, "Program aborted with exit code 2"}));
}

// With no argument the usage stands whole on standard error, and standard output holds only the
// banner: the two streams, each into its own file.
TEST(ProgramEntryEndToEnd, UsageStandsOnOneStream) {
  const auto dir = FreshDir("e2e_usage_stream");
  const std::string command = "cd '" + dir.string() + "' && '" FLUMO_EXE "' > out.txt 2> err.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
  const std::string out = ReadFile(dir / "out.txt");
  const std::string err = ReadFile(dir / "err.txt");
  EXPECT_EQ(out.find("usage"), std::string::npos) << out;
  EXPECT_EQ(out.find("-dump"), std::string::npos) << out;
  EXPECT_TRUE(err.starts_with("FATAL: \nusage: ")) << err;
  EXPECT_NE(err.find("\n-diaglevel: "), std::string::npos) << err;
  EXPECT_NE(err.find("\n--version: the version line\n"), std::string::npos) << err;
}

// "-h", "--help" and "--version" answer on standard output with status 0, wherever they stand,
// and nothing else happens: no banner, no diagnostics file, no run.
TEST(ProgramEntryEndToEnd, HelpAndVersionAnswerAndDoNothingElse) {
  const struct {
    const char* args;
    const char* starts;
  } cases[] = {
      {"-h", "usage: " FLUMO_EXE " <1-st cntrl-file> "},
      {"--help", "usage: " FLUMO_EXE " <1-st cntrl-file> "},
      {"control.ini -h", "usage: " FLUMO_EXE " <1-st cntrl-file> "},
      {"--version", "Flumo-ZEV (OpenMP) Version: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto dir = FreshDir("e2e_help");
    const FlumoRun r = RunFlumo(dir, c.args);
    EXPECT_EQ(r.exit_status, 0) << r.console;
    EXPECT_TRUE(r.console.starts_with(c.starts)) << r.console;
    EXPECT_EQ(r.console.find("flumovz"), std::string::npos);
    EXPECT_EQ(r.console.find("FATAL: "), std::string::npos) << r.console;
    EXPECT_FALSE(r.Has("Flumo_Diag.xml"));
  }
  const FlumoRun version = RunFlumo(FreshDir("e2e_version"), "--version");
  EXPECT_EQ(std::count(version.console.begin(), version.console.end(), '\n'), 1) << version.console;
  EXPECT_EQ(version.console.find('$'), std::string::npos);
  const FlumoRun help = RunFlumo(FreshDir("e2e_help_text"), "--help");
  EXPECT_NE(help.console.find("\n       " FLUMO_EXE " -h | --help | --version\n"), std::string::npos) << help.console;
  EXPECT_NE(help.console.find("\n-diagfile: "), std::string::npos);
  EXPECT_NE(help.console.find("\n-dumpmode: "), std::string::npos);
}

// A failing run with both output streams into one pipe, and on a terminal: every message stands
// once, whole and in order (the FATAL entries with their prefix on standard error, the rest on
// standard output, standard output flushed first).
TEST(ProgramEntryEndToEnd, FailureMessagesStandOnceAndWholeWhereverTheStreamsGo) {
  const std::filesystem::path demo = std::filesystem::path(FLUMO_FIXTURES) / "../../examples/demo";
  const auto dir = FreshDir("e2e_console_once");
  for (const char* part : {"grids", "stations"})
    std::filesystem::copy(demo / part, dir / part, std::filesystem::copy_options::recursive);
  std::string control = ReadFile(demo / "control.ini");
  const std::string end_year = "2000        # end year";
  ASSERT_NE(control.find(end_year), std::string::npos);
  control.replace(control.find(end_year), end_year.size(), "1999        # end year");
  WriteFile(dir / "control.ini", control);

  const std::string fatal =
      "FATAL: error in control file, [model_time]: the end 31.12.1999 24 h lies before the start 1.1.2000 24 h\n";
  const std::vector<std::string> in_order = {
      kBannerConsole, "compiling symbols in control file control.ini\n", fatal,
      "FATAL: exceptions in ModellApplication::init() caught!\n",
      "FATAL: Exception 17 caught at top level!\nFATAL: Program aborted with exit code 17\n"};
  const auto expect_once_in_order = [&](const std::string& console) {
    std::size_t at = 0;
    for (const std::string& message : in_order) {
      EXPECT_EQ(Count(console, message), 1u) << message << "\n" << console;
      const std::size_t found = console.find(message);
      EXPECT_TRUE(found != std::string::npos && found >= at) << message << "\n" << console;
      if (found != std::string::npos) at = found + message.size();
    }
    EXPECT_EQ(Count(console, "lies before the start"), 1u) << console;
    EXPECT_EQ(Count(console, "caught at top level"), 1u) << console;
    EXPECT_TRUE(console.ends_with(in_order.back())) << console;
  };

  const FlumoRun piped = RunFlumo(dir, "control.ini");
  EXPECT_EQ(piped.exit_status, 17);
  expect_once_in_order(piped.console);

  // A terminal: "script" runs the program on a pseudo-terminal and copies what it shows.
  if (std::system("script -qec true /dev/null > /dev/null 2>&1") != 0) {
    std::cout << "[  SKIPPED ] terminal case: no \"script\" here\n";
    return;
  }
  const std::string command = "cd '" + dir.string() + "' && script -qec \"'" FLUMO_EXE
                              "' control.ini\" /dev/null < /dev/null > terminal.out 2>&1";
  EXPECT_EQ(std::system(command.c_str()) == -1, false);
  std::string shown = ReadFile(dir / "terminal.out");
  std::erase(shown, '\r');
  expect_once_in_order(shown);
}

TEST(ProgramEntryEndToEnd, OnlyOptionsEndWith0AndFilterTheFile) {
  const auto dir = FreshDir("e2e_only_options");
  const FlumoRun r = RunFlumo(dir, "-diaglevel:warning -diagfile:run.xml");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.console.starts_with(kBannerConsole)) << r.console;  // the console is never filtered
  EXPECT_TRUE(r.console.ends_with("\nexitcode 0\no.k.\n\nthe end.\n")) << r.console;
  EXPECT_EQ(DiagFile(r, "run.xml"), Lines{});  // only DEBUG entries were made
  EXPECT_FALSE(r.Has("Flumo_Diag.xml"));
}

TEST(ProgramEntryEndToEnd, CommandLinesWithoutControlFile) {
  const struct {
    const char* args;
    const char* diag_file;
  } cases[] = {
      {"-diaglevel:fatal", "Flumo_Diag.xml"},
      {"-dumpmode:5 -closeAfterDump", "Flumo_Diag.xml"},
      {"-dumpmode :5x-repairAfterDump", "Flumo_Diag.xml"},
      // Given twice: the second names the file, the first is no control file.
      {"-diagfile:first.xml -diagfile:second.xml", "second.xml"},
  };
  for (const auto& c : cases) {
    const auto dir = FreshDir("e2e_no_control_file");
    const FlumoRun r = RunFlumo(dir, c.args);
    EXPECT_EQ(r.exit_status, 0) << c.args << "\n" << r.console;
    EXPECT_TRUE(r.console.ends_with("\nexitcode 0\no.k.\n\nthe end.\n")) << c.args;
    EXPECT_EQ(r.console.find("end of initialization reached..."), std::string::npos) << c.args;
    DiagFile(r, c.diag_file);
    EXPECT_FALSE(r.Has("first.xml")) << c.args;
  }
}

TEST(ProgramEntryEndToEnd, OneControlFileIsOneRun) {
  const auto dir = FreshDir("e2e_one_run");
  CopyFixture("main/first.ini", dir);
  CopyFixture("domain/grids", dir);
  const FlumoRun r = RunFlumo(dir, "first.ini");
  EXPECT_EQ(r.exit_status, 0) << r.console;
  EXPECT_EQ(Count(r.console, "end of initialization reached...\n"), 1u);
  EXPECT_TRUE(r.console.ends_with("\nexitcode 0\no.k.\n\nthe end.\n")) << r.console;

  const Lines lines = DiagFile(r, "Flumo_Diag.xml");
  ExpectBanner(lines);
  ASSERT_GE(lines.size(), 9u);
  EXPECT_TRUE(lines[5].description.starts_with("file modapuzr, compiled at ")) << lines[5].description;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), DiagLine{4, "end of initialization reached..."}), 1);
  EXPECT_EQ(lines[lines.size() - 2], (DiagLine{4, "exitcode 0"}));
  EXPECT_EQ(lines.back(), (DiagLine{4, "o.k.;;the end."}));
}

TEST(ProgramEntryEndToEnd, TwoControlFilesAreTwoRunsInOrder) {
  const auto dir = FreshDir("e2e_two_runs");
  CopyFixture("main/first.ini", dir);
  CopyFixture("domain/grids", dir);
  CopyFixture("main/second.ini", dir);
  const FlumoRun r = RunFlumo(dir, "first.ini -diaglevel:info second.ini");
  EXPECT_EQ(r.exit_status, 0) << r.console;
  EXPECT_EQ(Count(r.console, "file modapuzr, compiled at "), 2u);
  EXPECT_EQ(Count(r.console, "end of initialization reached...\n"), 2u);
  EXPECT_EQ(Count(r.console, "exitcode 0\n"), 1u);
  EXPECT_TRUE(r.console.ends_with("\nexitcode 0\no.k.\n\nthe end.\n")) << r.console;
  // Level INFO keeps the DEBUG entries out: each run leaves its INFO entries (no ice grid for
  // snow, no lake grid for evapotranspiration and for snow).
  const DiagLine no_ice{3, "ice-grid not found in memory (at position 13)"};
  const DiagLine no_lake{
      3, "no LAKE-grid was found in evapotranspiration;Lake modelling is switched off for evapotranspiration.;"};
  const DiagLine no_snow_lake{3, "no LAKE-grid was found in snow_model;Lake modelling is switched off for snow_model."};
  EXPECT_EQ(DiagFile(r, "Flumo_Diag.xml"), (Lines{no_ice, no_lake, no_snow_lake, no_ice, no_lake, no_snow_lake}));
}

TEST(ProgramEntryEndToEnd, UnwritableDiagnosticsFileFallsBackToDefault) {
  const auto dir = FreshDir("e2e_unwritable_diag");
  const FlumoRun r = RunFlumo(dir, "-diagfile:no_such_dir/run.xml");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.console.starts_with(
      "(mpi-rank  0) \n ----- Warning -----\n error opening diagnostics output file no_such_dir/run.xml\n"
      "(mpi-rank  0) \nusing default name Flumo_Diag.xml in actual working directory\n -------------------\n\n\n" +
      kBannerConsole))
      << r.console;
  const Lines lines = DiagFile(r, "Flumo_Diag.xml");
  ExpectBanner(lines);
  EXPECT_EQ(CountLines(lines, {4, "exitcode 0"}), 1u);
}

// A code above 255 does not fit an exit status (403 reached the shell as 147, as if a signal 19
// had ended the program): the shell sees 255, which no code of the program uses, and the last
// FATAL entry gives the code and says so. On a copy of the demo: the number of dump files that
// "-dumpmode:" cannot read (1061) and a special output entity with fewer levels than points
// (1007). A code of 255 or below is its own status (17).
TEST(ProgramEntryEndToEnd, CodesAboveTheExitStatusRangeReachTheShellAs255) {
  const std::filesystem::path demo = std::filesystem::path(FLUMO_FIXTURES) / "../../examples/demo";
  const std::string levels_short =
      "[special_output]\n1\n1440\nnumfiles = 1;\n{\nheader = points;\nfilename = points.txt;\n"
      "entity {ID = precipitation; Symbol = p; Xcoords = 3461850, 3461250; Ycoords = 5434150, 5435150; Level = 1;}\n"
      "}\n";
  const struct {
    const char* name;
    std::string args;
    std::function<void(const std::filesystem::path&)> edit;
    int code;
    int status;
  } cases[] = {
      {"dump_files", "control.ini -dumpmode:x", nullptr, 1061, 255},
      {"special_output_levels", "control.ini",
       [&](const std::filesystem::path& d) {
         WriteFile(d / "control.ini", Replaced(ReadFile(d / "control.ini"), "[special_output]\n0\n1440\n", levels_short));
       },
       1007, 255},
      {"control_file_error", "control.ini",
       [](const std::filesystem::path& d) {
         WriteFile(d / "control.ini", Replaced(ReadFile(d / "control.ini"), "[snow_model]", "[no_snow_model]"));
       },
       17, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = FreshDir(std::string("e2e_wide_code_") + c.name);
    for (const char* part : {"grids", "stations"}) {
      std::filesystem::copy(demo / part, dir / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::copy(demo / "control.ini", dir / "control.ini");
    if (c.edit) c.edit(dir);
    const FlumoRun r = RunFlumo(dir, c.args);
    EXPECT_EQ(r.exit_status, c.status) << r.console;
    const std::string code = std::to_string(c.code);
    const std::string last = "Program aborted with exit code " + code +
                             (c.status == c.code ? std::string()
                                                 : " (the shell sees exit status 255: an exit status holds 0 to 255, "
                                                   "and every code above that gives 255)");
    EXPECT_TRUE(r.console.ends_with("FATAL: Exception " + code + " caught at top level!\nFATAL: " + last + "\n"))
        << r.console;
    const Lines lines = DiagFile(r, "Flumo_Diag.xml");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (DiagLine{0, last}));
  }
}

}  // namespace

}  // namespace program_entry_e2e_test
