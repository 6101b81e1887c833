// libFuzzer harness of the grid_list reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("grid_list")
