#pragma once

#include <cstdio>
#include <string>

// Reads the next whole line of a control file's expanded copy, with its line end. The copy's lines
// hold at most 1 MB (the preprocessor refuses longer ones); a line beyond kMaxControlLineRead
// characters arrives in pieces of that length. False at the end of the file when nothing was read.
constexpr std::size_t kMaxControlLineRead = 2 * 1048576;
bool ReadControlLine(std::FILE* file, std::string& line);
