// libFuzzer harness of the preprocessor reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("preprocessor")
