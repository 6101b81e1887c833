#pragma once

#include <string>

// Reading the items of a parameter-table block entry: "key = value;" pairs between "{" and "}".

// Finds the first item of key in text: the key as a whole word (the character before it is no
// letter, digit, '_', '-', '*' or '.') followed by optional blanks and "=". value receives the text
// after the "=" up to the next ";", or to the end of the text without one. False when absent.
bool FindEntryKey(const std::string& text, const std::string& key, std::string& value);

// The number at the start of value after blanks; 0 when there is none.
double EntryNumber(const std::string& value);

// The integer at the start of value after blanks (a fraction is cut off); 0 when there is none.
int EntryInteger(const std::string& value);

// Reads whitespace-separated numbers of value into values[1..count], stopping at the first text
// that is no number. Returns the number of values read.
int EntryNumbers(const std::string& value, double* values, int count);

// Reads an integer from the start of token after blanks into result; false when token does not
// begin with one.
bool LeadingInteger(const std::string& token, int& result);
