// Grids of the unsaturated zone: the grids of other components it looks up, and the grids and
// stacks it registers after its state grids (see unsaturated_zone_model_initial_state.cpp).
#include <cmath>
#include <string>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/landuse_record.h"
#include "framework/row_bounds.h"
#include "setup/active_cell_coverage.h"
#include "subsurface/soil_column_initial_state.h"
#include "subsurface/unsaturated_zone_model.h"

namespace {

// Data-set names this submodel looks up.
constexpr const char* kLanduse = "landuse";
constexpr const char* kRootDepth = "root_depth";
constexpr const char* kCoverage = "vegetation_coverage_degree";
constexpr const char* kLai = "leaf_area_index";
constexpr const char* kCanopyResistance = "SurfaceCanopyResistance";
constexpr const char* kIntercepResistance = "SurfaceIntercepResistance";
constexpr const char* kRoughness = "RoughnessLength";
constexpr const char* kPotTranspiration = "pot_transpiration";
constexpr const char* kRealTranspiration = "real_transpiration";
constexpr const char* kFlowTimes = "flow_times";
constexpr const char* kETR2ETP = "ETR2ETP";

// Data-set names this submodel registers after its state grids.
constexpr const char* kQDown = "q_down";
constexpr const char* kSB1 = "SB_1_grid";
constexpr const char* kMeanThetaInRootZone = "MeanThetaInRootZone";
constexpr const char* kIrrigationAmounts = "irrigation_amounts";
constexpr const char* kMaxPumping = "Max_Pumping";
constexpr const char* kSBLow = "SBLOW_grid";
constexpr const char* kSBHigh = "SBHIGH_grid";
constexpr const char* kGWTableExtern = "GWTableExtern";
constexpr const char* kBalance = "Balance";
constexpr const char* kTangensBeta = "tangens_beta";
constexpr const char* kSB2 = "SB_2_grid";
constexpr const char* kMacropore = "macropore_infiltration";
constexpr const char* kSubsteps = "number_of_substeps";
constexpr const char* kRoot = "ROOTgrid";
constexpr const char* kRecharge = "groundwater_recharge";
constexpr const char* kUprise = "Capillar_Uprise";
constexpr const char* kPercolation = "Percolation";
constexpr const char* kDirectflow = "directflow";
constexpr const char* kInterflow = "interflow";
constexpr const char* kInfiltrationExcess = "infiltration_excess";
constexpr const char* kTotalInfiltration = "total_infiltration";
constexpr const char* kSaturation = "infiltration_saturation";
constexpr const char* kFrozenSoil = "frozenSoilInGroundwater";
constexpr const char* kThawDepth = "ThawDepthTMod";
constexpr const char* kDrainageFlow = "drainage_flow";
constexpr const char* kDrainageLevel = "drainage_level";

constexpr double kPi = 3.141592653;  // as the slope conversion has always used it

std::string LayerName(const char* stem, int k) { return stem + std::to_string(k); }

const char* const kNoFlowTimes =
    "WARNING: \n------------------------------------------------------------------------\n\nWarning! There was no flow "
    "travel time grid for surface runoff read in\nAll surface runoof will be routed immediately to the outlet of the "
    "sub-basin\n(except the effects of a linear reservoir).\nA flow travel time grid may be created by KORVANT, "
    "writing the\nflow travel times for each grid cell to the sub basins outlet in secounds\nwhich are reclassified "
    "into model time steps in Flumo.\n\n------------------------------------------------------------------------\n";

}  // namespace

int unsatzonmodellklasse::Register(const std::string& file_name, Matrix* data, Matrix3D* stack, const std::string& name,
                                   int write_code) {
  const int index = Store ? Store->FirstFreeIndex() : GridStore::kRefusedIndex;
  if (index >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no more free grids in memeory, (max. " << GridStore::kRefusedIndex << ")!"
            << "[end-entry]";
    throw 12;
  }
  RegisterGrid(index, file_name, data, stack, stack ? LayerCount : 1, name, write_code, 1, nrows);
  OwnGridIndices.push_back(index);
  return index;
}

Matrix unsatzonmodellklasse::ActiveGrid(double value) {
  Matrix grid = matrix(1, nrows, 1, ncols);
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 0; col <= ncols; ++col) grid[row][col] = IsActiveCell(row, col) ? value : nodata;
  }
  return grid;
}

Matrix3D unsatzonmodellklasse::NewStack() { return matrix_3d(1, nrows, 0, ncols, LayerCount); }

