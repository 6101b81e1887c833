#pragma once

#include <string>

// Entry points of the readers whose input announced counts or carried values no run can use:
// each returns the code it stopped with (0 when it went through). Messages go nowhere.
namespace fuzz_entry {

// The input is a control file: the set-up object reads its general sections ([output_interval],
// [output_list], [coordinates], [meteo_data_count] and [meteo_names]).
int ReadGeneralSections(const std::string& path);
// The input is a control file holding "[groundwater_flow]": the groundwater model (3 x 4 cells,
// one layer of inputs) reads it.
int ReadGroundwaterSection(const std::string& path);
// The input is a storage content file: surface routing on a slope of 9 x 8 cells (one subbasin,
// flow-time zones 1 to 3) reads its "[SurfaceRoutingModel]" section, routes two steps and writes
// the section again.
int ReadSurfaceRoutingState(const std::string& path);

}  // namespace fuzz_entry
