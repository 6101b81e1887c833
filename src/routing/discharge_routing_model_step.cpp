// The discharge routing between construction and release: the initial routings, and every step the
// routing of all stretches in control-file order, the comparison with observed discharge over 21
// time shifts and the routed-discharge table.
#include <algorithm>
#include <cmath>

#include "framework/diagnostics_log.h"
#include "framework/output_registry.h"
#include "routing/discharge_routing_model.h"

namespace {

auto su(int v) { return static_cast<std::size_t>(v); }

}  // namespace

void abflussmodellklasse::CopyToSubIntervals() {
  const int slots = Subbasins.count + totalZL;
  for (int k = 0; k <= TracerCount; ++k) {
    for (int j = 1; j <= SubIntervals; ++j) {
      for (int x = 1; x <= slots; ++x) subIntervalFlow[su(k)][su(j)][su(x)] = routedFlow[su(k)][su(x)];
    }
  }
}

void abflussmodellklasse::CheckInternalInflows() {
  *logger << "checking connection of internal inflows and abstractions"
          << "[end-entry]";
  const char* head = "FATAL: \n ---> Error in connecting internal abstractions with internal inflows:\n";
  std::vector<std::vector<bool>> linked(su(stretchCount) + 1);
  for (int k = 1; k <= stretchCount; ++k) linked[su(k)].assign(stretches[su(k)]->abstractions.size(), false);
  // Every internal inflow is fed by exactly one internal abstraction of the same number in a
  // stretch of another TG.
  for (int s = 1; s <= stretchCount; ++s) {
    const routingclass& stretch = *stretches[su(s)];
    for (int j = 1; j <= stretch.nZL; ++j) {
      if (stretch.inflowMode[su(j)] != routingclass::kIntern) continue;
      const int inflow = stretch.inflowNumber[su(j)];
      bool found = false;
      for (int k = 1; k <= stretchCount; ++k) {
        routingclass& source = *stretches[su(k)];
        for (int a = 1; a <= source.nAL; ++a) {
          AL_class& abstraction = source.abstractions[su(a)];
          if (!abstraction.IsInternal() || source.abstractionNumber[su(a)] != inflow) continue;
          if (found) {
            *logger << head << "in routing description " << k << " for TG " << source.tgCode << ":\n"
                    << "Inflow " << inflow << " is already connected to an internal abstraction.\n"
                    << "Each abstaction (AL-element) must be conencted to exactly one internal inflow(ZL-element)\n"
                    << "[end-entry]";
            throw kInternalLinkTwice;
          }
          found = true;
          if (source.tgCode == stretch.tgCode) {
            *logger << head << "Abstraction AL " << inflow << " from routing description " << k << " and inflow ZL "
                    << inflow << " are both defined for the same routing-subbasin TG " << stretch.tgCode << ".\n"
                    << "this is not allowed\n"
                    << "[end-entry]";
            throw kInternalLinkSameTG;
          }
          const int first_tributary = stretch.nOL > 0 ? stretch.IndexOf(stretch.channelCode[1]) : 0;
          abstraction.LinkInflow(stretch.IndexOf(stretch.tgCode), first_tributary, stretch.tgArea);
          linked[su(k)][su(a)] = true;
        }
      }
      if (!found) {
        *logger << head << "in routing description " << s << " for TG " << stretch.tgCode << ":\n"
                << "Internal Inflow ZL " << inflow << " has no conenction to an internal abstraction.\n"
                << "this is not allowed\n"
                << "[end-entry]";
        throw kInternalInflowUnlinked;
      }
    }
  }
  for (int k = 1; k <= stretchCount; ++k) {
    const routingclass& source = *stretches[su(k)];
    for (int a = 1; a <= source.nAL; ++a) {
      if (!source.abstractions[su(a)].IsInternal() || linked[su(k)][su(a)]) continue;
      *logger << head << "in routing description " << k << " for TG " << source.tgCode << ":\n"
              << "Internal abstraction AL " << source.abstractionNumber[su(a)]
              << " is not connected to any internal inflow.\n"
              << "[end-entry]";
      throw kInternalAbstractionUnlinked;
    }
  }
}

