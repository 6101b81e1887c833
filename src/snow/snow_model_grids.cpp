// Grids of the snow model: the grids of others it reads, the state and output grids it registers
// with their initial values, and its statistics tables.
#include <algorithm>
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "snow/snow_model.h"
#include "snow/snow_slides.h"

namespace {

// Data-set names the snow model looks up.
constexpr const char* kAlbedo = "albedo";
constexpr const char* kSnowEvaporation = "snow_evaporation";
constexpr const char* kLanduse = "landuse";
constexpr const char* kVapourPressure = "vapor_pressure";
constexpr const char* kWindSpeed = "wind_speed";
constexpr const char* kNightTemperature = "temperature_night";
constexpr const char* kDepositionIndex = "deposition_index";
constexpr const char* kCloudiness = "cloudiness";
constexpr const char* kHumidity = "air_humidity";
constexpr const char* kGlobalRadiation = "AspectCorrectedGlobalRadiation";
constexpr const char* kSurfaceTemperature = "surfacetemperature";
constexpr const char* kSlopeAngle = "slope_angle";
constexpr const char* kSlideShares[4] = {"slidefraction1", "slidefraction2", "slidefraction3", "slidefraction4"};
constexpr const char* kMaxDepositionGrid = "max_deposition";

// Data-set names it registers, by role, and what they hold at the start: a state grid (read at a
// warm start), a set-up grid of the slides (computed, no file), or 0 in the domain.
enum class Start { kState, kSlideSetUp, kZero };
struct Registration {
  schneemodellklasse::GridRole role;
  const char* name;
  Start start;
  bool slides_only;
};
constexpr Registration kRegistrations[] = {
    {schneemodellklasse::kSolid, "snowstorage_solid", Start::kState, false},
    {schneemodellklasse::kLiquid, "snowstorage_liquid", Start::kState, false},
    {schneemodellklasse::kTotal, "snow_storage_total", Start::kState, false},
    {schneemodellklasse::kDaysSnow, "days_snow", Start::kState, false},
    {schneemodellklasse::kSnowAge, "snow_age", Start::kState, false},
    {schneemodellklasse::kSnowTemp, "snowtemp", Start::kState, false},
    {schneemodellklasse::kSurfTemp, "surftemp", Start::kState, false},
    {schneemodellklasse::kMaxDeposition, kMaxDepositionGrid, Start::kSlideSetUp, true},
    {schneemodellklasse::kElevOrderRow, "elev_order_row", Start::kSlideSetUp, true},
    {schneemodellklasse::kElevOrderCol, "elev_order_col", Start::kSlideSetUp, true},
    {schneemodellklasse::kInputMass, "input_mass", Start::kZero, true},
    {schneemodellklasse::kMobileMass, "mobile_mass", Start::kZero, true},
    {schneemodellklasse::kDeposition, "deposition", Start::kZero, true},
    {schneemodellklasse::kSnowFraction, "snow_fraction", Start::kZero, false},
    {schneemodellklasse::kRainFraction, "rain_fraction", Start::kZero, false},
    {schneemodellklasse::kOutflow, "snowcover_outflow", Start::kZero, false},
    {schneemodellklasse::kMeltOutflow, "melt_from_snowcover", Start::kZero, false},
};

// Titles, decimals and presence of the statistics tables, in the order they are created.
struct TableKind {
  schneemodellklasse::TableRole role;
  const char* title;
  int decimals;
  bool energy_balance_only;
  bool slides_only;
};
constexpr TableKind kTableKinds[] = {
    {schneemodellklasse::kOutflowTable, "snow_melt_(effective_outflow_from_snow_cover)___", 4, false, false},
    {schneemodellklasse::kMeltTable, "snow_melt_only(effective_outflow_from_snow_cover)___", 4, false, false},
    {schneemodellklasse::kStorageTable, "snow_storage_in_mm___", 3, false, false},
    {schneemodellklasse::kDaysTable, "snow_days____", 3, false, false},
    {schneemodellklasse::kAgeTable, "snow_age____", 3, false, false},
    {schneemodellklasse::kSnowTable, "p_snow____", 3, false, false},
    {schneemodellklasse::kRainTable, "p_rain____", 3, false, false},
    {schneemodellklasse::kAlbedoTable, "albedo____", 3, false, false},
    {schneemodellklasse::kSnowTempTable, "snowtemp____", 3, true, false},
    {schneemodellklasse::kSurfTempTable, "surftemp____", 3, true, false},
    {schneemodellklasse::kInputMassTable, "input_mass____", 3, false, true},
    {schneemodellklasse::kMobileMassTable, "mobile_mass____", 3, false, true},
    {schneemodellklasse::kDepositionTable, "deposition____", 3, false, true},
};

}  // namespace

