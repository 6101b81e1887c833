// Meteorological interpolator: construction, inputs, statistics table and lifecycle.
#include "meteo/meteo_interpolator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/file_claims.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/set_up_guard.h"
#include "framework/zonal_statistic.h"
#include "meteo/meteo_variable_range.h"
#include "meteo/splines.h"
#include "meteo/station_altitude_check.h"
#include "meteo/station_geometry.h"
#include "meteo/station_mesh.h"
#include "meteo/station_reach.h"
#include "meteo/station_regression_fit.h"

namespace {

// Grids looked up by data-set name.
constexpr const char* kRelCellAreaName = "RelCellArea";
constexpr const char* kCoordXName = "CoordX";
constexpr const char* kCoordYName = "CoordY";
constexpr const char* kHruGridName = "HydrologicResponseUnits";
constexpr const char* kHruMasterGridName = "MasterHydrologicResponseUnits";
constexpr const char* kScalingGridStem = "ScalingGrid";
// Grid registered here besides the result grid, followed by the interpolator's name.
constexpr const char* kScenarioGridStem = "scenariogrid_";

constexpr int kStatisticsPrecision = 3;

std::string Formatted(const char* format, auto... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.pop_back();
  return text;
}

}  // namespace

meteointerpol::meteointerpol(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                             const std::string& name, double min_to_int_end_min, const GeneralSettings& settings,
                             const std::string& control_file_path, GridStore* store, int result_index, int spin_up,
                             const HruList* hrus)
    : modelobject(log, control_file_path, settings.WriteAsciiGrids, settings.WriteDoubleGrids,
                  settings.InitialStateDirectory, settings.DefaultOutputDirectory),
      HourOffset(min_to_int_end_min / 60),
      ResultIndex(result_index),
      Registry(registry),
      RegistryCapacity(registry_capacity),
      SpinUp(spin_up),
      Hrus(hrus) {
  out_code = 0;
  GuardSetUp(out_code, [&] {
    *logger << "file meteoint, compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    ModuleName = name.substr(0, name.find(' '));
    *logger << "DEBUG: initializing interpolator for " << name << "[end-entry]";

    Store = store;
    min_to_int_end = min_to_int_end_min;
    min_to_int_end_hours = min_to_int_end_min / 60;
    TakeGridGeometry(settings);
    StartDate = settings.Start;
    zoneCodeMap_ = settings.ZoneCodeMap;
    domainFirstRow_ = FirstRow > 0 ? FirstRow : 1;
    domainLastRow_ = LastRow > 0 ? LastRow : nrows;

    // Statistics zones: the writer accumulates into its own copy of the zone table.
    statisticZones_.assign(static_cast<std::size_t>(std::max(settings.ZoneCount, 0)) + 1, ZoneRecord{});
    if (settings.Zones) {
      for (std::size_t k = 0; k < statisticZones_.size() && k < settings.Zones->size(); ++k) {
        statisticZones_[k].zone_code = (*settings.Zones)[k].zone_code;
        statisticZones_[k].area_fraction = (*settings.Zones)[k].area_fraction;
        statisticZones_[k].weight_sum = (*settings.Zones)[k].weight_sum;
      }
    }
    if (!settings.OutputListCodes.empty()) outputList_.assign(settings.OutputListCodes.begin() + 1, settings.OutputListCodes.end());

    HruMode = hrus && hrus->Count() > 0;
    if (HruMode) {
      hruGrid_ = (*Store)[GridIndex(kHruGridName)].Data;
      hruMasterGrid_ = (*Store)[GridIndex(kHruMasterGridName)].Data;
    }

    const int rel_cell_area = FindGrid(kRelCellAreaName, false);
    if (rel_cell_area == 0) {
      *logger << "FATAL: \n-----------------------------------------------------------\nFlumo-ZEV no longer works "
                 "without a RelCellArea-Grid.\nIf this message appears, then something is wrong with the code,\nso "
                 "please contact the author.\n-----------------------------------------------------------\n\n"
              << "[end-entry]";
      throw 74;
    }
    RelCellArea = (*Store)[rel_cell_area].Data;
    coordXGrid_ = (*Store)[GridIndex(kCoordXName)].Data;
    coordYGrid_ = (*Store)[GridIndex(kCoordYName)].Data;
    zoneGrid_ = (*Store)[1].Data;
    elevation_ = (*Store)[2].Data;

    ReadParameters();
    RegisterResultGrid();
    if (ScenarioUse == 1 && (ScenarioMethod == 5 || ScenarioMethod == 6)) {
      // The entry after the result grid may belong to another component: take the next free one.
      ScenarioIndex = Store->FirstFreeIndex();
      ScenarioMonth = static_cast<int>(StartDate.month);
      ReadScenarioMonthGrid(ScenarioMonth);
    }

    inputs_ = std::make_unique<InterpolatorInputs>(logger, ModuleName, Method, StationNodata, StartDate, EndDate,
                                                   settings.HoursToStepEnd);
    inputs_->SetValueCheck(MeteoVariableRange::Find(ModuleName), Scaling, "[" + ModuleName + "]");
    if (Method < 1 || Method > 12) {
      *logger << "FATAL: error! interpolation method has to range from 1..12 (here: " << Method << ")\n"
              << "[end-entry]";
      throw 53;
    }
    CreateStatistics();
    OpenInputs();

    const int scaling = FindGrid(std::string(kScalingGridStem) + "_" + ModuleName, false);
    if (scaling != 0) scalingGrid_ = (*Store)[scaling].Data;
  });
}

