// libFuzzer harness of the surface_sections reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("surface_sections")
