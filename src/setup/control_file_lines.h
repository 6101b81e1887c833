#pragma once

#include <cstdio>
#include <string>

// Reads the next line of a control file as a line buffer of 1200 characters does: at most 1199
// characters, with the line end kept when it fits; the rest of a longer line is read by the next
// call. False at the end of the file when nothing was read.
bool ReadControlLine(std::FILE* file, std::string& line);
