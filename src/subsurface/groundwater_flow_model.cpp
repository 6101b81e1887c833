// Set-up of the groundwater model: the "[groundwater_flow]" section, the grids of other components,
// the per-layer grids with the initial heads, the control-point file and the lake check.
#include "subsurface/groundwater_flow_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "framework/count_bounds.h"
#include "framework/diagnostics_log.h"
#include "framework/general_settings.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "framework/output_registry.h"
#include "framework/set_up_guard.h"
#include "framework/soil_type_record.h"

namespace {

// Grids of other components, by data-set name.
const char* const kElevation = "[elevation_model]";
const char* const kRecharge = "groundwater_recharge";
const char* const kGwDistance = "groundwater_distance";
const char* const kSoilTypes = "soil_types";
const char* const kBaseflow = "baseflow";
const char* const kPonding = "ponding_storage";
const char* const kLakeCodes = "lake_codes";
const char* const kRelCellArea = "RelCellArea";
const char* const kSiltingStorage = "SurfStorSiltingUp";
const char* const kSiltingDirect = "DirectRunoffSiltingUp";
const char* const kFrozen = "frozenSoilInGroundwater";

std::string Layered(const char* stem, int k) { return std::string(stem) + std::to_string(k); }

// heads.asc -> heads_old.asc; a name without '.' gets "_old" appended.
std::string OldHeadsName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + "_old";
  return name.substr(0, dot) + "_old" + name.substr(dot);
}

}  // namespace

gwflowclass::gwflowclass(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                         const std::string& module_name, const std::string& control_file_path, GridStore* store,
                         const GeneralSettings& settings, int spin_up, const HruList* hrus, const RankedZones& zones,
                         int substeps)
    : teilmodellklasse(log, module_name, control_file_path, store, registry, settings, spin_up != 0, hrus, substeps,
                       true, nullptr, 0, true) {
  out_code = 0;
  RegistryCapacity = registry_capacity;
  if (IsOff()) return;
  // Response units without their unit grid: the model cannot copy its master cells, it stays off.
  const int unit_grid = Store ? Store->IndexOf("HydrologicResponseUnits") : 0;
  if (Hrus && Hrus->Count() > 0 && (unit_grid == 0 || !(*Store)[unit_grid].Data)) {
    FlowControlParameter = 0;
    return;
  }
  GuardSetUp(out_code, [&] {
    Subbasins = zones;
    Soils = settings.SoilTypes;
    InstanceNumber = ProcessNumber;
    if (const int i = FindGrid("MPIRegions", false)) MPIRegions = (*Store)[i].Data;
    if (const int i = FindGrid("MPIHelper", false)) MPIHelper = (*Store)[i].Data;
    const long first = FirstRow > 0 ? FirstRow : 1;
    const long last = LastRow > 0 ? LastRow : nrows;
    FirstAllocRow = first > 1 ? first - 1 : first;
    LastAllocRow = last < nrows ? last + 1 : last;
    *logger << "file " << "gwflow" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    ReadSection(ControlFile());
    CloseControlFile();
    for (int k = 1; k <= layerCount; ++k) OldHeadFile[static_cast<std::size_t>(k)] = OldHeadsName(HeadFile[k]);
    LookUpGrids();
    SetLayerOneThickness();
    RegisterHeads();
    RegisterWorkingGrids();
    BuildDomain();
    MakeControlPointFile();
    ReadLakeParameters("[lake_model]");
    SetUpComplete = true;
  });
}

gwflowclass::~gwflowclass() {
  if (!Store) return;
  for (const int index : OwnGridIndices) ReleaseGrid(index);
}

