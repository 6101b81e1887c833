// Grids of the snow model: the grids of others it reads, the state and output grids it registers
// with their initial values, and its statistics tables.
#include <span>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "snow/snow_model.h"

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

// Data-set names it registers, by role, and the initial value of a cold start in the domain.
struct Registration {
  schneemodellklasse::GridRole role;
  const char* name;
  bool state;
};
constexpr Registration kRegistrations[] = {
    {schneemodellklasse::kSolid, "snowstorage_solid", true},
    {schneemodellklasse::kLiquid, "snowstorage_liquid", true},
    {schneemodellklasse::kTotal, "snow_storage_total", true},
    {schneemodellklasse::kDaysSnow, "days_snow", true},
    {schneemodellklasse::kSnowAge, "snow_age", true},
    {schneemodellklasse::kSnowTemp, "snowtemp", true},
    {schneemodellklasse::kSurfTemp, "surftemp", true},
    {schneemodellklasse::kSnowFraction, "snow_fraction", false},
    {schneemodellklasse::kRainFraction, "rain_fraction", false},
    {schneemodellklasse::kOutflow, "snowcover_outflow", false},
    {schneemodellklasse::kMeltOutflow, "melt_from_snowcover", false},
};

// Titles, decimals and presence of the statistics tables, in the order they are created.
struct TableKind {
  schneemodellklasse::TableRole role;
  const char* title;
  int decimals;
  bool energy_balance_only;
};
constexpr TableKind kTableKinds[] = {
    {schneemodellklasse::kOutflowTable, "snow_melt_(effective_outflow_from_snow_cover)___", 4, false},
    {schneemodellklasse::kMeltTable, "snow_melt_only(effective_outflow_from_snow_cover)___", 4, false},
    {schneemodellklasse::kStorageTable, "snow_storage_in_mm___", 3, false},
    {schneemodellklasse::kDaysTable, "snow_days____", 3, false},
    {schneemodellklasse::kAgeTable, "snow_age____", 3, false},
    {schneemodellklasse::kSnowTable, "p_snow____", 3, false},
    {schneemodellklasse::kRainTable, "p_rain____", 3, false},
    {schneemodellklasse::kAlbedoTable, "albedo____", 3, false},
    {schneemodellklasse::kSnowTempTable, "snowtemp____", 3, true},
    {schneemodellklasse::kSurfTempTable, "surftemp____", 3, true},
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
    Table& table = Tables[kind.role];
    table.zones.assign(ZoneTable->begin(), ZoneTable->begin() + ZoneCount + 1);
    for (ZoneRecord& z : table.zones) {
      z.area_sum = 0;
      z.cell_count = 0;
      z.weight_sum = 0;
    }
    int code = 0;
    table.writer = std::make_unique<zonalstatistic>(code, logger, RelCellArea, nrows, ncols,
                                                    std::span<ZoneRecord>(table.zones), ZoneCount, table.code,
                                                    kind.decimals, table.file, DefaultOutputDirectory, OutputList);
    if (code != 0) throw code;
    table.writer->WriteHeader(kind.title, ModuleName, Registry, RegistryCapacity);
  }
}

void schneemodellklasse::BindInputGrids() {
  albedo_ = (*Store)[GridIndex(kAlbedo)].Data;
  if (const int index = FindGrid(kSnowEvaporation, false)) snow_evaporation_ = (*Store)[index].Data;
  landuse_layers_.assign(static_cast<std::size_t>(layer_count_) + 1, nullptr);
  for (int k = 1; k <= layer_count_; ++k) {
    landuse_layers_[static_cast<std::size_t>(k)] = Bound(kLanduse + std::to_string(k));
  }
  if (FindGrid("ice_firn", false) > 0 || FindGrid("GlacierizedCells", false) > 0) {
    *logger << "FATAL: a grid ice_firn or GlacierizedCells switches on the glacier part of the snow model, which is "
               "not available yet"
            << "[end-entry]";
    throw kNotAvailable;
  }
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
  for (const Registration& r : kRegistrations) {
    const bool temperature = r.role == kSnowTemp || r.role == kSurfTemp;
    if (temperature && !energy_balance) continue;
    OwnGrid& grid = OwnGrids.emplace_back();
    Role[r.role] = static_cast<int>(OwnGrids.size()) - 1;
    const OutputName& output = Outputs_[r.role];
    if (r.state && readgrid == 1) {
      ReadGrid(output.file, grid.data, 1, true, true, temperature ? snow::kMeltingPointK : 0.0, false, false);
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
  }
}
