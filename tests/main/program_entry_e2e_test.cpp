#include <gtest/gtest.h>

#include <algorithm>

#include "diag_xml.h"
#include "e2e_support.h"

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
  EXPECT_NE(r.console.find("\n\nusage: flumovz[o]<32|64>|zazodade64 <1-st cntrl-file> [<2-nd cntrl-file> ... "
                           "[n-th cntrl-file]] [-diagfile:<diagnostics_file> "
                           "[-diaglevel:<FATAL|ERROR|WARNING|INFO|DEBUG>]] [-dumpmode "
                           "[-closeAfterDump|-repairAfterDump]]\n\n"),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("\n\n-dumpmode: if soil moisture"), std::string::npos);
  EXPECT_NE(r.console.find("with other dump files.\n"), std::string::npos);
  EXPECT_TRUE(r.console.ends_with("Exception 2 caught at top level!\nProgram aborted with exit code 2\n")) << r.console;
  EXPECT_EQ(r.console.find("exitcode"), std::string::npos);

  const Lines lines = DiagFile(r, "Flumo_Diag.xml");
  ExpectBanner(lines);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[5].level, 0);
  EXPECT_TRUE(lines[5].description.starts_with(";usage: flumovz[o]&lt;32|64&gt;|zazodade64 &lt;1-st cntrl-file&gt;"))
      << lines[5].description;
  EXPECT_EQ(lines[6].level, 3);
  EXPECT_TRUE(lines[6].description.starts_with(";-dumpmode: if soil moisture")) << lines[6].description;
  EXPECT_NE(lines[6].description.find(";-closeAfterDump: Flumo stops"), std::string::npos);
  EXPECT_NE(lines[6].description.find(";-repairAfterDump: let Flumo try"), std::string::npos);
  EXPECT_EQ(lines[7], (DiagLine{0, "Exception 2 caught at top level!"}));
  EXPECT_EQ(lines[8], (DiagLine{0, "Program aborted with exit code 2"}));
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

}  // namespace
