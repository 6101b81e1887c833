#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "domain_bench.h"
#include "main/model_application.h"
#include "setup/external_coupling.h"

namespace coupling_round_trip_test {

namespace {

constexpr double N = DomainBench::N;
using Rows = std::vector<std::vector<double>>;

Rows Uniform(double value) { return Rows(3, std::vector<double>(4, value)); }
Rows InZones(double value) { return {{value, value, value, value}, {N, value, value, N}, {value, N, value, value}}; }

// What the partner found when the model told it that an interval's files were ready.
struct Exchange {
  std::string inform;
  Rows sum, mean, instant, total, day_copy;
  std::string statistics;
};

// The cells of an ASCII grid file of the 4 x 3 model grid.
Rows ReadAsciiGrid(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  for (int k = 0; k < 12 && in >> word;) ++k;  // six header keys and values
  Rows rows(3, std::vector<double>(4, 0.0));
  for (auto& row : rows)
    for (double& v : row) in >> v;
  return rows;
}

bool WaitFor(const std::string& path) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The external program: for every day it writes its grid (all cells 100 * day) and the
// synchronisation file, waits for the inform file, takes the exchange files and deletes the
// inform file.
void Partner(int days, std::vector<Exchange>& seen) {
  for (int day = 1; day <= days; ++day) {
    {
      std::ofstream grid("ext_in.asc");
      grid << "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n";
      for (int k = 0; k < 12; ++k) grid << 100 * day << (k % 4 == 3 ? "\n" : " ");
    }
    std::ofstream("sync.tmp") << "go";
    std::rename("sync.tmp", "sync.flag");
    if (!WaitFor("inform.flag")) return;  // the test fails on the missing exchange
    Exchange e;
    e.inform = ReadFile("inform.flag");
    e.sum = ReadAsciiGrid("sum.asc");
    e.mean = ReadAsciiGrid("mean.asc");
    e.instant = ReadAsciiGrid("inst.asc");
    e.total = ReadAsciiGrid("total.asc");
    char copy[64];
    std::snprintf(copy, sizeof copy, "SumTotal_EndOf_Day_2000_01_%02d_total.asc", day);
    e.day_copy = ReadAsciiGrid(copy);
    e.statistics = ReadFile("stat.txt");
    seen.push_back(e);
    std::filesystem::remove("inform.flag");
  }
}

ModelDate HourlyDate(int step) { return ModelDate{step % 24, 1 + step / 24, 1, 2000}; }

}  // namespace

// Two days of hourly steps exchanged daily with a partner program in a thread of its own, the
// model side calling the set-up object and the run object as the time loop does.
TEST(CouplingRoundTrip, HourlyStepsExchangedDaily) {
  DomainBench bench("coupling_round_trip", "coupling/round_trip.ini");
  defaultini& setup = bench.Setup();
  Matrix external = DomainBench::Grid(Uniform(0));
  Matrix runoff = DomainBench::Grid(Uniform(0));
  bench.Add("ExtGrid", external);
  bench.Add("Runoff", runoff);
  std::string statistic_name = "runoff_submodel:test";
  std::vector<double> last_values(4, 0.0), accumulation(4, 0.0), area = {0, 0.5, 0.5, 1};
  std::vector<std::int64_t> zone_codes = {0, 11, 12, 0};
  OutputRegistry registry;
  registry[0] = RegistryEntry{
      0, 0, 0, 0, 3, last_values.data(), accumulation.data(), area.data(), &statistic_name, zone_codes.data()};

  setup.GetCouplingParameters();
  setup.CloseControlFile();
  setup.ResolveExchangeEntities(&registry, OutputRegistry::kCapacity);
  ASSERT_TRUE(setup.IsCouplingActive());
  ModellApplication app;
  app.logger = bench.Log();

  constexpr int kDays = 2;
  constexpr int kSteps = 24 * kDays;
  std::vector<Exchange> seen;
  std::thread partner(Partner, kDays, std::ref(seen));
  int code = 0;
  int waits = 0;
  try {
    ModelDate last{-1, -1, -1, -1};
    for (int s = 0; s < kSteps; ++s) {
      const ModelDate date = HourlyDate(s);
      char letter = setup.GetCouplingInterval();
      if (ExternalCoupling::IntervalBegins(letter, date, last)) {
        app.WaitForFile(setup.GetSemaphoreFile(), setup.GetScanInterval());
        ++waits;
        last = date;
        setup.ReadExternalGrids(date.year, date.month, date.day, date.hour);
      }
      // The model's step: runoff is the partner's value plus the hour.
      for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 4; ++j) runoff[i][j] = external[i][j] + static_cast<double>(date.hour);
      last_values[1] = runoff[1][1];
      last_values[2] = 1;

      const bool finished = s + 1 == kSteps;
      const ModelDate next = HourlyDate(s + 1);
      letter = setup.GetCouplingInterval();
      if (ExternalCoupling::IntervalEnds(letter, finished, next, last)) {
        setup.WriteExchange(static_cast<int>(last.day), static_cast<int>(last.month), static_cast<int>(last.year),
                            next.day != last.day || finished, next.month != last.month || finished,
                            next.year != last.year || finished);
        app.WriteSemaphoreFile(setup.GetInformFile(), setup.GetInformContent().c_str());
      } else {
        setup.AccumulateExchange();
      }
    }
  } catch (int thrown) {
    code = thrown;
  }
  partner.join();
  ASSERT_EQ(code, 0) << bench.Console();
  EXPECT_EQ(waits, kDays);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kDays)) << bench.Console();

  // Day d: runoff 100 d + hour over 24 hours.
  for (int d = 1; d <= kDays; ++d) {
    const Exchange& e = seen[static_cast<std::size_t>(d - 1)];
    const double sum = 2400.0 * d + 276;
    const double total = d == 1 ? 2676 : 2676 + 5076;
    EXPECT_EQ(e.inform, "ready");
    EXPECT_EQ(e.sum, InZones(sum)) << "day " << d;
    EXPECT_EQ(e.mean, InZones(sum / 24)) << "day " << d;
    EXPECT_EQ(e.instant, Uniform(100.0 * d + 23)) << "day " << d;
    EXPECT_EQ(e.total, InZones(total)) << "day " << d;
    EXPECT_EQ(e.day_copy, InZones(total)) << "day " << d;
    const std::string lines = e.statistics.substr(e.statistics.find('\n') + 1);
    EXPECT_EQ(lines, "11\t" + std::to_string(static_cast<int>(sum)) + "\n12\t24\n") << "day " << d;
  }

  // Each external grid was renamed with the date of its interval's start.
  std::vector<std::string> renamed;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ext_in.asc_", 0) == 0) renamed.push_back(name);
  }
  std::sort(renamed.begin(), renamed.end());
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_TRUE(std::regex_match(renamed[0], std::regex(R"(ext_in\.asc_2000_01_01_00_[0-9]+)"))) << renamed[0];
  EXPECT_TRUE(std::regex_match(renamed[1], std::regex(R"(ext_in\.asc_2000_01_02_00_[0-9]+)"))) << renamed[1];
  EXPECT_FALSE(std::filesystem::exists("ext_in.asc"));
  EXPECT_FALSE(std::filesystem::exists("sync.flag"));
  EXPECT_FALSE(std::filesystem::exists("Flumo_ZEV_temporary_semaphore.file"));
  EXPECT_TRUE(bench.Logged("waiting for external synchronisation file sync.flag...found it! "));
}

}  // namespace coupling_round_trip_test
