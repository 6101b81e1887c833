#pragma once

#include <vector>

// Water level-discharge table and routing state of one channel (`wqtab`). Table arrays are indexed
// by row 1..N+1 (N table intervals; row 0 is never filled), sub-channel arrays by sub-channel
// 1..S; both carry one spare entry at each end.
struct wqtab {
  std::vector<double> q;           // specific discharge, l/s/km2
  std::vector<double> qmm;         // the same in mm per time step
  std::vector<double> Q;           // discharge, m3/s
  std::vector<double> v;           // mean velocity, m/s
  std::vector<double> vm;          // main-channel velocity, m/s
  std::vector<double> vf;          // flood-plain velocity, m/s
  std::vector<double> t;           // travel time through the whole channel, hours
  std::vector<double> Rm;          // hydraulic radius of the main channel, m
  std::vector<double> Rf;          // hydraulic radius of the flood plains, m
  std::vector<double> dm;          // water depth of the main channel, m
  std::vector<double> df;          // water depth on the flood plains, m
  std::vector<int> delta;          // travel time of one sub-channel, sub-intervals
  std::vector<double> floodShare;  // share of the discharge on the flood plains, Qf/Q
  double subChannels = 0;          // S, a whole number >= 1
  int storageElements = 0;         // translation buffer length without its K head positions

  // Routing state (advanced by the time step).
  std::vector<int> lastFilled;            // per sub-channel: last buffer position holding water
  std::vector<double> qvzuq;              // per sub-channel: flood-plain share of the previous step
  std::vector<std::vector<double>> Qaus;  // [sub-channel 0..S+1][sub-interval 0..K+1], retention outflow
  // The flood plains' part of Qaus, same shape: main channel and flood plains are two linear storages
  // per sub-interval slot, each with its own outflow; the main channel's is Qaus minus this.
  std::vector<std::vector<double>> QausFloodPlain;
};
