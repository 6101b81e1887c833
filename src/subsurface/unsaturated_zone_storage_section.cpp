#include "subsurface/unsaturated_zone_storage_section.h"

#include "framework/diagnostics_log.h"
#include "framework/storage_content_file.h"

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

void WriteLine(std::FILE* f, int n, const std::vector<double>& values, const char* comment) {
  for (int i = 1; i <= n; ++i) std::fprintf(f, "%g ", values[U(i)]);
  std::fprintf(f, "(%s)\n", comment);
}

void WriteZone(std::FILE* f, const ZoneFZT& z, const char* name) {
  std::fprintf(f, "%.17g %.17g %.17g %.17g %.17g (%s.n/.sx/.zonenwert/.rel/.RelCellSum)\n", z.n, z.sx, z.zonenwert, z.rel,
               z.RelCellSum, name);
}

}  // namespace

void UnsatzonStorageSection::Write(std::FILE* f) const {
  const int n = subbasins;
  std::fprintf(f, "[unsatzon_model]\n");
  std::fprintf(f, "%d (number of subasins)\n", n);
  for (int i = 1; i <= n; ++i) std::fprintf(f, "%.0f\t", (*zones)[U(i)].zone_code);
  std::fprintf(f, "(code)\n");
  WriteLine(f, n, *kelsqd, "kelsqd in min");
  WriteLine(f, n, *kelsqi, "kelsqi in min");
  WriteLine(f, n, *drainage_density, "drainage density");
  WriteLine(f, n, *kelsqlat, "inverse recession constant for baseflow [needed when using no groundwater model]");
  WriteLine(f, n, *q0, "max. baseflow [needed when using no groundwater model]");
  WriteLine(f, n, *snow_runoff_fraction, "surface runoff fraction of snowmelt");
  std::fprintf(f, "%d (number of tracers)\n", tracers);
  for (int t = 0; t <= tracers; ++t) {
    std::fprintf(f, "%d (0=runoff, 1...9 = tracers)\n", t);
    for (int j = 1; j <= n; ++j) {
      const int zones_j = static_cast<int>((*maxzeit)[U(j)]);
      std::fprintf(f, "%d %d (zone %d and maxzeit)\n", j, zones_j, j);
      for (int k = 1; k <= zones_j; ++k) {
        WriteZone(f, qd_zones->Zones(t, j)[U(k)], "zoneFZT_QD");
        WriteZone(f, qi_zones->Zones(t, j)[U(k)], "zoneFZT_QI");
      }
      std::fprintf(f, "%.17g (QDd[%d][%d])\n", (*qdd)[U(t)][U(j)], t, j);
      std::fprintf(f, "%.17g (QIi[%d][%d])\n", (*qii)[U(t)][U(j)], t, j);
    }
  }
  std::fprintf(f, "\n");
}

namespace {

// The outflow of a linear storage: a state value of 0 or more (code 71 otherwise).
double ReadOutflow(StorageContentFile& file, DiagnosticsLog& log, const std::string& label) {
  double value = 0;
  if (!file.ReadStateValue(value, log, label, StorageContentFile::StateValue::kNotNegative)) {
    log << "FATAL: error in storage file content reading " << label << ":\nno number found in section [unsatzon_model]"
        << "\nFlumo throws...[end-entry]";
    throw StorageContentFile::kMismatchCode;
  }
  return value;
}

}  // namespace

double UnsatzonStorageSection::ReadNumber(StorageContentFile& file, DiagnosticsLog& log, const std::string& label) {
  // Values that must agree with the control file, or a state value: finite (code 71 otherwise).
  double value = 0;
  if (!file.ReadStateValue(value, log, label, StorageContentFile::StateValue::kFinite)) {
    log << "FATAL: error in storage file content reading " << label << ":\nno number found in section [unsatzon_model]"
        << "\nFlumo throws...[end-entry]";
    throw StorageContentFile::kMismatchCode;
  }
  return value;
}

