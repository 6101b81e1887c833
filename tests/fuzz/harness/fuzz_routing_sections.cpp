// libFuzzer harness of the routing_sections reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("routing_sections")
