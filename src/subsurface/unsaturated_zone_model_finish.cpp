// End of the run of the unsaturated zone: the state section, the model-end report and the
// buffered point files.
#include <algorithm>
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/flush_announcement.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/link_safe_file.h"
#include "framework/output_file.h"
#include "framework/signal_control.h"
#include "framework/soil_type_record.h"
#include "subsurface/soil_step_workspace.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

constexpr int kPointFileCode = 65;

std::size_t U(std::int64_t i) { return static_cast<std::size_t>(i); }

}  // namespace

void unsatzonmodellklasse::FlushPointFile(const std::string& path, PointBuffer& buffer, int first, int last) {
  if (buffer.LineCount <= 0) return;
  IgnoreCtrlC();
  const bool announced = FlushAnnounced();
  if (announced) *logger << "write " << path << "[end-entry]";
  std::string reason;
  FilePtr file(OutputFile::Open(path, "a+", reason));
  if (!file) {
    *logger << "FATAL: \nerror opening file " << path << ": " << reason << "[end-entry]";
    ArmCtrlC();
    throw kPointFileCode;
  }
  const int to = std::min(last == 0 ? LayerCount : last, buffer.ValuesPerLine - 1);
  for (std::int64_t line = 0; line < buffer.LineCount; ++line) {
    const std::int64_t* date = &buffer.Dates[U(4 * line)];
    std::fprintf(file.get(), "%ld\t%ld\t%ld\t%ld", static_cast<long>(date[0]), static_cast<long>(date[1]),
                 static_cast<long>(date[2]), static_cast<long>(date[3]));
    const double* values = &buffer.Values[U(line * buffer.ValuesPerLine)];
    for (int k = first; k <= to; ++k) std::fprintf(file.get(), "\t%g", values[k]);
    std::fprintf(file.get(), "\n");
  }
  file.reset();
  if (announced) {
    *logger << "(" << static_cast<long>((8 * LayerCount + 32) * buffer.LineCount) << " of "
            << static_cast<long>(PointBuffer::kBufferBytes) << " buffer-bytes)" << "[end-entry]";
  }
  buffer.LineCount = 0;
  ArmCtrlC();
}

void unsatzonmodellklasse::FlushPointBuffers() {
  if (!ControlCellInInstance()) return;
  // Columns of every file: the layer files 1..L, Otherdata 1..V, etr-detail 0..L.
  for (PointFile f : {kPointQBottom, kPointTheta, kPointHHyd, kPointOtherData, kPointEtr, kPointInterflow,
                      kPointTemperature}) {
    PointBuffer& buffer = PointBuffers[f];
    if (!buffer.Active()) continue;
    const int first = f == kPointEtr ? 0 : 1;
    const int last = f == kPointOtherData ? buffer.ValuesPerLine - 1 : 0;
    FlushPointFile(buffer.FileName, buffer, first, last);
  }
  FlushSolutePoints();
}

void unsatzonmodellklasse::AppendPointLines(std::int64_t hour, std::int64_t day, std::int64_t month,
                                            std::int64_t year) {
  if (!ControlCellInInstance()) return;
  const long r = ControlRow;
  const long c = ControlColumn;
  // A new line of buffer f with the date; null when the buffer takes none.
  const auto new_line = [&](PointFile f) -> double* {
    PointBuffer& b = PointBuffers[f];
    if (!b.Active() || b.LineCount >= b.Capacity) return nullptr;
    std::int64_t* date = &b.Dates[U(4 * b.LineCount)];
    date[0] = year;
    date[1] = month;
    date[2] = day;
    date[3] = hour;
    double* values = &b.Values[U(b.LineCount * b.ValuesPerLine)];
    std::fill(values, values + b.ValuesPerLine, 0.0);
    ++b.LineCount;
    return values;
  };
  // A line of the layer values of stack at the control cell.
  const auto append = [&](PointFile f, const Matrix3D& stack) {
    if (stack.Empty()) return;
    double* values = new_line(f);
    if (!values) return;
    const int last = std::min(LayerCount, PointBuffers[f].ValuesPerLine - 1);
    for (int k = 1; k <= last; ++k) values[k] = stack[r][c][k];
  };
  AppendSolutePoints(hour, day, month, year);
  append(kPointQBottom, QDown);
  append(kPointTheta, Theta);
  append(kPointHHyd, HydraulicHeads);
  if (HeatSwitch > 0) append(kPointTemperature, SoilTemperature);
  // The cell's values of the sub-step: an output grid that is not made counts 0, an input grid
  // that is missing shows nodata.
  const auto out = [&](const Matrix& grid) { return grid.Empty() ? 0.0 : grid[r][c]; };
  const auto in = [&](const Matrix* grid) { return grid && !grid->Empty() ? (*grid)[r][c] : nodata; };
  const auto layer_in = [&](const std::vector<Matrix*>& grids, int k) {
    return static_cast<std::size_t>(k) < grids.size() ? in(grids[U(k)]) : nodata;
  };
  if (double* v = new_line(kPointOtherData)) {
    const double named[] = {out(DirectFlow),
                            out(Interflow),
                            out(Baseflow),
                            out(TotalInfiltration),
                            out(RiverInfiltration),
                            out(RiverExfiltration),
                            out(GroundwaterRecharge),
                            out(CapillarUprise),
                            out(Percolation),
                            out(MacroporeInfiltration),
                            out(DrainageFlow),
                            out(PondingStorage),
                            out(InfiltrationExcess),
                            out(GroundwaterDistance),
                            out(GroundwaterLevel),
                            out(RootGrid),
                            in(AlbedoGrid),
                            in(EvaporationResistanceGrid)};
    int at = 1;
    for (double x : named) v[at++] = x;
    for (int k = 1; k <= LanduseLayers && at + 5 < PointBuffers[kPointOtherData].ValuesPerLine; ++k) {
      v[at++] = layer_in(LaiGrid, k);
      v[at++] = layer_in(CoverageGrid, k);
      v[at++] = layer_in(CanopyResistanceGrid, k);
      v[at++] = layer_in(IntercepResistanceGrid, k);
      v[at++] = layer_in(RootDepthGrid, k);
      v[at++] = layer_in(RoughnessGrid, k);
    }
  }
  // Per layer from the column of the sub-step: soil evaporation (value 0) and root uptake taken,
  // and the lateral outflow, mm.
  const SoilStepWorkspace* w = StepWork.get();
  const bool detail = w && w->detail_row > 0;
  if (double* v = new_line(kPointEtr)) {
    v[0] = RealEvaporationGrid ? in(RealEvaporationGrid) : 0.0;
    for (int k = 1; detail && k <= LayerCount && k < static_cast<int>(w->detail_uptake_mm.size()); ++k) {
      v[k] = w->detail_uptake_mm[U(k)];
    }
  }
  if (double* v = new_line(kPointInterflow)) {
    for (int k = 1; detail && k <= LayerCount && k < static_cast<int>(w->detail_interflow_mm.size()); ++k) {
      v[k] = w->detail_interflow_mm[U(k)];
    }
  }
  for (PointFile f : {kPointQBottom, kPointTheta, kPointHHyd, kPointTemperature, kPointOtherData, kPointEtr,
                      kPointInterflow}) {
    PointBuffer& b = PointBuffers[f];
    if (!b.Active() || b.LineCount < b.Capacity) continue;
    FlushPointFile(b.FileName, b, f == kPointEtr ? 0 : 1, f == kPointOtherData ? b.ValuesPerLine - 1 : 0);
  }
}