void gwflowclass::ReadSection(std::FILE* file) {
  ReadValue(file, "%d", &solverMethod, "method in ");
  ReadCountOfRow(*this, file, &maxiter, "maxiter of [" + ModuleName + "]", "[groundwater_flow]", "maxiter");
  ReadJudgedValue(file, &maxerror_allowed, "maxerror_allowed in ", "[groundwater_flow]", "maxerror_allowed",
                  TimeInterval);
  ReadJudgedValue(file, &alpha, "alpha in ", "[groundwater_flow]", "alpha", TimeInterval);
  ReadJudgedValue(file, &sorParameter, "sor-parameter in ", "[groundwater_flow]", "sor-parameter", TimeInterval);
  selfEstimateRelaxation = sorParameter <= 0;
  ReadValue(file, "%d", &gridReadParameter, "grid read parameter in ");
  ReadCountOfRow(*this, file, &layerCount, "the number of layers of [" + ModuleName + "]", "[groundwater_flow]",
                 "number of layers");
  if (layerCount < 1) ControlFileError("number of layers in ", ModuleName);
  ReadValuePair(file, "%d%d", &controlRow, &controlColumn, "control_row/column for control point fluxes in ");
  ReadValue(file, "%s", &controlPointFile, "name of the control point file  ");
  // Written only for a control point (row above 0).
  if (controlRow > 0) ClaimOutputFile(controlPointFile);
  controlPointFile = OutputPath(controlPointFile);
  if (controlRow < 0 || controlRow > nrows) {
    *logger << "FATAL: in modul " << ModuleName << ":\n"
            << "row index (" << controlRow << ") for output-cell must be between " << 1 << " and " << nrows
            << " (Input as row col) or 0 0 " << "[end-entry]";
    throw kBadControlRow;
  }
  if (controlColumn < 0 || controlColumn > ncols) {
    *logger << "FATAL: in modul " << ModuleName << ":\n"
            << "column index (" << controlColumn << ") for output-cell must be between " << 1 << " and " << ncols
            << " (Input as row col) " << "[end-entry]";
    throw kBadControlColumn;
  }
  ReadUsePondFlag(file);
  // The layer tables grow as the layer lines are read: a count beyond the lines that stand there
  // ends at the first missing one (code 17 naming the layer and the count) without allocating for
  // the count first.
  for (auto* v : {&HeadFile, &OldHeadFile, &FlowXFile, &FlowYFile, &BalanceFile}) v->assign(1, "");
  for (auto* v : {&HeadCode, &FlowXCode, &FlowYCode, &BalanceCode}) v->assign(1, 0);
  for (int k = 1; k <= layerCount; ++k) {
    const std::string of_layer = "of layer " + std::to_string(k) + " of " + std::to_string(layerCount) + " in ";
    for (auto* v : {&HeadFile, &OldHeadFile, &FlowXFile, &FlowYFile, &BalanceFile}) v->emplace_back();
    for (auto* v : {&HeadCode, &FlowXCode, &FlowYCode, &BalanceCode}) v->push_back(0);
    ReadValue(file, "%s", &HeadFile.back(), "name of grid with hydraulic heads " + of_layer);
    ReadJudgedValue(file, &HeadCode.back(), "Writegrid (hydraulic heads) " + of_layer, "submodel sections",
                    "write code", 0);
    ReadValue(file, "%s", &FlowXFile.back(), "name of grid with x-transmissivities " + of_layer);
    ReadJudgedValue(file, &FlowXCode.back(), "Writegrid x-transmissivities " + of_layer, "submodel sections",
                    "write code", 0);
    ReadValue(file, "%s", &FlowYFile.back(), "name of grid with y-transmissivities " + of_layer);
    ReadJudgedValue(file, &FlowYCode.back(), "Writegrid y-transmissivities " + of_layer, "submodel sections",
                    "write code", 0);
    ReadValue(file, "%s", &BalanceFile.back(), "name of grid with balances " + of_layer);
    ReadJudgedValue(file, &BalanceCode.back(), "Writegrid balances " + of_layer, "submodel sections", "write code", 0);
  }
}

