// Messages that name the cause a user can mend, run by the program on copies of examples/minimal
// over its first five days: station files saved in UTF-16 or with CR-only line ends, an observed
// discharge written with semicolons and decimal commas, and a lower heat boundary written in K.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "e2e_support.h"

namespace input_layout_messages_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kMinimal = fs::path(FLUMO_FIXTURES) / "../../examples/minimal";

std::string FiveDays() {
  return Replaced(Replaced(ReadFile(kMinimal / "control.ini"), "30          # end day", "5           # end day"),
                  "4           # end month", "1           # end month");
}

std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (const char c : text) out += std::string{c, '\0'};
  return out;
}

// The [heat_transfer] example of docs/control-file.md with its lower boundary written in K.
std::string HeatInKelvin() {
  const std::string page = ReadFile(fs::path(FLUMO_FIXTURES) / "../../docs/control-file.md");
  std::string section;
  std::size_t at = page.find("    [heat_transfer]\n");
  while (at != std::string::npos && page.compare(at, 4, "    ") == 0) {
    const std::size_t end = page.find('\n', at);
    section += page.substr(at + 4, end - at - 4) + "\n";
    at = end + 1;
  }
  return Replaced(section, "12                # dTModLowBoundBase", "285.15            # dTModLowBoundBase");
}

struct LayoutCase {
  const char* name;
  // Changes the copy in dir (its control text given, to be returned changed).
  std::function<std::string(const fs::path& dir, std::string control)> change;
  int exit_code;
  std::string told;      // the console holds it
  std::string not_told;  // and not this
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const LayoutCase kCases[] = {
    {"StationFileInUtf16",
     [](const fs::path& dir, std::string control) {
       WriteFile(dir / "stations/temperature.txt", Utf16(ReadFile(dir / "stations/temperature.txt")));
       return control;
     },
     49,
     "line 2 holds no number after its 4 heading fields. The file is written in UTF-16 (two bytes a character, a "
     "NUL byte beside every letter): save it as UTF-8 or ASCII text.",
     ""},
    {"StationFileWithCarriageReturnsAlone",
     [](const fs::path& dir, std::string control) {
       std::string text = ReadFile(dir / "stations/temperature.txt");
       std::replace(text.begin(), text.end(), '\n', '\r');
       WriteFile(dir / "stations/temperature.txt", text);
       return control;
     },
     49,
     "Its lines end in a carriage return alone (CR, the line end of old Mac programs), so it reads as one line: "
     "save it with LF or CR LF line ends.",
     ""},
    {"ObservedWithSemicolonsAndDecimalCommas",
     [](const fs::path& dir, std::string control) {
       std::string rows = "observed discharge;;;;\nYYYY;MM;DD;HH;gauge_1\n";
       for (int d = 1; d <= 10; ++d) rows += "2000;1;" + std::to_string(d) + ";24;0," + std::to_string(d) + "\n";
       WriteFile(dir / "observed.txt", rows);
       return Replaced(control, "none        # no observed discharge", "observed.txt");
     },
     203,
     "Its fields are separated by semicolons: separate them by blanks or tabs. It writes decimal commas (\"0,4\"): "
     "write decimal points (\"0.4\").",
     ""},
    {"LowerHeatBoundaryInKelvin",
     [](const fs::path&, std::string control) { return control + "\n" + HeatInKelvin(); }, 17,
     "dTModLowBoundBase = 285.15 degC lies above 40 degC", "heat steps too long"},
};

class InputLayoutMessages : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(InputLayoutMessages, NameTheCause) {
  const LayoutCase& c = GetParam();
  const fs::path dir = FreshDir(std::string("layout_") + c.name);
  for (const char* part : {"grids", "stations"}) fs::copy(kMinimal / part, dir / part, fs::copy_options::recursive);
  WriteFile(dir / "control.ini", c.change(dir, FiveDays()));
  const ScopedEnv env{{"OMP_NUM_THREADS", "2"}};
  const FlumoRun r = RunFlumo(dir, "control.ini");
  EXPECT_EQ(r.exit_status, c.exit_code) << r.console;
  EXPECT_NE(r.console.find(c.told), std::string::npos) << r.console;
  if (!c.not_told.empty()) {
    EXPECT_EQ(r.console.find(c.not_told), std::string::npos) << r.console;
  }
  if (c.exit_code == 0) {
    // One WARNING for the run, not one per step.
    const std::size_t first = r.console.find("looks like K");
    EXPECT_EQ(r.console.find("looks like K", first + 1), std::string::npos) << r.console;
  }
}

INSTANTIATE_TEST_SUITE_P(Minimal, InputLayoutMessages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

}  // namespace

}  // namespace input_layout_messages_e2e_test
