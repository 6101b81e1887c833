#pragma once

#include <string>

// Entry points of the fuzz harnesses whose input drives a piece of a run rather than one reader:
// each builds what it needs over a small fixed world, works in its own folder (HarnessFolder) and
// returns the code it stopped with (0 when it went through). Messages go nowhere.
namespace fuzz_entry {

// The input is a control file, optionally followed by further files, each after a line
// "=== <name>" (an inflow or observed-discharge table, "state.txt" with a "[routing_model]"
// section). Every '/' of the input becomes '_'. Builds the discharge routing from its
// "[routing_model]" section as the run does, reads the state section when "state.txt" is given,
// initialises, routes three steps and releases (writing its state section).
int BuildRoutingNetwork(const std::string& path);

// The input is a control file holding "[abstraction_rule_reservoir_1]": the rule is read and
// looked up for the dates and inputs of one step.
int ReadOperationRule(const std::string& path);

// The input is a storage content file: a dynamic glacier snow model (3 subbasins, two glaciers)
// reads its "[snow_model]" section with the glacier list, makes its yearly update and releases.
int ReadSnowState(const std::string& path);

// The input is a storage content file: the unsaturated zone's runoff concentration (3 subbasins)
// reads its "[unsatzon_model]" section, runs two steps and writes the section again.
int ReadUnsatzonState(const std::string& path);

// The input is a control file: the preprocessor writes its expanded copy.
int PreprocessControl(const std::string& path);

// Whole runs of the demo basin (examples/demo), cut to three days, in a folder of their own: the
// input's sections replace the demo's of the same names and the group's own sections (a group
// section missing from the input is missing from the run); further files follow after lines
// "=== <name>". Every '/' of the input becomes '_': the demo's files are there under flat names
// too ("grids_dem.asc"). A synchronisation file of the external coupling is made when missing.
// meteo_sections: the interpolation sections ([temperature] .. [sunshine_duration]),
//   [RegionalSuperposition], [precipitation_correction] and [radiation_correction];
int RunDemoMeteoSections(const std::string& path);
// setup_sections: [variable_grids], [SpinUp], [region_transition_distance], [substance_transport],
//   [ExternalCoupling] and [soil_surface_groundwater_substeps];
int RunDemoSetupSections(const std::string& path);
// soil_sections: [unsatzon_model], [unsatzon_tuning] and [groundwater_flow];
int RunDemoSoilSections(const std::string& path);
// surface_sections: [snow_model], [evapotranspiration], [interception_model], [irrigation] and
//   [SiltingUpModel];
int RunDemoSurfaceSections(const std::string& path);
// routing_sections: [SurfaceRoutingModel] and [lake_model].
int RunDemoRoutingSections(const std::string& path);

// The input is an ASCII grid of groundwater tables (m above sea level) that the external coupling
// of the demo reads as "GWTableExtern" at every step: the unsaturated zone moves its tables to it.
int RunDemoExternalGWTable(const std::string& path);

}  // namespace fuzz_entry