meteointerpol::~meteointerpol() = default;

void meteointerpol::RegisterResultGrid() {
  if (Method == 9) {
    resultFirstRow_ = 1;
    resultLastRow_ = nrows;
  } else {
    resultFirstRow_ = domainFirstRow_;
    resultLastRow_ = domainLastRow_;
  }
  ResultGrid_ = matrix(resultFirstRow_, resultLastRow_, 1, ncols);
  RegisterGrid(ResultIndex, ResultFileName, &ResultGrid_, nullptr, 1, ModuleName, WriteCode, resultFirstRow_,
               resultLastRow_);
  ResultGrid_.Fill(nodata);
}

void meteointerpol::ReadScenarioMonthGrid(int month) {
  if (ScenarioIndex != 0 && (*Store)[ScenarioIndex].DataSetName) ReleaseGrid(ScenarioIndex);
  free_matrix(scenarioGrid_);
  const std::string& file = MonthGridNames[static_cast<std::size_t>(month)];
  ReadGrid(file, scenarioGrid_, 0, true, true, 0, false, true);
  RegisterGrid(ScenarioIndex, file, &scenarioGrid_, nullptr, 1, kScenarioGridStem + ModuleName, 0, 1, nrows);
}

std::string meteointerpol::StatisticsDescription() const {
  const char* name = ModuleName.c_str();
  const std::string zones_text = (*Store)[1].FileName.value_or("");
  const char* zones = zones_text.c_str();
  const char* control = ControlFilePath().c_str();
  auto file = [&](std::size_t k) { return k < StationFiles.size() ? StationFiles[k].fileName.c_str() : ""; };
  auto ac = [&](std::size_t k) { return k < StationFiles.size() ? StationFiles[k].additionalColumns : 0; };
  switch (Method) {
    case 1:
      return Formatted(
          "%s interpolated with idw from %s, zones from %s, weighting = %4.1f,  maxentf = %8.0f, control file %s, "
          "additional columns: %d",
          name, file(0), zones, IdwWeight, MaxDistanceRead, control, ac(0));
    case 2: {
      std::string text = Formatted("%s interpolated with regression from ", name);
      text = Formatted("%s %s,", text.c_str(), RegressionFileName.c_str());
      return Formatted("%s zones from %s, control file: %s", text.c_str(), zones, control);
    }
    case 3:
      return Formatted(
          "%s interpolated with idw+regression from %s, zones from %s,weighting = %4.1f, fraction distance: = %4.1f "
          "max distance = %8.0f, control file %s, additional columns: %d",
          name, file(0), zones, IdwWeight, IdwFraction, MaxDistanceRead, control, ac(0));
    case 4:
      return Formatted("%s interpolated with Thiessen from %s, zones from %s, control file %s, additional columns: %d",
                       name, file(0), zones, control, ac(0));
    case 5:
      return Formatted(
          "%s interpolated with bilinear interpolation from %s, zones from %s, control file %s, additional columns: "
          "%d",
          name, file(0), zones, control, ac(0));
    case 6:
      return Formatted(
          "%s interpolated with bilinear interpolation of gradients (%s, add. col.: %d) and residuals (%s, add. col.: "
          "%d), linearly combined, zones from %s, control file %s",
          name, file(0), ac(0), file(1), ac(1), zones, control);
    case 7:
      return Formatted(
          "%s interpolated with bicubic spline interpolation (%s, add. col.: %d), zones from %s, control file %s",
          name, file(0), ac(0), zones, control);
    case 8:
      return Formatted(
          "%s interpolated with bicubic spline interpolation of gradients (%s, add. col.: %d) and residuals (%s, add. "
          "col.: %d), linearly combined, zones from %s, control file %s",
          name, file(0), ac(0), file(1), ac(1), zones, control);
    case 9:
      return Formatted(
          "%s read in from grids containing already interpolated data (%s, add. col.: %d) zones from %s, control "
          "file %s",
          name, file(0), ac(0), zones, control);
    case 10:
      return Formatted("%s interpolated with elevation dependent regression for values taken from %s, control file %s",
                       name, file(0), control);
    case 11:
      return Formatted(
          "%s interpolated with elevation dependent regression + idw, all values taken from %s, control file %s", name,
          file(0), control);
    default:
      return Formatted("%s interpolated with Thiessen plus elevation lapserate, all values taken from %s, control file %s",
                       name, file(0), control);
  }
}

