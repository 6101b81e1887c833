// libFuzzer harness of the groundwater_section reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("groundwater_section")
