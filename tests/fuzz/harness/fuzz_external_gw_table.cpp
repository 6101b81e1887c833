// libFuzzer harness of the external_gw_table reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("external_gw_table")
