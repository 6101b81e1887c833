#pragma once

// Arming and holding back of the Ctrl-C handler. The program entry registers its SIGINT handler
// at its start; file readers and writers hold SIGINT back while they work (IgnoreCtrlC) and then
// call RestoreCtrlC (readers: what was in force before) or ArmCtrlC (writers, and every menu
// choice that lets a run go on). A SIGINT that comes while it is held back is not lost: it is
// raised again as soon as the reader or writer has put the handler back.
using SignalHandler = void (*)(int);

void RegisterCtrlCHandler(SignalHandler handler);
// Installs the registered handler (without one: what was in force before IgnoreCtrlC).
void ArmCtrlC();
void RestoreCtrlC();
void IgnoreCtrlC();
