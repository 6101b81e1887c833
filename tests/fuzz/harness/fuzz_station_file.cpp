// libFuzzer harness of the station_file reader.
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("station_file")
