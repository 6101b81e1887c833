#pragma once

#include <string>
#include <vector>

// Appends the tokens of line split at any of the delimiters; a double-quoted token (quotes not a
// delimiter) runs to the next unescaped quote and keeps its quotes. With keep_empty_last a line
// ending in a delimiter (or empty) adds an empty last token. Returns the size of the list.
int Tokenize(const std::string& line, const std::string& delimiters, std::vector<std::string>& tokens,
             bool keep_empty_last);

// Offset of the first occurrence of pattern in text, 0 when absent.
int strpos(const std::string& text, const std::string& pattern);

// Keeps characters start..start+length (inclusive) when both are 0 or more.
std::string& substr_inplace(std::string& text, int start, int length);
