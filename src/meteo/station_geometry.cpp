// Station geometry of an interpolator: mesh orientation, anisotropy frame, station spacing and
// the look-up stations of the bilinear methods.
#include "meteo/station_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/model_object.h"
#include "framework/row_bounds.h"
#include "framework/value_range.h"

namespace {

// Grids registered here, filled with the interpolator's name.
constexpr const char* kRotatedXName = "CoordXRot_";
constexpr const char* kRotatedYName = "CoordYRot_";
constexpr const char* kRegionGridName = "MPIRegions";

constexpr double kHalfPi = 1.570796326795;
constexpr double kPi = 3.14159265359;
constexpr double kDegreesToRadians = 0.017453292519944444;

}  // namespace

StationGeometry::StationGeometry(modelobject& owner, std::string name, const Matrix& coord_x, const Matrix& coord_y)
    : owner_(owner), name_(std::move(name)), plainX_(coord_x), plainY_(coord_y), coordX(&coord_x), coordY(&coord_y) {
  firstRow_ = owner.FirstRow > 0 ? owner.FirstRow : 1;
  lastRow_ = owner.LastRow > 0 ? owner.LastRow : owner.nrows;
  frame_ = AnisotropyFrame(owner.xllcorner, owner.yllcorner, 0);
}

std::string_view AnisotropyFatalText(std::string_view row) {
  return row == "anisotropy direction" ? "anisotropy slope has to range from -90 to +90 degree \n"
                                       : "ratio of anisotropy has to range from +1 to >0 liegen ";
}

bool StationGeometry::UsesStations(int method) const {
  return method == 1 || (method >= 3 && method <= 8) || (method >= 10 && method <= 12);
}

void StationGeometry::Prepare(int method, double idw_weight, std::span<const StationView> files, double angle_deg,
                              double ratio) {
  anisotropyAngle = angle_deg;
  anisotropyRatio = ratio;
  if (method >= 5 && method <= 8 && !files.empty()) FindStationMeshOrientation(files[0]);
  SetAnisotropy(anisotropyAngle * kDegreesToRadians, anisotropyRatio);
  CreateRotatedCoordinates(method);
  RotateStationCoordinates(method, idw_weight, files);
  ReportStationDistances();
  if (method == 5 || method == 6) ChooseLookupStations(static_cast<int>(files.size()), method - 5);
}

void StationGeometry::SetAnisotropy(double angle, double ratio) {
  anisotropyAngle = angle;
  anisotropyRatio = ratio;
  frame_ = AnisotropyFrame(owner_.xllcorner, owner_.yllcorner, angle);
}

void StationGeometry::FindStationMeshOrientation(const StationView& first) {
  const int n = first.count;
  const auto& x = first.x;
  const auto& y = first.y;
  std::vector<int> nearestStation(n + 1, -9999);
  std::vector<double> neighbourDistance(n + 1, -9999);
  std::vector<double> neighbourAngle(n + 1, 0);
  double angleHistogram[18] = {};
  std::vector<double> degrees(n + 1, 0);
  std::vector<int> angleClass(n + 1, -1);  // -1: the station has no neighbour and no direction

  // Nearest neighbour of every station, avoiding pairs that chose each other where a near
  // alternative exists.
  for (int i = 1; i <= n; ++i) {
    int candidate = 0;
    double candidate_d2 = 0;
    int fallback = 0;
    double fallback_d2 = 0;
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      const double dx = x[j] - x[i];
      const double dy = y[j] - y[i];
      const double d2 = dx * dx + dy * dy;
      if (candidate == 0) {
        fallback = j;
        fallback_d2 = d2;
        if (nearestStation[j] != i) {
          candidate = j;
          candidate_d2 = d2;
        }
      } else if (d2 < candidate_d2) {
        fallback = j;
        fallback_d2 = d2;
        if (nearestStation[j] != i) {
          candidate = j;
          candidate_d2 = d2;
        }
      }
    }
    if (candidate == 0) continue;
    if (candidate_d2 > 0 && fallback_d2 * 1.01 < candidate_d2) {
      candidate = fallback;
      candidate_d2 = fallback_d2;
    }
    nearestStation[i] = candidate;
    neighbourDistance[i] = std::sqrt(candidate_d2);

    // Direction of the line to the neighbour, folded into -90 .. 90 degrees.
    double theta = std::atan2(y[candidate] - y[i], x[candidate] - x[i]);
    if (theta > kHalfPi)
      theta -= kPi;
    else if (theta < -kHalfPi)
      theta += kPi;
    neighbourAngle[i] = theta;
    degrees[i] = theta * 180 / kPi;
    angleClass[i] = static_cast<int>(std::fmod(std::trunc(std::fmod(degrees[i] + 365, 360) / 10), 18));
    angleHistogram[angleClass[i]] += 1;
  }

  int best = 0;
  for (int c = 1; c < 18; ++c) {
    if (angleHistogram[c] > angleHistogram[best]) best = c;
  }
  double sum = 0;
  int counted = 0;
  for (int i = 1; i <= n; ++i) {
    if (angleClass[i] != best) continue;
    double d = std::fmod(degrees[i] + 360, 180);
    if (best == 0 && d > 5) d -= 180;
    if (best * 10 - 5 <= d && d <= best * 10 + 5) {
      sum += d;
      ++counted;
    }
  }
  anisotropyAngle = 0;
  anisotropyRatio = 1;
  if (counted > 0) {
    double m = sum / counted;
    if (m > 45) m -= 90;
    if (std::fabs(m) > 0.001) {
      anisotropyAngle = m;
      anisotropyRatio = 0.995;
    }
  }
}

