#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/special_output_file.h"
#include "framework/submodel_frame.h"

class DiagnosticsLog;
class GridStore;
class HruList;
class OutputRegistry;
struct GeneralSettings;

// Time series of single grid cells written to tab-separated text files, as the control-file
// section [special_output] declares them. The section is optional: without it, or with flow
// control parameter 0, the special output is off, creates no file and every operation finds no
// files. It is built after every other component, so that every grid it names is registered.
//
// [special_output]
// 1                      flow control parameter
// 60                     time interval in minutes
// numfiles = 1;
// {
// header = points;
// filename = points.txt;
// entity {ID = groundwater_recharge; Symbol = gwr; Xcoords = 150, 250; Ycoords = 50, 150;}
// entity {ID = soil_moisture; Symbol = sm; Xcoords = 150; Ycoords = 50; Level = 2;}
// }
class SpecialOutputClass : public teilmodellklasse {
 public:
  static constexpr int kOtherFailure = 104;  // out-code of any failure that is not an integer code

  // Reads the section; codes of the section (1006, 1007, 1008 and the control-file codes) go to
  // out_code, any other failure gives kOtherFailure. substeps: the sub-step count of the run.
  SpecialOutputClass(DiagnosticsLog* log, const std::string& module_name, const std::string& control_file_path,
                     GridStore* store, OutputRegistry* registry, const GeneralSettings& settings, bool spin_up,
                     const HruList* hrus, int& out_code, int substeps);
  ~SpecialOutputClass() override = default;

  // Called once per sub-step with flag 1 and k = 1..sub-step count, and once at the end of the
  // step with flag 0 and k = 0. Adds one row per file and step.
  virtual void WriteStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year, int flag, int k);
  // Appends the buffered rows of every file that has any.
  virtual void Flush();
  // Empties the list of files; rows still buffered are not written (a run that ends normally has
  // flushed them before).
  void Release() override;

  // "MPIRegions" of the set-up object (the instance of every cell), null when it is not registered.
  const Matrix* RegionGrid() const { return region_grid_; }
  const std::vector<std::unique_ptr<SpecialOutputFile>>& Files() const { return files_; }

  int numfiles = 0;      // file blocks read
  int SubstepCount = 1;  // sub-steps of the run

 private:
  void ReadSection();
  // Collects the text of file block number block (1..numfiles) from its opening line on.
  std::string ReadBlock(std::FILE* file, int block);

  std::vector<std::unique_ptr<SpecialOutputFile>> files_;  // in control-file order
  const Matrix* region_grid_ = nullptr;
};