int UnsatzonStorageSection::ReadInteger(StorageContentFile& file, DiagnosticsLog& log, const std::string& label) {
  int value = 0;
  if (!file.ReadInteger(value)) {
    log << "FATAL: error in storage file content reading " << label << ":\nno number found in section [unsatzon_model]"
        << "\nFlumo throws...[end-entry]";
    throw StorageContentFile::kMismatchCode;
  }
  return value;
}

void UnsatzonStorageSection::ReadValue(StorageContentFile& file, DiagnosticsLog& log, double control,
                                       const std::string& label) const {
  const double stored = ReadNumber(file, log, label);
  if (StorageContentFile::Disagrees(stored, control)) StorageContentFile::ReportMismatch(log, "", label, control, stored);
}

void UnsatzonStorageSection::Read(StorageContentFile& file, DiagnosticsLog& log) const {
  const int n = subbasins;
  const int stored_n = ReadInteger(file, log, "number of subbasins");
  if (stored_n != n) StorageContentFile::ReportMismatch(log, "", "number of subbasins", n, stored_n);
  file.SkipRestOfLine();
  for (int i = 1; i <= n; ++i) {
    const int code = ReadInteger(file, log, "subbasin code");
    if (code != (*zones)[U(i)].zone_code) {
      StorageContentFile::ReportMismatch(log, "", "subbasin code", (*zones)[U(i)].zone_code, code);
    }
  }
  file.SkipRestOfLine();
  const std::pair<const std::vector<double>*, const char*> lines[] = {
      {kelsqd, "kelsqd"}, {kelsqi, "kelsqi"}, {drainage_density, "flussdichte"},
      {kelsqlat, "kelsqlat"}, {q0, "Q0"}, {snow_runoff_fraction, "SR_Anteil"}};
  for (const auto& [values, label] : lines) {
    for (int i = 1; i <= n; ++i) ReadValue(file, log, (*values)[U(i)], label);
    file.SkipRestOfLine();
  }
  const int stored_t = ReadInteger(file, log, "number of tracers");
  if (stored_t != tracers) StorageContentFile::ReportMismatch(log, "", "number of tracers", tracers, stored_t);
  file.SkipRestOfLine();

  for (int t = 0; t <= tracers; ++t) {
    const int stored_tracer = ReadInteger(file, log, "actual tracers(0=runoff)");
    if (stored_tracer != t) StorageContentFile::ReportMismatch(log, "", "actual tracers(0=runoff)", t, stored_tracer);
    file.SkipRestOfLine();
    for (int j = 1; j <= n; ++j) {
      const int stored_j = ReadInteger(file, log, "actual zone");
      if (stored_j != j) StorageContentFile::ReportMismatch(log, "", "actual zone", j, stored_j);
      const int zones_j = static_cast<int>((*maxzeit)[U(j)]);
      const int stored_zones = ReadInteger(file, log, "maxzeit of actual subbasin");
      if (stored_zones != zones_j) {
        StorageContentFile::ReportMismatch(log, "", "maxzeit of actual subbasin", zones_j, stored_zones);
      }
      file.SkipRestOfLine();
      for (int k = 1; k <= zones_j; ++k) {
        for (auto [array, label] : {std::pair{qd_zones, "number of fields for zonal statistics QD"},
                                    std::pair{qi_zones, "number of fields for zonal statistics QI"}}) {
          ZoneFZT& z = array->Zones(t, j)[U(k)];
          const int fields = std::fscanf(file.Handle(), "%lf %lf %lf %lf %lf", &z.n, &z.sx, &z.zonenwert, &z.rel,
                                         &z.RelCellSum);
          if (fields != 5) StorageContentFile::ReportMismatch(log, "", label, 5, fields < 0 ? 0 : fields);
          file.CheckFlowTimeZone(z, log, array == qd_zones ? "zoneFZT_QD" : "zoneFZT_QI", t, j, k);
          file.SkipRestOfLine();
        }
      }
      const std::string at = "[" + std::to_string(t) + "][" + std::to_string(j) + "]";
      (*qdd)[U(t)][U(j)] = ReadOutflow(file, log, "QDd" + at);
      file.SkipRestOfLine();
      (*qii)[U(t)][U(j)] = ReadOutflow(file, log, "QIi" + at);
      file.SkipRestOfLine();
    }
  }
}