void unsatzonmodellklasse::FlushStatistics() {
  if (IsOff()) return;
  FlushPointBuffers();
  for (StatTable t : {kStatQD, kStatQI, kStatQB, kStatGWIN, kStatGWEX, kStatQg, kStatSB1, kStatSB2,
                      kStatGlacierResizing, kStatROOT, kStatGWSTAND, kStatGWN, kStatINFILT, kStatMACRO, kStatSUBSTEPS,
                      kStatINFEX, kStatPOND, kStatQDRAIN, kStatThawDepth}) {
    if (zonalstatistic* table = StatisticsTable(t)) table->FlushBuffer();
  }
  for (std::size_t k = 1; k < TracerStates.size(); ++k) {
    if (TracerStates[k].Statistics) TracerStates[k].Statistics->FlushBuffer();
  }
}

void unsatzonmodellklasse::WriteControlPointReport() {
  if (!ControlCellInInstance() || Theta.Empty()) return;
  const SoilTypeRecord* soil = SoilOf(ControlRow, ControlColumn);
  if (!soil) return;
  double water_mm = 0;
  const int layers = std::min<int>(LayerCount, static_cast<int>(soil->thickness.size()) - 1);
  for (int k = 1; k <= layers; ++k) water_mm += Theta[ControlRow][ControlColumn][k] * soil->thickness[U(k)] * 1000;
  const std::string log_name = "modell_" + std::to_string(InstanceNumber) + ".log";
  FilePtr log_file(LinkSafeFile::OpenStream(log_name, "a+"));
  if (!log_file) return;
  std::fprintf(log_file.get(), "(mpi_rank %d) soil water content (control point r=%d c=%d) at model-end: %lf mm\n",
               InstanceNumber, ControlRow, ControlColumn, water_mm);
}

void unsatzonmodellklasse::WriteModelEndReport() {
  const Matrix3D* theta = &Theta;
  const Matrix* soil = SoilTypeGrid;
  if (theta->Empty() || !soil || !SoilTypes) return;
  const Matrix* glacier = GlacierFraction;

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
  if (InstanceNumber != 0) return;
  const std::string log_name = "modell_0.log";
  FilePtr log_file(LinkSafeFile::OpenStream(log_name, "a+"));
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

void unsatzonmodellklasse::FinishRun(bool append) {
  if (!IsOff()) {
    ReportUnconvergedColumns();
    const bool completed = ready != 0;
    if (completed) WriteStorageSection(append);
    if (completed) {
      WriteControlPointReport();
      WriteModelEndReport();
    }
    ReleaseTracerGrids();
    if (completed) FlushPointBuffers();
    for (PointBuffer& buffer : PointBuffers) buffer = PointBuffer{};
    for (StatTable t : {kStatINFEX, kStatQD, kStatQI, kStatQB, kStatGWIN, kStatGWEX, kStatQg, kStatSB1, kStatSB2,
                        kStatGlacierResizing, kStatROOT, kStatGWSTAND, kStatGWN, kStatINFILT, kStatMACRO,
                        kStatSUBSTEPS, kStatQDRAIN, kStatPOND, kStatThawDepth}) {
      Statistic& s = Statistics[t];
      if (s.Table) s.Table->Release();
      s.Table.reset();
    }
    for (const int index : OwnGridIndices) ReleaseGrid(index);
    OwnGridIndices.clear();
  }
  teilmodellklasse::Release();
}
