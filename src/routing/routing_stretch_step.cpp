// The time step of a routing stretch: translation through the sub-channels of every channel,
// retention in the two linear storages of main channel and flood plains, and the sum at the TG
// outlet. Water in the flow arrays is in mm per step over the area it belongs to.
#include <algorithm>
#include <cmath>
#include <new>

#include "framework/diagnostics_log.h"
#include "framework/tracer_record.h"
#include "routing/routing_stretch.h"

namespace {

constexpr double kHalfTimeToDecay = 1.442695041111;  // 1 / ln 2 as the decay factors use it

// Decay of a tracer of half time half_time_days over `days`; 0 for a half time of 0 or less.
double DecayOver(double days, double half_time_days) {
  return half_time_days > 0 ? std::exp(-days / (half_time_days * kHalfTimeToDecay)) : 0.0;
}

}  // namespace

int routingclass::ChannelIndex(int i) const {
  const int code = channelCode[static_cast<std::size_t>(i)];
  return IsInflowChannel(i) ? subbasinCount + code : IndexOf(code);
}

std::vector<int> routingclass::ServedIndices(int i) const {
  std::vector<int> served;
  const std::vector<int>& list = tributaryLists[static_cast<std::size_t>(i)];
  for (std::size_t k = 1; k < list.size(); ++k) served.push_back(IndexOf(list[k]));
  served.push_back(IndexOf(channelCode[static_cast<std::size_t>(i)]));
  return served;
}

int routingclass::BlockLength(int i) const {
  const wqtab& w = channels[static_cast<std::size_t>(i)].table;
  return (w.delta.size() > 1 ? w.delta[1] : 0) + subIntervals;
}

double routingclass::InflowBetween(double from, double to) const {
  const std::vector<double>& water = channelWork[0];
  double sum = 0;
  for (int j = std::max(1, static_cast<int>(from) + 1); j <= subIntervals && j - 1 < to; ++j) {
    const double lo = std::max(from, static_cast<double>(j - 1));
    const double hi = std::min(to, static_cast<double>(j));
    if (hi > lo) sum += water[static_cast<std::size_t>(j)] * (hi - lo);
  }
  return sum;
}

int routingclass::Translate(std::size_t x, int base, int d, int last, int D) {
  TranslationBuffers& B = *auxiliaryFlow;
  const std::vector<std::vector<double>>& W = channelWork;
  const int K = subIntervals;
  auto su = [](int v) { return static_cast<std::size_t>(v); };
  const int p = base + K + 1 + d;  // where the first new sub-interval lands
  int end = p + K - 1;             // last position holding water once the step's inflow has landed
  if (p > last + 1) {
    // The step's water travels slower than the water before it and would land behind a gap: it is
    // stretched over the gap and its own positions, its volume kept (sub-interval j covers j-1..j of
    // the step, position m of the M positions the share m..m+1 of K/M).
    const int first = last + 1;
    const int M = end - first + 1;
    const double scale = static_cast<double>(K) / M;
    for (int m = 0; m < M; ++m) {
      const auto q = su(first + m);
      B[0][x][q] = InflowBetween(m * scale, (m + 1) * scale);
      const int source = std::min(K, 1 + static_cast<int>((m + 0.5) * scale));
      for (int k = 1; k <= ntr; ++k) B[su(k)][x][q] = W[su(k)][su(source)];
    }
  } else {
    // Water that travels as fast or faster lands on its own positions; where the water before it is
    // still on its way there, both arrive together.
    for (int j = 1; j <= K; ++j) {
      const auto q = su(p + j - 1);
      if (p + j - 1 <= last) {
        const double old_water = B[0][x][q];
        for (int k = 1; k <= ntr; ++k) {
          B[su(k)][x][q] = WeightedMean(B[su(k)][x][q], W[su(k)][su(j)], old_water, W[0][su(j)]);
        }
        B[0][x][q] = old_water + W[0][su(j)];
      } else {
        for (int k = 0; k <= ntr; ++k) B[su(k)][x][q] = W[su(k)][su(j)];
      }
    }
    end = std::max(end, last);
  }
  // One step on: positions base+1 .. base+K hold the sub-channel's outflow of the step.
  for (int k = 0; k <= ntr; ++k) {
    std::vector<double>& buffer = B[su(k)][x];
    const double decay = k >= 1 ? tracers[k].RoutingDecayFactor : 1.0;
    for (int q = base + 1; q <= base + D; ++q) {
      buffer[su(q)] = buffer[su(q + K)];
      if (k >= 1) buffer[su(q)] *= decay;
    }
  }
  return end - K;
}

