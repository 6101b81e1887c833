#pragma once

#include <cstdio>
#include <string>
#include <vector>

class DiagnosticsLog;

// One flow-time zone of one subbasin, for one runoff component and tracer. Five doubles in this
// order; the storage content file writes them as they stand.
struct ZoneFZT {
  double n = 0;           // weight of the cells that delivered (tracer 0: soil shares; tracers: flow times share)
  double sx = 0;          // accumulated water, mm (tracer 0), or tracer load
  double zonenwert = 0;   // zone number 1..maxzeit
  double rel = 0;         // share of the subbasin's cell weight whose flow time is this zone (tracer 0 only)
  double RelCellSum = 0;  // accumulated cell weight (relative cell area times soil share; tracers also times flow)
};

static_assert(sizeof(ZoneFZT) == 5 * sizeof(double), "a flow-time zone record is five doubles");

// The flow-time zones of every tracer 0..T and subbasin 1..N: zone z holds the water that leaves
// the subbasin z - 1 steps from now, so zone 1 is what leaves in the current step. Record 0 of
// every subbasin and subbasin 0 hold nothing. Used by the unsaturated zone and, with the same
// rules, by surface routing.
class FlowTimeZoneArray {
 public:
  // Zeroed records 0..maxzeit[i] for subbasins i = 1..N (maxzeit has N + 1 entries; entry 0 unused)
  // and tracers 0..tracers.
  void Allocate(int tracers, const std::vector<double>& maxzeit);
  void Clear() { zones_.clear(); }
  bool Empty() const { return zones_.empty(); }
  int Tracers() const { return static_cast<int>(zones_.size()) - 1; }
  int Subbasins() const { return zones_.empty() ? 0 : static_cast<int>(zones_[0].size()) - 1; }
  // Highest zone of subbasin i.
  int ZoneCount(int subbasin) const { return static_cast<int>(zones_[0][subbasin].size()) - 1; }

  // Records 0..maxzeit of one tracer and subbasin.
  std::vector<ZoneFZT>& Zones(int tracer, int subbasin) { return zones_[tracer][subbasin]; }
  const std::vector<ZoneFZT>& Zones(int tracer, int subbasin) const { return zones_[tracer][subbasin]; }

  // Start of a step: zone z takes n, sx and RelCellSum of zone z + 1 and the last zone starts
  // empty; zonenwert and rel stay with their zone.
  void Advance();

  // Adds one cell's delivery into zone z of a subbasin; a zone beyond the last one counts as the
  // last (the grid of flow times is converted once and fixed for the run).
  void Add(int tracer, int subbasin, int zone, double sx, double n, double rel_cell_sum);

  // Zone of a flow time in seconds for a time step in minutes: ceil(seconds / 60 / step). A flow
  // time of 0 or less (nodata included) has no zone of its own and leaves in the current step:
  // zone 1, with non_positive set so the caller can report it.
  static int ZoneOfFlowTime(double seconds, double step_min, bool& non_positive);

 private:
  std::vector<std::vector<std::vector<ZoneFZT>>> zones_;  // [tracer][subbasin][zone]
};

// Turns the cell weights gathered in the zones of tracer 0 into each zone's share of its subbasin
// ("rel") for direct runoff and interflow alike, writes one line of shares per subbasin to out
// (may be null), starts the zones of tracers 1..tracers empty and lets every zone of tracer 0 hold
// the weights of the zones behind it. codes[m] is the zone code of subbasin m. A subbasin without
// cells is code 6, one whose first zone is empty code 61, both naming the flow-time grid_file.
void DistributeFlowTimeShares(FlowTimeZoneArray& qd, FlowTimeZoneArray& qi, const std::vector<double>& maxzeit,
                              const std::vector<int>& codes, int tracers, std::FILE* out, DiagnosticsLog& log,
                              const std::string& grid_file);
