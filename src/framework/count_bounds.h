#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class modelobject;

// The most of something a real run needs, and why: a count above it is a mistake (a unit or a
// digit too many) that would otherwise fill memory or disk or keep a step running for hours.
struct CountBound {
  long most;
  const char* why;
};

// Reads a count from a control file with modelobject::ReadValue's rules (code 17 when no whole
// number stands there; as a long, so that a count beyond an int is refused rather than wrapped)
// and refuses one above bound.most with code (a table reader's own code, 17 elsewhere). Lower
// limits stay with the caller (0 often means "none").
int ReadBoundedCount(modelobject& object, std::FILE* file, int* count, const std::string& item,
                     const CountBound& bound, std::string* rest = nullptr, int code = 17);

// ReadBoundedCount bounded by the row name of section in the table of units and ranges (its
// highest and its why); the count is then judged by the row. Lower limits stay with the caller,
// whose messages name them: a count's row holds no lowest.
int ReadCountOfRow(modelobject& object, std::FILE* file, int* count, const std::string& item, std::string_view section,
                   std::string_view name, std::string* rest = nullptr, int code = 17);

// Throws code when count is above bound.most, after a FATAL entry naming the item (with its
// section), the user's line of the count (the first line with text at or after the file offset
// start, taken before the count was read), the count and the bound with its reason.
void RefuseCountAbove(modelobject& object, std::FILE* file, long start, long count, const std::string& item,
                      const CountBound& bound, int code = 17);
