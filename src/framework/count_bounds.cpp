#include "framework/count_bounds.h"

#include <cctype>
#include <climits>

#include "framework/diagnostics_log.h"
#include "framework/input_places.h"
#include "framework/model_object.h"
#include "framework/value_range.h"

int ReadBoundedCount(modelobject& object, std::FILE* file, int* count, const std::string& item,
                     const CountBound& bound, std::string* rest, int code) {
  const long start = file ? std::ftell(file) : -1;
  long value = 0;
  // SkipRestOfLine runs inside ReadValue: the check below goes back to the count's own line.
  const int n = object.ReadValue(file, "%ld", &value, item, rest);
  RefuseCountAbove(object, file, start, value, item, bound, code);
  *count = value < INT_MIN ? INT_MIN : static_cast<int>(value);
  return n;
}

int ReadCountOfRow(modelobject& object, std::FILE* file, int* count, const std::string& item, std::string_view section,
                   std::string_view name, std::string* rest, int code) {
  const ValueRange& row = ValueRangeOf(section, name);
  const std::string why(row.why);
  const long start = file ? std::ftell(file) : -1;
  const int n =
      ReadBoundedCount(object, file, count, item, CountBound{static_cast<long>(row.highest), why.c_str()}, rest, code);
  object.JudgeControlRow(file, start, *count, row, section, 0, code);
  return n;
}

void RefuseCountAbove(modelobject& object, std::FILE* file, long start, long count, const std::string& item,
                      const CountBound& bound, int code) {
  if (count <= bound.most) return;
  std::string place;
  if (file && start >= 0 && std::fseek(file, start, SEEK_SET) == 0) {
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
    }
    if (c != EOF) std::ungetc(c, file);
    place = ControlFilePlace(file, object.ControlFilePath());
  }
  *object.logger << "FATAL: error in control file, " << item << " is " << count << ", above its bound of "
                 << bound.most << " (" << bound.why << ")"
                 << (place.empty() ? std::string() : "; at " + place) << "[end-entry]";
  throw code;
}
