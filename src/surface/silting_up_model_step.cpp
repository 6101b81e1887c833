// The time step of silting-up: the cell loop in parallel over rows (one expression parser per row
// for method 3), then serially the copy to the cells of response units, the statistics and the
// grid output.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <vector>

#include "framework/diagnostics_log.h"
#include "framework/expression_parser.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/row_bounds.h"
#include "framework/tracer_record.h"
#include "surface/silting_up_cell.h"
#include "surface/silting_up_model.h"

namespace {

constexpr const char* kSurfaceRoutingWeights = "SurfaceRoutingWeights";

// Soil of a cell whose "soil_types" value is no table index: the record defaults.
const SoilTypeRecord& DefaultSoil() {
  static const SoilTypeRecord soil;
  return soil;
}

}  // namespace

bool siltingupclass::Active(long i, long j) const {
  return (*ZoneGrid)[i][j] != nodata && (!regions_ || (*regions_)[i][j] == ProcessNumber);
}

bool siltingupclass::IsMasterCell(long i, long j) const { return !hruMaster_ || (*hruMaster_)[i][j] != nodata; }

int siltingupclass::ZoneIndexOf(long i, long j) const {
  const int code = static_cast<int>((*ZoneGrid)[i][j]);
  if (!ZoneCodeMap || code < 0 || code >= static_cast<int>(ZoneCodeMap->size())) return 0;
  return (*ZoneCodeMap)[static_cast<std::size_t>(code)];
}

void siltingupclass::RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) {
  if (IsOff()) return;
  teilmodellklasse::RunStep(hour, day, month, year);
  if (!firstStepDone_) {
    SurfaceRoutingPresent = FindGrid(kSurfaceRoutingWeights, true) > 0;
    firstStepDone_ = true;
  }
  dispositionStats_->writer->BeginStep();
  directRunoffStats_->writer->BeginStep();
  for (int t = 1; t <= TracerCount; ++t) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(t)];
    if (state.Statistics) state.Statistics->BeginStep();
  }

  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  // A failing expression stops the loop: the thread that meets it computes no further cell, the
  // others take no new row; the code is thrown after the loop. Any other code thrown by a cell
  // (a land-use look-up) travels the same way, the first one in row order winning.
  std::atomic<bool> stop{false};
  std::vector<int> row_codes(static_cast<std::size_t>(last - first + 1), 0);
  // The cells of response units take their master's values (masters are not written here), and
  // the zone tables take the cells through their row sums, added in row order; the tracers' sums
  // follow serially, cell by cell. The cells and this pass share one parallel region; a code
  // recorded by the cells skips the pass and is thrown after the region.
  zonalstatistic* const tables[] = {dispositionStats_->writer.get(), directRunoffStats_->writer.get()};
  for (zonalstatistic* table : tables) table->PrepareRowSums(first, last);
  int fault = 0;
