// libFuzzer harness of the stack reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("stack")