void StationGeometry::CreateRotatedCoordinates(int method) {
  if (!(anisotropyRatio < 1) || !UsesStations(method)) return;
  GridStore& store = *owner_.Store;
  // Both grids take a free entry of their own, so no other component's grid is replaced.
  auto free_entry = [&] {
    const int index = store.FirstFreeIndex();
    if (index >= GridStore::kRefusedIndex) {
      *owner_.logger << "FATAL: no more free grids in memeory, (max. " << GridStore::kRefusedIndex << ")!"
                     << "[end-entry]";
      throw 12;
    }
    return index;
  };
  rotatedXGrid_ = owner_.matrix(firstRow_, lastRow_, 1, owner_.ncols);
  rotatedYGrid_ = owner_.matrix(firstRow_, lastRow_, 1, owner_.ncols);
  const double g = owner_.nodata;
  for (long i = firstRow_; i <= lastRow_; ++i) {
    for (long j = 1; j <= owner_.ncols; ++j) {
      if (plainX_[i][j] == g) {
        rotatedXGrid_[i][j] = g;
        rotatedYGrid_[i][j] = g;
      } else {
        frame_.Rotate(plainX_[i][j], plainY_[i][j], rotatedXGrid_[i][j], rotatedYGrid_[i][j]);
      }
    }
  }
  const std::string x_name = kRotatedXName + name_;
  const std::string y_name = kRotatedYName + name_;
  rotatedXEntry = free_entry();
  owner_.RegisterGrid(rotatedXEntry, x_name, &rotatedXGrid_, nullptr, 1, x_name, 0, firstRow_, lastRow_);
  rotatedYEntry = free_entry();
  owner_.RegisterGrid(rotatedYEntry, y_name, &rotatedYGrid_, nullptr, 1, y_name, 0, firstRow_, lastRow_);
  coordX = &rotatedXGrid_;
  coordY = &rotatedYGrid_;
}

void StationGeometry::RotateStationCoordinates(int method, double idw_weight, std::span<const StationView> files) {
  weightCode = static_cast<int>(std::floor(idw_weight * 1000));
  rotatedX.assign(files.size(), {});
  rotatedY.assign(files.size(), {});
  if (!UsesStations(method)) return;
  for (std::size_t k = 0; k < files.size(); ++k) {
    // The direction is held in radians; the table and the user give degrees (rounded to a nanodegree,
    // so that 90 degrees written stays 90 after the round trip).
    const double slope_deg = std::round(anisotropyAngle / kDegreesToRadians * 1e9) / 1e9;
    for (const auto& [name, value] :
         {std::pair{"anisotropy direction", slope_deg}, {"anisotropy ratio", anisotropyRatio}}) {
      const RangeVerdict verdict = JudgeValue(ValueRangeOf("interpolation sections", name), value);
      if (verdict.level != RangeLevel::kImpossible) continue;
      *owner_.logger << "FATAL: " << std::string(AnisotropyFatalText(name)) << RangeNumber(value) << "; [" << name_
                     << "]: " << verdict.text << "[end-entry]";
      throw 54;
    }
    const StationView& f = files[k];
    rotatedX[k].assign(f.x.begin(), f.x.begin() + f.count + 1);
    rotatedY[k].assign(f.y.begin(), f.y.begin() + f.count + 1);
    if (anisotropyRatio < 1) {
      for (int i = 1; i <= f.count; ++i) frame_.Rotate(f.x[i], f.y[i], rotatedX[k][i], rotatedY[k][i]);
    }
  }
}

