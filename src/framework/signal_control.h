#pragma once

// Arming and disarming of the Ctrl-C handler. The program entry registers its SIGINT handler
// once; file readers and writers ignore SIGINT while they work and then call RestoreCtrlC
// (readers: default action) or ArmCtrlC (writers, and every menu choice that lets a run go on).
using SignalHandler = void (*)(int);

void RegisterCtrlCHandler(SignalHandler handler);
void ArmCtrlC();
void RestoreCtrlC();
void IgnoreCtrlC();
