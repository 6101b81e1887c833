// libFuzzer harness of the grid reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("grid")
