#pragma once

// The whole program: banner, one run per control file, exit code.
int FlumoMain(int argc, char** argv);

// The exit status the shell sees for a code: an exit status holds 8 bits, so a code from 0 to 255
// is its own status, and every other code (the codes above 255) gives kStatusOfWideCodes, which no
// code of the program uses, instead of the code modulo 256 (403 would be 147, 128 + 19 as after a
// signal; 1280 would be 0, success). The code itself stands in the last FATAL entry.
constexpr int kStatusOfWideCodes = 255;
constexpr int ShellExitStatus(int code) { return code >= 0 && code <= 255 ? code : kStatusOfWideCodes; }
