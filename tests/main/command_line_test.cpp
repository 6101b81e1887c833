#include "main/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_line_test {

namespace {

CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "flumo");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, Table) {
  const struct {
    std::vector<std::string> args;
    std::string diag_file;
    int diag_level;
    std::vector<int> control_files;
    std::vector<std::string> unknown_options = {};
  } cases[] = {
      {{}, "", 4, {}},
      {{"a.ini"}, "", 4, {1}},
      {{"-diaglevel:warning"}, "", 2, {}},
      {{"-diaglevel:WaRnInG"}, "", 2, {}},
      {{"-diaglevel:FATAL"}, "", 0, {}},
      {{"-diaglevel:error"}, "", 1, {}},
      {{"-diaglevel:Info"}, "", 3, {}},
      {{"-diaglevel:debug"}, "", 4, {}},
      {{"-diaglevel:verbose"}, "", 4, {}},
      {{"-diaglevel:"}, "", 4, {}},
      {{"-diaglevel:warning "}, "", 4, {}},  // the whole rest is compared
      {{"-diaglevel:fatal", "-diaglevel:info"}, "", 3, {}},
      {{"-diagfile:run.xml"}, "run.xml", 4, {}},
      // Given twice: the second names the file, and neither is taken as a control file.
      {{"a.ini", "-diagfile:first.xml", "b.ini", "-diagfile:second.xml"}, "second.xml", 4, {1, 3}},
      {{"-diagfile:"}, "", 4, {}},
      // The option names are case-sensitive: other spellings are unknown options, never control files.
      {{"-DIAGFILE:x.xml", "-Diaglevel:info"}, "", 4, {}, {"-DIAGFILE:x.xml", "-Diaglevel:info"}},
      {{"diagfile:x.xml"}, "", 4, {1}},
      {{"a.ini", "-dumpmode", ":5", "b.ini"}, "", 4, {1, 3, 4}},
      {{"a.ini", "-dumpmode:5", "-closeAfterDump", "-repairAfterDump"}, "", 4, {1}},
      // The dump options count anywhere inside an argument.
      {{"x-dumpmode.ini", "my-closeAfterDumpfile", "-repairAfterDump:yes", "c.ini"}, "", 4, {4}},
      {{"-dumpMode"}, "", 4, {}, {"-dumpMode"}},
      {{"-v"}, "", 4, {}, {"-v"}},
      {{"a.ini", "--foo", "b.ini", "-x"}, "", 4, {1, 3}, {"--foo", "-x"}},
      {{"-", "./-a.ini"}, "", 4, {1, 2}},  // a lone '-' and a path are names
      {{"b.ini", "a.ini", "c.ini", "-diaglevel:info", "-diagfile:d.xml"}, "d.xml", 3, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "'" + a + "' ";
    const CommandLine cl = Parse(c.args);
    EXPECT_EQ(cl.diag_file, c.diag_file) << shown;
    EXPECT_EQ(cl.diag_level, c.diag_level) << shown;
    EXPECT_EQ(cl.control_files, c.control_files) << shown;
    EXPECT_EQ(cl.unknown_options, c.unknown_options) << shown;
  }
}

}  // namespace

}  // namespace command_line_test
