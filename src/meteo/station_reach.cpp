// Stations that no active cell can reach, found at set-up.
#include "meteo/station_reach.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <vector>

#include "framework/diagnostics_log.h"
#include "meteo/station_description.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

class Reach {
 public:
  explicit Reach(const StationReachInput& in) : in_(in), stretch_(in.ratio < 1), radius2_(in.radius_m * in.radius_m) {}

  // Squared distance (m2) of station s to the nearest active cell, as the method measures it;
  // stops early, returning a value within the radius, once one is found when bound2 > 0.
  double NearestCell2(int s, double bound2) const {
    const double sx = (stretch_ ? in_.stations.rotatedX : in_.stations.x)[static_cast<std::size_t>(s)];
    const double sy = (stretch_ ? in_.stations.rotatedY : in_.stations.y)[static_cast<std::size_t>(s)];
    double best = kInfinity;
    for (long i = in_.first_row; i <= in_.last_row; ++i) {
      const double* zone = (*in_.zone)[i];
      const double* xs = (*in_.cell_x)[i];
      const double* ys = (*in_.cell_y)[i];
      for (long j = 1; j <= in_.columns; ++j) {
        if (zone[j] == in_.nodata) continue;
        // Rows of the plain frame share one y: a row farther than the best so far is passed over.
        const double dy = ys[j] - sy;
        if (!stretch_ && dy * dy > best) break;
        double dx = xs[j] - sx;
        if (stretch_) dx *= in_.ratio;
        const double d2 = dx * dx + dy * dy;
        if (d2 < best) best = d2;
        if (bound2 > 0 && best <= bound2) return best;
      }
    }
    return best;
  }

  // Distance (m) of station s outside the grid rectangle, 0 inside.
  double OutsideGrid(int s) const {
    const double x = in_.stations.x[static_cast<std::size_t>(s)];
    const double y = in_.stations.y[static_cast<std::size_t>(s)];
    const double dx = std::max({in_.xll - x, 0.0, x - (in_.xll + in_.width)});
    const double dy = std::max({in_.yll - y, 0.0, y - (in_.yll + in_.height)});
    return std::hypot(dx, dy);
  }

  double Radius2() const { return radius2_; }

 private:
  const StationReachInput& in_;
  bool stretch_;
  double radius2_;
};

}  // namespace

bool UsesSearchRadius(int method) { return method == 1 || method == 3 || method == 11; }

void CheckStationReach(DiagnosticsLog& log, const StationReachInput& in) {
  const int n = in.stations.count;
  if (n < 1 || !in.zone || !in.cell_x || !in.cell_y) return;
  const Reach reach(in);
  const bool radius = UsesSearchRadius(in.method);

  // Per station: reached, and how far it lies (m) by the measure of the method.
  std::vector<char> reached(static_cast<std::size_t>(n) + 1, 0);
  int reached_count = 0;
  for (int s = 1; s <= n; ++s) {
    const bool r = radius ? reach.NearestCell2(s, std::max(reach.Radius2(), 1.0)) <= reach.Radius2()
                          : reach.OutsideGrid(s) <= kFarthestStation_m;
    reached[static_cast<std::size_t>(s)] = r ? 1 : 0;
    reached_count += r ? 1 : 0;
  }
  if (reached_count == n) return;

  const std::vector<std::string> names = ReadStationNames(in.file_name, in.additional_columns, n);
  auto station = [&](int s) {
    std::ostringstream text;
    text << "station " << s;
    if (!names.empty()) text << " (" << names[static_cast<std::size_t>(s - 1)] << ")";
    text << " at x = " << std::fixed << std::setprecision(0) << in.stations.x[static_cast<std::size_t>(s)]
         << ", y = " << in.stations.y[static_cast<std::size_t>(s)];
    return text.str();
  };
  // What a station must be within, and of what.
  std::ostringstream limit;
  limit << std::fixed << std::setprecision(0);
  if (radius) {
    limit << "the search radius of " << in.radius_m << " m";
  } else {
    limit << kFarthestStation_m << " m";
  }
  const std::string target = radius ? "an active cell" : "the grid";

  if (reached_count == 0) {
    int nearest = 1;
    double nearest_m = kInfinity;
    for (int s = 1; s <= n; ++s) {
      const double d = radius ? std::sqrt(reach.NearestCell2(s, 0)) : reach.OutsideGrid(s);
      if (d < nearest_m) {
        nearest_m = d;
        nearest = s;
      }
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(0);
    text << "FATAL: interpolator " << in.interpolator << " (method " << in.method << "): no station of " << in.file_name
         << " lies within " << limit.str() << " of " << target << "; the nearest, " << station(nearest) << ", lies "
         << nearest_m << " m from " << (radius ? "the nearest active cell" : "the grid")
         << (radius ? ". No cell would get a value: check"
                    : ". No basin's nearest station lies so far, but stations in degrees on a grid in metres, in "
                      "another projection or with x and y swapped do. Check")
         << " the x (line 3) and y (line 4) of the stations" << (radius ? " and the search radius" : "");
    log << text.str() << "[end-entry]";
    throw 49;
  }
  for (int s = 1; s <= n; ++s) {
    if (reached[static_cast<std::size_t>(s)]) continue;
    log << "WARNING: interpolator " << in.interpolator << ": " << station(s) << " of " << in.file_name
        << " lies farther than " << limit.str() << " from " << (radius ? "every active cell" : "the grid")
        << (radius ? ": it gives no cell a value" : ": check its x and y") << "[end-entry]";
  }
}
