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

# Another package manager at work (an unattended upgrade, another install) holds these locks, and
# apt-get would stop with "Could not get lock": wait for it, saying which program it is, and give
# up after LOCK_WAIT seconds naming it.
LOCK_WAIT=${PLOT_TOOLS_LOCK_WAIT:-600}
LOCKS=${PLOT_TOOLS_LOCKS:-"/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock"}

# "<pid> <command line>" of a process that has one of the lock files open, or nothing. Without
# root the other users' processes cannot be seen; apt-get's own lock timeout below waits then.
lock_holder() {
  for lock in $LOCKS; do
    fd=$(find /proc/[0-9]*/fd -maxdepth 1 -lname "$lock" 2>/dev/null | head -n 1)
    if [ -n "$fd" ]; then
      pid=${fd#/proc/}
      pid=${pid%%/*}
      echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)(holding $lock)"
      return 0
    fi
  done
  return 1
}

wait_for_package_manager() {
  waited=0
  while holder=$(lock_holder); do
    if [ "$waited" -ge "$LOCK_WAIT" ]; then
      echo "install_plot_tools: another package manager still holds the lock after $LOCK_WAIT s: process $holder;" \
        "let it finish (or end it) and run this again" >&2
      exit 1
    fi
    [ "$waited" -eq 0 ] && echo "waiting for another package manager to finish (up to $LOCK_WAIT s): process $holder"
    sleep 5
    waited=$((waited + 5))
  done
}

# No questions (CI has no terminal); the plots are drawn into files, so the recommended GUI
# toolkit (python3-tk) is left out.
export DEBIAN_FRONTEND=noninteractive
apt_get() {
  wait_for_package_manager
  $as_root apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT" "$@"
}
install() { apt_get install -y -q --no-install-recommends python3-matplotlib; }
# A fresh machine may have no package lists yet: without them the package is not found.
if ! install; then
  apt_get update -q
  install
fi
"$PLOT_PYTHON" -c "import matplotlib"
