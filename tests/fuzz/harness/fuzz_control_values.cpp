// libFuzzer harness of the control_values reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("control_values")
