#pragma once

#include <string>

class DiagnosticsLog;
class GridStore;

// Lakes are cells of the grid "lake_codes"; without that grid every component switches lake
// modelling off with an INFO line. When "[lake_model]" in the expanded control file at
// control_file_path asks for lakes (a first value other than 0), one WARNING names the missing
// grid, so that a run without lakes is not taken for one with them.
void WarnIfLakesHaveNoGrid(DiagnosticsLog* log, const std::string& control_file_path, const GridStore& store);
