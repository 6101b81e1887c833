#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/model_date.h"

class DiagnosticsLog;
class StationFile;
struct MeteoVariableRange;

// The values of one station file over the records the run takes, checked once at set-up when
// the file's dates are scanned:
// - a number with a decimal comma ("2,5", which the run would take as missing) is code 49;
// - with a range (MeteoVariableRange::Find of the interpolator's variable): every valid value,
//   times the section's scaling factor, within the range of its unit (code 49 naming the line,
//   the station and the likely unit slip), and for precipitation the stations' mean yearly sum
//   over a run of a year or more: below MeteoVariableRange::kLowestYearlyPrecipitationMm a
//   WARNING (a hyper-arid basin, a run without rain), code 49 only when every value that is not
//   0 also lies below MeteoVariableRange::kGaugeResolutionMm (a file in metres);
// - the figures of the whole file by their rows of the table of units and ranges: the mean wind
//   speed, the largest global radiation of a run of a day or more and the yearly precipitation
//   (the wet side): a WARNING naming the slip (km/h, MJ/m2, 0.1 mm), code 49 beyond any basin;
//   a wind series whose mean is usual is judged by its strongest step too, as km/h of a calm site
//   read as m/s reach hurricane force;
// - precipitation with the scaling factor 0.1 whose amounts are mostly written with decimals: a
//   WARNING that they look like mm already (a file in tenths of a mm holds whole numbers);
// - two stations at the same place (altitude, x and y) with the same value in every record: one
//   WARNING for the file (a column written twice weighs its station double).
// Values outside the nodata limits are missing and not checked.
class StationValueCheck {
 public:
  // file: its header read (station count, altitudes, x and y); range null for a variable the
  // program has no range for; section "[temperature]" for messages.
  StationValueCheck(DiagnosticsLog& log, const StationFile& file, const MeteoVariableRange* range, double scaling,
                    std::string section);

  // One record line of the run's period, split into fields (at least 4 + A + n of them).
  void Record(std::int64_t line_number, const std::string& line, const std::vector<std::string_view>& fields,
              const ModelDate& date);
  // After the last record: the bounds that depend on the length of the step, the yearly sum and
  // the duplicated stations.
  void Finish();

 private:
  [[noreturn]] void ValueFault(std::int64_t line_number, const std::string& line, int station,
                               const std::string& what) const;
  std::string StationName(int station) const;
  void CheckYearlyPrecipitation() const;
  void WarnTenthsFactorOnMillimetres() const;
  void JudgeWholeFile() const;
  void WarnDuplicatedStations() const;
  // A station without a single value in the run's period, some of its fields no number (a column
  // the file's layout spoils): FATAL naming it. One whose every value is a missing code: WARNING.
  void CheckStationsWithoutValue() const;
  bool StepDependent() const;

  DiagnosticsLog& log_;
  const StationFile& file_;
  const MeteoVariableRange* range_;
  double scaling_;
  std::string section_;
  std::size_t firstValueField_;
  std::vector<double> values_;  // stations 1..n of the current record, -N-1 when missing
  std::vector<std::int64_t> valueCounts_;       // stations 1..n: records with a value
  std::vector<std::int64_t> unreadableCounts_;  // stations 1..n: records whose field is no number

  std::int64_t records_ = 0;
  std::int64_t firstLine_ = 0;
  std::int64_t lastLine_ = 0;
  ModelDate firstDate_;
  std::int64_t stepMinutes_ = 0;  // distance of the first two records

  // The largest value of a quantity whose bound depends on the step (precipitation, radiation).
  struct Largest {
    double value = 0;
    std::string text;
    int station = 0;
    std::int64_t line = 0;
    std::string lineText;
  } largest_;
  bool haveLargest_ = false;

  double stationMeanSum_ = 0;  // precipitation: sum over the records of the mean of their valid values (mm)
  std::int64_t recordsWithValues_ = 0;
  // Precipitation: valid values other than 0 as written, and those of them of a gauge's resolution or more.
  std::int64_t wetValues_ = 0;
  std::int64_t gaugeValues_ = 0;
  std::int64_t wetWithDecimals_ = 0;  // precipitation: valid values other than 0 that are no whole number

  // The largest valid value after the scaling factor and its line (the wind of a calm series).
  double largestScaled_ = 0;
  std::int64_t largestScaledLine_ = 0;

  // Pairs of stations at the same place whose values were the same so far.
  std::vector<std::pair<int, int>> samePlace_;
  std::vector<bool> sameValues_;
};
