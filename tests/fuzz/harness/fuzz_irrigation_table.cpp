// libFuzzer harness of the irrigation_table reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("irrigation_table")
