// libFuzzer harness of the soil_sections reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("soil_sections")