void routingclass::Retain(int i, int s, std::size_t x, int base) {
  wqtab& w = channels[static_cast<std::size_t>(i)].table;
  const double ch = channels[static_cast<std::size_t>(i)].kh;
  const double cf = channels[static_cast<std::size_t>(i)].kv;
  const std::vector<double>& in_flow = (*auxiliaryFlow)[0][x];
  std::vector<double>& out_flow = channelWork[0];
  auto su = [](int v) { return static_cast<std::size_t>(v); };
  const int K = subIntervals;
  double largest = in_flow[su(base + 1)];
  for (int j = 2; j <= K; ++j) largest = std::max(largest, in_flow[su(base + j)]);
  // The flood plains take their share of the step's inflow; each storage empties by its own factor.
  // With out = (1-c) in + c prev a storage holds c/(1-c) out, so every slot closes its balance.
  const double share = w.floodShare[su(TableRow(i, largest))];
  std::vector<double>& total = w.Qaus[su(s)];
  std::vector<double>& flood = w.QausFloodPlain[su(s)];
  for (int j = 1; j <= K; ++j) {
    const double in = in_flow[su(base + j)];
    const double main_out = (1 - ch) * (1 - share) * in + ch * (total[su(j)] - flood[su(j)]);
    const double flood_out = (1 - cf) * share * in + cf * flood[su(j)];
    out_flow[su(j)] = main_out + flood_out;
    total[su(j)] = out_flow[su(j)];
    flood[su(j)] = flood_out;
  }
  w.qvzuq[su(s)] = share;
}

double routingclass::MaxOverSubintervals(const std::vector<double>& x) const {
  double m = x.size() > 1 ? x[1] : 0.0;
  for (int j = 2; j <= subIntervals && j < static_cast<int>(x.size()); ++j) m = std::max(m, x[static_cast<std::size_t>(j)]);
  return m;
}

double routingclass::WeightedMean(double a, double b, double c, double d) const {
  const double q = std::fabs(c) + std::fabs(d);
  return q == 0 ? 0.0 : (a * std::fabs(c) + b * std::fabs(d)) / q;
}

