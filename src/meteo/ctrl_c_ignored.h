#pragma once

#include "framework/signal_control.h"

// Holds SIGINT back while a meteorological input file is read; restores the disposition in force
// before on leaving, also when the read fails, and a Ctrl-C that came meanwhile then reaches it.
class CtrlCIgnored {
 public:
  CtrlCIgnored() { IgnoreCtrlC(); }
  ~CtrlCIgnored() { RestoreCtrlC(); }
  CtrlCIgnored(const CtrlCIgnored&) = delete;
  CtrlCIgnored& operator=(const CtrlCIgnored&) = delete;
};
