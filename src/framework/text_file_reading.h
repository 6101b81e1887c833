#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Reading text files character-wise, without fixed buffers: control files, tables, lists.

// Reads one whitespace-delimited word, keeping at most max_chars characters of it (the rest of
// the word is consumed). False when the file ends before a word begins.
bool ReadWord(std::FILE* file, std::string& word, std::size_t max_chars = std::string::npos);

// Skips the rest of the current line including its line break; keeps at most max_chars of it in
// rest when rest is given.
void SkipRestOfLine(std::FILE* file, std::string* rest = nullptr, std::size_t max_chars = std::string::npos);

// Reads one line without its line break, keeping at most max_chars characters of it. False at
// the end of the file when nothing was read.
bool ReadLine(std::FILE* file, std::string& line, std::size_t max_chars = std::string::npos);

// At the start of a file: passes over a UTF-8 byte-order mark (an editor's choice), as the
// control file's reader does, and tells whether there was one; otherwise the file stays where it
// was. Station files, regression files, grid lists and time-series tables begin so.
bool SkipByteOrderMark(std::FILE* file);