void meteointerpol::CreateStatistics() {
  if (StatCode > 1000) ClaimOutputFile(StatFileName);
  int code = 0;
  statistics_ = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols,
                                                 std::span<ZoneRecord>(statisticZones_),
                                                 static_cast<int>(statisticZones_.size()) - 1, StatCode,
                                                 kStatisticsPrecision, StatFileName, DefaultOutputDirectory,
                                                 outputList_);
  if (code != 0) throw code;
  statistics_->WriteHeader(StatisticsDescription(), ModuleName, Registry, RegistryCapacity);
}

void meteointerpol::OpenInputs() {
  for (const InterpolatorInputs::StationFileName& f : StationFiles) {
    FileClaims::ClaimInput(f.fileName, f.fileName, ModuleName, "", ControlFilePath(), *logger);
  }
  if (Method == 2 || Method == 3) {
    FileClaims::ClaimInput(RegressionFileName, RegressionFileName, ModuleName, "", ControlFilePath(), *logger);
  }
  // The scenario's month grids are read during the run, each at the start of its month: claimed
  // here, so that no output takes one before its month comes.
  if (ScenarioUse == 1 && (ScenarioMethod == 5 || ScenarioMethod == 6)) {
    for (int month = 1; month <= 12; ++month) {
      const std::string& grid = MonthGridNames[static_cast<std::size_t>(month)];
      FileClaims::ClaimInput(grid, grid, ModuleName, "", ControlFilePath(), *logger);
    }
  }
  if (UsesStationFiles()) {
    inputs_->OpenStationFiles(StationFiles);
    std::vector<StationView> views;
    for (const StationFile& f : inputs_->StationFiles()) {
      views.push_back(StationView{f.stationCount, f.stationX, f.stationY, f.stationAltitude, f.stationValue,
                                  f.stationX, f.stationY});
    }
    geometry_ = std::make_unique<StationGeometry>(*this, ModuleName, *coordXGrid_, *coordYGrid_);
    geometry_->Prepare(Method, IdwWeight, views, AnisotropyAngle, AnisotropyRatio);
    CheckStationsReachTheBasin(views);
    for (std::size_t k = 0; k < views.size(); ++k) {
      WarnOfStationAltitudes(
          *logger, StationAltitudeInput{ModuleName, inputs_->StationFiles()[k].fileName, views[k], elevation_, nrows,
                                        ncols, xllcorner, yllcorner, cellsize, nodata});
    }
  }
  if (Method == 2 || Method == 3) inputs_->OpenRegressionFile(RegressionFileName);
  if (Method == 9) {
    inputs_->OpenGridList(StationFiles.front());
    GridListFile& list = *inputs_->GridList();
    SetGifGeometry(list.GifOriginX(), list.GifOriginY(), list.GifPixelSize(), zoneGrid_);
  }
  if (Method == 7 || Method == 8) BuildSplineMesh(0);
  stationRegression_ = RegressionCoefficients{};
  stationRegression_.a[1] = -StationNodata - 1;

  InterpolationMethods::Settings s;
  s.method = Method;
  s.nodata = StationNodata;
  s.gridNodata = nodata;
  s.idwWeight = IdwWeight;
  s.maxDistance = MaxDistance;
  s.idwFraction = IdwFraction;
  s.anisotropyRatio = geometry_ ? geometry_->AnisotropyRatio() : 1;
  s.lapseRate = LapseRate;
  s.inversionHeight = InversionHeight;
  s.fixedUpperLapseRate = FixedUpperLapseRate;
  s.pType = PType;
  s.scaling = Scaling;
  s.limitValue1 = LimitValue1;
  s.limitValue2 = LimitValue2;
  s.limitValue3 = LimitValue3;
  s.limitValue4 = LimitValue4;
  methods_ = std::make_unique<InterpolationMethods>(s);
}

