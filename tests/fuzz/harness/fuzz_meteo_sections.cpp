// libFuzzer harness of the meteo_sections reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("meteo_sections")
