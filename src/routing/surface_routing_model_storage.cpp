// The section "[SurfaceRoutingModel]" of the storage content file: the flow-time zones and the
// linear storages of direct runoff and interflow.
#include <cmath>
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/storage_content_file.h"
#include "routing/surface_routing_model.h"

namespace {

constexpr const char* kSectionWord = "SurfaceRoutingModel";
constexpr const char* kOlderRelease =
    ". This means that the actual model run will not initialize the flow travel time zones for direct runoff and "
    "interflow (storage content files of releases before surface routing kept its own section have none)";

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

void surfaceroutingclass::ReadStorageSection(const std::string* file_name, int read_mode) {
  if (IsOff()) return;
  StorageReadMode = read_mode;
  if (!file_name) return;
  StorageFileName = *file_name;
  if (read_mode == 0 || read_mode == 2 || read_mode == 4) return;
  ReadStorageFile();
}

void surfaceroutingclass::ReadStorageFile() {
  std::string path = *StorageFileName;
  PrependPath(InitialStateDirectory, path);
  StorageContentFile file;
  if (!file.OpenForReading(path)) {
    *logger << "WARNING: error opening storage content file " << path << kOlderRelease << "[end-entry]";
    return;
  }
  if (!file.FindSection(kSectionWord)) {
    *logger << "WARNING: error locking for the section [" << kSectionWord << "] in " << path << kOlderRelease
            << "[end-entry]";
    return;
  }
  const auto integer = [&](int control, const char* label) {
    int stored = 0;
    if (!file.ReadInteger(stored)) stored = 0;
    file.SkipRestOfLine();
    if (stored != control) StorageMismatchError(label, control, stored);
  };
  integer(ZoneCount, "number of subbasins");
  integer(TracerCount, "number of tracers");
  std::FILE* f = file.Handle();
  for (int t = 0; t <= TracerCount; ++t) {
    integer(t, "actual tracers(0=runoff)");
    for (int z = 1; z <= ZoneCount; ++z) {
      int zone = 0;
      int zones = 0;
      if (std::fscanf(f, "%d%d", &zone, &zones) != 2) StorageMismatchError("actual zone", z, zone);
      file.SkipRestOfLine();
      if (zone != z) StorageMismatchError("actual zone", z, zone);
      if (zones != static_cast<int>(maxzeit[U(z)]))
        StorageMismatchError("maxzeit of actual subbasin", maxzeit[U(z)], zones);
      for (int k = 1; k <= zones; ++k) {
        for (auto [array, label] : {std::pair{&zoneFZT_QD, "number of fields for zonal statistics QD"},
                                    std::pair{&zoneFZT_QI, "number of fields for zonal statistics QI"}}) {
          ZoneFZT& r = array->Zones(t, z)[U(k)];
          const int read = std::fscanf(f, "%lf %lf %lf %lf %lf", &r.n, &r.sx, &r.zonenwert, &r.rel, &r.RelCellSum);
          if (read < 5) StorageMismatchError(label, 5, read < 0 ? 0 : read);
          file.CheckFlowTimeZone(r, *logger, array == &zoneFZT_QD ? "zoneFZT_QD" : "zoneFZT_QI", t, z, k);
          file.SkipRestOfLine();
        }
      }
      for (auto [a, name] : {std::pair{&QDd, "QDd"}, std::pair{&QIi, "QIi"}}) {
        double value = 0;
        const std::string item = std::string(name) + "[" + std::to_string(t) + "][" + std::to_string(z) + "]";
        if (!file.ReadStateValue(value, *logger, item, StorageContentFile::StateValue::kNotNegative)) {
          StorageMismatchError("storage outflow", 1, 0);
        }
        (*a)[U(t)][U(z)] = value;
        file.SkipRestOfLine();
      }
    }
  }
  ReadFlowVelocities(file, path);
}

void surfaceroutingclass::ReadFlowVelocities(StorageContentFile& file, const std::string& path) {
  if (FlowPathMethod == 6) return;
  int cells = 0;
  if (!file.ReadInteger(cells)) {
    *logger << "WARNING: no flow velocities of surface routing in the section [" << kSectionWord << "] of " << path
            << " (storage content files of older releases have none): the overland flow starts from rest, and the "
               "run may differ slightly from one that had not stopped"
            << "[end-entry]";
    return;
  }
  file.SkipRestOfLine();
  if (cells < 0) StorageMismatchError("number of cells with a flow velocity", 0, cells);
  for (int n = 0; n < cells; ++n) {
    int row = 0;
    int column = 0;
    if (!file.ReadInteger(row) || !file.ReadInteger(column) || !IsActive(row, column)) {
      StorageMismatchError("row and column of an active cell with a flow velocity", n + 1, row);
    }
    for (int j = 1; j <= 8; ++j) {
      double v = 0;
      if (!file.ReadNumber(v)) StorageMismatchError("flow velocity of a cell", 8, j - 1);
      Velocity[row][column][j] = v;
    }
    file.SkipRestOfLine();
  }
}

void surfaceroutingclass::WriteFlowVelocities(std::FILE* f) const {
  // Methods 1 to 5 start each cell's velocity iteration of a step from the velocity the cell had
  // at the end of the previous step: a continued run needs them to equal one long run. Only the
  // cells where water flowed have any. Method 6 makes its velocities anew from the levels.
  if (FlowPathMethod == 6 || Velocity.Empty()) return;
  const auto moving = [&](long r, long c) {
    if (!IsActive(r, c)) return false;
    for (int j = 1; j <= 8; ++j)
      if (Velocity[r][c][j] != 0) return true;
    return false;
  };
  long cells = 0;
  for (long r = 1; r <= nrows; ++r)
    for (long c = 1; c <= ncols; ++c) cells += moving(r, c) ? 1 : 0;
  std::fprintf(f, "%ld (cells with a flow velocity: row, column and the velocities of directions 1..8 [m/s])\n", cells);
  for (long r = 1; r <= nrows; ++r) {
    for (long c = 1; c <= ncols; ++c) {
      if (!moving(r, c)) continue;
      std::fprintf(f, "%ld %ld", r, c);
      for (int j = 1; j <= 8; ++j) std::fprintf(f, " %.17g", Velocity[r][c][j]);
      std::fprintf(f, "\n");
    }
  }
}

void surfaceroutingclass::WriteStorageSection(bool append) {
  if (!StorageFileName) return;
  std::string path = *StorageFileName;
  path = OutputPath(path);
  StorageContentFile file;
  if (!file.OpenForWriting(path, append)) {
    *logger << "WARNING: couldn\u00b4t open file \"" << path << "\": " << file.OpenFailure() << " (the section [" << kSectionWord
            << "] of the storage content file is not written)" << "[end-entry]";
    return;
  }
  std::FILE* f = file.Handle();
  std::fprintf(f, "[SurfaceRoutingModel]\n");
  std::fprintf(f, "%d (number of subasins)\n", ZoneCount);
  std::fprintf(f, "%d (number of tracers)\n", TracerCount);
  for (int t = 0; t <= TracerCount; ++t) {
    std::fprintf(f, "%d (0=runoff, 1...9 = tracers)\n", t);
    for (int z = 1; z <= ZoneCount; ++z) {
      const int zones = U(z) < maxzeit.size() ? static_cast<int>(maxzeit[U(z)]) : 0;
      std::fprintf(f, "%d %d (zone %d and maxzeit)\n", z, zones, z);
      for (int k = 1; k <= zones; ++k) {
        const ZoneFZT& d = zoneFZT_QD.Zones(t, z)[U(k)];
        std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g (zoneFZT_QD.n/.sx/.zonenwert/.rel/.RelCellSum)\n", d.n, d.sx, d.zonenwert,
                     d.rel, d.RelCellSum);
        const ZoneFZT& i = zoneFZT_QI.Zones(t, z)[U(k)];
        std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g (zoneFZT_QI.n/.sx/.zonenwert/.rel/.RelCellSum)\n", i.n, i.sx, i.zonenwert,
                     i.rel, i.RelCellSum);
      }
      std::fprintf(f, "%.17g (QDd[%d][%d])\n", QDd.empty() ? 0.0 : QDd[U(t)][U(z)], t, z);
      std::fprintf(f, "%.17g (QIi[%d][%d])\n", QIi.empty() ? 0.0 : QIi[U(t)][U(z)], t, z);
    }
  }
  WriteFlowVelocities(f);
  std::fprintf(f, "\n");
}

void surfaceroutingclass::ReadStorageValue(std::FILE* file, double control, const std::string& label) {
  double stored = 0;
  if (!file || std::fscanf(file, "%lf", &stored) != 1) stored = 0;
  if (StorageContentFile::Disagrees(stored, control)) StorageMismatchError(label, control, stored);
}

void surfaceroutingclass::StorageMismatchError(const std::string& label, double control, double stored) {
  *logger << "FATAL: error in storage file content reading " << label << ":\nvalue in actual control is:   " << control
          << "\nbut value in storage file is: " << stored << "\nFlumo throws..." << "[end-entry]";
  throw StorageContentFile::kMismatchCode;
}