void gwflowclass::ReadUsePondFlag(std::FILE* file) {
  const long position = std::ftell(file);
  char flag = 0;
  if (std::fscanf(file, " %c", &flag) != 1 || (flag != '0' && flag != '1')) {
    std::fseek(file, position, SEEK_SET);
    usePondFlag = 0;
    usePond = false;
    *logger << "INFO: in modul " << ModuleName
            << ": no POND-Grid will be used because Use-Pond-Flag is not present" << "[end-entry]";
    return;
  }
  int c = 0;
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
  }
  if (flag == '1') {
    usePondFlag = 1;
    if (const int i = FindGrid(kPonding, false)) {
      usePond = true;
      Ponding = (*Store)[i].Data;
      *logger << "INFO: in modul " << ModuleName << ": Use-Pond-Flag is " << flag
              << "\n POND-Grid was found --> PONDs will be used in GW-Model" << "[end-entry]";
    } else {
      *logger << "INFO: in modul " << ModuleName << ": Use-Pond-Flag is " << flag
              << "\n POND-Grid was not found --> no PONDs will be used in GW-Model" << "[end-entry]";
    }
    return;
  }
  usePondFlag = 0;
  usePond = false;
  *logger << "INFO: in modul " << ModuleName << ": Use-Pond-Flag is " << flag << "; --> no PONDs will be used in GW-Model"
          << "[end-entry]";
}

Matrix* gwflowclass::Optional(const std::string& name) {
  const int i = FindGrid(name, false);
  return i > 0 ? (*Store)[i].Data : nullptr;
}

void gwflowclass::LookUpGrids() {
  Elevation = (*Store)[GridIndex(kElevation)].Data;
  Recharge = (*Store)[GridIndex(kRecharge)].Data;
  GwDistance = (*Store)[GridIndex(kGwDistance)].Data;
  SoilTypes = (*Store)[GridIndex(kSoilTypes)].Data;
  BaseflowGrid = (*Store)[GridIndex(kBaseflow)].Data;
  if (FindGrid(kRelCellArea, false)) {
    Domain.cell_dx = (*Store)[GridIndex("CellSizeX")].Data;
    Domain.cell_dy = (*Store)[GridIndex("CellSizeY")].Data;
  }
  if (Matrix* g = Optional("GlacierizedCells")) {
    Domain.glacier = g;
  } else {
    Domain.glacier = Optional("ice_firn");
  }
  Matrix* permafrost = Optional("PermafrostThawDepth");
  if (permafrost && Optional("SnowFreeDaysGrid") && Optional("ThawCoeffPermaFrost")) {
    Domain.thaw_depth = permafrost;
  } else if (Matrix* thaw = Optional("ThawDepthTMod")) {
    Domain.thaw_depth = thaw;
    Domain.frozen = (*Store)[GridIndex(kFrozen)].Data;
  }
  if (Optional(kSiltingStorage) && !Optional(kSiltingDirect)) SiltingStorage = Optional(kSiltingStorage);
  const auto n = static_cast<std::size_t>(layerCount) + 1;
  for (auto* v : {&Thickness, &Kx, &Ky, &StorageCoeff, &FixedHead, &FixedFlux, &Kolmation}) v->assign(n, nullptr);
  for (int k = 1; k <= layerCount; ++k) {
    const auto u = static_cast<std::size_t>(k);
    Thickness[u] = (*Store)[GridIndex(Layered("aquifer_thickness_", k))].Data;
    Kx[u] = (*Store)[GridIndex(Layered("gw_k_x_", k))].Data;
    Ky[u] = (*Store)[GridIndex(Layered("gw_k_y_", k))].Data;
    StorageCoeff[u] = (*Store)[GridIndex(Layered("gw_storage_coeff_", k))].Data;
    FixedHead[u] = (*Store)[GridIndex(Layered("gw_boundary_fix_h_", k))].Data;
    FixedFlux[u] = (*Store)[GridIndex(Layered("gw_boundary_fix_q_", k))].Data;
    if (k < layerCount) Kolmation[u] = (*Store)[GridIndex(Layered("gw_kolmation_", k))].Data;
  }
}

