// The [snow_model] section of the storage content file, the flush of the statistics and the
// release of the snow model.
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/storage_content_file.h"
#include "framework/text_file_reading.h"
#include "snow/snow_model.h"

namespace {

constexpr const char* kSectionWord = "snow_model";
constexpr const char* kMismatchPrefix = "(snow model) ";
// The glacier list follows the storage lines of the section; a reader that stops after those
// lines (or an older file without it) is not disturbed.
constexpr const char* kGlacierCountWord = "(number of glaciers";

}  // namespace

void schneemodellklasse::ReadStorageSection(const std::string* file_name, int read_mode) {
  StorageReadMode = read_mode;
  // An empty name is no file either: the unsaturated zone knows none.
  if (!file_name || file_name->empty() || read_mode == 2 || read_mode == 4) {
    StorageFileName.reset();
    return;
  }
  StorageFileName = *file_name;
  if (read_mode == 0 || !HasGlacierStorages()) return;

  std::string path = *file_name;
  PrependPath(InitialStateDirectory, path);
  const auto cold_start = [&] {
    *logger << "WARNING: glacier model will be run with cold start initialization values" << "[end-entry]";
  };
  StorageContentFile file;
  if (!file.OpenForReading(path)) {
    *logger << "WARNING: in snow/glacier model: error opening storage content file " << path << "[end-entry]";
    cold_start();
    return;
  }
  if (!file.FindSection(kSectionWord)) {
    *logger << "WARNING: in snow/glacier model: [snow_model] not found in storage content file " << path
            << "[end-entry]";
    cold_start();
    return;
  }
  const int n = soil_zone_count_;
  int stored = 0;
  if (!file.ReadInteger(stored)) stored = 0;
  file.SkipRestOfLine();
  if (stored != n) StorageMismatchError("number of subbasins", n, stored);
  for (int i = 1; i <= n; ++i) {
    for (auto [storage, name] : {std::pair{&Qice_els, "Qice_els"}, std::pair{&Qfirn_els, "Qfirn_els"},
                                 std::pair{&Qsnow_els, "Qsnow_els"}}) {
      int index = 0;
      if (!file.ReadInteger(index)) index = 0;
      if (index != i) StorageMismatchError("subbasin code", i, index);
      double value = 0;
      // The outflow storages of ice, firn and snow melt hold water: never nan nor negative.
      if (!file.ReadStateValue(value, *logger, std::string(name) + "[" + std::to_string(i) + "]",
                               StorageContentFile::StateValue::kNotNegative)) {
        StorageMismatchError("storage content", 0, 0);
      }
      (*storage)[static_cast<std::size_t>(i)] = value;
      file.SkipRestOfLine();
    }
  }
  if (DynamicGlaciers()) ReadGlacierList(file.Handle(), path);
}

// The glaciers' volumes and areas after their last yearly update are not in the grids: without
// them a restart after an evaluation date would start every glacier anew from the volume-area
// relation of the area it finds. The list is written in its own order (which is the order of the
// update and of the log lines), with the glaciers that have no cell left.
void schneemodellklasse::ReadGlacierList(std::FILE* in, const std::string& path) {
  std::string line;
  int count = 0;
  if (!ReadLine(in, line, StorageContentFile::kLineLength) || line.find(kGlacierCountWord) == std::string::npos ||
      std::sscanf(line.c_str(), "%d", &count) != 1 || count < 0) {
    *logger << "WARNING: in snow/glacier model: no glacier list in storage content file " << path
            << ": every glacier starts from the volume of its area" << "[end-entry]";
    return;
  }
  GlacierList restored;
  for (int k = 1; k <= count; ++k) {
    int code = 0, subbasin = 0;
    double old_volume = 0, old_area = 0;
    if (!ReadLine(in, line, StorageContentFile::kLineLength) ||
        std::sscanf(line.c_str(), "%d %d %lf %lf", &code, &subbasin, &old_volume, &old_area) != 4) {
      *logger << "FATAL: (snow model) error in storage file content reading glacier " << k << " of " << count
              << " in " << path << ": a line of glacier code, subbasin, volume and area is expected"
              << "[end-entry]";
      throw StorageContentFile::kMismatchCode;
    }
    // A glacier without cells may stay in the list (its code need not be in the grids), but it must
    // lie in a subbasin of the model, and its volume and area are amounts.
    const bool known_subbasin = subbasin >= 0 && subbasin <= soil_max_code_ &&
                                static_cast<std::size_t>(subbasin) < soil_code_map_.size() &&
                                soil_code_map_[static_cast<std::size_t>(subbasin)] >= 1;
    const auto amount = [](double v) { return std::isfinite(v) && v >= 0; };
    if (!known_subbasin || !amount(old_volume) || !amount(old_area)) {
      *logger << "FATAL: (snow model) error in storage file content reading glacier " << code << " (line " << k
              << " of " << count << " of the glacier list) in " << path << ": ";
      if (!known_subbasin) {
        *logger << "subbasin " << subbasin << " is no subbasin of zonegrid_soilmodel";
      } else {
        *logger << "volume " << old_volume << " and area " << old_area << " must be finite numbers of 0 or more";
      }
      *logger << "[end-entry]";
      throw StorageContentFile::kMismatchCode;
    }
    if (restored.Contains(code)) continue;
    const Glacier* found = Glaciers.Find(code);
    if (found && found->subbasin != subbasin) StorageMismatchError("subbasin of a glacier", found->subbasin, subbasin);
    Glacier glacier = found ? *found
                            : Glacier(code, numElevBands, extraWeightFactorBand0, subbasin, VAscaling, VAexponent, 0,
                                      0, cellsize);
    glacier.oldVolume = old_volume;
    glacier.oldArea = old_area;
    restored.Append(glacier);
  }
  // Glaciers of the grids that the saved list does not know keep the values of their area.
  for (const Glacier& glacier : Glaciers) {
    if (!restored.Contains(glacier.code)) restored.Append(glacier);
  }
  Glaciers = std::move(restored);
}

