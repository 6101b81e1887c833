#pragma once

#include <vector>

#include "framework/landuse_record.h"

class modelobject;

// Reads the section "[landuse_table]" of setup's control file (opened when not yet open) into
// table: entry 0 a header holding N and the table-wide balance days, entries 1..N in
// control-file order. Returns N+1. A failing entry logs and throws 29; the entries read so far
// stay in table. A missing section is code 17. model_variant 2 reads RootDist and HReduDry of
// one-line entries.
int ReadLanduseTable(modelobject& setup, int model_variant, std::vector<LanduseRecord>& table);