void gwflowclass::SetLayerOneThickness() {
  Matrix& b = *Thickness[1];
  for (long r = 1; r <= nrows; ++r) {
    for (long c = 1; c <= ncols; ++c) {
      if ((*ZoneGrid)[r][c] == nodata || (MPIRegions && (*MPIRegions)[r][c] != InstanceNumber)) continue;
      const double code = (*SoilTypes)[r][c];
      const SoilTable* soils = Soils;
      if (b[r][c] > nodata && code > nodata && soils && code >= 1 && code < static_cast<double>(soils->size())) {
        b[r][c] = (*soils)[static_cast<std::size_t>(code)].TotalThickness;
      } else {
        b[r][c] = nodata;
      }
    }
  }
}

double gwflowclass::HeadFromTable(long r, long c) const {
  const double distance = (*GwDistance)[r][c];
  double h = (*Elevation)[r][c] + distance;
  if (usePond && Ponding && std::fabs(distance) < 0.001) {
    h += (*Ponding)[r][c] / 1000;
  } else if (SiltingStorage && (*SiltingStorage)[r][c] > 0 && std::fabs(distance) < 0.001) {
    h += (*SiltingStorage)[r][c] / 1000;
  }
  return h;
}

int gwflowclass::RegisterOwn(const std::string& file_name, Matrix* data, const std::string& name, int write_code) {
  // Every grid takes a free entry of its own, so no entry of another component is overwritten.
  const int index = Store ? Store->FirstFreeIndex() : GridStore::kRefusedIndex;
  if (index >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no free grid (gridmaxanzahl must be larger than " << GridStore::kRefusedIndex << ")!\n"
            << "[end-entry]";
    throw kNoFreeGrid;
  }
  RegisterGrid(index, file_name, data, nullptr, 1, name, write_code, FirstAllocRow, LastAllocRow);
  OwnGridIndices.push_back(index);
  return index;
}

void gwflowclass::RegisterHeads() {
  const auto n = static_cast<std::size_t>(layerCount) + 1;
  for (auto* v : {&Head, &HeadOld, &HeadOldOld, &HeadPrev, &TransX, &TransY, &FlowX, &FlowY, &BalanceGrid, &Leakage,
                  &UpperLimit}) {
    v->assign(n, Matrix());
  }
  for (int k = 1; k <= layerCount; ++k) {
    const auto u = static_cast<std::size_t>(k);
    if (gridReadParameter == 1) {
      ReadGrid(HeadFile[u], Head[u], 0, true, true, 0, false, true);
      ReadGrid(OldHeadFile[u], HeadOld[u], 0, true, true, 0, false, true);
      const CellFilter active = [this](long r, long c) {
        return InDomain(r, c) && (!MPIRegions || (*MPIRegions)[r][c] == InstanceNumber);
      };
      const std::string layer = " in m of layer " + std::to_string(k);
      CheckStateGrid(HeadFile[u], Head[u], StateRange::kFinite, "groundwater heads" + layer, active);
      CheckStateGrid(OldHeadFile[u], HeadOld[u], StateRange::kFinite, "groundwater heads of the last step" + layer,
                     active);
    } else {
      Head[u] = matrix(1, nrows, 1, ncols);
      HeadOld[u] = matrix(1, nrows, 1, ncols);
      for (long r = 1; r <= nrows; ++r) {
        for (long c = 1; c <= ncols; ++c) {
          const bool active = (*ZoneGrid)[r][c] != nodata && (!MPIRegions || (*MPIRegions)[r][c] == InstanceNumber);
          Head[u][r][c] = active ? HeadFromTable(r, c) : nodata;
          HeadOld[u][r][c] = active ? Head[u][r][c] : nodata;
        }
      }
    }
    MarkAsState(RegisterOwn(HeadFile[u], &Head[u], Layered("gw_head_", k), HeadCode[u]));
    MarkAsState(RegisterOwn(OldHeadFile[u], &HeadOld[u], Layered("gw_head_old_", k), HeadCode[u]));
  }
}

