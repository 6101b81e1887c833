#pragma once

#include "framework/signal_control.h"

// Ignores SIGINT while a meteorological input file is read; restores the disposition in force
// before on leaving, also when the read fails. Never held around modelobject::ReadGrid, which
// ignores SIGINT itself (nested, the inner restore would leave SIGINT ignored).
class CtrlCIgnored {
 public:
  CtrlCIgnored() { IgnoreCtrlC(); }
  ~CtrlCIgnored() { RestoreCtrlC(); }
  CtrlCIgnored(const CtrlCIgnored&) = delete;
  CtrlCIgnored& operator=(const CtrlCIgnored&) = delete;
};
