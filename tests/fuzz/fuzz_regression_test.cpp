// Replays the inputs that fuzzing found (tests/fixtures/fuzz/<reader>/) through the same reader
// entry points the fuzz harnesses call: each must stop with its listed code, and every fixture of
// a reader's seed folder must be read without an uncaught exception (the sanitizer build checks
// the memory accesses on the way).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "peak_memory.h"
#include "reader_entry_points.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFuzzFixtures = fs::path(FLUMO_FIXTURES) / "fuzz";

TEST(FuzzRegression, EveryFoundInputStopsWithItsCode) {
  std::ifstream list(kFuzzFixtures / "expected_codes.txt");
  ASSERT_TRUE(list) << "expected_codes.txt";
  int cases = 0;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string file;
    int code = -1;
    in >> file >> code;
    const std::string reader_name = file.substr(0, file.find('/'));
    const fuzz_entry::Reader* reader = fuzz_entry::FindReader(reader_name);
    ASSERT_NE(reader, nullptr) << reader_name;
    EXPECT_EQ(reader->read((kFuzzFixtures / file).string()), code) << file;
    ++cases;
  }
  EXPECT_GT(cases, 0);
}

TEST(FuzzRegression, EveryListedInputIsInItsReadersFolder) {
  // A file put into a reader's folder without a code in the list would never be checked.
  std::ifstream list(kFuzzFixtures / "expected_codes.txt");
  std::stringstream text;
  text << list.rdbuf();
  for (const fuzz_entry::Reader& reader : fuzz_entry::Readers()) {
    const fs::path folder = kFuzzFixtures / reader.name;
    // A reader for which no input was ever found has no folder (git keeps no empty folders).
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string listed = std::string(reader.name) + "/" + entry.path().filename().string() + " ";
      EXPECT_NE(text.str().find(listed), std::string::npos) << listed;
    }
  }
}

// Inputs that announce far more rows or layers than they hold stop with their code at the first
// missing one, without allocating for the count first (each read once grew by gigabytes).
TEST(FuzzRegression, AnnouncedCountsStopWithinTheirMemory) {
  const struct {
    const char* file;
    int code;
  } cases[] = {{"general_sections/output_list_count_500000000.ini", 17},
               {"general_sections/meteo_data_count_100000000.ini", 17},
               {"groundwater_section/layer_count_1000000000.ini", 17},
               {"zone_grid_header/8000_x_8000_in_100_bytes.asc", 22},
               {"zone_grid_header/double_9999999_squared.dbl", 22}};
  for (const auto& c : cases) {
    const std::string file = c.file;
    const fuzz_entry::Reader* reader = fuzz_entry::FindReader(file.substr(0, file.find('/')));
    ASSERT_NE(reader, nullptr) << file;
    const ChildMemory run = RunInChild([&] { return reader->read((kFuzzFixtures / file).string()); });
    EXPECT_EQ(run.code, c.code) << file;
    EXPECT_LT(run.growth_mb, 300) << file;
  }
}

// The harnesses that run the demo go through the whole run when their input is the demo's own
// control file: what they find is the input's doing, not the harness's.
TEST(FuzzRegression, DemoRunHarnessesRunTheDemoAsItIs) {
  const fs::path demo_control = fs::path(FLUMO_FIXTURES) / ".." / ".." / "examples" / "demo" / "control.ini";
  for (const char* name : {"meteo_sections", "setup_sections", "soil_sections", "surface_sections",
                           "routing_sections"}) {
    EXPECT_EQ(fuzz_entry::FindReader(name)->read(demo_control.string()), 0) << name;
  }
}

// An input of the routing network names output files by absolute paths and through "..": the
// harness runs it in its own folder with every '/' of the input turned into '_', so nothing lands
// outside that folder, and the folder goes afterwards.
TEST(FuzzRegression, RoutingNetworkWritesNothingOutsideItsFolder) {
  const fs::path outside = fs::temp_directory_path() / ("flumo_fuzz_outside_" + std::to_string(::getpid()));
  fs::remove_all(outside);
  fs::create_directories(outside / "sub");
  std::string text;
  {
    std::ifstream in(kFuzzFixtures / "routing_network" / "members.ini");
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"routed.tab", (outside / "routed.tab").string()},
           {"output = taken.txt", "output = " + (outside / "taken.txt").string()},
           {"extern_with_rule rule3.txt", "extern_with_rule ../../" + (outside / "rule3.txt").string()},
           {"file = res_1.txt", "file = " + (outside / "sub" / "..").string() + "/res_1.txt"}}) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  const fs::path input = outside / "input.ini";
  std::ofstream(input, std::ios::binary) << text;
  // The run starts in an empty folder of its own, so that a file it leaves in the working folder
  // shows (the test folder is shared with tests running beside this one).
  const fs::path start = fs::current_path();
  const fs::path cwd = fs::temp_directory_path() / ("flumo_fuzz_cwd_" + std::to_string(::getpid()));
  fs::remove_all(cwd);
  fs::create_directories(cwd);
  fs::current_path(cwd);

  // Whatever the run makes of the mapped names, it stops or ends without a crash.
  fuzz_entry::FindReader("routing_network")->read(input.string());

  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(outside)) written.push_back(entry.path().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{input.string(), (outside / "sub").string()}));
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_TRUE(fs::is_empty(cwd));
  fs::current_path(start);
  fs::remove_all(cwd);
  EXPECT_FALSE(
      fs::exists(fs::temp_directory_path() / ("flumo_fuzz_" + std::to_string(::getpid()) + "_routing_network.d")));
  fs::remove_all(outside);
}

}  // namespace