void gwflowclass::RegisterWorkingGrids() {
  for (int k = 1; k <= layerCount; ++k) {
    const auto u = static_cast<std::size_t>(k);
    auto make = [&](Matrix& grid, const std::function<double(long, long)>& value) {
      grid = matrix(1, nrows, 1, ncols);
      for (long r = 1; r <= nrows; ++r) {
        for (long c = 1; c <= ncols; ++c) grid[r][c] = (*ZoneGrid)[r][c] != nodata ? value(r, c) : nodata;
      }
    };
    const Matrix& h = Head[u];
    make(HeadOldOld[u], [&](long r, long c) { return h[r][c]; });
    make(HeadPrev[u], [&](long r, long c) { return h[r][c]; });
    auto trans = [&](const Matrix* kgrid) {
      return [&, kgrid](long r, long c) { return ((*Thickness[u])[r][c] + (*GwDistance)[r][c]) * (*kgrid)[r][c]; };
    };
    make(TransX[u], trans(Kx[u]));
    make(TransY[u], trans(Ky[u]));
    for (Matrix* g : {&FlowX[u], &FlowY[u], &BalanceGrid[u], &Leakage[u]}) make(*g, [](long, long) { return 0.0; });
    make(UpperLimit[u], [&](long r, long c) {
      return k == 1 ? (*Elevation)[r][c] : UpperLimit[u - 1][r][c] - (*Thickness[u - 1])[r][c];
    });
    // The iteration copy stays unregistered: a second entry under "gw_head_old_old_<k>" would hide
    // the head before the previous sub-step from a look-up by name.
    const std::string oo = Layered("gw_head_old_old_", k);
    RegisterOwn(oo, &HeadOldOld[u], oo, 0);
    for (auto [grid, stem] : {std::pair{&TransX[u], "gw_transmissivity_x_"}, std::pair{&TransY[u], "gw_transmissivity_y_"}}) {
      RegisterOwn(Layered(stem, k), grid, Layered(stem, k), 0);
    }
    RegisterOwn(FlowXFile[u], &FlowX[u], Layered("gw_flow_x_", k), FlowXCode[u]);
    RegisterOwn(FlowYFile[u], &FlowY[u], Layered("gw_flow_y_", k), FlowYCode[u]);
    RegisterOwn(BalanceFile[u], &BalanceGrid[u], Layered("gw_balance", k), BalanceCode[u]);
    RegisterOwn(Layered("gw_leakage_", k), &Leakage[u], Layered("gw_leakage_", k), 0);
    RegisterOwn(Layered("aquifer_upper_limit", k), &UpperLimit[u], Layered("aquifer_upper_limit", k), 0);
  }
}

void gwflowclass::BuildDomain() {
  Domain.nrows = nrows;
  Domain.ncols = ncols;
  Domain.nodata = nodata;
  Domain.cellsize = cellsize;
  Domain.dt_s = TimeInterval * 60 / (Substeps > 0 ? Substeps : 1);
  Domain.alpha = alpha;
  Domain.flow_control = FlowControlParameter;
  Domain.instance = InstanceNumber;
  Domain.zones = ZoneGrid;
  Domain.regions = MPIRegions;
  Domain.layers.assign(static_cast<std::size_t>(layerCount) + 1, AquiferLayer{});
  for (int k = 1; k <= layerCount; ++k) {
    const auto u = static_cast<std::size_t>(k);
    AquiferLayer& L = Domain.layers[u];
    L.head = &Head[u];
    L.head_old = &HeadOld[u];
    L.head_oo = &HeadOldOld[u];
    L.head_prev = &HeadPrev[u];
    L.trans_x = &TransX[u];
    L.trans_y = &TransY[u];
    L.flow_x = &FlowX[u];
    L.flow_y = &FlowY[u];
    L.balance = &BalanceGrid[u];
    L.leakage = &Leakage[u];
    L.top = &UpperLimit[u];
    L.thickness = Thickness[u];
    L.k_x = Kx[u];
    L.k_y = Ky[u];
    L.storage = StorageCoeff[u];
    L.fixed_head = FixedHead[u];
    L.fixed_flux = FixedFlux[u];
  }
}

