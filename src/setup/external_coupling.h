#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/matrix.h"
#include "framework/model_date.h"
#include "framework/output_registry.h"

class modelobject;

// Grid and statistics exchange with an external program through files, in coupling intervals of
// one time step, hour, day, month or year, as declared in [ExternalCoupling].
//
// At an interval start the run waits for the synchronisation file, then ReadExternalGrids reads the
// external grids into grid-store grids and renames, deletes or keeps their files. During the
// interval Accumulate sums the exchange grids and statistics; at its end Write writes them, and the
// run publishes the inform file.
//
// Every operation works through an owner model object: its logger, control-file reading, grid
// files, grid store (entry 1 is the zone grid, the domain mask) and model grid geometry.
class ExternalCoupling {
 public:
  // Stops reading a code word of the write and statistics lists after this many characters.
  static constexpr std::size_t kMaxWriteCodeLength = 49;
  static constexpr std::size_t kMaxNameLength = 1200;  // file names and entities
  // Header lines of statistics files keep this many characters of a longer statistic name.
  static constexpr std::size_t kMaxHeaderNameLength = 100;

  struct ReadEntry {
    std::string file_name;
    std::string entity;   // grid-store data-set name
    int fill_code = 0;    // 0 none, 1 nearest valid cell, 2 default value (0)
    int rename_code = 0;  // 1 rename (time-stamped), 0 delete, else keep
    int grid = 0;         // grid-store index of the entity, once bound
  };
  struct WriteEntry {
    std::string file_name;
    std::string entity;
    std::string write_code;  // "Sum", "Mean", "SumTotal..." or anything else (instantaneous)
    int grid = 0;
    Matrix accumulation;  // rows 1..nrows, columns 1..ncols; empty for instantaneous codes
  };
  struct StatisticsEntry {
    std::string file_name;
    std::string entity;  // part of a statistic's name, blanks written as '_'
    std::string write_code;
    RegistryEntry statistic;  // copy of the matched registry entry; its arrays are the writer's
    // Sums of this entry over the interval (or the run), columns 1..width-1. Its own, not the
    // registry's array: two entries on one statistic must not add into each other's sums.
    std::vector<double> accumulation;
  };

  // Reads [ExternalCoupling] from file; absent, the coupling stays off. reader supplies the
  // control-file reading and the model grid of the accumulation grids.
  void ReadSettings(modelobject& reader, std::FILE* file);
  // Binds every entity: read and write entities to grid-store entries (codes 1003, 1004),
  // statistics entities to the first registry entry whose name contains them (code 1005).
  void ResolveEntities(modelobject& owner, const OutputRegistry* registry, int capacity);
  // Reads every external grid, renames, deletes or keeps its file, then deletes the
  // synchronisation file. The date stamps renamed files.
  void ReadExternalGrids(modelobject& owner, std::uint64_t year, std::uint64_t month, std::uint64_t day,
                         std::uint64_t hour);
  // A step of an interval that goes on: sums the exchange grids and statistics.
  void Accumulate(modelobject& owner);
  // The last step of an interval: writes the exchange grids (with the end-of-day, -month and
  // -year copies of running totals) and the statistics files. The date is that of the interval's
  // start; zone_count goes into the header of the statistics files.
  void Write(modelobject& owner, int zone_count, int day, int month, int year, bool day_ended, bool month_ended,
             bool year_ended);
  void Clear() { *this = ExternalCoupling{}; }

  bool IsActive() const { return mode == 1; }
  bool ReadsExternalGWTable() const;

  // Interval bounds as the time loop sees them. An interval begins at a step whose date differs
  // from the last coupling date in the field of the letter (every step for 'I'); it ends after a
  // step when the date of the next record differs so, or when the run is finished.
  static bool IntervalBegins(char letter, const ModelDate& date, const ModelDate& last);
  static bool IntervalEnds(char letter, bool run_finished, const ModelDate& next, const ModelDate& last);

  // File names of the period copies of a running total written to file_name.
  static std::string EndOfDayName(const std::string& file_name, int year, int month, int day);
  static std::string EndOfMonthName(const std::string& file_name, int year, int month);
  static std::string EndOfYearName(const std::string& file_name, int year);

  int mode = 0;  // 0 off, 1 on, any other value: settings read, no exchange
  std::string semaphore_file;
  std::int64_t scan_interval = 100;  // processor clock ticks between two looks for the semaphore file
  char interval_letter = 'I';        // I time step, H hour, D day, M month, Y year
  int external_time_step = 0;        // minutes
  std::string inform_file;
  std::string inform_content;
  int step_count = 0;  // steps of the current interval so far
  std::vector<ReadEntry> read_list;
  std::vector<WriteEntry> write_list;
  std::vector<StatisticsEntry> statistics_list;

 private:
  // Adds the bound grid into the accumulation grid; nodata where the zone grid is nodata.
  static void AddBoundGrid(modelobject& owner, WriteEntry& entry);
  static void WriteStatisticsFile(modelobject& owner, StatisticsEntry& entry, int zone_count, int step_count);
};
