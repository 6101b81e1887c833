// libFuzzer harness of the surface_routing_state reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("surface_routing_state")