#pragma omp parallel
  {
#pragma omp for schedule(runtime)
    for (long i = first; i <= last; ++i) {
      if (stop.load(std::memory_order_relaxed)) continue;
      ParserVariables variables;
      ExpressionParser parser;
      parser.Init(&variables);
      try {
        for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
          const bool computed = Active(i, j) && IsMasterCell(i, j);
          if (computed && !ComputeCell(i, j, method == 3 ? &parser : nullptr)) {
            row_codes[static_cast<std::size_t>(i - first)] = 403;
            stop = true;
            break;
          }
          variables.Clear();
        }
      } catch (int code) {
        row_codes[static_cast<std::size_t>(i - first)] = code;
        stop = true;
      } catch (...) {
        row_codes[static_cast<std::size_t>(i - first)] = 103;
        stop = true;
      }
    }
    // Every thread finds the same first code in row order.
    int code = 0;
    for (const int c : row_codes) {
      if (c != 0) {
        code = c;
        break;
      }
    }
    if (code != 0) {
#pragma omp master
      fault = code;
    } else {
#pragma omp for schedule(runtime) nowait
      for (long i = first; i <= last; ++i) {
        for (zonalstatistic* table : tables) table->ClearRowSums(i);
        for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
          if (!Active(i, j)) continue;
          if (hruGrid_ && !IsMasterCell(i, j)) CopyFromMaster(i, j);
          AddCellStatistics(i, j);
        }
      }
    }
  }
  if (fault != 0) throw fault;
  for (zonalstatistic* table : tables) table->CombineRowSums();
  if (TracerCount > 0) {
    for (long i = first; i <= last; ++i) {
      for (long j = std::max(Bounds->First(i), 1); j <= std::min(Bounds->Last(i), ncols); ++j) {
        if (Active(i, j)) AddTracerSums(i, j);
      }
    }
  }

  dispositionStats_->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
  directRunoffStats_->writer->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
  std::vector<int> grids;
  for (int g = kDisposition; g <= kDirectRunoff; ++g) grids.push_back(GridIndices[g]);
  for (int t = 1; t <= TracerCount; ++t) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(t)];
    if (state.Statistics) state.Statistics->EndStep(ActDate.year, ActDate.month, ActDate.day, ActDate.hour);
    if (state.FluxIndex > 0) grids.push_back(state.FluxIndex);
    // The tracer storage is the state a continued run reads back. With surface routing on, surface
    // routing changes it later in the step and writes it then.
    if (!SurfaceRoutingPresent && state.StorageIndex > 0) grids.push_back(state.StorageIndex);
  }
  UpdateOutputGridList(grids);
}

void siltingupclass::CopyFromMaster(long i, long j) {
  const auto unit = static_cast<std::int64_t>((*hruGrid_)[i][j]);
  if (!Hrus || unit < 1 || unit > Hrus->Count()) return;
  const HruRecord& record = (*Hrus)[unit];
  const long mi = record.row;
  const long mj = record.column;
  (*surfaceStorage_)[i][j] = (*surfaceStorage_)[mi][mj];
  for (int g = kDisposition; g <= kDirectRunoff; ++g) Grids[g][i][j] = Grids[g][mi][mj];
  (*waterInput_)[i][j] = (*waterInput_)[mi][mj];
  for (int t = 1; t <= TracerCount; ++t) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(t)];
    state.Storage[i][j] = state.Storage[mi][mj];
    state.Flux[i][j] = state.Flux[mi][mj];
  }
}

void siltingupclass::AddCellStatistics(long i, long j) {
  const int zone = ZoneIndexOf(i, j);
  const int column = static_cast<int>(j);
  dispositionStats_->writer->AddRowValue(i, column, zone, Grids[kDisposition][i][j], 1);
  directRunoffStats_->writer->AddRowValue(i, column, zone, Grids[kDirectRunoff][i][j], 1);
}

void siltingupclass::AddTracerSums(long i, long j) {
  const int zone = ZoneIndexOf(i, j);
  const double dr = Grids[kDirectRunoff][i][j];
  if (TracerCount < 1 || zone < 1) return;
  const double w = RelCellArea ? (*RelCellArea)[i][j] : 1.0;
  for (int t = 1; t <= TracerCount; ++t) {
    TracerGridState& state = TracerStates[static_cast<std::size_t>(t)];
    if (state.Zones.size() <= static_cast<std::size_t>(zone)) continue;
    ZoneRecord& sums = state.Zones[static_cast<std::size_t>(zone)];
    sums.cell_count += state.Flux[i][j] * w * dr;  // the writer's weighted sum
    sums.area_sum += dr;                           // its weight count
    sums.weight_sum += dr * w;
  }
}

void siltingupclass::LogExpressionFailure(const std::string& text) {
#pragma omp critical(silting_up_failure)
  {
    if (!failureLogged_) {
      failureLogged_ = true;
      *logger << text << "[end-entry]";
    }
  }
}

