#pragma once

// Named points where the program can be held for an end-to-end test, so that the test sends a
// signal or starts a second run at a known moment instead of after a sleep. Inert unless both
// environment variables are set:
//   FLUMO_TEST_HOOK_PAUSE_AT=<point>   the point, one of the names below
//   FLUMO_TEST_HOOK_PAUSE_FILE=<path>  on reaching the point the first time the program creates
//                                      "<path>.held" and waits until <path> exists
// Points: "output-folder" (before the run takes its output folder), "output-folder-taken" (right
// after), "grid-read" (inside the first grid read, SIGINT held back), "set-up-end" (before the
// set-up's last check), "step" (inside the first time step, before its work), "new-month" (the
// first step of the second simulated month, once the rows of the first are written) and
// "sub-folder" (the first output into a sub-folder of the output folder, after the look at its path
// and before its open).
class TestPausePoint {
 public:
  static void Reach(const char* point);
};
