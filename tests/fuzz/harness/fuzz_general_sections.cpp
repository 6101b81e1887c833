// libFuzzer harness of the general_sections reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("general_sections")