bool siltingupclass::EvaluateExpressions(ExpressionParser& parser, std::size_t first, std::size_t last, long i,
                                         long j) {
  namespace su = silting_up;
  for (std::size_t e = first; e < last && e < expressions.size(); ++e) {
    const std::string& result = parser.Evaluate(expressions[e]);
    const su::ExpressionResult judged = su::JudgeExpressionResult(parser);
    if (judged == su::ExpressionResult::kTaken) continue;
    std::ostringstream where;
    where << " in [" << ModuleName << "] at row " << i << ", column " << j << " on " << ActDate.day << "."
          << ActDate.month << "." << ActDate.year << " hour " << ActDate.hour;
    std::ostringstream text;
    if (judged == su::ExpressionResult::kParserError) {
      text << "FATAL: \n-----------------error------------\nin instance " << ModuleName << "\nexpression "
           << expressions[e] << " could not be parsed correctly. Parser message: " << result << where.str();
    } else if (judged == su::ExpressionResult::kNotFinite) {
      text << "FATAL: the expression " << expressions[e] << where.str() << " gives no finite number ("
           << result << ")";
    } else {
      const su::ExpressionQuantity* quantity = su::ExpressionQuantityOf(parser.AssignedName());
      text << "FATAL: the expression " << expressions[e] << where.str() << " gives " << quantity->name << " = "
           << parser.Answer() << ", but " << quantity->meaning << " must be a finite number of 0 or more";
    }
    LogExpressionFailure(text.str());
    return false;
  }
  return true;
}

