#pragma once

#include <span>
#include <vector>

#include "framework/riverflow_record.h"

class DiagnosticsLog;

// Exchange of water between the groundwater part of a river cell's soil column and the river of its
// subbasin: exfiltration while the groundwater table stands above the river bed, infiltration of
// river water while it stands at or below it. The per-cell computation touches only that cell; the
// river-flow record of the subbasin is shared by all cells of the subbasin and is read and changed
// only through RemainingRate and Reserve, each one critical section.
class RiverExchange {
 public:
  static constexpr int kInvalidLinkCode = 199;

  // One cell at one pass of the column iteration. Layer arrays run 1..L (index 0 unused).
  struct Cell {
    int interaction = 0;  // surface-water interaction parameter: <=0 off, 1 exfiltration only, 2+ both ways
    int lake_switch = 0;  // lake model switch of the unsaturated zone
    bool lake_cell = false;
    double ponding_mm = 0;
    double river_depth_m = 0;         // river bed below the surface
    double river_width_m = 0;
    double kolmation_per_s = 0;       // leakage coefficient of the river bed, 1/s
    bool linked = false;              // the cell's river link names a subbasin (link > 0)
    double cell_size_m = 0;
    double groundwater_distance_m = 0;  // table position relative to the surface, negative below
    int groundwater_layer = 1;          // layer that holds the table, 1..L
    double step_s = 0;                  // internal step of the column computation, s
    std::span<const double> heights;    // z_0 top of layer 1, z_k bottom of layer k (m), 0..L
    std::span<const double> theta_start;     // water content at the start of the internal step
    std::span<const double> theta_relaxed;   // relaxed water content of the iteration
    std::span<const double> theta_fc;        // field capacity
    std::span<const double> theta_sat;       // saturated water content
    std::span<const double> hydraulic_head;  // m
    double river_flow_m3s = 0;               // discharge of the subbasin's river
    double river_speed_m_s = 0;              // its flow velocity
  };

  // Exchange rates of one cell, m/s per m2 of cell. source and sink (1..L, index 0 unused) receive
  // the river infiltration and exfiltration of every layer; the totals are returned through the
  // last two arguments. river_available_m3s caps the infiltration (see RemainingRate).
  static void Compute(const Cell& cell, double river_available_m3s, std::span<double> source, std::span<double> sink,
                      double& infiltration_total, double& exfiltration_total);

  // Layer of the river bed: the first layer whose summed thickness reaches the river depth (the
  // last layer when the column is shallower).
  static int RiverBedLayer(std::span<const double> heights, double river_depth_m);

  // River water still free for infiltration in an internal step that makes up step_share (0..1) of
  // the model step, as a rate for that internal step, m3/s. The record's infiltration_taken holds
  // the step-mean rate already taken.
  static double RemainingRate(const riverflow_table& river, double step_share);
  // Takes up to rate_m3s during an internal step of step_share of the model step: reads what is
  // left, caps, and adds the step-mean share to infiltration_taken, all in one critical section,
  // so that cells on several threads never over-draw one river. Returns the rate granted, m3/s.
  static double Reserve(riverflow_table& river, double rate_m3s, double step_share);
  // Gives back water a cell reserved (a step-mean rate, m3/s), as it computes its step again.
  static void Release(riverflow_table& river, double step_mean_m3s);
  // Reserve for a cell after its iteration has converged: reserves infiltration_total (m/s) times
  // the cell area and scales the layer sources down when the river had less left.
  static void Commit(riverflow_table& river, double step_share, double cell_size_m, std::span<double> source,
                     double& infiltration_total);

  // Subbasin index of a river link (a zone code), 0 when the link names no subbasin.
  static int SubbasinOfLink(int link, const std::vector<int>& code_map, int subbasins);
  // Logs the invalid river link and throws code 199. Call outside any critical section and outside
  // the parallel region.
  [[noreturn]] static void ReportInvalidLink(DiagnosticsLog& log, int link);
};
