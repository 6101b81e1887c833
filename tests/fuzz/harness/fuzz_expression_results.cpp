// libFuzzer harness of the results silting-up takes from its expressions (one expression per line,
// judged as the cell loop judges them; a broken promise of the checks aborts).
#include "fuzz_harness.h"

FLUMO_FUZZ_READER("expression_results")
