#!/bin/sh
# Installs what scripts/hydrograph.py needs to draw: matplotlib for the distribution's own python3
# (/usr/bin/python3), from the distribution's packages (Debian: python3-matplotlib). Does nothing
# when it is there already. The plots are the only part of the project that needs it; the program,
# its tests and scripts/water_balance.py need none of it.
set -eu

PLOT_PYTHON=${PLOT_PYTHON:-/usr/bin/python3}

if "$PLOT_PYTHON" -c "import matplotlib" >/dev/null 2>&1; then
  exit 0
fi
echo "installing python3-matplotlib (for $PLOT_PYTHON)"
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
# No questions (CI has no terminal); the plots are drawn into files, so the recommended GUI
# toolkit (python3-tk) is left out.
export DEBIAN_FRONTEND=noninteractive
install() { $as_root apt-get install -y -q --no-install-recommends python3-matplotlib; }
# A fresh machine may have no package lists yet: without them the package is not found.
if ! install; then
  $as_root apt-get update -q
  install
fi
"$PLOT_PYTHON" -c "import matplotlib"