void unsatzonmodellklasse::LinkGrids() {
  const auto required = [&](const std::string& name) { return (*Store)[GridIndex(name)].Data; };
  // A grid of an option that is on must give every active cell a value.
  const auto required_values = [&](const std::string& name) {
    const GridEntry& e = (*Store)[GridIndex(name)];
    if (e.Data && (*Store)[1].Data && InstanceNumber == 0) {
      RequireValuesUnderActiveCells(*logger, *e.Data, *(*Store)[1].Data, nrows, ncols, nodata, e.FileName.value_or(""),
                                    name, (*Store)[1].FileName.value_or(""));
    }
    return e.Data;
  };
  const auto optional = [&](const std::string& name) -> Matrix* {
    const int index = FindGrid(name, false);
    return index > 0 ? (*Store)[index].Data : nullptr;
  };

  const std::size_t layers = static_cast<std::size_t>(LanduseLayers) + 1;
  for (auto* v : {&LanduseGrid, &RootDepthGrid, &CoverageGrid, &LaiGrid, &CanopyResistanceGrid, &IntercepResistanceGrid,
                  &RoughnessGrid, &PotTranspirationGrid, &RealTranspirationGrid}) {
    v->assign(layers, nullptr);
  }
  for (int k = 1; k <= LanduseLayers; ++k) {
    LanduseGrid[k] = required(LayerName(kLanduse, k));
    RootDepthGrid[k] = required(LayerName(kRootDepth, k));
    CoverageGrid[k] = required(LayerName(kCoverage, k));
    LaiGrid[k] = required(LayerName(kLai, k));
    CanopyResistanceGrid[k] = required(LayerName(kCanopyResistance, k));
    IntercepResistanceGrid[k] = required(LayerName(kIntercepResistance, k));
    RoughnessGrid[k] = required(LayerName(kRoughness, k));
  }
  for (int k = 0; k <= LanduseLayers; ++k) {
    PotTranspirationGrid[k] = required(LayerName(kPotTranspiration, k));
    RealTranspirationGrid[k] = required(LayerName(kRealTranspiration, k));
  }
  EvaporationResistanceGrid = required("SurfaceEvaporationResistance");
  AlbedoGrid = required("albedo");
  PotEvaporationGrid = required("potential_evaporation");
  RealEvaporationGrid = required("real_evaporation");
  SlopeGrid = required("slope_angle");
  SoilTypeGrid = required("soil_types");
  ElevationGrid = (*Store)[2].Data;

  GwStorageCoeff = optional("gw_storage_coeff_1");
  GwKx = optional("gw_k_x_1");
  GwKy = optional("gw_k_y_1");

  if (PondSwitch == 1) {
    MaxPondingStorage = required_values("max_ponding_storage");
    // Given in m, used in mm; converted once per run.
    if (MaxPondingStorage && InstanceNumber == 0) {
      for (long row = 1; row <= nrows; ++row) {
        for (long col = 1; col <= ncols; ++col) {
          if (Subbasins.grid && (*Subbasins.grid)[row][col] != nodata) (*MaxPondingStorage)[row][col] *= 1000;
        }
      }
    }
  }
  if (DrainageSwitch == 1) {
    DrainageDepth = required_values("drainage_depth");
    DrainageDistance = required_values("drainage_distance");
  }
  if (ClaySwitch == 1) ClayDepth = required_values("clay_depth");
  SnowStorageSolidIndex = Store->IndexOf("snowstorage_solid");
  FlowTimes = optional(kFlowTimes);
  if (!FlowTimes) *logger << kNoFlowTimes << "[end-entry]";

  if (HeatSwitch > 0) {
    AirTemperature = required("temperature");
    TLowerBoundary = optional("T_Lower_Boundary_Condition");
    HeatFluxLowerBoundary = optional("HeatFlux_Lower_Boundary_Condition");
    HeatFluxBoundary = HeatFluxLowerBoundary ? 1 : 0;
  }
  if (HasIrrigationRules()) {
    IrrigationCodes = required("irrigation_codes");
    ETR2ETP = optional(kETR2ETP);
  }
  SiltingUpGrid = optional("DirectRunoffSiltingUp");
  if (!SiltingUpGrid) {
    SiltingUpGrid = optional("SurfStorSiltingUp");
    SiltingUpIsStorage = SiltingUpGrid != nullptr;
  }
}

bool unsatzonmodellklasse::HasIrrigationRules() const { return IrrigationRules && IrrigationRules->size() > 1; }

void unsatzonmodellklasse::RegisterOwnGrids() {
  LayerCount = 0;
  if (SoilTypes) {
    for (std::size_t s = 1; s < SoilTypes->size(); ++s) LayerCount = std::max(LayerCount, (*SoilTypes)[s].LayerCount);
    if (!SoilTypes->empty()) (*SoilTypes)[0].LayerCount = LayerCount;
  }
  RegisterStateGrids();
  RegisterFollowingGrids();
}

