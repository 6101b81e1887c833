#pragma once

#include <cstdio>
#include <string>

class GridStore;

// Where in the user's input a reader stands, and why a file could not be opened: texts that
// messages add so that they point at the cause.

// Where the control file at path stands: "line N of <the user's control file>: \"<text of the
// line>\"" (the user's line and file for the preprocessed copy), or "the end of <file>" at its
// end; empty without a file. Keeps the file's position.
std::string ControlFilePlace(std::FILE* file, const std::string& path);

// The text of a code in a subbasin list of the control file that is no zone of the zone grid
// "zonegrid_soilmodel" of store: the code, the grid's file, the section and the line of the
// control file that names it (the one read last from file).
std::string MissingSubbasinText(int code, const GridStore* store, const std::string& section, std::FILE* file,
                                const std::string& path);

// A list of subbasin codes is read across line ends until its largest code. When the code read
// last (ending at the file's position) lies on a later line than the list's first code (ending at
// first_code_end) and is wrong, the list did not end with the largest code and the line after it
// was taken for more codes: returns that text, naming the list's line, its last good code and the
// largest code, for the message to give instead of blaming the line after. Empty otherwise. Keeps
// the file's position.
std::string CodeListEndText(std::FILE* file, long first_code_end, int last_good_code, int largest_code,
                            const std::string& section, const std::string& path);

// Why path could not be opened, to follow its name in a message: " (<reason>)", and for a relative
// name that relative names are taken from the working folder, with the whole path tried.
// error_number is errno right after the failed open.
std::string OpenFailureReason(const std::string& path, int error_number);
