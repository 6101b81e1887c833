#pragma once

#include <vector>

#include "framework/multilayer_landuse_record.h"

class modelobject;

// Reads the optional section "[multilayer_landuse]" of setup's control file into table (entry 0
// a header holding N). Without the section table is left empty: the model then has one
// vegetation layer. Failures log and throw 110, 111 or 112; the entries read so far stay in table.
void ReadMultilayerLanduseTable(modelobject& setup, int model_variant, std::vector<MultilayerLanduseRecord>& table);
