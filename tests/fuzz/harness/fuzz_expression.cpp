// libFuzzer harness of the expression parser (one expression per line).
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("expression")