void routingclass::SetFlowArrays(PerTracerArray* routed_flow, SubIntervalFlow* sub_interval_flow,
                                 TranslationBuffers* buffers, const std::vector<std::vector<double>>* observed_window,
                                 const std::vector<int>* gauge_column) {
  routedFlow = routed_flow;
  subIntervalFlow = sub_interval_flow;
  auxiliaryFlow = buffers;
  observedWindow = observed_window;
  gaugeColumn = gauge_column;
  PerTracerArray& R = *routedFlow;
  const int n = subbasinCount;

  for (int j = 1; j <= nZL; ++j) {
    const int c = nOL + nSUMTRIB + j;
    R[0][static_cast<std::size_t>(n + inflowNumber[static_cast<std::size_t>(j)])] =
        ConvertToMM(inflowValue[0][static_cast<std::size_t>(j)], channels[static_cast<std::size_t>(c)].AE, timeStep);
  }

  auto create = [&](int i, int x, bool gauged) {
    const auto size = static_cast<std::size_t>(channels[static_cast<std::size_t>(i)].table.storageElements) +
                      static_cast<std::size_t>(subIntervals) + 1;
    for (int k = 0; k <= ntr; ++k) {
      double fill = R[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
      // A gauged channel starts from the observed discharge where one is given (a missing value,
      // below 0, would fill the channel with it).
      if (k == 0 && gauged) {
        const double observed = (*observedWindow)[kWindowCurrentRow][static_cast<std::size_t>((*gaugeColumn)[x])];
        if (observed >= 0) fill = observed;
      }
      std::vector<double>& buffer = (*auxiliaryFlow)[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)];
      try {
        buffer.assign(size, fill);
      } catch (const std::bad_alloc&) {
        *logger << "FATAL: error allocating memory for flow-arrays"
                << "[end-entry]";
        throw 1;
      }
      buffer[0] = 0;
    }
  };
  for (int i = 1; i <= ChannelCount(); ++i) {
    if (IsInflowChannel(i)) {
      create(i, ChannelIndex(i), false);
      continue;
    }
    for (int x : ServedIndices(i)) {
      const bool gauged = observedInflowMode == 1 && observedWindow && gaugeColumn &&
                          (*gaugeColumn)[static_cast<std::size_t>(x)] != 0;
      create(i, x, gauged);
    }
  }
}

void routingclass::InitStorages() {
  const PerTracerArray& R = *routedFlow;
  const int K = subIntervals;
  for (int i = 1; i <= ChannelCount(); ++i) {
    wqtab& w = channels[static_cast<std::size_t>(i)].table;
    const double flow = R[0][static_cast<std::size_t>(ChannelIndex(i))];
    const int row = TableRow(i, flow);
    const int D = BlockLength(i);
    const int S = static_cast<int>(w.subChannels);
    // The flood plains start empty: the whole outflow is the main channel's.
    w.QausFloodPlain.assign(w.Qaus.size(), std::vector<double>(static_cast<std::size_t>(K) + 2, 0.0));
    for (int s = 1; s <= S; ++s) {
      for (int j = 1; j <= K; ++j) w.Qaus[static_cast<std::size_t>(s)][static_cast<std::size_t>(j)] = flow;
      w.qvzuq[static_cast<std::size_t>(s)] = 0;
      w.lastFilled[static_cast<std::size_t>(s)] =
          (s - 1) * D + K + std::min(w.delta[static_cast<std::size_t>(row)], D - K);
    }
  }
}