const Matrix* schneemodellklasse::Bound(const std::string& name) { return (*Store)[GridIndex(name)].Data; }

const Matrix* schneemodellklasse::BoundIfPresent(const std::string& name) {
  const int index = FindGrid(name, false);
  return index > 0 ? (*Store)[index].Data : nullptr;
}

void schneemodellklasse::CreateStatisticsTables() {
  for (const TableKind& kind : kTableKinds) {
    if (kind.energy_balance_only && !snow::IsEnergyBalance(method)) continue;
    if (kind.slides_only && !snow::UsesSlides(method)) continue;
    CreateTable(kind.role, kind.title, kind.decimals);
  }
}

void schneemodellklasse::CreateTable(TableRole role, const char* title, int decimals, bool soil_zones) {
  Table& table = Tables[role];
  // The glacier tables count the subbasins of "zonegrid_soilmodel", the others the model zones.
  const std::vector<ZoneRecord>& source = soil_zones ? soil_zones_ : *ZoneTable;
  const int zone_count = soil_zones ? soil_zone_count_ : ZoneCount;
  table.zones.assign(source.begin(), source.begin() + zone_count + 1);
  for (ZoneRecord& z : table.zones) {
    z.area_sum = 0;
    z.cell_count = 0;
    z.weight_sum = 0;
  }
  if (table.code > 1000) ClaimOutputFile(table.file);
  int code = 0;
  table.writer = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols,
                                                  std::span<ZoneRecord>(table.zones), zone_count, table.code, decimals,
                                                  table.file, DefaultOutputDirectory, OutputList);
  if (code != 0) throw code;
  table.writer->WriteHeader(title, ModuleName, Registry, RegistryCapacity);
}

void schneemodellklasse::BindInputGrids() {
  albedo_ = (*Store)[GridIndex(kAlbedo)].Data;
  if (const int index = FindGrid(kSnowEvaporation, false)) snow_evaporation_ = (*Store)[index].Data;
  landuse_layers_.assign(static_cast<std::size_t>(layer_count_) + 1, nullptr);
  for (int k = 1; k <= layer_count_; ++k) {
    landuse_layers_[static_cast<std::size_t>(k)] = Bound(kLanduse + std::to_string(k));
  }
  if (FindGrid("ice_firn", false) > 0 || FindGrid("GlacierizedCells", false) > 0) ReadIceFirnSection();
  if (method == 4) vapour_pressure_ = Bound(kVapourPressure);
  if (snow::ApproachOf(method) != snow::MeltApproach::kTemperatureIndex) wind_speed_ = Bound(kWindSpeed);
  temperature_ = (*Store)[GridIndex3("corr_temperature", "temperature", "temperature_14")].Data;
  night_temperature_ = TimeInterval > 720 ? Bound(kNightTemperature) : temperature_;

  if (Store->FirstFreeIndex() >= GridStore::kRefusedIndex) {
    *logger << "FATAL: no free grid left. Please contact the author to set the number of available grids to a larger "
               "number "
            << GridStore::kRefusedIndex << "[end-entry]";
    throw 12;
  }
  if (snow::UsesSlides(method)) {
    for (int k = 0; k < 4; ++k) slide_shares_[k] = Bound(kSlideShares[k]);
    slope_ = Bound(kSlopeAngle);
    max_deposition_ = BoundIfPresent(kMaxDepositionGrid);
  }
  if (snow::UsesDeposition(method)) deposition_index_ = Bound(kDepositionIndex);
  if (snow::IsEnergyBalance(method)) {
    cloudiness_ = Bound(kCloudiness);
    humidity_ = Bound(kHumidity);
    global_radiation_ = Bound(kGlobalRadiation);
    surface_temperature_ = BoundIfPresent(kSurfaceTemperature);
  }
}