bool siltingupclass::ComputeCell(long i, long j, ExpressionParser* parser) {
  namespace su = silting_up;
  const double dt = TimeInterval;  // minutes
  double& input = (*waterInput_)[i][j];
  double& storage = (*surfaceStorage_)[i][j];

  // 1. Without surface routing nothing stays on the surface from one step to the next.
  if (!SurfaceRoutingPresent) storage = 0;

  // 2. Tracers arriving with the water input.
  for (int t = 1; t <= TracerCount; ++t) {
    const TracerRecord& tracer = Tracers[t];
    TracerGridState& state = TracerStates[static_cast<std::size_t>(t)];
    double& cs = state.Storage[i][j];
    if (tracer.radioactive == 1) cs *= tracer.DecayFactor;
    // Concentrations for every tracer: the water surface routing left carries one, and so does
    // the water input; the mix is weighted with the water.
    if (input > 0) cs = WeightedMean(cs, (*tracerInputs_[static_cast<std::size_t>(t)])[i][j], storage, input);
  }

  // 3. Soil cover: the highest present land-use layer gives the vegetation coverage, layer 1 the
  // residue coverage.
  int k = 1;
  for (int kk = landuseLayers_; kk >= 2; --kk) {
    if (static_cast<int>((*landuse_[static_cast<std::size_t>(kk)])[i][j]) != static_cast<int>(nodata)) {
      k = kk;
      break;
    }
  }
  const auto record_of = [&](int layer) -> const LanduseRecord* {
    const double value = (*landuse_[static_cast<std::size_t>(layer)])[i][j];
    if (!landuseTable_ || !(value >= 1) || value >= static_cast<double>(landuseTable_->size())) return nullptr;
    return &(*landuseTable_)[static_cast<std::size_t>(value)];
  };
  const LanduseRecord* top = record_of(1);
  const LanduseRecord* layer_k = record_of(k);
  const int row = static_cast<int>(i);
  const int column = static_cast<int>(j);
  const int day = static_cast<int>(ActDate.day);
  const int month = static_cast<int>(ActDate.month);
  const int year = static_cast<int>(ActDate.year);
  const double residue = top && !top->SR_ResidCovrg.empty()
                             ? top->ResidueCoverageAt(*logger, day, month, year, 1, (*elevation_)[i][j], row, column)
                             : 0.0;
  const double cover = std::min(1.0, residue + (*coverage_[static_cast<std::size_t>(k)])[i][j]);

  // 4. Grain size.
  const double soil_value = (*soilTypes_)[i][j];
  const SoilTypeRecord& soil = soilTable_ && soil_value >= 1 && soil_value < static_cast<double>(soilTable_->size())
                                   ? (*soilTable_)[static_cast<std::size_t>(soil_value)]
                                   : DefaultSoil();
  const auto& grain = soil.GrainSizeDist;
  const double K = su::GeometricMeanGrainSize(grain);

  // 5. Time since tillage (a land use without tillage days has none).
  int count = 0;
  const int* days = nullptr;
  if (top) top->GetSoilTillage(count, days);
  const bool tilled = count >= 1 && days && days[0] >= su::kNoTillage;
  const LanduseRecord* calendar = layer_k ? layer_k : top;
  const int jd = calendar ? calendar->JulianDay(day, month, year) : 0;
  const double tslt = tilled ? su::TimeSinceTillage(jd, count, days) : 0.0;
  Grids[kTillage][i][j] = tslt;

  // 6. Rain intensity (mm/h) and rain pause (days).
  const double p = input / (dt / 60);
  double& rain_pause = Grids[kRainPause][i][j];
  rain_pause = p > su::kDryIntensity_mm_h ? 0.0 : rain_pause + dt / 1440;

  // 7. Crust parameters.
  double& ke = Grids[kKineticEnergy][i][j];
  CrustParameters crust;
  if (method == 3 && parser) {
    ParserVariables& v = parser->Variables();
    static const char* const kParameterNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    for (int n = 0; n < 10; ++n) v.Set(kParameterNames[n], soil.SU_PAR[static_cast<std::size_t>(n) + 1]);
    v.Set("K", K);
    v.Set("L", grain[0]);
    v.Set("M", grain[2]);
    v.Set("N", grain[1]);
    v.Set("O", tslt);
    v.Set("P", p);
    v.Set("Q", ke);
    v.Set("R", dt);
    if (!EvaluateExpressions(*parser, 0, firstVExpression_, i, j)) return false;
    v.Get("Z", crust.Z);
    v.Get("Y", crust.Y);
    v.Get("X", crust.X);
    v.Get("W", crust.W);
  } else {
    crust = su::ParametricCrust(parameters, K, grain[0], tslt, p);
  }
  Grids[kDisposition][i][j] = crust.Z;

  // 8. Kinetic energy of the rain that reached the soil since the last long rain pause.
  const int zone = ZoneIndexOf(i, j);
  const double min_pause = zone >= 1 && static_cast<std::size_t>(zone) < minRainPause.size()
                               ? minRainPause[static_cast<std::size_t>(zone)]
                               : 0.0;
  ke = su::AccumulatedKineticEnergy(ke, tslt, p, crust.W, cover, dt, rain_pause, min_pause);

  // 9. Infiltration capacity of the step (mm).
  double capacity = 0;
  if (method == 3 && parser) {
    ParserVariables& v = parser->Variables();
    v.Define("Q", ke);
    if (!EvaluateExpressions(*parser, firstVExpression_, expressions.size(), i, j)) return false;
    v.Get("V", capacity);
  } else {
    capacity = su::InfiltrationCapacity(crust, ke, dt);
  }

  // 10. The water at the surface: what may infiltrate stays the water input, the rest runs off.
  const su::WaterSplit split = su::SplitWater(input, storage, capacity, tilled);
  input = split.infiltrating_mm;
  storage = split.surface_mm;
  const double dr = split.direct_mm;
  Grids[kDirectRunoff][i][j] = dr;

  // 11. Tracers leaving with the direct runoff; the storage grid keeps the concentration of the
  // water that infiltrates (the water input), which the soil columns read.
  if (dr > 0) {
    for (int t = 1; t <= TracerCount; ++t) {
      const TracerRecord& tracer = Tracers[t];
      TracerGridState& state = TracerStates[static_cast<std::size_t>(t)];
      state.Flux[i][j] =
          su::LeaveWithDirectRunoff(state.Storage[i][j], dr, input, tracer.evaporating == 1, tracer.max_conc);
    }
  }
  return true;
}
