#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/submodel_frame.h"

// Night share of one sub-interval [start_h, end_h] (clock hours) for sunrise and sunset given in
// clock hours (taken modulo 24 here); the share above 1 wraps by one, as for a whole step.
double SubIntervalNightFraction(double start_h, double end_h, double sunrise_h, double sunset_h);

// Direct irradiation factor of one cell in one sub-interval, relative to the beam: the cosine of
// the incidence on the slope (0 when negative or when the cell is shaded or it is night), cos z
// where the sunshine duration is below 0.1, and never more than 5 cos z. Angles in radians
// (aspect from north over east), zenith_rad of the sun.
double SlopeIrradianceFactor(bool night, bool shaded, double aspect_rad, double slope_rad, double azimuth_rad,
                             double zenith_rad, bool dull);

// The same from the terms that stay over a step (the cell's slope) and over a sub-interval (the
// sun), each computed once: the cosine of the incidence is then the one cosine a cell needs.
struct SlopeAngles {
  double cos_slope = 1;
  double sin_slope = 0;
  double aspect_rad = 0;  // from north over east
};
struct SunAngles {
  double azimuth_rad = 0;
  double cos_zenith = 1;
  double sin_zenith = 0;
};
double SlopeIrradianceFactor(bool night, bool shaded, const SlopeAngles& slope, const SunAngles& sun, bool dull);

// Exposure-corrected temperature (degC) for the correction factor f, the horizontal sum of the
// step (0: night), the scaling k and the sunshine value a.
double ExposureCorrectedTemperature(double t_degc, double f, double horizontal_sum, double k, double a);

// Terrain shadow of the sun at azimuth_rad (from north over east) and elevation_rad: rays are
// marched away from the sun over the elevation grid (m; rows 1..nrows from north, cellsize in m);
// every cell of the domain (zone not nodata) that a ray passes below its height gets 1 in shadow,
// the others it passes 0. Cells no ray reaches keep their value. Inside a parallel region the
// threads share the rays (a work-sharing loop of its own); the grid is the same at any thread count.
void SweepTerrainShadow(const Matrix& elevation, const Matrix& zone, double nodata, int nrows, int ncols,
                        double cellsize, double azimuth_rad, double elevation_rad, Matrix& shadow);

// Corrects radiation and temperature of every cell for slope exposure and terrain shadow. Its
// section is "[radiation_correction]"; its grid of exposure-correction factors goes to
// evapotranspiration and snow when the run is wired (only with flow control 1).
class expokorrklasse : public teilmodellklasse {
 public:
  // out_code receives 0 or the code of a failed own set-up (103 for an exception that is no code);
  // failures of the section frame are thrown.
  expokorrklasse(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                 const std::string& module_name, const std::string& control_file_path, GridStore* store,
                 const GeneralSettings& settings, int spin_up, const HruList* hrus);

  // Grid of exposure-correction factors (rows 1..nrows, columns 1..ncols) with flow control 1;
  // null otherwise.
  virtual Matrix* GetResultGrid();
  // Night temperature copy (also while off), then the correction of the step.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Frees the grids and their grid-store entries, then the base release.
  void Release() override;

  // Settings of the section.
  int method = 2;
  std::string tkorrFile, exkorrFile, shapeFile;
  int tkorrWriteCode = 0, exkorrWriteCode = 0, shapeWriteCode = 0;
  double tkorrScaling = 0;
  int stepsPerComputation = 1;
  int splittings = 1;
  double TimeShift = 0;  // hours from data time to local time

  // Run-time state.
  int stepCounter = 0;
  double horizontalSum = 0;     // Wh/m2 on a horizontal surface, summed over the sub-intervals
  double directNormal = 0;      // Wh/m2 of the sub-interval normal to the beam
  double subIntervalHours = 0;  // h
  double subIntervalMid = 0;    // clock hour
  double stepEndMark = 0;       // clock hour

  // Owned grids (empty when absent) and their store entries (0 when absent).
  Matrix ResultGrid;  // "radiation_correction"
  Matrix ShadowGrid;
  Matrix IeffMax;
  Matrix CorrTemperature;
  Matrix NightTemperature;
  // The cells' slope terms of the computing step (from the slope and aspect grids at its start),
  // which every sub-interval of the step reads.
  std::vector<std::vector<SlopeAngles>> SlopeRows;
  // Whether a cell is active (Active), 1 or 0, set at the start of the computing step and read by
  // its sub-intervals instead of the zone, region and response-unit grids.
  std::vector<std::vector<std::uint8_t>> ActiveRows;
  int resultIndex = 0, shadowIndex = 0, ieffIndex = 0, corrTemperatureIndex = 0, nightIndex = 0;

 private:
  // The sun of one sub-interval of the computing step.
  struct SubInterval {
    bool night = false;
    double azimuth = 0;  // rad
    double zenith = 0;   // rad; cos z = 1 at night
    double beam = 0;     // Wh/m2 normal to the beam
    int aggregateOnly = 0;
  };

  bool Active(long i, long j) const;
  int NewGrid(Matrix& grid, const std::string& file, const std::string& name, int write_code);
  void RowRange(long& first, long& last) const;
  // The sun of every sub-interval of one computing step, and the horizontal sum.
  void PlanSubIntervals(int day, int month, double t_end_h);
  // True when the shadow grid of a sub-interval goes to an output (it is then handed over after
  // each sub-interval, outside the threads' region).
  bool ShadowGridOutput() const;
  // The passes below are work-sharing loops: every thread of a region calls them.
  // Night temperature copy and, with compute, the clearing of the step's grids and the shadow grid.
  void StartPass(long first, long last, bool compute);
  void ClearShadow(long first, long last);
  // Shadow of sub-interval k and its irradiation; clear_after clears the shadow grid for the next
  // sub-interval in the same pass.
  void SubIntervalPass(long first, long last, std::size_t k, bool clear_after);
  void ApplyCorrection(long first, long last);

  std::vector<SubInterval> subIntervals_;

  // Grids read (not owned; null when absent).
  const Matrix* elevation_ = nullptr;
  const Matrix* aspect_ = nullptr;  // degrees
  const Matrix* slope_ = nullptr;   // degrees
  Matrix* temperature_ = nullptr;
  const Matrix* sunshine_ = nullptr;
  const Matrix* regions_ = nullptr;
  const Matrix* hruMaster_ = nullptr;
  bool hruMode_ = false;
};