void gwflowclass::MakeControlPointFile() {
  if (controlRow <= 0) return;
  if (MPIRegions && (*MPIRegions)[controlRow][controlColumn] != InstanceNumber) return;
  ControlPointOn = true;
  ControlCapacity = std::max(1L, kBufferBytes / (static_cast<long>(layerCount) * 48 + 40));
  ControlRows.assign(static_cast<std::size_t>(ControlCapacity) * (4 + 6 * static_cast<std::size_t>(layerCount)), 0.0);
  ControlCounter = 0;
  std::string header = "YY\tMM\tDD\tHH\tcontrol_point_fluxes[" + std::to_string(controlRow) + "][" +
                       std::to_string(controlColumn) + "]";
  for (int l = 1; l <= layerCount; ++l) {
    const std::string n = std::to_string(l);
    for (const char* what : {"1", "2", "3", "4", "up", "down"}) header += "[lr: " + n + ", " + what + "]\t";
  }
  // Tabs between the columns only, as on the data lines.
  if (header.back() == '\t') header.pop_back();
  header += "\n";
  const std::string path = controlPointFile;
  const auto fail = [this, path](const std::string& reason) {
    *logger << "FATAL: error opening file for gw-fluxes (single point) \n-> check disk space or user rights\n"
            << path << ": " << reason << "[end-entry]";
    throw kControlPointCreateError;
  };
  // Emptied with its header only once the run's set-up has succeeded, so a run that fails later in
  // set-up leaves the previous run's fluxes as they were.
  if (Registry) {
    Registry->CreateHeaderFile(path, header, fail);
  } else {
    OutputRegistry().CreateHeaderFile(path, header, fail);
  }
}

void gwflowclass::ReadLakeParameters(const std::string& section) {
  const int lakes = FindGrid(kLakeCodes, false);
  if (!lakes) {
    *logger << "INFO: no LAKE-grid was found in " << ModuleName << "\n"
            << "Lake modelling is switched off for " << ModuleName << ".\n" << "[end-entry]";
    return;
  }
  const std::string path = ControlFilePath();
  if (!OpenControlFile()) {
    *logger << "FATAL: error opening " << path << "[end-entry]";
    throw kOpenError;
  }
  FindSection(section, true);
  ReadJudgedValue(ControlFile(), &lakeFlowControl, "flow control parameter for ", "submodel sections",
                  "flow control parameter", 0);
  const char* open_frame = "FATAL: \n=======================================\n";
  const char* close_frame = "\n\n=======================================\n";
  if ((Hrus && Hrus->Count() > 0) || lakeFlowControl == 0) {
    if (Hrus && Hrus->Count() > 0) lakeFlowControl = 0;
    CloseControlFile();
    return;
  }
  if (usePondFlag != 1) {
    *logger << open_frame << "!!!! ERROR !!!! \n\n"
            << "Error in initialization method for " << section << ".\n"
            << "pond_use must be set in " << ModuleName << "\n"
            << "for using the " << section << close_frame << "[end-entry]";
    throw kLakeError;
  }
  ReadValue(ControlFile(), "%d", &lakeInitMethod, "initialization method for ");
  if (std::fclose(control_file_.release()) != 0) {
    *logger << "FATAL: error closing " << path << "after reading initialization method for " << section
            << "[end-entry]";
    throw kCloseError;
  }
  LakeCodes = (*Store)[lakes].Data;
  if (!FindGrid(kPonding, false)) {
    *logger << open_frame << "!!!! ERROR !!!! \n\n"
            << "\nLAKE-grid was found, but no POND-Grid. For using lakes," << "\nboth grids must be present."
            << close_frame << "[end-entry]";
    throw kOpenError;
  }
  if (lakeInitMethod != 1 && lakeInitMethod != 2) {
    *logger << open_frame << "!!!! ERROR !!!! \n\n "
            << "Error in initialization method for " << section << ".\n"
            << "Lake initialization method (" << lakeInitMethod << ") not valid.\n"
            << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
            << "In either case, theta_soil will be set to saturation,\n"
            << "if the cell is marked as lake and POND is > 0. Also, the groudwater level\n"
            << "will be set to 0." << close_frame << "[end-entry]";
    throw kLakeError;
  }
}
