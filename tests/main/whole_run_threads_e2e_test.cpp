// The whole run at one and at eight threads on a small basin (tests/fixtures/e2e_whole_run, made
// by bench/make_bench_basin.py): 48 x 48 cells in five zones, 150 daily steps, 50 stations,
// temperature by Thiessen with lapse rate and precipitation by inverse distance weighting, three
// land-use types (one whose fix-point days shift with altitude) and zone tables of the
// interpolated grids, the unchanging elevation and the daily albedo and leaf area index. Rows are
// handed out one at a time to whichever thread is free, so any dependence on the order of rows
// shows. Both runs must write the same bytes, and the same bytes as the single-threaded run of the
// code before the vegetation refresh and the zone sums ran in parallel (fixture folder expected/).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace whole_run_threads_e2e_test {

namespace {

namespace fs = std::filesystem;

std::set<std::string> FilesBelow(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

FlumoRun RunWithThreads(const char* threads) {
  // Rows go one at a time to whichever thread is free; idle threads sleep instead of spinning
  // away the time of a loaded machine.
  const ScopedEnv env{{"OMP_NUM_THREADS", threads}, {"OMP_SCHEDULE", "dynamic,1"}, {"OMP_WAIT_POLICY", "passive"}};
  const fs::path dir = FreshDir(std::string("whole_run_") + threads);
  for (const char* part : {"control.ini", "grids", "stations"}) {
    fs::copy(fs::path(FLUMO_FIXTURES) / "e2e_whole_run" / part, dir / part, fs::copy_options::recursive);
  }
  fs::create_directories(dir / "output" / "grids");
  FlumoRun r = RunFlumo(dir, "control.ini -diagfile:diag.xml");
  return r;
}

TEST(WholeRunThreads, OneAndEightThreadsWriteTheBytesOfTheSerialRun) {
  const FlumoRun one = RunWithThreads("1");
  ASSERT_EQ(one.exit_status, 0) << one.console;
  const FlumoRun eight = RunWithThreads("8");
  ASSERT_EQ(eight.exit_status, 0) << eight.console;

  const fs::path expected = fs::path(FLUMO_FIXTURES) / "e2e_whole_run" / "expected";
  const std::set<std::string> files = FilesBelow(expected);
  // Five tables, four grids written at the end, eight derived grids.
  ASSERT_EQ(files.size(), 17u);
  EXPECT_EQ(FilesBelow(one.dir / "output"), files);
  EXPECT_EQ(FilesBelow(eight.dir / "output"), files);
  for (const std::string& name : files) {
    const std::string want = ReadAll(expected / name);
    EXPECT_TRUE(ReadAll(one.dir / "output" / name) == want) << name << " at one thread";
    EXPECT_TRUE(ReadAll(eight.dir / "output" / name) == want) << name << " at eight threads";
  }
  // The vegetation tables follow the season: the leaf area index grows from January to May.
  const std::string lai = ReadAll(expected / "lai.tab");
  EXPECT_NE(lai.find("2001\t 1\t 1\t24\t"), std::string::npos);
  EXPECT_NE(lai.find("2001\t 5\t30\t24\t"), std::string::npos);
}

}  // namespace

}  // namespace whole_run_threads_e2e_test
