#include "subsurface/soil_column_dump.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "framework/link_safe_file.h"
#include "framework/soil_type_record.h"
#include "subsurface/soil_column.h"
#include "subsurface/soil_column_settings.h"

namespace {

void Copy(const std::vector<double>& from, std::vector<double>& to, int n) {
  to.assign(from.begin(), from.begin() + std::min<std::size_t>(from.size(), static_cast<std::size_t>(n) + 1));
  to.resize(static_cast<std::size_t>(n) + 1, 0.0);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

template <typename T>
void Put(std::FILE* f, T value) {
  std::fwrite(&value, sizeof value, 1, f);
}

void PutVector(std::FILE* f, const std::vector<double>& v) {
  if (!v.empty()) std::fwrite(v.data(), sizeof(double), v.size(), f);
}

std::string TwoDigits(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

}  // namespace

void SoilColumnDump::Take(const SoilColumn& c, double input_rate_m_s, double baseflow_mm, Snapshot& s) {
  const int n = c.Layers();
  const SoilTypeRecord& soil = *c.soil;
  s.rooted_layers = c.rooted_layers;
  // The mean suction of the column at the start of the last iteration.
  double psi = 0;
  for (int j = 1; j <= n; ++j) psi += c.psi_start[j];
  s.mean_suction_m = n > 0 ? psi / n : 0;
  s.input_rate_m_s = input_rate_m_s;
  s.baseflow_mm = baseflow_mm;
  s.real_tr_mm.assign(1, 0.0);
  s.real_tr_mm.insert(s.real_tr_mm.end(), c.real_tr_mm.begin(), c.real_tr_mm.end());
  Copy(c.river_source, s.river_source, n);
  Copy(c.river_sink, s.river_sink, n);
  Copy(c.psi_start, s.psi_start, n);
  Copy(c.theta_start, s.theta_start, n);
  Copy(c.theta_relaxed, s.theta_relaxed, n);
  Copy(c.heads, s.heads, n);
  Copy(c.z, s.z, n);
  Copy(c.q, s.q, n);
  Copy(c.interflow, s.interflow, n);
  Copy(soil.theta_sat, s.theta_sat, n);
  Copy(c.d, s.thickness, n);
  Copy(c.theta_fc, s.theta_fc, n);
  Copy(soil.theta_res, s.theta_res, n);
  Copy(c.theta, s.theta, n);
  const SoilColumnHeat& h = c.heat;
  if (!h.t.empty()) {
    Copy(h.liquid, s.liquid, n);
    Copy(h.t, s.t_start, n);
    Copy(h.lambda, s.lambda, n);
    s.ice.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int j = 1; j <= n && static_cast<std::size_t>(j) < h.liquid.size(); ++j) {
      s.ice[static_cast<std::size_t>(j)] = c.theta[j] * (1.0 - h.liquid[j]);
    }
    Copy(h.capacity, s.capacity, n);
    Copy(h.flux, s.flux, n);
    Copy(h.t_new, s.t_new, n);
    s.heat_step_s = h.step_s;
    s.heat_steps = h.steps;
    s.heat_per_water_step = h.per_water_step;
    s.t_air = h.t_air;
  }
}

SoilColumnDump::Flags SoilColumnDump::Check(const SoilColumn& c, const Snapshot& s, double baseflow_mm, bool heat) {
  Flags f;
  f.baseflow = baseflow_mm < -kBaseflowLimit_mm || baseflow_mm > kBaseflowLimit_mm;
  const int n = c.Layers();
  for (int j = 1; j <= n; ++j) {
    if (c.theta[j] < 0 || c.theta[j] > c.soil->theta_sat[j] + kThetaMargin) {
      f.theta_layer = j;
      break;
    }
  }
  if (!heat || s.t_start.size() <= static_cast<std::size_t>(n)) return f;
  const std::vector<double>& t = c.heat.t;
  const std::vector<double>& t0 = s.t_start;
  for (int k = 1; k <= n - 1; ++k) {
    if (t[k] < -kTemperatureLimit_degC || t[k] > kTemperatureLimit_degC) continue;
    // The values a layer's new temperature is compared with.
    double compared[6];
    int m = 0;
    compared[m++] = t0[k];
    if (k == 1) {
      compared[m++] = c.heat.t_air * c.heat.n_factor;
    } else {
      compared[m++] = t0[k - 1];
      compared[m++] = t[k - 1];
    }
    compared[m++] = t0[k + 1];
    compared[m++] = t[k + 1];
    const double high = *std::max_element(compared, compared + m);
    const double low = *std::min_element(compared, compared + m);
    if (t[k] > high + kSpike_degC || t[k] < low - kSpike_degC) {
      f.heat_layer = k;
      f.heat_upward = t[k] > high;
      f.heat_bound = f.heat_upward ? high : low;
      break;
    }
  }
  return f;
}

std::string SoilColumnDump::FileName(const Flags& f, const Place& p, int substep) {
  std::string name;
  if (f.heat_layer > 0) name += "heat(" + std::to_string(f.heat_layer) + ")_";
  if (f.theta_layer > 0) name += "theta(" + std::to_string(f.theta_layer) + ")_";
  if (f.baseflow) name += "dgw_";
  name += "dump_row_" + std::to_string(p.row) + "_col_" + std::to_string(p.column) + "_substep_" +
          std::to_string(substep) + "_" + std::to_string(p.year) + TwoDigits(p.month) + TwoDigits(p.day) +
          TwoDigits(p.hour) + ".dmp";
  return name;
}

void SoilColumnDump::Write(const std::string& path, const Snapshot& s, const Place& p, bool heat, int water_steps,
                           double tau_s) {
  std::unique_ptr<std::FILE, FileCloser> file(LinkSafeFile::OpenStream(path, "wb"));
  if (!file) return;
  std::FILE* f = file.get();
  Put<std::int32_t>(f, s.rooted_layers);
  Put<double>(f, s.mean_suction_m);
  Put<double>(f, s.input_rate_m_s);
  Put<double>(f, s.baseflow_mm);
  PutVector(f, s.real_tr_mm);
  for (const std::vector<double>* v : {&s.river_source, &s.river_sink, &s.psi_start, &s.theta_start, &s.theta_relaxed,
                                       &s.heads, &s.z, &s.q, &s.interflow, &s.theta_sat, &s.thickness, &s.theta_fc,
                                       &s.theta_res, &s.theta}) {
    PutVector(f, *v);
  }
  if (heat) {
    for (const std::vector<double>* v : {&s.liquid, &s.t_start, &s.lambda, &s.ice, &s.capacity, &s.flux, &s.t_new}) {
      PutVector(f, *v);
    }
    Put<double>(f, s.heat_step_s);
  }
  Put<std::int32_t>(f, p.soil_index);
  PutVector(f, p.landuse_codes);
  for (int v : {p.hour, p.day, p.month, p.year}) Put<std::int32_t>(f, v);
  Put<double>(f, water_steps);
  Put<double>(f, tau_s);
  if (heat) {
    Put<double>(f, s.heat_steps);
    Put<std::int32_t>(f, s.heat_per_water_step);
    Put<double>(f, s.t_air);
  }
}

void SoilColumnDump::Repair(SoilColumn& c, const Flags& f, double& baseflow_mm) {
  if (f.baseflow) baseflow_mm = baseflow_mm < -kBaseflowLimit_mm ? -kBaseflowLimit_mm : kBaseflowLimit_mm;
  const int n = c.Layers();
  if (f.theta_layer > 0) {
    for (int j = 1; j <= n; ++j) {
      if (c.theta[j] < 0) c.theta[j] = 0;
      if (c.theta[j] > c.soil->theta_sat[j] + kThetaMargin) c.theta[j] = c.soil->theta_sat[j];
    }
  }
  if (f.heat_layer > 0) {
    std::vector<double>& t = c.heat.t;
    for (int j = 1; j <= n; ++j) t[j] = std::clamp(t[j], -kTemperatureLimit_degC, kTemperatureLimit_degC);
    t[f.heat_layer] = f.heat_bound;
  }
}

void SoilColumnDump::AfterStep(SoilColumn& c, const SoilColumnSettings& s, double& baseflow_mm, int steps,
                               double tau_s) {
  Place& p = *c.dump_place;
  const Flags f = Check(c, c.dump_snapshot, baseflow_mm, s.heat.on);
  if (!f.Any()) return;
  // The value fetched decides: several threads may dump at once, never more than the limit.
  const std::int64_t before = p.counter->fetch_add(1);
  if (s.max_dump_files == 0 || before < s.max_dump_files) {
    Write(FileName(f, p, c.internal_step), c.dump_snapshot, p, s.heat.on, steps, tau_s);
  }
  if (s.close_after_dump) {
    p.stop_code = 199;
    return;
  }
  if (s.repair_after_dump) {
    Repair(c, f, baseflow_mm);
    p.repairs.push_back(before + 1);
  }
}
