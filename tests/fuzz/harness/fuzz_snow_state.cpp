// libFuzzer harness of the snow_state reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("snow_state")
