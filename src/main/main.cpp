#include "main/program_entry.h"

int main(int argc, char** argv) { return ShellExitStatus(FlumoMain(argc, argv)); }
