#include "framework/test_pause_point.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {
struct PauseSetting {
  std::string point;  // empty: no pause anywhere
  std::string file;
  bool reached = false;
};

PauseSetting& Setting() {
  static PauseSetting setting = [] {
    PauseSetting s;
    const char* point = std::getenv("FLUMO_TEST_HOOK_PAUSE_AT");
    const char* file = std::getenv("FLUMO_TEST_HOOK_PAUSE_FILE");
    if (point && file && *point && *file) {
      s.point = point;
      s.file = file;
    }
    return s;
  }();
  return setting;
}
}  // namespace

void TestPausePoint::Reach(const char* point) {
  PauseSetting& s = Setting();
  if (s.point.empty() || s.reached || s.point != point) return;
  s.reached = true;
  std::ofstream(s.file + ".held").put('\n');
  std::error_code error;
  while (!std::filesystem::exists(s.file, error)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
