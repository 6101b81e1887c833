#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class SoilColumn;
struct SoilColumnSettings;

// Dump mode of the soil columns: before the iteration of every internal step the state of the
// column is copied; when the step's result misbehaves (a water content out of range, a temperature
// spike, a baseflow beyond +-10 mm) the copy goes to a binary dump file named after what went
// wrong, where and when. A run-wide counter limits the number of files; it is shared by the threads
// and increased atomically, and a file is written only when the value fetched is below the limit.
class SoilColumnDump {
 public:
  static constexpr double kBaseflowLimit_mm = 10;
  static constexpr double kThetaMargin = 0.001;
  static constexpr double kTemperatureLimit_degC = 70;
  static constexpr double kSpike_degC = 0.001;

  // Where and when the column is computed, and the run's counter.
  struct Place {
    long row = 0;
    long column = 0;
    int hour = 0, day = 0, month = 0, year = 0;
    int soil_index = 0;
    std::vector<double> landuse_codes;  // land-use layers 1..L
    std::atomic<std::int64_t>* counter = nullptr;
    // Results for the calling thread: counter values after each repair, the stop code (199).
    std::vector<std::int64_t> repairs;
    int stop_code = 0;
  };

  // Copy of the column taken before the iteration of an internal step.
  struct Snapshot {
    int rooted_layers = 0;
    double mean_suction_m = 0;
    double input_rate_m_s = 0;
    double baseflow_mm = 0;
    std::vector<double> real_tr_mm;  // land-use layers 0..L
    std::vector<double> river_source, river_sink, psi_start, theta_start, theta_relaxed, heads, z, q, interflow,
        theta_sat, thickness, theta_fc, theta_res, theta;
    std::vector<double> liquid, t_start, lambda, ice, capacity, flux, t_new;  // heat model only
    double heat_step_s = 0;
    double heat_steps = 0;
    int heat_per_water_step = 0;
    double t_air = 0;
  };

  // What misbehaves after an internal step; layers count from 1, 0 for none.
  struct Flags {
    bool baseflow = false;
    int theta_layer = 0;
    int heat_layer = 0;
    bool heat_upward = false;  // the spike lies above its neighbours
    double heat_bound = 0;     // the largest (upward) or smallest (downward) compared value
    bool Any() const { return baseflow || theta_layer > 0 || heat_layer > 0; }
  };

  // What a dump asks of the run after the parallel loop.
  enum class Outcome { kNone, kWritten, kOverLimit };

  static void Take(const SoilColumn& c, double input_rate_m_s, double baseflow_mm, Snapshot& s);
  // Flags of the column after the iteration and the heat steps; t_air_nf: air temperature times the
  // n-factor. The temperature flag needs the snapshot's temperatures before the step.
  static Flags Check(const SoilColumn& c, const Snapshot& s, double baseflow_mm, bool heat);
  static std::string FileName(const Flags& f, const Place& p, int substep);
  // Writes the snapshot in the binary layout of dump files (native byte order). A file that cannot
  // be opened is skipped.
  static void Write(const std::string& path, const Snapshot& s, const Place& p, bool heat, int water_steps,
                    double tau_s);
  // Sets the misbehaving values back into their range.
  static void Repair(SoilColumn& c, const Flags& f, double& baseflow_mm);
  // The dump check after the iteration and heat steps of internal step c.internal_step of steps:
  // flags, the counter, the file, the stop of -closeAfterDump or the repair. baseflow_mm: the
  // baseflow of the sub-step at this step's rate (may be repaired).
  static void AfterStep(SoilColumn& c, const SoilColumnSettings& s, double& baseflow_mm, int steps, double tau_s);
};