void StationGeometry::ReportStationDistances() {
  DiagnosticsLog& log = *owner_.logger;
  boxTolerance = 0.25;
  log << "calculating average horizontal and vertical distance to the next station..."
      << "[end-entry]";
  const std::vector<double> none;
  const std::vector<double>& x = rotatedX.empty() ? none : rotatedX[0];
  const std::vector<double>& y = rotatedY.empty() ? none : rotatedY[0];
  const int n = x.empty() ? 0 : static_cast<int>(x.size()) - 1;
  std::vector<double> rightDistance(n + 1, -9999);
  std::vector<double> upDistance(n + 1, -9999);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      const double dx = x[j] - x[i];
      const double dy = y[j] - y[i];
      const double d = std::sqrt(dx * dx + dy * dy);
      double* stored = nullptr;
      if (std::fabs(dy) > std::fabs(dx)) {
        if (dy > 0) stored = &upDistance[i];
      } else if (dx > 0) {
        stored = &rightDistance[i];
      }
      if (stored && (d < *stored || *stored < -1000)) *stored = d;
    }
  }
  auto mean_of_valid = [n](const std::vector<double>& v) {
    double sum = 0;
    int count = 0;
    for (int i = 1; i <= n; ++i) {
      if (v[i] > -1000) {
        sum += v[i];
        ++count;
      }
    }
    return count > 0 ? sum / count : -9999.0;
  };
  meshSpacingX = mean_of_valid(rightDistance);
  meshSpacingY = mean_of_valid(upDistance);
  // Each station's nearest neighbour is looked for within 45 degrees of east (horizontal) and of
  // north (vertical) only: stations along a north-south valley have no horizontal neighbour at all,
  // wherever they lie. The spacings serve only the station mesh of the spline methods.
  auto report = [&log](const char* label, double spacing, const char* direction) {
    log << label << " ";
    if (spacing > -1000) {
      log << spacing << " m";
    } else {
      log << "none (no station has another within 45 degrees of " << direction
          << " of it: one station, or stations in a line across that direction; only the spline methods 7 and 8 "
             "need it)";
    }
    log << "[end-entry]";
  };
  report("avg. horizontal distance:", meshSpacingX, "east");
  report("avg. vertical   distance:", meshSpacingY, "north");
}

int StationGeometry::FindStationInBox(double x, double y, double dx1, double dx2, double dy1, double dy2) const {
  if (rotatedX.empty()) return 0;
  const std::vector<double>& sx = rotatedX[0];
  const std::vector<double>& sy = rotatedY[0];
  const double x1 = x + dx1, x2 = x + dx2, y1 = y + dy1, y2 = y + dy2;
  for (std::size_t i = 1; i < sx.size(); ++i) {
    if (sx[i] > x1 && sx[i] < x2 && sy[i] > y1 && sy[i] < y2) return static_cast<int>(i);
  }
  return 0;
}

LookupStations StationGeometry::LookupOfCell(int file, double cell_x, double cell_y) const {
  LookupStations s{0, 0, 0, 0};
  const std::vector<double>& sx = rotatedX[file - 1];
  const std::vector<double>& sy = rotatedY[file - 1];
  int nearest = 0;
  double best = 1e30;
  for (std::size_t i = 1; i < sx.size(); ++i) {
    const double dx = sx[i] - cell_x;
    const double dy = sy[i] - cell_y;
    const double d2 = dx * dx + dy * dy;
    if (d2 < best) {
      best = d2;
      nearest = static_cast<int>(i);
    }
  }
  if (nearest == 0) return s;

  const double a = meshSpacingX;
  const double b = meshSpacingY;
  const double t = boxTolerance;
  // Box around station st (none: nothing found) with these offsets from its frame position.
  auto box = [&](int st, double dx1, double dx2, double dy1, double dy2) {
    if (st == 0) return 0;
    return FindStationInBox(rotatedX[0][st], rotatedY[0][st], dx1, dx2, dy1, dy2);
  };
  const double dx = sx[nearest] - cell_x;
  const double dy = sy[nearest] - cell_y;
  const int S = nearest;
  int& ur = s[0];
  int& ul = s[1];
  int& ll = s[2];
  int& lr = s[3];
  if (dx > 0 && dy > 0) {
    ur = S;
    ul = box(S, -(1 + t) * a, -(1 - t) * a, -t * b, t * b);
    ll = box(ul, -t * a, t * a, -(1 + t) * b, -(1 - t) * b);
    lr = box(S, -t * a, t * a, -(1 + t) * b, -(1 - t) * b);
  } else if (dx > 0) {
    lr = S;
    ur = box(S, -t * a, t * a, (1 - t) * b, (1 + t) * b);
    ll = box(S, -(1 + t) * a, -(1 - t) * a, -t * b, t * b);
    ul = box(ll, -t * a, t * a, (1 - t) * b, (1 + t) * b);
  } else if (dy <= 0) {
    ll = S;
    ul = box(S, -t * a, t * a, (1 - t) * b, (1 + t) * b);
    ur = box(ul, (1 - t) * a, (1 + t) * a, -t * b, t * b);
    lr = box(S, (1 - t) * a, (1 + t) * a, -t * b, t * b);
  } else {
    ul = S;
    ur = box(S, (1 - t) * a, (1 + t) * a, -t * b, t * b);
    ll = box(S, -t * a, t * a, -(1 + t) * b, -(1 - t) * b);
    lr = box(ll, (1 - t) * a, (1 + t) * a, -t * b, t * b);
  }
  return s;
}

