// libFuzzer harness of the soil_table reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("soil_table")