void routingclass::Route(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour) {
  (void)year;
  (void)day;
  (void)hour;
  const bool initialisation = month < 1;
  const bool irrigation = irrigationDemand != nullptr && !initialisation;
  // River water is offered to irrigation in every step, and in the initialisation pass the driver
  // marks, so that the first step of a cold start finds the water of the initial routings as every
  // later step finds that of the step before. Only a step takes the demand.
  const bool offer = maxirrig != nullptr && (irrigation || (initialisation && offerInitialRiverWater));
  PerTracerArray& R = *routedFlow;
  SubIntervalFlow& Qin = *subIntervalFlow;
  std::vector<std::vector<double>>& W = channelWork;
  std::vector<std::vector<double>>& O = outletFlow;
  const int K = subIntervals;
  const int n = subbasinCount;
  const auto t = static_cast<std::size_t>(IndexOf(tgCode));
  const double A = tgArea;
  const double f = tgFactor;
  const double dt = timeStep;
  const std::vector<double>& fraction = (*abfrel)[0];
  const std::vector<double>& factor = (*abfrel)[1];
  auto demand = [&](std::size_t x) { return (*irrigationDemand)[x].cell_count; };   // mm per step
  // Area fraction of a subbasin: the demand records copy it from the ranked zones.
  auto demand_area = [&](std::size_t x) {
    return irrigationDemand ? (*irrigationDemand)[x].area_fraction : subbasins->zones[x].area_fraction;
  };
  auto su = [](int v) { return static_cast<std::size_t>(v); };

  // River water for irrigation: the first stretch that meets a subbasin offers its inflow and
  // takes the demand from it, as far as there is water.
  if (offer) {
    for (int i = 1; i <= nOL + nSUMTRIB; ++i) {
      for (int xi : ServedIndices(i)) {
        const auto x = su(xi);
        if ((*maxirrig)[0][x] != 0) continue;
        for (int k = 0; k <= ntr; ++k) (*maxirrig)[su(k)][x] = Qin[su(k)][1][x];
        if (!irrigation) continue;
        for (int j = 1; j <= K; ++j) Qin[0][su(j)][x] = std::max(0.0, Qin[0][su(j)][x] - demand(x));
      }
    }
  }

  // The TG's own runoff.
  for (int j = 1; j <= K; ++j) {
    O[0][su(j)] = areaShare[0] * Qin[0][su(j)][t];
    for (int k = 1; k <= ntr; ++k) O[su(k)][su(j)] = Qin[su(k)][su(j)][t];
  }

  for (int i = 1; i <= ChannelCount(); ++i) {
    ChannelGeometry& channel = channels[su(i)];
    wqtab& w = channel.table;
    const auto x = su(ChannelIndex(i));
    const bool inflow_channel = IsInflowChannel(i);

    // River infiltration of the step (m3/s summed by the soil columns) leaves the river.
    if (!inflow_channel && !initialisation && riverflowTable) {
      for (int yi : ServedIndices(i)) {
        const auto y = su(yi);
        if (y >= riverflowTable->size()) continue;
        riverflow_table& rec = (*riverflowTable)[y];
        rec.infiltration_taken = rec.area > 0 ? ConvertToMM(rec.infiltration_taken, rec.area, dt) : 0.0;
        for (int j = 1; j <= K; ++j) Qin[0][su(j)][y] = std::max(0.0, Qin[0][su(j)][y] - rec.infiltration_taken);
      }
    }

    // Summed tributaries: the area-weighted mean of the group; tracers weighted by water.
    double Ws = 0;
    if (IsSumtribChannel(i)) {
      const std::vector<int> group = ServedIndices(i);
      for (int yi : group) Ws += fraction[su(yi)] / factor[su(yi)];
      for (int j = 1; j <= K; ++j) {
        double water = 0;
        std::fill(mixingSum1.begin(), mixingSum1.end(), 0.0);
        for (int yi : group) {
          const auto y = su(yi);
          const double wy = fraction[y] / factor[y];
          water += wy * Qin[0][su(j)][y];
          for (int k = 1; k <= ntr; ++k) mixingSum1[su(k)] += wy * Qin[0][su(j)][y] * Qin[su(k)][su(j)][y];
        }
        Qin[0][su(j)][x] = Ws > 0 ? water / Ws : 0.0;
        for (int k = 1; k <= ntr; ++k) Qin[su(k)][su(j)][x] = water != 0 ? mixingSum1[su(k)] / water : 0.0;
      }
    }

    // An internal inflow arrives in m3/s from its abstraction.
    if (inflow_channel && inflowMode[su(i - nOL - nSUMTRIB)] == kIntern) {
      for (int j = 1; j <= K; ++j) Qin[0][su(j)][x] = ConvertToMM(Qin[0][su(j)][x], channel.AE, dt);
      for (int k = 0; k <= ntr; ++k) R[su(k)][x] = Qin[su(k)][1][x];
    }

    // Inflow of the channel; a gauged channel takes the observed discharge where one is given.
    for (int k = 0; k <= ntr; ++k) {
      for (int j = 1; j <= K; ++j) W[su(k)][su(j)] = Qin[su(k)][su(j)][x];
    }
    for (int j = 1; j <= K; ++j) W[0][su(j)] = std::max(0.0, W[0][su(j)]);
    if (observedInflowMode == 1 && static_cast<int>(x) <= n && observedWindow && gaugeColumn &&
        (*gaugeColumn)[x] != 0) {
      const double observed = (*observedWindow)[kWindowCurrentRow][su((*gaugeColumn)[x])];
      if (observed >= 0) {
        for (int j = 1; j <= K; ++j) W[0][su(j)] = observed;
      }
    }

    // Sub-channels, the last first; each one's outflow is the inflow of the one before it.
    const int S = static_cast<int>(w.subChannels);
    const int D = BlockLength(i);
    for (int s = S; s >= 1; --s) {
      // The water stays in its block: a travel time above that of the smallest discharge (the block's
      // length) would land it in the next sub-channel's block.
      const int d = std::min(w.delta[su(TableRow(i, MaxOverSubintervals(W[0])))], D - K);
      for (int k = 1; k <= ntr; ++k) {
        tracers[k].RoutingDecayFactor = DecayOver(d * dt / K / 60 / 24, tracers[k].half_time);
      }
      const int base = (s - 1) * D;
      w.lastFilled[su(s)] = Translate(x, base, d, w.lastFilled[su(s)], D);
      Retain(i, s, x, base);
    }

    // Outlet: the channel's outflow over the stretch's basin (mm over A / f).
    for (int j = 1; j <= K; ++j) {
      double c = 0;
      if (inflow_channel) {
        c = W[0][su(j)] * channel.AE / A * f;
      } else if (IsSumtribChannel(i)) {
        c = W[0][su(j)] * f / fraction[t] * Ws;
      } else {
        c = areaShare[su(i)] / factor[x] * W[0][su(j)];
      }
      for (int k = 1; k <= ntr; ++k) {
        O[su(k)][su(j)] = WeightedMean(O[su(k)][su(j)], W[su(k)][su(j)], O[0][su(j)], c);
      }
      O[0][su(j)] += c;
    }
  }

  // The outlet's result replaces the TG's entries: per sub-interval, and as the mean of the step.
  for (int k = 0; k <= ntr; ++k) O[su(k)][0] = 0;
  for (int j = 1; j <= K; ++j) {
    for (int k = 0; k <= ntr; ++k) Qin[su(k)][su(j)][t] = O[su(k)][su(j)];
    O[0][0] += O[0][su(j)];
  }
  if (O[0][0] > 0) {
    for (int k = 1; k <= ntr; ++k) {
      for (int j = 1; j <= K; ++j) O[su(k)][0] += O[0][su(j)] / O[0][0] * O[su(k)][su(j)];
    }
  }
  R[0][t] = O[0][0] / K;
  for (int k = 1; k <= ntr; ++k) R[su(k)][t] = O[su(k)][0];

  // Irrigation at the outlet: offered once, the demand taken as far as there is water.
  if (offer && (*maxirrig)[0][t] == 0 && demand_area(t) > 0) {
    (*maxirrig)[0][t] = fraction[t] / demand_area(t) * R[0][t] / f;
    for (int k = 1; k <= ntr; ++k) (*maxirrig)[su(k)][t] = R[su(k)][t];
    if (irrigation) {
      const double u = demand_area(t) / fraction[t] * demand(t) * f;
      for (int j = 1; j <= K; ++j) Qin[0][su(j)][t] = std::max(0.0, Qin[0][su(j)][t] - u);
      R[0][t] = std::max(0.0, R[0][t] - u);
    }
  }

  RouteMembers(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<int>(hour));
}

