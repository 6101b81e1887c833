// libFuzzer harness of the unsatzon_state reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("unsatzon_state")
