// libFuzzer harness of the multilayer_landuse_table reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("multilayer_landuse_table")
