#pragma once

// The whole program: banner, one run per control file, exit code.
int FlumoMain(int argc, char** argv);
