#include "setup/defaultini.h"

#include <exception>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/zonal_statistic.h"
#include "setup/irrigation_table_reader.h"
#include "setup/landuse_table_reader.h"
#include "setup/multilayer_landuse_table_reader.h"
#include "setup/soil_table_reader.h"

namespace {
constexpr const char* kRiverLinks = "river_links";
constexpr const char* kRelCellArea = "RelCellArea";
constexpr const char* kLanduse = "landuse";
constexpr const char* kSoilTypes = "soil_types";
constexpr const char* kIrrigationCodes = "irrigation_codes";
}  // namespace

defaultini::defaultini(int& out_code, DiagnosticsLog* log, const std::string& control_file_path,
                       OutputRegistry* registry, int registry_capacity, int model_variant, GridStore* store)
    : modelobject(log, control_file_path), registry_(registry), registry_capacity_(registry_capacity) {
  out_code = 0;
  try {
    *logger << "file " << "defltuzr" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    ModuleName = "defaults";
    model_variant_ = model_variant;
    Store = store;
  } catch (int code) {
    out_code = code;
  } catch (...) {
    out_code = 103;
  }
}

int defaultini::InitStep(bool& done) {
  done = false;
  switch (step_) {
    case 0: {
      work_path_ = ControlFilePath_;
      std::string expanded_path;
      // The copy stays in memory until the run object has taken the output folder
      // (WriteExpandedControlFile): a run that finds the folder in use writes nothing.
      ExpandControlFile(work_path_, expanded_path);
      // From here on the object, and every component after it, reads the expanded copy.
      ControlFilePath_ = expanded_path;
      work_path_ = expanded_path;
      ReadGeneralSettings(work_path_);
      min_to_int_end = settings_.min_to_int_end;
      min_to_int_end_hours = settings_.min_to_int_end / 60.0;
      WriteAsciiGrids = settings_.WriteAsciiGrids;
      WriteDoubleGrids = settings_.WriteDoubleGrids;
      InitialStateDirectory = settings_.InitialStateDirectory;
      DefaultOutputDirectory = settings_.DefaultOutputDirectory;
      break;
    }
    case 1:
      // The run object writes the copy once it holds the output folder; driven alone, the object
      // writes it here, before anything reads it from the file.
      WriteExpandedControlFile();
      OpenControlFileOrFail("FATAL: error opening ");
      ReadStandardGrids();
      break;
    case 2:
      ReadModelTime();
      SetEndDate(settings_.End.year, settings_.End.month, settings_.End.day, settings_.End.hour);
      break;
    case 3:
      ReadMultilayerLanduseTable(*this, model_variant_, multilayer_landuse_table_);
      ReadLanduseTable(*this, model_variant_, landuse_table_);
      break;
    case 4:
      soil_table_ = SoilTableReader(logger).ReadSoilTable(*this);
      break;
    case 5:
      irrigation_ = false;
      irrigation_ = ReadIrrigation(*this, model_variant_, irrigation_table_) != 0;
      ReadRadiationCorrection();
      CloseControlFileOrFail();
      break;
    case 6: {
      zone_grid_ = nullptr;
      ReadGridHeader(ncols, nrows, xllcorner, yllcorner, cellsize, nodata);
      GridEntry& zone = (*Store)[1];
      const std::string zone_file = zone.FileName.value_or("");
      Matrix& zone_data = OwnedGrid(1);
      ClaimInputGrid(1, zone_file, "zone_grid");
      ReadGrid(zone_file, zone_data, 0, true, true, zone.DefaultValue, false, true, 0, true);
      RegisterSectionGrid("zone_grid", 1, zone_file, &zone_data, "[zone_grid]", write_codes_[1]);
      zone_grid_ = &zone_data;
      // The river links decide the partition, so they are read before it: always from their file,
      // like the zone grid without filling holes, but with fills reported.
      if (const int river = FindGrid(kRiverLinks, true); river > 1) {
        GridEntry& links = (*Store)[river];
        const std::string links_file = links.FileName.value_or("");
        Matrix& links_data = OwnedGrid(river);
        ClaimInputGrid(river, links_file, "standard_grids");
        ReadGrid(links_file, links_data, 0, true, true, links.DefaultValue, true, true, 0, true);
        RegisterSectionGrid("standard_grids", river, links_file, &links_data, links.DataSetName.value_or(""),
                            write_codes_[river]);
        if (!links.Persistent) links.SavedCopy = links_data;
      }
      MakeMPIRegions(cells_per_instance_, partition_list1_, partition_list2_, FirstRow, LastRow);
      break;
    }
    case 7:
      RankZones(Store, nullptr, ncols, nrows, nodata);
      Bounds = &row_bounds_;
      break;
    case 8:
      for (int index = 2; index <= grid_count_ + 2; ++index) {
        const GridEntry& e = (*Store)[index];
        if (e.Data || e.DataSetName == kRiverLinks) continue;
        ReadOrCreateGrid(index, true);
      }
      *logger << "before reading variable grids" << ProcessNumber << "[end-entry]";
      variable_grid_count_ = ReadVariableGrids();
      CheckValuesUnderActiveCells();
      CheckGridValueRanges();
      break;
    case 9: {
      const int index = FindGrid(kRelCellArea, false);
      RelCellArea = index > 0 ? (*Store)[index].Data : nullptr;
      break;
    }
    case 10:
      MakeCellSizeGrids();
      break;
    case 11:
      MakeCoordinateGrids();
      break;
    case 12:
      elevation_grid_ = (*Store)[2].Data;
      max_elevation_ = GridMaximum(2);
      break;
    case 13: {
      CheckLanduseCodes(FindGrid(kLanduse, false));
      const int landuse = FindGrid(kLanduse, false);
      if (landuse == 0) {
        landuse_layers_.clear();
      } else if (!multilayer_landuse_table_.empty()) {
        MakeLanduseLayerGrids();
        landuse_layer_count_ = multilayer_landuse_table_[1].LayerCount;
      } else {
        // One layer: the grid itself, under the name of layer 1.
        landuse_layers_.assign(2, (*Store)[landuse].Data);
        (*Store)[landuse].DataSetName = std::string(kLanduse) + "1";
        landuse_layer_count_ = 1;
      }
      break;
    }
    case 14: {
      // With a multilayer table the land-use grid keeps its name; without one step 13 renamed it
      // "landuse1" (a "landuse1" declared directly makes one layer the same way).
      const bool multilayer = !multilayer_landuse_table_.empty();
      if (FindGrid(multilayer ? kLanduse : "landuse1", false) > 0) {
        *logger << "generateMultiLayerParameterGrids..." << "[end-entry]";
        generateMultiLayerParameterGrids(multilayer ? multilayer_landuse_table_[1].LayerCount : 1);
        *logger << "...ok" << "[end-entry]";
      }
      break;
    }
    case 15:
      if (irrigation_) {
        *logger << "check_irrig_Codes" << "[end-entry]";
        check_irrig_Codes(FindGrid(kIrrigationCodes, false));
        *logger << "...ok" << "[end-entry]";
      } else {
        // With irrigation off no table was read, and none is handed over.
        irrigation_table_.clear();
      }
      break;
    case 16:
      *logger << "check_SOIL_Codes..." << "[end-entry]";
      check_SOIL_Codes(FindGrid(kSoilTypes, false));
      *logger << "...ok" << "[end-entry]";
      break;
    case 17:
      // Nothing: the soil-derived grids belong to another model variant.
      break;
    case 18:
      *logger << "make_Slope_and_Aspect..." << "[end-entry]";
      make_Slope_and_Aspect();
      *logger << "...ok" << "[end-entry]";
      break;
    case 19:
      *logger << "check_ice_firn_grid..." << "[end-entry]";
      check_ice_firn_grid();
      *logger << "...ok" << "[end-entry]";
      break;
    case 20:
      *logger << "MakeRegionWeightGrids..." << "[end-entry]";
      MakeRegionWeightGrids();
      *logger << "...ok" << "[end-entry]";
      break;
    case 21:
      break;
    case 22:
      *logger << "GetCouplingParameters..." << "[end-entry]";
      GetCouplingParameters();
      *logger << "...ok" << "[end-entry]";
      break;
    default:
      CloseControlFileOrFail();
      ReportInterval = 1;
      done = true;
      return 0;
  }
  ++step_;
  return 0;
}