void StationGeometry::ChooseLookupStations(int file_count, int /*variant*/) {
  DiagnosticsLog& log = *owner_.logger;
  const Matrix* regions = nullptr;
  if (const int index = owner_.FindGrid(kRegionGridName, false)) regions = (*owner_.Store)[index].Data;
  const Matrix* zones = (*owner_.Store)[1].Data;
  const long columns = owner_.ncols + 1;
  const long rows = std::max(0L, lastRow_ - firstRow_ + 1);
  file_count = std::min<int>(file_count, static_cast<int>(rotatedX.size()));
  lookupStations.assign(std::max(file_count, 0), std::vector<LookupStations>(rows * columns, LookupStations{}));
  log << "choosing look-up-stations...";
  const double g = owner_.nodata;
  for (int k = 1; k <= file_count; ++k) {
    std::vector<LookupStations>& grid = lookupStations[k - 1];
    for (long i = firstRow_; i <= lastRow_; ++i) {
      const int first = owner_.Bounds ? std::max(owner_.Bounds->First(i), 1) : 1;
      const int last = owner_.Bounds ? std::min(owner_.Bounds->Last(i), owner_.ncols) : owner_.ncols;
      for (long j = first; j <= last; ++j) {
        if (zones && (*zones)[i][j] == g) continue;
        if (regions && (*regions)[i][j] != owner_.ProcessNumber) continue;
        grid[(i - firstRow_) * columns + j] = LookupOfCell(k, (*coordX)[i][j], (*coordY)[i][j]);
      }
      log << ".";
    }
    log << "[end-entry]";
  }
}

LookupStations StationGeometry::Lookup(int file, long row, long column) const {
  if (file < 1 || file > static_cast<int>(lookupStations.size()) || row < firstRow_ || row > lastRow_ ||
      column < 0 || column > owner_.ncols)
    return LookupStations{0, 0, 0, 0};
  return lookupStations[file - 1][(row - firstRow_) * (owner_.ncols + 1) + column];
}

StationView StationGeometry::FrameView(int file, StationView plain) const {
  if (file >= 1 && file <= static_cast<int>(rotatedX.size()) && !rotatedX[file - 1].empty()) {
    plain.rotatedX = rotatedX[file - 1];
    plain.rotatedY = rotatedY[file - 1];
  } else {
    plain.rotatedX = plain.x;
    plain.rotatedY = plain.y;
  }
  return plain;
}

void StationGeometry::ContainingCell(double x, double y, long& row, long& column) const {
  // Clamped as doubles first, so that a point far outside the grid converts safely.
  const double size = owner_.cellsize;
  const double rows = std::max(owner_.nrows, 1);
  const double columns = std::max(owner_.ncols, 1);
  double r = owner_.nrows - std::trunc((y - owner_.yllcorner) / size);
  double c = std::trunc((x - owner_.xllcorner) / size) + 1;
  r = std::isnan(r) ? 1 : std::clamp(r, 1.0, rows);
  c = std::isnan(c) ? 1 : std::clamp(c, 1.0, columns);
  row = static_cast<long>(r);
  column = static_cast<long>(c);
}

void StationGeometry::Release() {
  if (rotatedXEntry) owner_.ReleaseGrid(rotatedXEntry);
  if (rotatedYEntry) owner_.ReleaseGrid(rotatedYEntry);
  rotatedXEntry = rotatedYEntry = 0;
  coordX = &plainX_;
  coordY = &plainY_;
  owner_.free_matrix(rotatedXGrid_);
  owner_.free_matrix(rotatedYGrid_);
  lookupStations.clear();
}
