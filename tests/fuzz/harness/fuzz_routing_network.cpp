// libFuzzer harness of the routing_network reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("routing_network")