int defaultini::HandOverSettings(GeneralSettings& destination) {
  destination = settings_;
  destination.ExpandedControlFile = work_path_;
  destination.GridCount = grid_count_;
  destination.ZoneCodeMap = &zone_code_map_;
  destination.Zones = &zones_;
  destination.Bounds = &row_bounds_;
  destination.ZoneCount = zone_count_;
  destination.HighestZoneCode = highest_zone_code_;
  destination.Regions = &regions_;
  destination.RegionCount = region_count_;
  destination.HighestRegionCode = highest_region_code_;
  destination.RegionCodeMap = &region_code_map_;
  destination.Columns = ncols;
  destination.Rows = nrows;
  destination.FirstRow = static_cast<int>(FirstRow);
  destination.LastRow = static_cast<int>(LastRow);
  destination.XllCorner = xllcorner;
  destination.YllCorner = yllcorner;
  destination.CellSize = cellsize;
  destination.NodataValue = nodata;
  destination.LanduseTable = &landuse_table_;
  destination.SoilTypes = &soil_table_;
  destination.IrrigationRules = model_variant_ == kModelVariant && irrigation_ ? &irrigation_table_ : nullptr;
  destination.MultilayerLanduseTable = multilayer_landuse_table_.empty() ? nullptr : &multilayer_landuse_table_;
  destination.CellsPerInstance = &cells_per_instance_;
  destination.PartitionList1 = &partition_list1_;
  destination.PartitionList2 = &partition_list2_;
  // The object keeps no copy of the path it gave away.
  work_path_.clear();
  return 0;
}