const SoilTypeRecord* unsatzonmodellklasse::SoilOf(long row, long column) const {
  if (!SoilTypes || !SoilTypeGrid) return nullptr;
  const double value = (*SoilTypeGrid)[row][column];
  if (!(value >= 1) || value >= static_cast<double>(SoilTypes->size())) return nullptr;
  return &(*SoilTypes)[static_cast<std::size_t>(value)];
}

void unsatzonmodellklasse::RegisterFollowingGrids() {
  const auto name_of = [&](OutputGrid g) -> const OutputName& { return OutputNames[g]; };
  const auto zero_grid = [&](Matrix& grid, const std::string& data_set, const OutputName* out) {
    grid = ActiveGrid(0);
    Register(out ? out->FileName : data_set, &grid, nullptr, data_set, out ? out->WriteCode : 0);
  };

  QDown = NewStack();
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      if (IsActiveCell(row, col)) continue;
      for (int k = 1; k <= LayerCount; ++k) QDown[row][col][k] = nodata;
    }
  }
  QDownPlane = ActiveGrid(0);
  Register(name_of(kOutQDown).FileName, &QDownPlane, &QDown, kQDown, name_of(kOutQDown).WriteCode);
  zero_grid(QDownExt, std::string(kQDown) + "ext", nullptr);

  // Root zone of land-use layer 1, with an irrigation table only.
  SB1Grid = ActiveGrid(0);
  MeanThetaInRootZone = ActiveGrid(0);
  if (HasIrrigationRules()) {
#pragma omp parallel for schedule(runtime)
    for (long row = 1; row <= nrows; ++row) {
      for (long col = 1; col <= ncols; ++col) {
        const SoilTypeRecord* soil = IsActiveCell(row, col) ? SoilOf(row, col) : nullptr;
        if (!soil) continue;
        const double root_depth_m = RootDepthGrid[1] ? (*RootDepthGrid[1])[row][col] : 0.0;
        const double theta =
            RootZoneTheta(*soil, LayerCount, std::span<const double>(Theta[row][col], LayerCount + 1), root_depth_m);
        SB1Grid[row][col] = theta;
        MeanThetaInRootZone[row][col] = soil->SuctionFromTheta(1, theta);
      }
    }
  }
  Register(name_of(kOutSB1).FileName, &SB1Grid, nullptr, kSB1, name_of(kOutSB1).WriteCode);
  Register(kMeanThetaInRootZone, &MeanThetaInRootZone, nullptr, kMeanThetaInRootZone, 0);

  if (HasIrrigationRules()) {
    zero_grid(IrrigationAmounts, kIrrigationAmounts, &name_of(kOutIRRIG));
    zero_grid(MaxPumping, kMaxPumping, nullptr);
    // Water contents of the suction thresholds of each cell's rule, in layer 2.
    SBLowGrid = ActiveGrid(nodata);
    SBHighGrid = ActiveGrid(nodata);
    const int threshold_layer = std::min(2, LayerCount);
#pragma omp parallel for schedule(runtime)
    for (long row = 1; row <= nrows; ++row) {
      for (long col = 1; col <= ncols; ++col) {
        if (!IsActiveCell(row, col) || !IrrigationCodes) continue;
        const double code = (*IrrigationCodes)[row][col];
        const SoilTypeRecord* soil = SoilOf(row, col);
        if (code == nodata || !soil || !(code >= 1) || code >= static_cast<double>(IrrigationRules->size())) continue;
        const IrrigationRule& rule = (*IrrigationRules)[static_cast<std::size_t>(code)];
        double wet = rule.psi_wet;
        if (rule.method == IrrigationRule::kEtRatioDemand && LanduseGrid[1] && LanduseTable()) {
          const double landuse = (*LanduseGrid[1])[row][col];
          if (landuse >= 1 && landuse < static_cast<double>(LanduseTable()->size())) {
            wet = (*LanduseTable())[static_cast<std::size_t>(landuse)].GetHReduDry();
          }
        }
        SBLowGrid[row][col] = soil->ThetaFromSuction(threshold_layer, rule.psi_dry);
        SBHighGrid[row][col] = soil->ThetaFromSuction(threshold_layer, wet);
      }
    }
    Register(kSBLow, &SBLowGrid, nullptr, kSBLow, 0);
    Register(kSBHigh, &SBHighGrid, nullptr, kSBHigh, 0);
    if (!ETR2ETP) {
      OwnETR2ETP = ActiveGrid(1);
      Register(kETR2ETP, &OwnETR2ETP, nullptr, kETR2ETP, 0);
      ETR2ETP = &OwnETR2ETP;
      OwnsETR2ETP = true;
    }
  }

  // Filled later; 0 in every cell.
  GWTableExtern = matrix(1, nrows, 1, ncols);
  Register(kGWTableExtern, &GWTableExtern, nullptr, kGWTableExtern, 0);
  Balance = matrix(1, nrows, 1, ncols);
  Register(kBalance, &Balance, nullptr, kBalance, 0);

  // The slope in radians (not its tangent), as the column computation expects it. A cell without
  // a slope (nodata: the derived slope found no neighbour with one) keeps 0: no interflow, its
  // water percolates (see docs/design/subsurface.md).
  TangensBeta = ActiveGrid(0);
