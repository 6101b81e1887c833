#pragma once

#include <string>
#include <vector>

#include "framework/matrix.h"

class DiagnosticsLog;

// Per-layer links to grids and stacks that the set-up object owns (index = land-use layer 1..n;
// a null entry or a missing index means no link for that layer).
using LayerGridLinks = std::vector<const Matrix*>;
using LayerStackLinks = std::vector<const Matrix3D*>;

// One land-use type of the land-use table: the seasonal courses of its vegetation parameters at
// Julian-day fix points, its root-water-uptake, interception, phenology, silting-up and frozen-soil
// parameters. The table is a vector of N+1 records; entry 0 is a header whose code holds N.
//
// Per-fix-point lists hold FixPointCount+1 values: 1..N belong to the fix points, 0 repeats N (the
// last fix point seen from the year before). In one-line entries rsc, rs_interception and
// rs_evaporation are monthly lists of 14 values: 1..12 January to December, 0 = December, 13 = January.
//
// After the table has been read the record is only read (apart from the phenology fields that the
// set-up object changes once a day on the main thread): every lookup is const, keeps its working
// values on the stack and may be called from many threads at once. Failures log a FATAL entry and
// throw an int code (150 to 154); callers inside parallel loops must not let them escape the loop.
struct LanduseRecord {
  static constexpr int kMaxNameLength = 199;           // characters
  static constexpr double kReferenceAltitude = 400.0;  // m; fix-point days are given for it

  // Values of method.
  static constexpr int kOneLine = 1;
  static constexpr int kVariableDayCount = 2;
  static constexpr int kDynamicPhenology1 = 3;
  static constexpr int kDynamicPhenology2 = 4;
  static constexpr int kDynamicPhenology3 = 5;
  static constexpr int kDynamicPhenology4 = 6;

  std::string name;
  int code = 0;    // land-use code; entry 0: the number of entries N
  int method = 0;  // 1 one-line entry, 2..6 block entry methods (see above)
  int FixPointCount = 0;
  int MaxFixPointCount = 0;                 // largest FixPointCount of the table (set with the phenology links)
  int StartVegetationPeriodForBalance = 0;  // fix point; 0 = no balance period
  int StopVegetationPeriodForBalance = 1000;
  int JDVegetationResetForBalance = 1;  // Julian day; entry 0: the value of the whole table
  int JDVegetationWriteForBalance = 0;
  int InternalParameterMask = 255;  // bit 128 = first character of "useInternalParameters"
  std::string InternalParameterText = "11111111";

  // Links of the dynamic-phenology methods, set once at set-up (null otherwise).
  // Stacks as the grid store keeps them: stack[row][column][level], levels 0..MaxFixPointCount.
  const LayerStackLinks* StartTimeStacks = nullptr;
  const LayerGridLinks* PhenoStartGrids = nullptr;
  const LayerGridLinks* ForcingThresholdGrids = nullptr;
  const LayerGridLinks* ForcingSumGrids = nullptr;

  int PhenologyStartDay = 0;  // Julian day
  int DynamicFixPoint = 0;    // methods 3, 4, 6: index 1..N-1 of the dynamic fix point, -1 for none

  std::vector<int> JulDays;             // Julian days of fix points 1..N; 0 = JulDays[N] - 366
  std::vector<double> rsc;              // surface canopy resistance, s/m
  std::vector<double> rs_interception;  // surface resistance of intercepted water, s/m
  std::vector<double> rs_evaporation;   // surface resistance of soil evaporation, s/m
  std::vector<double> Albedo;
  std::vector<double> LAI;               // leaf area index, m2/m2
  std::vector<double> Z0;                // roughness length, m
  std::vector<double> VCF;               // vegetation coverage fraction, 0..1
  std::vector<double> RootDepth;         // m
  std::vector<double> AltDep;            // shift of each fix-point day, days per m above the reference altitude
  std::vector<double> ForcingThreshold;  // method 5 only

  double RootDist = 0;
  double HReduDry = 0;
  double TReduWet = 0;
  double LimitReduWet = 0;
  double FStar = 0;
  int JDReset_TStart = 0;
  int DP1_t1_dorm = 0;
  double DP1_T_Bf = 0;
  int DP2_t0_dorm = 0;
  int DP2_t1_dorm = 0;
  double DP2_T_Bc = 0;
  double DP2_T_Bf = 0;
  double DP2_Par_a = 0;
  double DP2_Par_b = 0;
  double DP2_Offset_1 = 0;
  double DP2_Offset_2 = 0;
  int DP4_t0_dorm = 0;
  int DP4_t1_dorm = 0;
  double DP4_T0 = 0;
  double DP4_T1 = 0;
  double DP4_Par_a = 0;
  double DP4_Par_b = 0;
  double DP4_T_xylstop = 0;
  int DP4_t_xs1 = 0;
  int DP4_SPSLF = 0;
  int maxStartJDforDP1 = 0;
  bool ChillingUnknown = false;
  double StressFactorDynPhen = 0;
  double IntercepCap = -1;  // mm; -1 = not given