void meteointerpol::CheckStationsReachTheBasin(const std::vector<StationView>& views) const {
  const StationGeometry& g = *geometry_;
  const std::vector<StationFile>& files = inputs_->StationFiles();
  for (std::size_t k = 0; k < views.size() && k < files.size(); ++k) {
    StationReachInput in;
    in.interpolator = ModuleName;
    in.method = Method;
    in.file_name = files[k].fileName;
    in.additional_columns = files[k].additionalColumns;
    in.stations = g.FrameView(static_cast<int>(k) + 1, views[k]);
    // Weight 2 compares squared distances with the radius as held (squared only when the weight
    // is exactly 2); the others compare distances.
    const bool squared = static_cast<int>(std::floor(IdwWeight * 1000)) == 2000;
    in.radius_m = squared ? std::sqrt(std::max(MaxDistance, 0.0)) : MaxDistance;
    in.ratio = g.AnisotropyRatio();
    const bool frame = UsesSearchRadius(Method) && in.ratio < 1;
    in.cell_x = frame ? &g.CoordX() : coordXGrid_;
    in.cell_y = frame ? &g.CoordY() : coordYGrid_;
    in.zone = zoneGrid_;
    in.first_row = domainFirstRow_;
    in.last_row = domainLastRow_;
    in.columns = ncols;
    in.nodata = nodata;
    in.xll = xllcorner;
    in.yll = yllcorner;
    in.width = ncols * cellsize;
    in.height = nrows * cellsize;
    CheckStationReach(*logger, in);
  }
}

const RegressionCoefficients& meteointerpol::StepRegression() const {
  if ((Method == 2 || Method == 3) && inputs_ && inputs_->Regression()) return inputs_->Regression()->coefficients;
  return stationRegression_;
}

void meteointerpol::GetActualDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month,
                                  std::int64_t& year) const {
  if (!inputs_) {
    hour = day = month = year = kNoDate;
    return;
  }
  inputs_->GetActualDate(hour, day, month, year);
}

void meteointerpol::ReadNextRecord() {
  if (inputs_) inputs_->ReadNextRecord();
}

void meteointerpol::SetEndDateToActual() {
  if (!inputs_) return;
  inputs_->SetEndDateToActual();
  const ModelDate& d = inputs_->currentDate;
  SetEndDate(d.year, d.month, d.day, d.hour);
}

void meteointerpol::FlushStatistics() {
  if (statistics_) statistics_->FlushBuffer();
}

void meteointerpol::RewindInputs() {
  if (inputs_) inputs_->RewindInputs();
}

