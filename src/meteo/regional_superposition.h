#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/submodel_frame.h"
#include "meteo/superposition_entity.h"

// Builds entity grids as weighted sums of other grids, with weights that depend on the regions of
// a cell (see cSuperposition), once per step after the interpolation. Section
// "[RegionalSuperposition]": after the flow control parameter and the time interval, a line
//   NumberOfEntities = <n>;
// and n entity blocks, each ending on the first line that contains "}".
class RegionalSuperposition : public teilmodellklasse {
 public:
  // Unlike the other components it throws the code of a failed set-up itself (133 without the
  // NumberOfEntities line; 134, 135, 33, 12, 17 and the statistics codes of an entity); out_code
  // is set to 0. The region ranking of the domain comes with the settings.
  RegionalSuperposition(int& out_code, DiagnosticsLog* log, OutputRegistry* registry, int registry_capacity,
                        const std::string& module_name, const std::string& control_file_path, GridStore* store,
                        const GeneralSettings& settings, int spin_up, const HruList* hrus);
  ~RegionalSuperposition() override;

  // Stores the date and, while on, computes every entity into its grid. No progress line.
  void RunStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) override;
  // Every entity writes its grid and statistics row.
  virtual void WriteResults();
  // Every entity writes its buffered statistics rows.
  virtual void FlushStatistics();
  // Closes every entity, then the base release.
  void Release() override;

  int EntityCount() const { return entityCount; }
  const std::vector<std::unique_ptr<cSuperposition>>& Entities() const { return entities; }

 private:
  void ReadEntities();

  int entityCount = 0;
  int regionCount = 0;
  int maxRegionCode = 0;
  std::vector<int> regionRank;  // rank 1..regionCount of region codes 0..maxRegionCode; 0: no region
  std::vector<std::unique_ptr<cSuperposition>> entities;
};
