// Open-water settings of evapotranspiration from the section [lake_model].
#include <cstdio>

#include "framework/diagnostics_log.h"
#include "framework/grid_store.h"
#include "framework/hru_list.h"
#include "surface/evapotranspiration_model.h"

void verdunstungsmodellklasse::ReadLakeParameters(const std::string& section) {
  if (!Store) return;
  const int lakes = FindGrid("lake_codes", false);
  if (lakes == 0) {
    *logger << "INFO: no LAKE-grid was found in " << ModuleName << "\n"
            << "Lake modelling is switched off for " << ModuleName << ".\n"
            << "[end-entry]";
    return;
  }
  FilePtr file(std::fopen(ControlFilePath_.c_str(), "rt"));
  if (!file) {
    *logger << "FATAL: error opening " << ControlFilePath_ << "[end-entry]";
    throw 28;
  }
  control_file_ = std::move(file);
  std::FILE* f = control_file_.get();
  FindSection(section, true);
  ReadJudgedValue(f, &lakeFlowControl, "flow control parameter for ", "submodel sections",
                  "flow control parameter", 0);
  if (Hrus && Hrus->Count() > 0) lakeFlowControl = 0;
  if (lakeFlowControl != 0) {
    ReadJudgedValue(f, &lakeInitMethod, "initialization method for ", "submodel sections", "method", 0);
    ReadJudgedValue(f, &Albedo_OpenWater, "Albedo_OpenWater for ", "[lake_model]", "Albedo_OpenWater", TimeInterval);
    ReadJudgedValue(f, &z0_OpenWater, "z0_OpenWater for ", "[lake_model]", "z0_OpenWater", TimeInterval);
    LakeGrid = (*Store)[lakes].Data;
    int pond = FindGrid("ponding_storage", false);
    if (pond == 0) pond = FindGrid("ponding_storage_top", false);
    if (pond == 0) {
      LakeGrid = nullptr;
      control_file_.reset();
      *logger << "FATAL: \n=======================================\n"
              << "!!!! ERROR !!!! \n\n"
              << "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
              << "\nboth grids as well as the MAXPOND grid must be present."
              << "\n\n=======================================\n"
              << "[end-entry]";
      throw 28;
    }
    PondingGrid = (*Store)[pond].Data;
    if (lakeInitMethod != 1 && lakeInitMethod != 2) {
      control_file_.reset();
      *logger << "FATAL: \n=======================================\n"
              << "!!!! ERROR !!!! \n\n "
              << "Error in initialization method for " << section << ".\n"
              << "Allowed values are 1 (no change of grids) or 2 (adjust DEM, SLOPE, DRAIN).\n"
              << "In either case, theta_soil will be set to saturated, if the cell is marked as lake and POND is > 0."
              << "\n\n=======================================\n"
              << "[end-entry]";
      throw 211;
    }
  }
  if (std::fclose(control_file_.release()) != 0) {
    *logger << "FATAL: error closing " << ControlFilePath_ << "after reading initialization method for " << section
            << "[end-entry]";
    throw 11;
  }
}