#pragma omp parallel for schedule(runtime)
  for (long row = 1; row <= nrows; ++row) {
    for (long col = 1; col <= ncols; ++col) {
      if (!IsActiveCell(row, col) || !SlopeGrid) continue;
      const double slope_deg = (*SlopeGrid)[row][col];
      if (slope_deg != nodata && std::isfinite(slope_deg)) TangensBeta[row][col] = slope_deg * kPi / 180;
    }
  }
  Register(kTangensBeta, &TangensBeta, nullptr, kTangensBeta, 0);

  zero_grid(SB2Grid, kSB2, &name_of(kOutSB2));
  zero_grid(MacroporeInfiltration, kMacropore, &name_of(kOutMacropore));
  if (SoilMethod == 3) zero_grid(NumberOfSubsteps, kSubsteps, &SubstepsGridName);
  zero_grid(RootGrid, kRoot, &name_of(kOutROOT));
  zero_grid(GroundwaterRecharge, kRecharge, &name_of(kOutGWN));
  zero_grid(CapillarUprise, kUprise, &name_of(kOutUprise));
  zero_grid(Percolation, kPercolation, &name_of(kOutPercolation));
  zero_grid(DirectFlow, kDirectflow, &name_of(kOutQD));
  zero_grid(Interflow, kInterflow, &name_of(kOutQI));
  zero_grid(InfiltrationExcess, kInfiltrationExcess, &name_of(kOutINFEX));
  zero_grid(TotalInfiltration, kTotalInfiltration, nullptr);
  zero_grid(InfiltrationSaturation, kSaturation, &name_of(kOutSaturation));

  if (HeatSwitch > 0 && GwKx && GwKy) {
    FrozenSoilInGroundwater = ActiveGrid(0);
#pragma omp parallel for schedule(runtime)
    for (long row = 1; row <= nrows; ++row) {
      for (long col = 1; col <= ncols; ++col) {
        if (IsActiveCell(row, col))
          FrozenSoilInGroundwater[row][col] = GeodeticHeads[row][col][0] - GeodeticHeads[row][col][LayerCount];
      }
    }
    Register(kFrozenSoil, &FrozenSoilInGroundwater, nullptr, kFrozenSoil, 0);
  }
  if (HeatSwitch > 0) zero_grid(ThawDepth, kThawDepth, &ThawDepthGridName);
  if (DrainageSwitch == 1) {
    zero_grid(DrainageFlow, kDrainageFlow, &name_of(kOutQDRAIN));
    DrainageLevel = ActiveGrid(0);
#pragma omp parallel for schedule(runtime)
    for (long row = 1; row <= nrows; ++row) {
      for (long col = 1; col <= ncols; ++col) {
        if (!IsActiveCell(row, col)) {
          DrainageLevel[row][col] = 0;
          continue;
        }
        const double depth_m = DrainageDepth ? (*DrainageDepth)[row][col] : 0.0;
        DrainageLevel[row][col] =
            DrainageLayer(depth_m, std::span<const double>(GeodeticHeads[row][col], LayerCount + 1), LayerCount);
      }
    }
    Register(kDrainageLevel, &DrainageLevel, nullptr, kDrainageLevel, 0);
  }
}

void unsatzonmodellklasse::LinkHruGrids() {
  if (!Hrus || Hrus->Count() == 0 || (HruGrid && MasterHruGrid)) return;
  HruGrid = (*Store)[GridIndex("HydrologicResponseUnits")].Data;
  MasterHruGrid = (*Store)[GridIndex("MasterHydrologicResponseUnits")].Data;
}

void unsatzonmodellklasse::BuildMethodTag() {
  std::string tag;
  if (FlowTimes) tag += "+ft,";
  if (!IrrigationAmounts.Empty()) tag += "+ir,";
  if (SurfaceWaterInteraction == 1) tag += "+srf1";
  if (SurfaceWaterInteraction > 1) tag += "+srf2,";
  if (DrainageSwitch == 1) tag += "+dr,";
  if (ClaySwitch == 1) tag += "+cl,";
  if (PondSwitch == 1) tag += "+po,";
  MethodTag = tag.substr(0, 29);
}
