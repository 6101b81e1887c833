#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One rule of the irrigation table: when and how much a cell with this irrigation code is irrigated.
struct IrrigationRule {
  // Methods.
  static constexpr int kDateTable = 1;      // fixed dates with fixed amounts
  static constexpr int kSchedule = 2;       // dates generated from a schedule text
  static constexpr int kSuctionDemand = 3;  // on demand, when the soil suction passes psi_dry
  static constexpr int kEtRatioDemand = 4;  // on demand, when real/potential evapotranspiration falls too low

  int code = 0;            // irrigation code; entry 0 of a table holds the number of rules
  std::string name;        // at most 50 characters
  int method = 0;          // any other value than 1..4 is kept as read and has neither dates nor a threshold
  int origin = 0;          // where the water comes from, as the irrigation submodel defines it
  double psi_dry = 0;      // suction at which irrigation on demand starts
  double psi_wet = 0;      // suction at which irrigation on demand ends
  double MinETRratio = 0;  // method 4: ratio of real to potential evapotranspiration below which irrigation starts
  int tabcnt = 0;          // number of dates
  // Dates and amounts at indices 1..tabcnt (index 0 unused); empty for the methods without dates.
  std::vector<std::int64_t> months;
  std::vector<std::int64_t> days;
  std::vector<double> amounts;  // mm per date
};

// Entry 0 is a header whose code holds the number of rules N; entries 1..N are the rules in
// control-file order.
using IrrigationTable = std::vector<IrrigationRule>;