void abflussmodellklasse::InitRouting() {
  if (IsOff()) return;
  const int n = Subbasins.count;
  for (int k = 0; k <= TracerCount; ++k) {
    for (int i = 1; i <= n; ++i) {
      const bool given = RunoffInput && su(k) < RunoffInput->size() && su(i) < (*RunoffInput)[su(k)].size();
      routedFlow[su(k)][su(i)] = given ? (*RunoffInput)[su(k)][su(i)] : 0.0;
    }
    for (int x = n + 1; x <= n + totalZL; ++x) routedFlow[su(k)][su(x)] = 0;
  }
  auxiliaryFlow.assign(su(TracerCount) + 1, std::vector<std::vector<double>>(su(n + totalZL) + 1));
  const std::vector<std::vector<double>>* window = observedOpen ? &observedWindow : nullptr;
  for (int s = 1; s <= stretchCount; ++s) {
    stretches[su(s)]->SetFlowArrays(&routedFlow, &subIntervalFlow, &auxiliaryFlow, window, &gaugeColumn);
  }
  CopyToSubIntervals();
  CheckInternalInflows();
  for (int s = 1; s <= stretchCount; ++s) stretches[su(s)]->InitStorages();

  // As many initial routings as the slowest path through the network takes, in whole hours. The
  // tables bound every travel time (a year at most), but not the product of the passes with the
  // values they move: beyond a budget the passes are cut, so that set-up always ends in seconds.
  double hours = 0;
  double work_per_pass = 0;  // buffer positions and retention values moved by one pass
  for (int s = 1; s <= stretchCount; ++s) {
    const routingclass& stretch = *stretches[su(s)];
    double slowest = 0;
    for (int i = 1; i <= stretch.ChannelCount(); ++i) {
      const wqtab& w = stretch.channels[su(i)].table;
      if (w.t.size() > 1) slowest = std::max(slowest, std::floor(w.t[1]));
      work_per_pass += (static_cast<double>(TracerCount) + 1) *
                       (w.storageElements + (static_cast<double>(w.subChannels) + 1) * SubIntervals);
    }
    hours += slowest;
  }
  const double needed = std::max(1.0, std::ceil(hours * 60.0 / TimeInterval));
  const double affordable = std::max(1.0, std::floor(kMaxInitialisationWork / std::max(1.0, work_per_pass)));
  const int passes = static_cast<int>(std::min({needed, affordable, static_cast<double>(kMaxInitialPasses)}));
  if (StateReadMode != 0) return;
  if (passes < needed) {
    *logger << "WARNING: the initialization routing would need " << needed << " passes (" << hours
            << " h of travel time in steps of " << TimeInterval << " min); only " << passes
            << " are made, so the channels may start below their steady flow"
            << "[end-entry]";
  }

  *logger << "routing the initialization discharges (" << passes << " times)";
  PerTracerArray saved = routedFlow;
  for (int pass = 0; pass < passes; ++pass) {
    saved = routedFlow;
    CopyToSubIntervals();
    // The last pass leaves the river and reservoir water for irrigation, which the first step uses
    // as every later step uses that of the step before.
    const bool last = pass == passes - 1;
    if (last) {
      for (std::vector<double>& water : MaxIrrig) std::fill(water.begin(), water.end(), 0.0);
    }
    for (int s = 1; s <= stretchCount; ++s) {
      stretches[su(s)]->offerInitialRiverWater = last;
      stretches[su(s)]->Route(0, 0, 0, 0);
      stretches[su(s)]->offerInitialRiverWater = false;
    }
    *logger << ".";
    for (int k = 0; k <= TracerCount; ++k) {
      for (int i = 1; i <= n; ++i) routedFlow[su(k)][su(i)] = saved[su(k)][su(i)];
    }
  }
  *logger << "[end-entry]";
}

void abflussmodellklasse::SetIrrigationDemand(IrrigationDemand* demand) {
  if (IsOff()) return;
  IrrigationDemandRecord = demand;
  for (int s = 1; s <= stretchCount; ++s) stretches[su(s)]->SetIrrigationDemand(demand);
}

void abflussmodellklasse::LinkRiverflowTable(RiverflowTable* table) {
  if (IsOff()) return;
  Riverflow = table;
  for (int s = 1; s <= stretchCount; ++s) stretches[su(s)]->LinkRiverflowTable(table, s);
}

double abflussmodellklasse::SimulatedValue(int i) const {
  const double flow = routedFlow[0][su(i)];
  if (outputUnit != 1) return flow;
  double q = Abfrel[0][0] * Abfrel[0][su(i)] * 16.6666667 / TimeInterval * flow;
  if (RoutingTarget[2][su(i)] > 0) q /= Abfrel[1][su(i)];
  return q;
}

