// libFuzzer harness of the landuse_table reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("landuse_table")
