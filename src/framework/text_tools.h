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

// The decimal-comma rule: true when the text right after a number is a comma and a digit ("2,5"
// read as 2 would take ",5" for a comment).
bool DecimalCommaFollows(const char* after_number);

// Offset in line of the comma of the first word (words part at blanks and at "=", as in
// "key=2,5") that is a number with a decimal comma; std::string::npos when there is none.
std::size_t DecimalCommaIn(const std::string& line);
