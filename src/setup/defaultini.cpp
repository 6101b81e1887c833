#include "setup/defaultini.h"

#include <exception>

#include "framework/diagnostics_log.h"

defaultini::defaultini(int& out_code, DiagnosticsLog* log, const std::string& control_file_path, int model_variant)
    : modelobject(log, control_file_path) {
  out_code = 0;
  try {
    *logger << "file " << "defltuzr" << ", compiled at " << __DATE__ << ", " << __TIME__ << "[end-entry]";
    ModuleName = "defaults";
    model_variant_ = model_variant;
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
      PreprocessControlFile(work_path_, expanded_path);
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
      OpenControlFileOrFail("FATAL: error opening ");
      // Not yet built: [zone_grid], [elevation_model] and [standard_grids] into grid-store
      // entries 1, 2, 3... (comes with the grid store).
      break;
    case 2:
      ReadModelTime();
      SetEndDate(settings_.End.year, settings_.End.month, settings_.End.day, settings_.End.hour);
      break;
    case 3:
      // Not yet built: the multilayer land-use table, then the land-use table.
      break;
    case 4:
      // Not yet built: the soil table.
      break;
    case 5:
      irrigation_ = false;
      // Not yet built: the irrigation rules (which may switch irrigation on).
      ReadRadiationCorrection();
      CloseControlFileOrFail();
      break;
    case 6:
      // Not yet built: grid header, zone grid (entry 1), "river_links", domain partitioning.
      break;
    case 7:
      // Not yet built: zone table, zone code map and row bounds.
      break;
    case 8:
      // Not yet built: the standard grids from entry 2 on, then the variable grids.
      break;
    case 9:
      // Not yet built: the relative cell areas ("RelCellArea").
      break;
    case 10:
      // Not yet built: cell-size grids.
      break;
    case 11:
      // Not yet built: coordinate grids.
      break;
    case 12:
      // Not yet built: elevation shortcut and maximum elevation.
      break;
    case 13:
      // Not yet built: land-use codes and land-use layer grids. Without a "landuse" grid the
      // model has no land-use layers.
      break;
    case 14:
      // Not yet built: the per-layer vegetation parameter grids.
      break;
    case 15:
      // Not yet built: irrigation codes. With irrigation off there is no irrigation-rule table.
      break;
    case 16:
      // Not yet built: soil codes.
      break;
    case 17:
      // Nothing: the soil-derived grids belong to another model variant.
      break;
    case 18:
      // Not yet built: slope and aspect.
      break;
    case 19:
      // Not yet built: ice and firn grid.
      break;
    case 20:
      // Not yet built: region weight grids.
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
  // The object keeps no copy of the path it gave away.
  work_path_.clear();
  return 0;
}

void defaultini::Release() {
  ReleaseSpinUpAndCoupling();
  // The parameter tables, grids and zone tables are released here as they join the object.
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
