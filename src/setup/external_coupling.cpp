#include "setup/external_coupling.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "framework/grid_store.h"
#include "framework/link_safe_file.h"
#include "framework/model_object.h"
#include "framework/output_transaction.h"
#include "framework/signal_control.h"
#include "framework/text_file_reading.h"
#include "framework/value_range.h"

namespace {

constexpr const char* kErrorHead = "FATAL: -----------------error------------\n";
constexpr const char* kMissingReason =
    "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block";
// The read entity whose grid the run hands to the unsaturated zone as the groundwater table.
constexpr const char* kExternalGWTable = "GWTableExtern";

bool ReadInt(modelobject& reader, std::FILE* file, int& value, const char* item) {
  if (std::fscanf(file, "%d", &value) != 1) return false;
  reader.RefuseDecimalComma(file, item);
  return true;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsRunningTotal(const std::string& code) { return StartsWith(code, "SumTotal"); }

[[noreturn]] void ListError(modelobject& reader, const char* what) {
  *reader.logger << kErrorHead << what << reader.ModuleName << kMissingReason << "[end-entry]";
  throw 10;
}

// The grid of a bound grid-store entry; it must hold rows 1..nrows and columns 1..ncols.
Matrix& BoundGrid(modelobject& owner, int index, const std::string& entity, int code) {
  Matrix* grid = owner.Store && index > 0 ? (*owner.Store)[index].Data : nullptr;
  if (!grid || grid->Empty() || (owner.nrows > 0 && (grid->FirstRow() > 1 || grid->LastRow() < owner.nrows)) ||
      grid->LastColumn() < owner.ncols) {
    *owner.logger << kErrorHead << "the grid with internal name \"" << entity
                  << "\" holds no data of the model grid (external coupling)"
                  << "[end-entry]";
    throw code;
  }
  return *grid;
}

// The zone grid (domain mask), null when the store has none of the model grid's size.
const Matrix* ZoneGrid(const modelobject& owner) {
  const Matrix* zone = owner.Store ? (*owner.Store)[1].Data : nullptr;
  if (!zone || zone->Empty() || (owner.nrows > 0 && (zone->FirstRow() > 1 || zone->LastRow() < owner.nrows)) ||
      zone->LastColumn() < owner.ncols) {
    return nullptr;
  }
  return zone;
}

// Splits a path after its last '/' or '\': directory (with the separator) and base name.
void SplitPath(const std::string& path, std::string& directory, std::string& base) {
  const std::size_t at = path.find_last_of("/\\");
  directory = at == std::string::npos ? std::string() : path.substr(0, at + 1);
  base = at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace

void ExternalCoupling::ReadSettings(modelobject& reader, std::FILE* file) {
  mode = 0;
  if (!reader.FindSection("[ExternalCoupling]", false)) return;

  reader.ReadJudgedValue(file, &mode, "Coupling mode ", "[ExternalCoupling]", "mode", 0);
  if (mode == 0) return;
  if (reader.ProcessCount > 1) {
    *reader.logger << kErrorHead
                   << "external coupling does not work when running in MPI mode with more than 1 instance (i.e. you "
                      "should use the non-MPI-version)"
                   << "[end-entry]";
    throw 1009;
  }
  reader.ReadValue(file, "%s", &semaphore_file, "name of the semaphore file ");
  long ticks = 0;
  const long ticks_start = std::ftell(file);
  reader.ReadValue(file, "%ld", &ticks, "wait interval for scanning for external grids ");
  reader.JudgeControlValue(file, ticks_start, static_cast<double>(ticks), "[ExternalCoupling]", "wait interval", 0);
  scan_interval = ticks;

  // The letter is the first character of its line, blanks included.
  const int letter = std::fgetc(file);
  if (letter == EOF) reader.ControlFileError("Coupling mode for external grids (I, H, D, M or Y) ", reader.ModuleName);
  if (letter != 'I' && letter != 'H' && letter != 'D' && letter != 'M' && letter != 'Y') {
    ListError(reader, "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid ");
  }
  interval_letter = static_cast<char>(letter);
  SkipRestOfLine(file);

  reader.ReadJudgedValue(file, &external_time_step, "the external model's timestep in minutes ", "[ExternalCoupling]",
                         "external time step", 0);

  int count = 0;
  const long count_start = std::ftell(file);
  ReadBoundedCount(
      reader, file, &count, "the number of external grids (to read) of [ExternalCoupling]",
      CountBound{static_cast<long>(ValueRangeOf("[ExternalCoupling]", "number of grids or tables").highest),
                 "entries of the grid store"});
  reader.JudgeControlValue(file, count_start, count, "[ExternalCoupling]", "number of grids or tables", 0);
  read_list.clear();
  for (int i = 0; i < count; ++i) {
    ReadEntry e;
    if (!ReadWord(file, e.file_name, kMaxNameLength) || !ReadWord(file, e.entity, kMaxNameLength) ||
        !ReadInt(reader, file, e.fill_code, "fill code of an external (read) grid ") ||
        !ReadInt(reader, file, e.rename_code, "rename code of an external (read) grid ")) {
      ListError(reader, "error reading external (read) grid name/entity/fill code/rename code ");
    }
    const std::string where = "[ExternalCoupling], external (read) grid " + e.file_name;
    reader.JudgeValueAt(where, e.fill_code, ValueRangeOf("[ExternalCoupling]", "fill or rename code"), 0);
    reader.JudgeValueAt(where, e.rename_code, ValueRangeOf("[ExternalCoupling]", "fill or rename code"), 0);
    // Read at each interval's start, so claimed now, before any output could take its name.
    FileClaims::ClaimInput(e.file_name, e.file_name, "ExternalCoupling", "", reader.ControlFilePath(), *reader.logger);
    read_list.push_back(std::move(e));
  }
  if (count > 0) SkipRestOfLine(file);

  reader.ReadJudgedValue(file, &count, "number external grids (to write)", "[ExternalCoupling]",
                         "number of grids or tables", 0);
  write_list.clear();
  for (int i = 0; i < count; ++i) {
    WriteEntry e;
    if (!ReadWord(file, e.file_name, kMaxNameLength) || !ReadWord(file, e.entity, kMaxNameLength) ||
        !ReadWord(file, e.write_code, kMaxWriteCodeLength)) {
      ListError(reader, "error reading external (write) grid name/entity/Writecode");
    }
    if (e.write_code == "Sum" || e.write_code == "Mean" || IsRunningTotal(e.write_code)) {
      e.accumulation = reader.matrix(1, reader.nrows, 1, reader.ncols);
    }
    write_list.push_back(std::move(e));
  }
  if (count > 0) SkipRestOfLine(file);

  reader.ReadJudgedValue(file, &count, "number external Stats (to write)", "[ExternalCoupling]",
                         "number of grids or tables", 0);
  statistics_list.clear();
  for (int i = 0; i < count; ++i) {
    StatisticsEntry e;
    if (!ReadWord(file, e.file_name, kMaxNameLength) || !ReadWord(file, e.entity, kMaxNameLength) ||
        !ReadWord(file, e.write_code, kMaxWriteCodeLength)) {
      ListError(reader, "error reading external (write) Statfile name/entity/writecode");
    }
    statistics_list.push_back(std::move(e));
  }
  if (count > 0) SkipRestOfLine(file);

  reader.ReadValue(file, "%s", &inform_file, "semaphore file name for informing the external model ");
  reader.ReadValue(file, "%s", &inform_content, "semaphore Content for informing the external model ");
}

void ExternalCoupling::ResolveEntities(modelobject& owner, const OutputRegistry* registry, int capacity) {
  for (ReadEntry& e : read_list) {
    if (owner.FindGrid(e.entity, true) == 0) {
      *owner.logger << kErrorHead << "error looking for internal grid to read from " << e.file_name
                    << ", with internal name \"" << e.entity
                    << "\"\npossible reason: internal name of the grid is wrong (case sensitive!)"
                    << "[end-entry]";
      throw 1003;
    }
    e.grid = owner.GridIndex(e.entity);
  }
  for (WriteEntry& e : write_list) {
    if (owner.FindGrid(e.entity, true) == 0) {
      *owner.logger << kErrorHead << "error looking for internal grid to write to " << e.file_name
                    << " with internal name \"" << e.entity
                    << "\"\npossible reason: internal name of the grid is wrong (case sensitive!)"
                    << "[end-entry]";
      throw 1004;
    }
    e.grid = owner.GridIndex(e.entity);
  }
  for (StatisticsEntry& s : statistics_list) {
    bool found = false;
    const int limit = registry ? std::min(capacity, registry->Entries()) : 0;
    for (int k = 0; k < limit && !(*registry)[k].IsFree(); ++k) {
      const RegistryEntry& entry = (*registry)[k];
      if (!entry.name) continue;
      std::string name = *entry.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      if (name.find(s.entity) != std::string::npos) {
        s.statistic = entry;
        s.accumulation.assign(static_cast<std::size_t>(std::max<std::int64_t>(entry.width, 1)), 0.0);
        found = true;
        break;
      }
    }
    if (!found) {
      *owner.logger << kErrorHead << "error looking for zonal statistic with internal name \"" << s.entity
                    << "\"\npossible reason: name of the statistic entity is wrong (case sensitive!)"
                    << "[end-entry]";
      throw 1005;
    }
  }
}

void ExternalCoupling::ReadExternalGrids(modelobject& owner, std::uint64_t year, std::uint64_t month, std::uint64_t day,
                                         std::uint64_t hour) {
  for (const ReadEntry& e : read_list) {
    Matrix& grid = BoundGrid(owner, e.grid, e.entity, 1003);
    try {
      owner.ReadGrid(e.file_name, grid, e.fill_code, false, true, 0.0, true, true, 0, true);
    } catch (int) {
      throw;
    } catch (...) {
      *owner.logger << "FATAL: error reading external grid " << e.file_name << "[end-entry]";
      throw 1001;
    }
    ArmCtrlC();

    // The file the reader opened, with the initial-state directory in front of a relative name.
    std::string path = e.file_name;
    modelobject::PrependPath(owner.InitialStateDirectory, path);
    if (e.rename_code == 1) {
      char stamp[128];
      std::snprintf(stamp, sizeof stamp, "_%.4ld_%.2ld_%.2ld_%.2ld_%ld", static_cast<long>(year),
                    static_cast<long>(month), static_cast<long>(day), static_cast<long>(hour),
                    static_cast<long>(std::clock()));
      const std::string new_name = path + stamp;
      if (std::rename(path.c_str(), new_name.c_str()) != 0) {
        *owner.logger << "FATAL: error renaming external grid " << path << " nach " << new_name << "[end-entry]";
        throw 1002;
      }
    } else if (e.rename_code == 0) {
      if (std::remove(path.c_str()) != 0) {
        *owner.logger << "FATAL: error deleting external grid " << path << "[end-entry]";
        throw 1002;
      }
    }
  }
  if (std::remove(semaphore_file.c_str()) != 0) {
    *owner.logger << "FATAL: error deleting semaphore file " << semaphore_file << "[end-entry]";
    throw 1001;
  }
}

void ExternalCoupling::AddBoundGrid(modelobject& owner, WriteEntry& entry) {
  const Matrix& grid = BoundGrid(owner, entry.grid, entry.entity, 1004);
  const Matrix* zone = ZoneGrid(owner);
  for (long i = 1; i <= owner.nrows; ++i) {
    double* sum = entry.accumulation[i];
    const double* value = grid[i];
    const double* mask = zone ? (*zone)[i] : nullptr;
    for (long j = 1; j <= owner.ncols; ++j) {
      if (mask && mask[j] == owner.nodata) {
        sum[j] = owner.nodata;
      } else {
        sum[j] += value[j];
      }
    }
  }
}

void ExternalCoupling::Accumulate(modelobject& owner) {
  // Running totals are summed every step too, so that they hold the sum of all steps like the
  // statistics of the same code.
  for (WriteEntry& e : write_list) {
    if (e.write_code == "Sum" || e.write_code == "Mean" || IsRunningTotal(e.write_code)) AddBoundGrid(owner, e);
  }
  for (StatisticsEntry& s : statistics_list) {
    if (s.write_code != "Sum" && s.write_code != "Mean" && !IsRunningTotal(s.write_code)) continue;
    const RegistryEntry& r = s.statistic;
    for (std::int64_t j = 1; j < r.width; ++j) s.accumulation[static_cast<std::size_t>(j)] += r.last_values[j];
  }
  ++step_count;
}

void ExternalCoupling::Write(modelobject& owner, int zone_count, int day, int month, int year, bool day_ended,
                             bool month_ended, bool year_ended) {
  // The other program reads these files while the run goes on: never under staged names.
  const OutputTransaction::DirectWrites direct;
  ++step_count;
  const Matrix* zone = ZoneGrid(owner);
  for (WriteEntry& e : write_list) {
    const std::string& code = e.write_code;
    const bool total = IsRunningTotal(code);
    if (code == "Sum" || total) {
      AddBoundGrid(owner, e);
      owner.WriteGrid(e.file_name, e.accumulation, owner.WriteAsciiGrids, owner.WriteDoubleGrids);
    } else if (code == "Mean") {
      AddBoundGrid(owner, e);
      for (long i = 1; i <= owner.nrows; ++i) {
        double* mean = e.accumulation[i];
        for (long j = 1; j <= owner.ncols; ++j) {
          if (!zone || (*zone)[i][j] != owner.nodata) mean[j] /= step_count;
        }
      }
      owner.WriteGrid(e.file_name, e.accumulation, owner.WriteAsciiGrids, owner.WriteDoubleGrids);
    } else {
      owner.WriteGrid(e.file_name, BoundGrid(owner, e.grid, e.entity, 1004), owner.WriteAsciiGrids,
                      owner.WriteDoubleGrids);
    }
    if (code == "Sum" || code == "Mean") {
      for (long i = 1; i <= owner.nrows; ++i) {
        double* sum = e.accumulation[i];
        for (long j = 1; j <= owner.ncols; ++j) sum[j] = zone && (*zone)[i][j] == owner.nodata ? owner.nodata : 0.0;
      }
    }
    if (!total) continue;
    if (day_ended && StartsWith(code, "SumTotal_D")) {
      owner.WriteGrid(EndOfDayName(e.file_name, year, month, day), e.accumulation, owner.WriteAsciiGrids,
                      owner.WriteDoubleGrids);
    }
    if (month_ended && (StartsWith(code, "SumTotal_M") || StartsWith(code, "SumTotal_DM"))) {
      owner.WriteGrid(EndOfMonthName(e.file_name, year, month), e.accumulation, owner.WriteAsciiGrids,
                      owner.WriteDoubleGrids);
    }
    if (year_ended && (code == "SumTotal_Y" || code == "SumTotal_MY" || code == "SumTotal_DMY")) {
      owner.WriteGrid(EndOfYearName(e.file_name, year), e.accumulation, owner.WriteAsciiGrids, owner.WriteDoubleGrids);
    }
  }
  for (StatisticsEntry& s : statistics_list) WriteStatisticsFile(owner, s, zone_count, step_count);
  step_count = 0;
}

void ExternalCoupling::WriteStatisticsFile(modelobject& owner, StatisticsEntry& entry, int zone_count, int step_count) {
  std::string reason;
  const std::unique_ptr<std::ostream> file = LinkSafeFile::OpenOutput(entry.file_name, reason);
  if (!file) {
    // The external program would wait for values that never come.
    *owner.logger << "FATAL: error opening exchange statistics file " << entry.file_name << " for writing (statistic \""
                  << entry.entity << "\"): " << reason << "[end-entry]";
    throw 1010;
  }
  std::ostream& out = *file;
  const RegistryEntry& r = entry.statistic;
  const std::string name = r.name ? *r.name : std::string();
  if (name.size() > kMaxHeaderNameLength) {
    out << name.substr(0, kMaxHeaderNameLength) << "..."
        << "; " << zone_count << " Gebiete\n";
  } else {
    out << name << "; " << zone_count << " zones\n";
  }
  const std::string& code = entry.write_code;
  for (std::int64_t j = 1; j < r.width; ++j) {
    double value = r.last_values[j];
    if (code == "Sum" || code == "Mean" || IsRunningTotal(code)) {
      double& sum = entry.accumulation[static_cast<std::size_t>(j)];
      sum += r.last_values[j];
      value = sum;
      if (code == "Mean") value /= step_count;
      if (!IsRunningTotal(code)) sum = 0;
    }
    out << static_cast<unsigned long>(r.zone_codes[j]) << '\t' << value << '\n';
  }
  out.flush();
  if (!out) {
    *owner.logger << "FATAL: error writing exchange statistics file " << entry.file_name << "[end-entry]";
    throw 1010;
  }
}

bool ExternalCoupling::ReadsExternalGWTable() const {
  for (const ReadEntry& e : read_list) {
    if (e.entity == kExternalGWTable) return true;
  }
  return false;
}

bool ExternalCoupling::IntervalBegins(char letter, const ModelDate& date, const ModelDate& last) {
  switch (letter) {
    case 'I':
      return true;
    case 'H':
      return date.hour != last.hour;
    case 'D':
      return date.day != last.day;
    case 'M':
      return date.month != last.month;
    case 'Y':
      return date.year != last.year;
    default:
      return false;
  }
}

bool ExternalCoupling::IntervalEnds(char letter, bool run_finished, const ModelDate& next, const ModelDate& last) {
  if (letter == 'I' || run_finished) return true;
  switch (letter) {
    case 'H':
      return next.hour != last.hour;
    case 'D':
      return next.day != last.day;
    case 'M':
      return next.month != last.month;
    case 'Y':
      return next.year != last.year;
    default:
      return false;
  }
}

std::string ExternalCoupling::EndOfDayName(const std::string& file_name, int year, int month, int day) {
  std::string directory, base;
  SplitPath(file_name, directory, base);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "SumTotal_EndOf_Day_%.04d_%.02d_%.02d_", year, month, day);
  return directory + stamp + base;
}

std::string ExternalCoupling::EndOfMonthName(const std::string& file_name, int year, int month) {
  std::string directory, base;
  SplitPath(file_name, directory, base);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "SumTotal_EndOf_Month_%.04d_%.02d_", year, month);
  return directory + stamp + base;
}

std::string ExternalCoupling::EndOfYearName(const std::string& file_name, int year) {
  std::string directory, base;
  SplitPath(file_name, directory, base);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "SumTotal_EndOf_Year_%.04d_", year);
  return directory + stamp + base;
}
