// libFuzzer harness of the operation_rule reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("operation_rule")
