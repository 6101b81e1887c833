// libFuzzer harness of the gif reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("gif")