void defaultini::Release() {
  ReleaseSpinUpAndCoupling();
  multilayer_landuse_table_.clear();
  landuse_table_.clear();
  soil_table_.clear();
  irrigation_table_.clear();
  WriteFinalStartTimes();
  variable_read_codes_.clear();
  soil_storage_grid_ = nullptr;
  landuse_code_grid_ = soil_type_grid_ = irrigation_code_grid_ = nullptr;
  landuse_code_index_ = soil_type_index_ = irrigation_code_index_ = 0;
  landuse_layers_.clear();
  landuse_layer_count_ = 0;
  // The statistics tables append their pending rows before the grids go.
  for (const auto& statistics : grid_statistics_) statistics->writer->Release();
  grid_statistics_.clear();
  ReleaseGrids();
  vegetation_ = VegetationGridSet{};
  row_bounds_ = RowBounds{};
  Bounds = nullptr;
  zone_code_map_.clear();
  zones_.clear();
  region_code_map_.clear();
  regions_.clear();
  region_grids_.fill(nullptr);
  region_weights_.fill(nullptr);
  elevation_grid_ = slope_grid_ = aspect_grid_ = ice_firn_grid_ = nullptr;
  RelCellArea = nullptr;
  settings_.InitialStateDirectory.clear();
  settings_.DefaultOutputDirectory.clear();
  modelobject::Release();
}

void defaultini::OpenControlFileOrFail(const char* message_start) {
  control_file_.reset(std::fopen(ControlFilePath_.c_str(), "r"));
  if (!control_file_) {
    *logger << message_start << ControlFilePath_ << "[end-entry]";
    throw 28;
  }
}

void defaultini::CloseControlFileOrFail() {
  std::FILE* file = control_file_.release();
  if (file && std::fclose(file) != 0) {
    *logger << "FATAL: error closing " << ControlFilePath_ << "[end-entry]";
    throw 11;
  }
}