  std::vector<int> SoilTillage;  // Julian days 1..SoilTillageCount; 0 = last day - 366
  int SoilTillageCount = 0;
  int SR_cultivation = 0;  // 1 conserving, 2 nonconserving, 3 other
  std::vector<double> SR_StemDiameter;
  std::vector<double> SR_ResidCovrg;
  double SR_CropDistX = 0;
  double SR_CropDistY = 0;
  double SR_K_ST = 0;
  double SR_C_WR = 0;
  std::vector<double> SR_rough_coeff1;  // values at 1..3
  std::vector<double> SR_rough_coeff2;  // values at 1..3
  std::vector<double> NFactor;          // soil-frost n-factor per fix point
  double nf_freezing = 0;
  double nf_thawing = 0;

  // ---- Reading (landuse_record_parse.cpp). Failures log and throw 29.

  // One-line entry: code, name, albedo, 12 monthly rsc, 4 fix-point days, 4 values each of LAI,
  // Z0, VCF and root depth, and with model variant 2 RootDist and HReduDry.
  void ParseLegacyEntry(DiagnosticsLog& log, const std::string& line, int model_variant);
  // Block entry of method_name ("VariableDayCount", "DynamicPhenology_1" .. "DynamicPhenology_4").
  void ParseBlockEntry(DiagnosticsLog& log, const std::string& text, const std::string& method_name);
  // The day lists "JulDays" and "SoilTillage" of a block entry's text; false when the entry
  // fails (the failure's own message, if any, has been logged).
  bool ReadJulDays(DiagnosticsLog& log, const std::string& text);
  bool ReadSoilTillage(DiagnosticsLog& log, const std::string& text);

  // ---- Seasonal values (landuse_record.cpp).

  // Julian day of a date (Gregorian February); throws 150 when it is negative or above 366.
  int JulianDay(int day, int month, int year) const;
  // Checks that every fix-point day corrected for the altitude (m) and the dynamic day lies in
  // -1..366; logs and throws 152 otherwise.
  void CorrectFixPoints(DiagnosticsLog& log, int dynamic_day, double altitude) const;
  // Fix-point day i (0..N) corrected for altitude and dynamic day; call CorrectFixPoints first.
  int CorrectedJulDay(int i, int dynamic_day, double altitude) const;
  // Whether the course of list (one of the fix-point lists) gives one value a day for every cell
  // at every finite altitude, and its lookups of a valid date cannot fail: fix points whose days
  // lie in -1..366, with neither an altitude shift nor a dynamic phenology of the cell.
  bool SameCourseEverywhere(const std::vector<double>& list) const;
  // Index 1..N+1 of the fix point that ends julian_day's segment: the first fix point at or after
  // the day (N+1: after the last one). Checks every corrected fix-point day as CorrectFixPoints does.
  int FindFixPoint(DiagnosticsLog& log, int julian_day, int dynamic_day, double altitude) const;