void schneemodellklasse::WriteStorageSection(bool append) {
  if (!StorageFileName) return;
  std::string path = *StorageFileName;
  path = OutputPath(path);
  StorageContentFile file;
  if (!file.OpenForWriting(path, append)) {
    // The other outputs of the run stay; only this section is lost.
    *logger << "ERROR: (snow model) cannot open the storage content file " << path
            << " to write the section [snow_model]: " << file.OpenFailure() << "[end-entry]";
    return;
  }
  std::FILE* out = file.Handle();
  const int n = soil_zone_count_;
  std::fprintf(out, "[snow_model]\n");
  std::fprintf(out, "%d (number of subasins)\n", n);
  const auto value = [&](const std::vector<double>& storage, int i) {
    return HasGlacierStorages() ? storage[static_cast<std::size_t>(i)] : 0.0;
  };
  for (int i = 1; i <= n; ++i) {
    std::fprintf(out, "%d\t%.17g(TG code and Qice_slr value)\n", i, value(Qice_els, i));
    std::fprintf(out, "%d\t%.17g(TG code and Qfirn_slr value)\n", i, value(Qfirn_els, i));
    std::fprintf(out, "%d\t%.17g(TG code and Qsnow_slr value)\n", i, value(Qsnow_els, i));
  }
  if (DynamicGlaciers()) {
    // Full precision: the next run continues the volumes exactly.
    std::fprintf(out, "%zu %s: code, subbasin, volume and area after the last update)\n", Glaciers.Size(),
                 kGlacierCountWord);
    for (const Glacier& glacier : Glaciers) {
      std::fprintf(out, "%d\t%d\t%.17g\t%.17g(glacier code, subbasin, old volume and old area)\n", glacier.code,
                   glacier.subbasin, glacier.oldVolume, glacier.oldArea);
    }
  }
  std::fprintf(out, "\n");
}

void schneemodellklasse::StorageMismatchError(const std::string& label, double expected, double stored) {
  StorageContentFile::ReportMismatch(*logger, kMismatchPrefix, label, expected, stored);
}

void schneemodellklasse::ReadStorageValue(double expected, const std::string& label) {
  // No operation of the run calls this: the section holds no control-file values to compare.
  double stored = 0;
  if (!StorageReading || std::fscanf(StorageReading, "%lf", &stored) != 1) return;
  if (StorageContentFile::Disagrees(stored, expected)) StorageMismatchError(label, expected, stored);
}

void schneemodellklasse::FlushStatistics() {
  if (IsOff()) return;
  for (Table& table : Tables) {
    if (table.writer) table.writer->FlushBuffer();
  }
  for (int i = 1; i <= TracerCount; ++i) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(i)];
    if (state.Statistics) state.Statistics->FlushBuffer();
  }
}

void schneemodellklasse::Release() {
  if (FlowControlParameter > 0) {
    if (ready) WriteStorageSection(true);
    for (Table& table : Tables) {
      if (table.writer) table.writer->Release();
      table.writer.reset();
      table.zones.clear();
    }
    for (OwnGrid& grid : OwnGrids) {
      free_matrix(grid.data);
      if (grid.index > 0) ReleaseGrid(grid.index);
      grid.index = 0;
    }
    StorageFileName.reset();
    // The glacier part: its storages, shares and list (bands and their cell lists with them).
    free_matrix_3d(FirnStack);
    Glaciers.Clear();
    GlacierShares.clear();
    for (std::vector<double>* values : {&Qice_els, &Qfirn_els, &Qsnow_els, &IceInflow, &FirnInflow, &SnowInflow}) {
      values->clear();
    }
  }
  teilmodellklasse::Release();
}
