#pragma once

#include <string>
#include <vector>

// The readers of input files as the fuzz harnesses and the regression test call them: each reads
// the file at path with a fixed model geometry and returns the code it stopped with (0 when it
// read the file). Messages go nowhere. A format error thrown as text by the GIF reader is 22.
namespace fuzz_entry {

struct Reader {
  const char* name;                   // also the folder of its seeds and regression inputs
  int (*read)(const std::string& path);
};

// grid, zone_grid_header (the set-up's reading of the zone grid header against the grid reader),
// stack, gif, station_file, grid_list, landuse_table, multilayer_landuse_table, soil_table,
// irrigation_table, control_values, expression, and the pieces of a run of model_entry_points.h:
// routing_network, operation_rule, snow_state, unsatzon_state, preprocessor, of
// count_and_state_entry_points.h: general_sections, groundwater_section, surface_routing_state, and
// the whole runs of the demo: meteo_sections, setup_sections, soil_sections, surface_sections,
// routing_sections, external_gw_table.
const std::vector<Reader>& Readers();

// The reader of that name; null when there is none.
const Reader* FindReader(const std::string& name);

}  // namespace fuzz_entry