  // Julian-day forms: the value for a Julian day in cell (row, column) of land-use layer; altitude in m.
  double RscAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column, double altitude) const;
  double RsInterceptionAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                             double altitude) const;
  double RsEvaporationAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column, double altitude) const;
  double AlbedoAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column, double altitude) const;
  double LAIAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column, double altitude) const;
  double VegetationCoverAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                              double altitude) const;
  double RootDepthAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column, double altitude) const;
  double RoughnessLengthAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                              double altitude) const;
  double StemDiameterAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column, double altitude) const;
  double ResidueCoverageAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                              double altitude) const;

  // Date forms (note the argument order: altitude before row and column).
  double RscAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
               int column) const;
  double RsInterceptionAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                          int column) const;
  double RsEvaporationAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                         int column) const;
  double AlbedoAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                  int column) const;
  double LAIAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
               int column) const;
  double VegetationCoverAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                           int column) const;
  double RootDepthAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                     int column) const;
  double RoughnessLengthAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                           int column) const;
  double StemDiameterAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                        int column) const;
  double ResidueCoverageAt(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                           int column) const;

  // Balance vegetation period: the day when it starts (stops) on julian_day, -1 when not, 0 when
  // the record has no such fix point.
  double VegetationStartTestAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                  double altitude) const;
  double VegetationStopTestAtDay(DiagnosticsLog& log, int julian_day, int layer, int row, int column,
                                 double altitude) const;
  double VegetationStartTest(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                             int column) const;
  double VegetationStopTest(DiagnosticsLog& log, int day, int month, int year, int layer, double altitude, int row,
                            int column) const;

  // Soil-frost n-factor on the table's fix-point days (no altitude correction).
  double NFactorAtDay(DiagnosticsLog& log, int julian_day) const;
  double NFactorAt(DiagnosticsLog& log, int day, int month, int year, int unused1, int unused2) const;

  // ForcingThreshold[i] for method 5, else -1.
  double DynamicValue(int i) const;
  // Start of the dynamic phenology for the start date of the run (methods 3, 4, 6; set-up only).
  void InitDynamicStart(int day, int month, int year);

  // ---- Accessors.
  double GetRootDist() const { return RootDist; }
  double GetHReduDry() const { return HReduDry; }
  double GetTReduWet() const { return TReduWet; }
  double GetLimitReduWet() const { return LimitReduWet; }
  double GetNfFreezing() const { return nf_freezing; }
  double GetNfThawing() const { return nf_thawing; }
  double GetIntercepCap() const { return IntercepCap; }
  const std::string& GetName() const { return name; }
  int GetCode() const { return code; }
  // Number of soil-tillage days and the day list (indices 1..count, 0 = last day - 366).
  void GetSoilTillage(int& count, const int*& days) const {
    count = SoilTillageCount;
    days = SoilTillage.data();
  }
  int GetSRCultivation() const { return SR_cultivation; }
  double GetSRCropDistX() const { return SR_CropDistX; }
  double GetSRCropDistY() const { return SR_CropDistY; }
  double GetSRKST() const { return SR_K_ST; }
  double GetSRCWR() const { return SR_C_WR; }
  void GetSRRoughCoeff1(double& c1, double& c2, double& c3) const { RoughCoefficients(SR_rough_coeff1, c1, c2, c3); }
  void GetSRRoughCoeff2(double& c1, double& c2, double& c3) const { RoughCoefficients(SR_rough_coeff2, c1, c2, c3); }
  // Elements of the fix-point lists; outside 0..N: -1 for days and thresholds, 0 for AltDep.
  int GetJulDay(int i) const { return InFixPoints(i, JulDays) ? JulDays[static_cast<std::size_t>(i)] : -1; }
  double GetAltDep(int i) const { return InFixPoints(i, AltDep) ? AltDep[static_cast<std::size_t>(i)] : 0.0; }
  double GetForcingThreshold(int i) const { return DynamicValue(i); }
  // True when any of bits is set in InternalParameterMask.
  bool UsesInternalParameter(int bits) const { return (InternalParameterMask & bits) != 0; }

 private:
  bool InFixPoints(int i, const std::vector<int>& list) const {
    return i >= 0 && i <= FixPointCount && static_cast<std::size_t>(i) < list.size();
  }
  bool InFixPoints(int i, const std::vector<double>& list) const {
    return i >= 0 && i <= FixPointCount && static_cast<std::size_t>(i) < list.size();
  }
  static void RoughCoefficients(const std::vector<double>& list, double& c1, double& c2, double& c3);

  // The segment of the fix-point course that holds a Julian day, from fix point lo to hi.
  struct FixPointSegment {
    int next = 1;  // what FindFixPoint returns
    int lo = 0;    // next - 1 and next; 0 and 1 on or before the first fix point and after the last
    int hi = 1;
    int lo_day = 0;  // the corrected days of lo and hi (fix point 0: the last one's day - 366)
    int hi_day = 0;
    int day = 0;  // the Julian day; after the last fix point counted from the year after (day - 366)
  };
  // FindFixPoint's search, which also gives the segment's fix points and their corrected days.
  FixPointSegment SegmentAtDay(DiagnosticsLog& log, int julian_day, int dynamic_day, double altitude) const;

  // The course of one list at a Julian day in a cell (fix points, start-time stacks, forcing sum).
  double CourseAtDay(DiagnosticsLog& log, const std::vector<double>& list, int julian_day, int layer, int row,
                     int column, double altitude) const;
  // Monthly values of a one-line entry at a date, and at a Julian day of a common year.
  double MonthlyAt(const std::vector<double>& list, int day, int month, int year) const;
  double MonthlyAtDay(const std::vector<double>& list, int julian_day) const;
  // Value of a monthly list (method 1) or of the course of list.
  double SeasonalAtDay(DiagnosticsLog& log, const std::vector<double>& list, bool monthly, int julian_day, int layer,
                       int row, int column, double altitude) const;
  double SeasonalAt(DiagnosticsLog& log, const std::vector<double>& list, bool monthly, int day, int month, int year,
                    int layer, double altitude, int row, int column) const;
  // The cell's dynamic fix-point day (methods 3, 4, 6), -1 when none.
  int DynamicDay(int layer, int row, int column) const;
  // The start-time stack of a method 5 or 6 record when it holds the cell, null otherwise.
  const Matrix3D* StartTimes(int layer, int row, int column) const;
  // Segment lo..hi of the cell's own fix-point days around day (methods 5, 6); n = usable fix points.
  void StartTimeSegment(const Matrix3D& stack, int row, int column, int day, int& lo, int& hi, int& n) const;
  // Logs and throws 151 when the record has no course for list.
  void CheckCourse(DiagnosticsLog& log, const std::vector<double>& list) const;
  [[noreturn]] void NoCourse(DiagnosticsLog& log) const;
};
