// Replays the inputs that fuzzing found (tests/fixtures/fuzz/<reader>/) through the same reader
// entry points the fuzz harnesses call: each must stop with its listed code, and every fixture of
// a reader's seed folder must be read without an uncaught exception (the sanitizer build checks
// the memory accesses on the way).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
