#pragma once

#include <string>

// Why a text file of numbers (a station file, an observed discharge) may not read as one: what its
// first bytes show of its encoding, line ends, separators and decimal marks. A reader that finds
// no number where it expects one adds this to its FATAL entry, so that the entry names the cause
// rather than only the line it stopped at. Empty when nothing stands out (or the file cannot be
// read); otherwise sentences that begin with a blank.
std::string TextLayoutHint(const std::string& path);
