// libFuzzer harness of the zone grid's header as the set-up reads it, against the grid reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("zone_grid_header")
