#include "subsurface/subbasin_parameters.h"

const char* const kSubbasinBlockHelp =
    "\npossible error by using the same parameters\nfor groups of subbasins:\nat least the first AND the last "
    "subbasin code have\nto be specified with all their parameters like this:\n(if the smallest code is 1 and the "
    "largest code is 8)\n1\t8\n3\t3\n8\t8\n14\t14\n0.4\t0.4\n0.01\t0.01\n0.1\t0.1\n..\t..\nThen, to all "
    "subcatchments with zone-codes ranging from 1 to 7 the \nparameters of subbasin 1 will be assigned!";

std::vector<int> MarkListedSubbasins(const std::vector<int>& zone_codes, const std::vector<int>& listed,
                                     const std::vector<int>& code_map) {
  const int n = static_cast<int>(zone_codes.size()) - 1;
  std::vector<int> marks(zone_codes.size(), 0);
  int previous = 0;  // index of the previous listed code
  for (std::size_t j = 0; j < listed.size(); ++j) {
    const int code = listed[j];
    const int index = code_map[static_cast<std::size_t>(code)];
    if (index < 1 || index > n) continue;
    if (j == 0 && n >= 1 && code != zone_codes[1]) {
      // The first column serves every subbasin up to the second listed code.
      marks[1] = code;
      for (int i = 2; i <= index; ++i) marks[i] = kCopyMark;
    } else {
      for (int i = previous + 1; i < index; ++i) marks[i] = kCopyMark;
      marks[index] = code;
    }
    previous = index;
  }
  return marks;
}

double StorageConstantMinutes(double hours) { return hours >= 0.001 ? hours * 60 : 0.06; }

double RecessionReciprocal(double value) { return value >= 0 ? 1 / value : 0; }
