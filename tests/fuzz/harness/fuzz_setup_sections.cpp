// libFuzzer harness of the setup_sections reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("setup_sections")