void meteointerpol::ComputeStationRegression(int file) {
  if (!inputs_ || file < 0 || file >= static_cast<int>(inputs_->StationFiles().size())) return;
  const StationFile& f = inputs_->StationFiles()[static_cast<std::size_t>(file)];
  StationRegressionFit::Settings s;
  s.lowerInversion = LowerInversion;
  s.upperInversion = UpperInversion;
  s.tolerance = Tolerance;
  s.overlap = Overlap;
  s.clusterRange = ClusterRange;
  s.upperLapseRate = UpperLapseRate;
  s.nodata = StationNodata;
  const StationRegressionFit::Stations stations{f.stationCount, f.stationAltitude, f.stationX, f.stationY,
                                                f.stationValue};
  stationRegression_ = StationRegressionFit(s).Fit(stations);
}

void meteointerpol::BuildSplineMesh(int /*file*/) {
  const StationGeometry& g = *geometry_;
  const int n = inputs_->StationFiles().front().stationCount;
  mesh_ = std::make_unique<StationMesh>();
  mesh_->Build(logger, g.RotatedX(1), g.RotatedY(1), n, g.MeshSpacingX(), g.MeshSpacingY(), g.BoxTolerance(),
               [&g](double x, double y, double dx1, double dx2, double dy1, double dy2) {
                 return g.FindStationInBox(x, y, dx1, dx2, dy1, dy2);
               });
  if (Method == 8) {
    secondSplineGrid_ = matrix(domainFirstRow_, domainLastRow_, 1, ncols);
    secondSplineGrid_.Fill(nodata);
  }
  const long P = mesh_->NodesPerColumn();
  const double lowest_x = P >= 1 && mesh_->ColumnCount() >= 1 ? mesh_->nodeX[P][1] : 0;
  const double lowest_y = P >= 1 && mesh_->ColumnCount() >= 1 ? mesh_->nodeY[P][1] : 0;
  splines_ = std::make_unique<TSplines>(logger, mesh_->nodeX, mesh_->nodeY, g.CoordX(), g.CoordY(), P, lowest_x,
                                        lowest_y, g.MeshSpacingX(), g.MeshSpacingY(), TSplines::kNodeNodata,
                                        xllcorner, yllcorner, cellsize, mesh_->ColumnCount(), nrows, ncols, nodata,
                                        g.AnisotropyAngle(), 1, 0, zoneGrid_);
}

void meteointerpol::WriteResultGrid() { UpdateOutputGrids(ResultIndex, 1, 0); }

void meteointerpol::WarnBoundedValues() const {
  if (boundedBelow_ + boundedAbove_ == 0) return;
  *logger << "WARNING: [" << ModuleName << "]: the bounds of the results (lines 14 to 17 of the section) replaced "
          << boundedBelow_ + boundedAbove_ << " of the " << boundedComputed_ << " values interpolated during the run ("
          << boundedBelow_ << " below " << LimitValue1 << " became " << LimitValue2 << ", " << boundedAbove_
          << " above " << LimitValue3 << " became " << LimitValue4
          << "); the results hold the replacements. Many replaced values point at station values or a lapse rate "
             "outside the variable's range"
          << "[end-entry]";
}

void meteointerpol::Release() {
  if (released_) return;
  released_ = true;
  WarnBoundedValues();
  *logger << "DEBUG: deleting interpolator for " << ModuleName << "[end-entry]";
  if (Store) {
    if (ScenarioIndex != 0 && (*Store)[ScenarioIndex].DataSetName) ReleaseGrid(ScenarioIndex);
    if (ResultIndex >= 1 && ResultIndex < GridStore::kRefusedIndex && (*Store)[ResultIndex].Data == &ResultGrid_)
      ReleaseGrid(ResultIndex);
  }
  ScenarioIndex = 0;
  free_matrix(scenarioGrid_);
  ScenarioTable.clear();
  free_matrix(ResultGrid_);
  free_matrix(secondSplineGrid_);
  splines_.reset();
  mesh_.reset();
  if (geometry_) geometry_->Release();
  if (statistics_) statistics_->Release();
  statistics_.reset();
  methods_.reset();
  geometry_.reset();
  inputs_.reset();
  modelobject::Release();
}
