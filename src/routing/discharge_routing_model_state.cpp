// The discharge routing's section of the storage content file and its release at the end of the
// run, which writes that section first and appends the goodness of fit to the routed-discharge table.
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/storage_content_file.h"
#include "routing/discharge_routing_model.h"

namespace {

const char* const kSection = "routing_model";
const char* const kDefaultStorageFile = "storage.ftz";
constexpr std::size_t kMaxFileName = 1199;

auto su(int v) { return static_cast<std::size_t>(v); }

}  // namespace

void abflussmodellklasse::ReadStorageSection(const std::string* file_name, int read_mode) {
  if (IsOff()) return;
  if (!file_name) return;
  if (file_name->size() > kMaxFileName) {
    *logger << "FATAL: storage content file name of " << static_cast<long>(file_name->size())
            << " characters (at most " << static_cast<long>(kMaxFileName) << "): " << *file_name << "[end-entry]";
    throw kStorageOpenError;
  }
  StorageFileName = *file_name;
  StateReadMode = read_mode;
  if (read_mode == 0 || read_mode == 2 || read_mode == 4) return;

  std::string path = *file_name;
  PrependPath(InitialStateDirectory, path);
  StorageContentFile file;
  if (!file.OpenForReading(path)) {
    *logger << "FATAL: error opening storage content file " << path << file.OpenFailure() << "[end-entry]";
    throw kStorageOpenError;
  }
  if (!file.FindSection(kSection)) {
    *logger << "FATAL: error looking for the section " << kSection << " in " << path << "[end-entry]";
    throw kStorageSectionMissing;
  }
  for (int s = 1; s <= stretchCount; ++s) stretches[su(s)]->ReadStorageSection(file, path);
  ReadIrrigationWater(file, path);
  file.Close();
}

void abflussmodellklasse::WriteIrrigationWater(std::FILE* f) const {
  const int n = Subbasins.count;
  std::fprintf(f, "%d %d (water for irrigation: tracers + 1, subbasins)\n", TracerCount + 1, n);
  auto write = [&](const PerTracerArray& water, const char* name) {
    for (int k = 0; k <= TracerCount; ++k) {
      for (int i = 1; i <= n; ++i) std::fprintf(f, "%.17g ", water[su(k)][su(i)]);
      std::fprintf(f, "(%s[%d][1..%d])\n", name, k, n);
    }
  };
  write(MaxIrrig, "maxirrig");
  write(MaxIrrigFromReservoirs, "maxirrigFromReservoirs");
}

void abflussmodellklasse::ReadIrrigationWater(StorageContentFile& file, const std::string& path) {
  // A file of the older layout ends the section with the stretches: the water stays as the set-up
  // left it.
  int tracers = 0;
  if (!file.ReadInteger(tracers)) return;
  const int n = Subbasins.count;
  int count = 0;
  auto mismatch = [&] {
    *logger << "FATAL: error reading the water for irrigation in file " << path << " (" << TracerCount + 1
            << " tracers and " << n << " subbasins expected)"
            << "[end-entry]";
    throw kStorageSectionMissing;
  };
  if (!file.ReadInteger(count) || tracers != TracerCount + 1 || count != n) mismatch();
  file.SkipRestOfLine();
  for (auto [water, name] : {std::pair{&MaxIrrig, "maxirrig"}, std::pair{&MaxIrrigFromReservoirs, "maxirrigFromReservoirs"}}) {
    for (int k = 0; k <= TracerCount; ++k) {
      for (int i = 1; i <= n; ++i) {
        // Water kept for irrigation is an amount; its tracer values need only be numbers.
        const std::string item = std::string(name) + "[" + std::to_string(k) + "][" + std::to_string(i) + "]";
        const auto kind = k == 0 ? StorageContentFile::StateValue::kNotNegative : StorageContentFile::StateValue::kFinite;
        if (!file.ReadStateValue((*water)[su(k)][su(i)], *logger, item, kind, kStorageSectionMissing)) {
          mismatch();
        }
      }
      file.SkipRestOfLine();
    }
  }
}

void abflussmodellklasse::WriteStorageSection() {
  const bool named = StorageFileName.has_value();
  std::string path = named ? *StorageFileName : kDefaultStorageFile;
  path = OutputPath(path);
  // Routing is released first: its section creates the file, the others append theirs.
  StorageContentFile file;
  if (!file.OpenForWriting(path, false)) {
    if (named) {
      *logger << "WARNING: couldn\u00b4t open file \"" << path << "\": " << file.OpenFailure()
              << " \n(model version doesn\u00b4t support this feature or write access error)"
              << "[end-entry]";
    } else {
      *logger << "WARNING: couldn\u00b4t open file " << path
              << " \n(no filename was given or model version \ndoesn\u00b4t support this feature or the current user has "
                 "no write access)"
              << "[end-entry]";
    }
    return;
  }
  std::FILE* f = file.Handle();
  std::fprintf(f, "[%s]\n", kSection);
  for (int s = 1; s <= stretchCount; ++s) stretches[su(s)]->WriteStorageSection(f);
  WriteIrrigationWater(f);
  std::fprintf(f, "\n");
  file.Close();
}

void abflussmodellklasse::StorageMismatchError(const std::string& label, double control, double stored) {
  *logger << "FATAL: error in storage file content reading " << label << ":\nvalue in actual control is:   " << control
          << "\nbut value in storage file is: " << stored << "\nFlumo throws..."
          << "[end-entry]";
  throw kStorageMismatch;
}

void abflussmodellklasse::Release() {
  if (FlowControlParameter > 0) {
    const bool complete = ready != 0;
    if (complete) WriteStorageSection();
    StorageFileName.reset();
    ReleaseTracerGrids();
    if (complete && observedOpen) WarnObservedUnits();
    if (complete && observedOpen && routedStatistics) {
      ReportComparedDates();
      routedStatistics->WriteEfficiency(fitSumsLinear, fitSumsLog);
    }
    observedTable.FreeRows();
    if (routedStatistics) {
      routedStatistics->Release();
      routedStatistics.reset();
    }
    for (auto& stretch : stretches) {
      if (stretch) stretch->Release();
    }
    stretches.clear();
    auxiliaryFlow.clear();
  }
  if (precOnLakesEntry > 0) {
    ReleaseGrid(precOnLakesEntry);
    precOnLakesEntry = 0;
  }
  teilmodellklasse::Release();
}
