// Output of the grid store entries by write code.
#include "framework/model_object.h"

// Writing and aggregation by write code come with the output module; until then nothing is written.
void modelobject::WriteGridAtInterval(int /*index*/) {}

void modelobject::UpdateOutputGrids(int /*index*/, int /*region_check*/, int /*aggregate_only*/) {}