void abflussmodellklasse::PrepareIrrigation() {
  IrrigationDemand& demand = *IrrigationDemandRecord;
  const int n = Subbasins.count;
  for (int i = 1; i <= n && su(i) < demand.size(); ++i) {
    for (int k = 0; k <= TracerCount; ++k) MaxIrrig[su(k)][su(i)] = 0;
    ZoneRecord& r = demand[su(i)];
    r.cell_count = r.weight_sum > 0 ? r.cell_count / r.weight_sum : 0.0;
  }
  for (int i = 1; i <= n && su(i) < demand.size(); ++i) {
    ZoneRecord& r = demand[su(i)];
    r.cell_count = std::max(0.0, r.cell_count - MaxIrrigFromReservoirs[0][su(i)]);
  }
}

void abflussmodellklasse::CarryDemandDownstream() {
  const IrrigationDemand& demand = *IrrigationDemandRecord;
  const std::vector<int>& order = RoutingTarget[0];
  for (std::size_t e = 1; e < order.size() && order[e] > 0; ++e) {
    const auto idx = su(order[e]);
    if (idx >= demand.size()) continue;
    const double own_area = demand[idx].area_fraction;
    double remaining = 0;
    if (RoutingTarget[2][idx] > 0) {
      remaining = std::max(0.0, demand[idx].cell_count);
    } else if (own_area > 0) {
      remaining = std::max(0.0, irrigationReserve[idx] - routedFlow[0][idx] * Abfrel[0][idx] / own_area);
    }
    for (int d = RoutingTarget[1][idx]; d > 0; d = RoutingTarget[1][su(d)]) {
      const double down_area = su(d) < demand.size() ? demand[su(d)].area_fraction : 0.0;
      if (down_area > 0) MaxIrrig[0][su(d)] += own_area * remaining / down_area;
    }
  }
}

void abflussmodellklasse::WriteStatistics() {
  if (routedStatistics) {
    routedStatistics->BeginStep();
    for (int i = 1; i <= Subbasins.count; ++i) {
      ZoneRecord& z = Subbasins.zones[su(i)];
      z.area_sum += 1;
      z.weight_sum += 1;
      z.cell_count += SimulatedValue(i);
    }
    routedStatistics->EndRoutedStep(date_[0], date_[1], date_[2], date_[3]);
  }
  // Routed concentration of every tracer per subbasin.
  for (int t = 1; t <= TracerCount && su(t) < TracerStates.size(); ++t) {
    TracerGridState& state = TracerStates[su(t)];
    if (!state.Statistics) continue;
    state.Statistics->BeginStep();
    for (int i = 1; i <= Subbasins.count && su(i) < state.Zones.size(); ++i) {
      ZoneRecord& z = state.Zones[su(i)];
      z.area_sum += 1;
      z.weight_sum += 1;
      z.cell_count += routedFlow[su(t)][su(i)];
    }
    state.Statistics->EndStep(date_[0], date_[1], date_[2], date_[3]);
  }
}

void abflussmodellklasse::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  date_[0] = year;
  date_[1] = month;
  date_[2] = day;
  date_[3] = hour;
  if (IsOff()) return;
  FillLakeInput();
  teilmodellklasse::RunStep(hour, day, month, year);
  if (IrrigationDemandRecord) PrepareIrrigation();

  const int n = Subbasins.count;
  for (int k = 0; k <= TracerCount; ++k) {
    for (int i = 1; i <= n; ++i) {
      const bool given = RunoffInput && su(k) < RunoffInput->size() && su(i) < (*RunoffInput)[su(k)].size();
      routedFlow[su(k)][su(i)] = given ? (*RunoffInput)[su(k)][su(i)] : 0.0;
    }
  }
  for (int s = 1; s <= stretchCount; ++s) stretches[su(s)]->ReadInflows(routedFlow, year, month, day, hour);
  CopyToSubIntervals();
  for (int s = 1; s <= stretchCount; ++s) {
    stretches[su(s)]->Route(year, month, day, hour);
    if (Riverflow) stretches[su(s)]->FillRiverflowTable();
  }
  if (IrrigationDemandRecord) CarryDemandDownstream();

  if (observedOpen) {
    if (observedEndCount <= kEndReads) CompareWithObserved();
    ShiftObservedWindow();
  }
  WriteStatistics();
}