void routingclass::RouteMembers(int year, int month, int day, int hour) {
  abstractedTotal = 0;
  if (nAL == 0 && nSP == 0) return;
  auto su = [](int v) { return static_cast<std::size_t>(v); };
  const bool initialisation = month < 1;
  const bool irrigation = irrigationDemand != nullptr && !initialisation && maxirrigFromReservoirs != nullptr;
  PerTracerArray& R = *routedFlow;
  SubIntervalFlow& Qin = *subIntervalFlow;
  const int K = subIntervals;
  const int n = subbasinCount;
  const auto t = su(IndexOf(tgCode));
  const double area = tgArea / tgFactor;  // km2 of the outlet's mm
  const double dt = timeStep;
  // Water the last reservoir gives to irrigation in this step [m3].
  auto irrigation_m3 = [&] {
    return irrigation ? dt * 60 * ConvertToM3s((*maxirrigFromReservoirs)[0][t], area, dt) : 0.0;
  };
  // An internal abstraction's water arrives in m3/s at the slot of the inflow of its number.
  auto feed_inflow = [&](int a) {
    const auto z = su(n + abstractionNumber[su(a)]);
    for (int j = 1; j <= K; ++j) {
      Qin[0][su(j)][z] = memberTransfer[0];
      for (int k = 1; k <= ntr; ++k) Qin[su(k)][su(j)][z] = R[su(k)][t];
    }
    R[0][z] = memberTransfer[0];
  };

  if (nAL > 0) {
    available = nSP > 0 ? ConvertToMM((reservoirs[su(nSP)].state[0] - irrigation_m3()) / dt / 60, area, dt) : R[0][t];
    for (int a = 1; a <= nAL; ++a) {
      AL_class& abstraction = abstractions[su(a)];
      if (abstraction.modus == AL_class::kInternFromReservoir) continue;
      const double taken = abstraction.Abstract(R, abstractedTotal, available, year, month, day, hour);  // mm
      memberTransfer[0] = ConvertToM3s(taken, area, dt);
      for (int k = 1; k <= ntr; ++k) memberTransfer[su(k)] = nSP == 0 ? R[su(k)][t] : reservoirs[su(nSP)].state[su(k)];
      if (!initialisation) abstraction.BufferRow(year, month, day, hour, memberTransfer);
      if (nSP == 0) {
        R[0][t] -= taken;
        for (int j = 1; j <= K; ++j) Qin[0][su(j)][t] -= taken;
      }
      if (abstraction.modus == AL_class::kIntern || abstraction.modus == AL_class::kInternWithRule) feed_inflow(a);
    }
  }

  for (int m = 1; m <= nSP; ++m) {
    SP_class& reservoir = reservoirs[su(m)];
    const double r = m == nSP ? irrigation_m3() : 0.0;
    const double e = !initialisation && m == nSP ? dt * 60 * ConvertToM3s(abstractedTotal, area, dt) : 0.0;
    memberTransfer[0] = ConvertToM3s(R[0][t], area, dt);
    reservoir.StepBalance(dt, r, e, memberTransfer, abstractions, nAL, R, *auxiliaryFlow, year, month, day, hour);
    for (int a = 1; a <= nAL; ++a) {
      AL_class& abstraction = abstractions[su(a)];
      if (abstraction.modus != AL_class::kInternFromReservoir) continue;
      memberTransfer[0] = abstraction.state[0];
      for (int k = 1; k <= ntr; ++k) memberTransfer[su(k)] = reservoir.state[su(k)];
      feed_inflow(a);
      if (year > 0) abstraction.BufferRow(year, month, day, hour, memberTransfer);
    }
    R[0][t] = ConvertToMM(reservoir.lastOutflow, area, dt);
    for (int k = 1; k <= ntr; ++k) R[su(k)][t] = reservoir.state[su(k)];
    for (int k = 0; k <= ntr; ++k) {
      for (int j = 1; j <= K; ++j) Qin[su(k)][su(j)][t] = R[su(k)][t];
    }
    if ((!initialisation || offerInitialRiverWater) && m == nSP && maxirrigFromReservoirs) {
      (*maxirrigFromReservoirs)[0][t] = ConvertToMM(reservoir.state[0] / 60 / dt, area, dt);
      for (int k = 1; k <= ntr; ++k) (*maxirrigFromReservoirs)[su(k)][t] = reservoir.state[su(k)];
    }
    if (!initialisation) reservoir.BufferRow(year, month, day, hour);
  }
}
