#include "subsurface/river_exchange.h"

#include <algorithm>

#include "framework/diagnostics_log.h"

int RiverExchange::RiverBedLayer(std::span<const double> heights, double river_depth_m) {
  const int layers = static_cast<int>(heights.size()) - 1;
  for (int k = 1; k <= layers; ++k) {
    if (heights[0] - heights[static_cast<std::size_t>(k)] >= river_depth_m) return k;
  }
  return std::max(layers, 1);
}

void RiverExchange::Compute(const Cell& cell, double river_available_m3s, std::span<double> source,
                            std::span<double> sink, double& infiltration_total, double& exfiltration_total) {
  std::fill(source.begin(), source.end(), 0.0);
  std::fill(sink.begin(), sink.end(), 0.0);
  infiltration_total = 0;
  exfiltration_total = 0;
  if (cell.interaction <= 0) return;
  if (cell.lake_switch == 1 && cell.lake_cell && cell.ponding_mm >= 1) return;
  if (cell.lake_switch != 0 && cell.lake_switch != 1) return;
  const double t = cell.river_depth_m;
  const double w = cell.river_width_m;
  if (!(t > 0) || !(w > 0) || !(cell.step_s > 0)) return;

  const auto& z = cell.heights;
  const int layers = static_cast<int>(z.size()) - 1;
  const int b = RiverBedLayer(z, t);
  const int g = std::clamp(cell.groundwater_layer, 1, layers);
  const double c = cell.cell_size_m;
  const double tau = cell.step_s;
  const double bed = z[0] - t;                                  // E, m
  const double table = z[0] + cell.groundwater_distance_m;      // G, m
  const double k = cell.kolmation_per_s > 0 ? cell.kolmation_per_s : 0.0;
  const auto mean_theta = [&](int l) {
    return 0.5 * (cell.theta_start[static_cast<std::size_t>(l)] + cell.theta_relaxed[static_cast<std::size_t>(l)]);
  };

  if (table > bed) {
    // Exfiltration, m/s: from the table layer down to the river bed, each layer giving at most its
    // water above field capacity in the part of the layer between bed and table.
    double wanted = k * (table - bed) * w / c;
    for (int l = g; l <= b && wanted > 0; ++l) {
      const double top = std::min(z[static_cast<std::size_t>(l - 1)], table);
      const double bottom = std::max(z[static_cast<std::size_t>(l)], bed);
      const double part = std::max(0.0, top - bottom);
      const double can_give = std::max(0.0, (mean_theta(l) - cell.theta_fc[static_cast<std::size_t>(l)]) * part / tau);
      const double given = std::min(wanted, can_give);
      sink[static_cast<std::size_t>(l)] = given;
      exfiltration_total += given;
      wanted -= given;
    }
    return;
  }

  if (!cell.linked || cell.interaction == 1) return;
  // Infiltration: potential rate through the river bed, m3/s, capped by the river.
  const double depth = cell.river_speed_m_s > 0 ? (cell.river_flow_m3s / cell.river_speed_m_s) / w : 0.0;
  const double head = g < b ? table : cell.hydraulic_head[static_cast<std::size_t>(b)];
  double rate_m3s = std::max(0.0, (bed + depth - head) * k * w * c);
  rate_m3s = std::min(rate_m3s, std::max(0.0, river_available_m3s));
  double rate = rate_m3s / (c * c);  // m/s
  // From the deepest of river-bed and table layer upward, each layer filling at most its free pores.
  for (int l = std::max(b, g); l >= std::min(b, g) && rate > 0; --l) {
    const double thickness = z[static_cast<std::size_t>(l - 1)] - z[static_cast<std::size_t>(l)];
    const double room = std::max(0.0, (cell.theta_sat[static_cast<std::size_t>(l)] - mean_theta(l)) * thickness / tau);
    const double placed = std::min(rate, room);
    source[static_cast<std::size_t>(l)] = placed;
    infiltration_total += placed;
    rate -= placed;
  }
}

double RiverExchange::RemainingRate(const riverflow_table& river, double step_share) {
  double left = 0;
#pragma omp critical
  left = river.flowm3s - river.infiltration_taken;
  if (!(left > 0) || !(step_share > 0)) return 0;
  return left / step_share;
}

double RiverExchange::Reserve(riverflow_table& river, double rate_m3s, double step_share) {
  if (!(rate_m3s > 0) || !(step_share > 0)) return 0;
  double granted = 0;
#pragma omp critical
  {
    const double left = std::max(0.0, river.flowm3s - river.infiltration_taken);
    granted = std::min(rate_m3s, left / step_share);
    river.infiltration_taken += granted * step_share;
  }
  return granted;
}

void RiverExchange::Release(riverflow_table& river, double step_mean_m3s) {
  if (!(step_mean_m3s > 0)) return;
#pragma omp critical
  river.infiltration_taken = std::max(0.0, river.infiltration_taken - step_mean_m3s);
}

void RiverExchange::Commit(riverflow_table& river, double step_share, double cell_size_m, std::span<double> source,
                           double& infiltration_total) {
  if (!(infiltration_total > 0)) return;
  const double area = cell_size_m * cell_size_m;
  const double wanted = infiltration_total * area;
  const double granted = Reserve(river, wanted, step_share);
  if (granted >= wanted) return;
  const double scale = granted / wanted;
  for (double& s : source) s *= scale;
  infiltration_total *= scale;
}

int RiverExchange::SubbasinOfLink(int link, const std::vector<int>& code_map, int subbasins) {
  if (link < 1 || link >= static_cast<int>(code_map.size())) return 0;
  const int i = code_map[static_cast<std::size_t>(link)];
  return i >= 1 && i <= subbasins ? i : 0;
}

void RiverExchange::ReportInvalidLink(DiagnosticsLog& log, int link) {
  log << "FATAL: \n\n -------- error! ---------------------------------------------\n\nThere is a river link \""
      << link
      << "\" from the river link grid\nwhich is not valid for the current routing structure -> there is no routing \n"
         "description for a river with code "
      << link << "\n"
      << "Please check your River link grid if there are cells defined as routing link " << link
      << " and replace those values by nodata (-9999).\n"
      << "-------------------------------------------------------------\n\n"
      << "[end-entry]";
  throw kInvalidLinkCode;
}
