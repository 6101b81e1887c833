#pragma once

#include <string>
#include <vector>

// Key readers of the special output's file blocks. A block text holds items of a key, "=", a value
// and ";": the value runs from the first '=' after the key to the first ';' after that '=' (or to
// the end of the text). A missing key or '=' raises std::out_of_range; a value that is not a
// number raises std::invalid_argument. The messages name the key.

// First occurrence of key; the value must begin with an integer.
int ReadKeyInt(const std::string& text, const std::string& key);
// First occurrence of key; the first blank-separated word of the value (empty when there is none).
std::string ReadKeyText(const std::string& text, const std::string& key);
// Last occurrence of key; the value split at blanks, tabs, line ends, ';' and ','. A missing key
// gives an empty list.
std::vector<double> ReadKeyRealList(const std::string& text, const std::string& key);
std::vector<int> ReadKeyIntList(const std::string& text, const std::string& key);
// Takes the text after the first "{" up to and including the next "}" off text and returns it;
// text keeps what follows that "}". std::out_of_range when text holds no "{", or no "}" after it.
std::string CutBraceBlock(std::string& text);
