// The section "[unsatzon_model]" of the storage content file.
#include "framework/diagnostics_log.h"
#include "framework/storage_content_file.h"
#include "subsurface/unsaturated_zone_model.h"
#include "subsurface/unsaturated_zone_storage_section.h"

namespace {

constexpr int kMissingFileCode = 64;

}  // namespace

UnsatzonStorageSection unsatzonmodellklasse::StorageSection() {
  UnsatzonStorageSection s;
  s.subbasins = Subbasins.count;
  s.zones = &Subbasins.zones;
  s.kelsqd = &kelsqd;
  s.kelsqi = &kelsqi;
  s.drainage_density = &ChannelDensity;
  s.kelsqlat = &kelsqlat;
  s.q0 = &QBRedFactor;
  s.snow_runoff_fraction = &SnowRunoffFraction;
  s.tracers = TracerCount;
  s.maxzeit = &maxzeit;
  s.qd_zones = &zoneFZT_QD;
  s.qi_zones = &zoneFZT_QI;
  s.qdd = &QDd;
  s.qii = &QIi;
  return s;
}

void unsatzonmodellklasse::WriteStorageSection(bool append) {
  std::string path = StorageFileName;
  path = OutputPath(path);
  StorageContentFile file;
  if (!file.OpenForWriting(path, append)) {
    *logger << "WARNING: couldn\u00b4t open file \"" << path << "\": " << file.OpenFailure()
            << " \n(model version doesn\u00b4t support this feature or write access error)" << "[end-entry]";
    return;
  }
  StorageSection().Write(file.Handle());
}

void unsatzonmodellklasse::ReadStorageSection() {
  std::string path = StorageFileName;
  PrependPath(InitialStateDirectory, path);
  StorageContentFile file;
  if (!file.OpenForReading(path)) {
    *logger << "FATAL: error opening storage content file " << path << file.OpenFailure() << "[end-entry]";
    throw kMissingFileCode;
  }
  if (!file.FindSection(UnsatzonStorageSection::kSectionWord)) {
    *logger << "FATAL: error locking for the section [unsatzon_model] in " << path << "[end-entry]";
    throw StorageContentFile::kMismatchCode;
  }
  StorageSection().Read(file, *logger);
}
