// End of the run of the unsaturated zone: the state section, the model-end report and the
// buffered point files.
#include <algorithm>
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/signal_control.h"
#include "framework/soil_type_record.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

constexpr int kPointFileCode = 65;
constexpr double kPointBufferBytes = 2097152;

std::size_t U(long i) { return static_cast<std::size_t>(i); }

}  // namespace

void unsatzonmodellklasse::FlushPointFile(const std::string& path, std::vector<PointLine>& lines, int first,
                                          int last) {
  if (lines.empty()) return;
  IgnoreCtrlC();
  *logger << "write " << path << "[end-entry]";
  FilePtr file(std::fopen(path.c_str(), "a+"));
  if (!file) {
    *logger << "FATAL: \nerror opening file " << path << "[end-entry]";
    ArmCtrlC();
    throw kPointFileCode;
  }
  const int to = last == 0 ? LayerCount : last;
  for (const PointLine& line : lines) {
    std::fprintf(file.get(), "%ld\t%ld\t%ld\t%ld", static_cast<long>(line.year), static_cast<long>(line.month),
                 static_cast<long>(line.day), static_cast<long>(line.hour));
    for (int k = first; k <= to && U(k) < line.values.size(); ++k) std::fprintf(file.get(), "\t%g", line.values[U(k)]);
    std::fprintf(file.get(), "\n");
  }
  file.reset();
  *logger << "(" << static_cast<double>(8 * LayerCount + 32) * static_cast<double>(lines.size()) << " of "
          << kPointBufferBytes << " buffer-bytes)" << "[end-entry]";
  lines.clear();
  ArmCtrlC();
}

void unsatzonmodellklasse::FlushStatistics() {
  if (IsOff()) return;
}

void unsatzonmodellklasse::WriteModelEndReport() {
  const int theta_index = FindGrid("theta", true);
  const int soil_index = FindGrid("soil_types", false);
  if (theta_index <= 0 || soil_index <= 0 || !SoilTypes) return;
  const Matrix3D* theta = (*Store)[theta_index].StackData;
  const Matrix* soil = (*Store)[soil_index].Data;
  if (!theta || !soil) return;
  const Matrix* glacier = GlacierFractionGrid();

  // Soil water of the unglacierized shares U and, counting the glacierized shares as saturated, G
  // (m); their weights F and E.
  double u = 0, g_sum = 0, f = 0, e = 0;
  ForEachActiveCell([&](long r, long c, int, double) {
    if (!((*Subbasins.grid)[r][c] > 0)) return;
    const int s = static_cast<int>((*soil)[r][c]);
    if (s < 1 || U(s) >= SoilTypes->size()) return;
    const SoilTypeRecord& type = (*SoilTypes)[U(s)];
    const double g = glacier ? std::clamp((*glacier)[r][c], 0.0, 1.0) : 0.0;
    const int layers = std::min<int>(LayerCount, static_cast<int>(type.thickness.size()) - 1);
    for (int k = 1; k <= layers; ++k) {
      u += (*theta)[r][c][k] * type.thickness[U(k)] * (1 - g);
      if (U(k) < type.theta_sat.size()) g_sum += type.theta_sat[U(k)] * type.thickness[U(k)] * g;
    }
    if (RelCellArea) {
      const double w = (*RelCellArea)[r][c];
      f += w * (1 - g) + g;
      e += w * g + (1 - g);
    } else {
      f += 1;
      e += 1;
    }
  });
  if (ProcessNumber != 0) return;
  const std::string log_name = "modell_0.log";
  FilePtr log_file(std::fopen(log_name.c_str(), "a+"));
  if (!log_file) return;
  const double unglacierized = f > 0 ? u / f : 0;
  const double glacierized = e > 0 ? g_sum / e : 0;
  std::fprintf(log_file.get(), "mean soil water content for all cells at model-end: %lf m^3/m^2\n",
               unglacierized + glacierized);
  std::fprintf(log_file.get(),
               "mean soil water content for unglacierized or only partly unglacierized cells at model-end: %lf m^3/m^2\n",
               unglacierized);
  std::fprintf(log_file.get(),
               "mean soil water content for partly or completely glacierized cells at model-end: %lf m^3/m^2\n",
               glacierized);
}

const Matrix* unsatzonmodellklasse::GlacierFractionGrid() {
  if (FindGrid("ice_firn", false) <= 0) return nullptr;
  const int dynamic = FindGrid("GlacierizedCells", false);
  const int index = dynamic > 0 && FindGrid("GlacierMassBalance", true) > 0 ? dynamic : FindGrid("ice_firn", false);
  return (*Store)[index].Data;
}

void unsatzonmodellklasse::FinishRun(bool append) {
  if (!IsOff()) {
    const bool completed = ready != 0;
    if (completed) WriteStorageSection(append);
    if (completed) WriteModelEndReport();
    ReleaseTracerGrids();
  }
  teilmodellklasse::Release();
}
