// The demo basin with eighteen lake cells ("lake_codes", ponding on, "[lake_model]" on) over its
// first five days: the unsaturated zone starts the lake cells saturated, discharge routing counts
// the lake cells it feeds through "PrecOnLakes", and the run gives the same files at 1 and 4 threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "e2e_support.h"

namespace lake_e2e_test {

namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(FLUMO_FIXTURES) / "../../examples/demo";

// The demo over five days with ponding on (0.5 m at most) and, when lakes, the lake grid and section.
std::string Control(bool lakes) {
  std::string text = ReadFile(kDemo / "control.ini");
  text = Replaced(text, "24          # end hour\n31          # end day\n12          # end month",
                  "24          # end hour\n5           # end day\n1           # end month");
  text = Replaced(text, "0                      # ponding: off", "1                      # ponding: on");
  std::string grids = "max_pond.asc  max_ponding_storage  fillcode = 0  readcode = 0  defaultValue = 0.5  writecode = 0\n";
  if (lakes) grids += "lake.asc  lake_codes  fillcode = 0  writecode = 0\n";
  const std::size_t at = text.find("[standard_grids]\n");
  EXPECT_NE(at, std::string::npos);
  std::istringstream count_line(text.substr(at + 17));
  int count = 0;
  count_line >> count;
  const std::size_t line_end = text.find('\n', at + 17);
  text.replace(at, line_end + 1 - at,
               "[standard_grids]\n" + std::to_string(count + (lakes ? 2 : 1)) + "\n" + grids);
  if (lakes) text += "\n[lake_model]\n1   lake switch\n1   initialization method\n0\n0\n0   readgrids\n";
  return text;
}

// The demo's elevation header with lake code 1 on rows 20..22 and columns 28..33 of the model,
// nodata elsewhere (a code of -1 would count as a lake cell for the routing's lake input).
std::string LakeGrid() {
  std::istringstream dem(ReadFile(kDemo / "grids/dem.asc"));
  std::ostringstream out;
  std::string line;
  for (int i = 0; i < 6 && std::getline(dem, line); ++i) out << line << "\n";
  for (int r = 1; std::getline(dem, line); ++r) {
    std::istringstream values(line);
    std::string v;
    for (int c = 1; values >> v; ++c) {
      const bool lake = r >= 20 && r <= 22 && c >= 28 && c <= 33;
      out << (c > 1 ? "\t" : "") << (lake ? "1" : "-9999");
    }
    out << "\n";
  }
  return out.str();
}

FlumoRun RunLakeDemo(const std::string& name, bool lakes, const char* threads) {
  const fs::path dir = FreshDir("lake_e2e_" + name);
  for (const char* part : {"grids", "stations"}) fs::copy(kDemo / part, dir / part, fs::copy_options::recursive);
  fs::copy(kDemo / "observed_discharge.txt", dir / "observed_discharge.txt");
  fs::create_directories(dir / "output" / "grids");
  WriteFile(dir / "control.ini", Control(lakes));
  WriteFile(dir / "lake.asc", LakeGrid());
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}};
  return RunFlumo(dir, "control.ini");
}

struct StartReport {
  double control_mm = 0;
  double all = 0;
};

StartReport Report(const FlumoRun& r) {
  StartReport s;
  const std::string log = r.File("modell_0.log");
  EXPECT_EQ(std::sscanf(log.c_str(),
                        "soil water content (for control point r=20 c=30) at model-start: %lf mm\n"
                        "mean soil water content for all cells at model-start: %lf",
                        &s.control_mm, &s.all),
            2)
      << log;
  return s;
}

TEST(LakeEndToEnd, LakeCellsStartSaturatedAndAreFedByRouting) {
  const FlumoRun plain = RunLakeDemo("plain", false, "2");
  ASSERT_EQ(plain.exit_status, 0) << plain.console;
  const FlumoRun one = RunLakeDemo("one", true, "1");
  ASSERT_EQ(one.exit_status, 0) << one.console;

  // The control cell is a lake cell: its column starts fuller, and so does the basin's mean.
  const StartReport without = Report(plain);
  const StartReport with = Report(one);
  EXPECT_GT(with.control_mm, without.control_mm + 1);
  EXPECT_GT(with.all, without.all);

  const std::string diag = one.File("Flumo_Diag.xml");
  EXPECT_NE(diag.find("lakeCellsPerMPIRank[0] 18"), std::string::npos);
  EXPECT_EQ(diag.find("no LAKE-grid was found"), std::string::npos);
  EXPECT_NE(plain.File("Flumo_Diag.xml").find("no LAKE-grid was found in routing_model"), std::string::npos);

  const FlumoRun four = RunLakeDemo("four", true, "4");
  ASSERT_EQ(four.exit_status, 0) << four.console;
  for (const auto& entry : fs::directory_iterator(one.dir / "output")) {
    if (!entry.is_regular_file()) continue;
    const std::string name = "output/" + entry.path().filename().string();
    EXPECT_EQ(one.File(name), four.File(name)) << name;
  }
}

}  // namespace

}  // namespace lake_e2e_test