void schneemodellklasse::RegisterOwnGrids() {
  const bool energy_balance = snow::IsEnergyBalance(method);
  OwnGrids.clear();
  OwnGrids.reserve(kRoleCount);  // the store keeps pointers to the data: never reallocated
  const long first = FirstRow > 0 ? FirstRow : 1;
  const long last = LastRow > 0 ? LastRow : nrows;
  const bool slides = snow::UsesSlides(method);
  const bool own_max_deposition = slides && !max_deposition_;
  for (const Registration& r : kRegistrations) {
    const bool temperature = r.role == kSnowTemp || r.role == kSurfTemp;
    if (temperature && !energy_balance) continue;
    if (r.slides_only && !slides) continue;
    if (r.role == kMaxDeposition && !own_max_deposition) continue;
    OwnGrid& grid = OwnGrids.emplace_back();
    Role[r.role] = static_cast<int>(OwnGrids.size()) - 1;
    const OutputName& output = Outputs_[r.role];
    if (r.start == Start::kState && readgrid == 1) {
      ReadGrid(output.file, grid.data, 1, true, true, temperature ? snow::kMeltingPointK : 0.0, false, false);
      // Temperatures in K need only be numbers; storages, days and ages are amounts.
      CheckStateGrid(output.file, grid.data, temperature ? StateRange::kFinite : StateRange::kNotNegative, r.name);
    } else if (r.start == Start::kSlideSetUp) {
      BuildSlideGrids(grid, r.role);
    } else {
      grid.data = matrix(1, nrows, 1, ncols);
      // Cold start: storages 0 in the domain; temperatures unknown everywhere.
      for (long i = 1; i <= nrows; ++i) {
        for (long j = 1; j <= ncols; ++j) {
          const bool domain = i <= ZoneGrid->LastRow() && (*ZoneGrid)[i][j] != nodata;
          grid.data[i][j] = temperature || !domain ? nodata : 0.0;
        }
      }
    }
    grid.index = Store->FirstFreeIndex();
    RegisterGrid(grid.index, output.file, &grid.data, nullptr, 1, r.name, output.write_code, first, last);
    if (r.start == Start::kState) MarkAsState(grid.index);
  }
}

void schneemodellklasse::BuildSlideGrids(OwnGrid& grid, GridRole role) {
  // These grids always cover rows 1..nrows: the elevation order spans the whole domain.
  grid.data = matrix(1, nrows, 1, ncols);
  const auto domain = [&](long i, long j) { return i <= ZoneGrid->LastRow() && (*ZoneGrid)[i][j] != nodata; };
  if (role == kMaxDeposition) {
    for (long i = 1; i <= nrows; ++i) {
      for (long j = 1; j <= ncols; ++j) {
        grid.data[i][j] =
            domain(i, j) ? snow::MaxDepositionAt((*slope_)[i][j], maxDepositionSlope, maxDepositionFactor) : nodata;
      }
    }
    max_deposition_ = &grid.data;
  } else if (role == kElevOrderCol) {
    // Both order grids come out of one sort; the row grid is registered just before.
    Matrix& rows = OwnGrids[static_cast<std::size_t>(Role[kElevOrderRow])].data;
    snow::BuildElevationOrder(*ZoneGrid, *elevation_, std::min<long>(nrows, ZoneGrid->LastRow()), ncols, nodata, rows,
                              grid.data);
  }
}
