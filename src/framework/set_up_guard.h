#pragma once

// Runs the own set-up of a component whose constructor reports failures through an out-code: a
// thrown integer code is stored there, any other exception as 103.
template <typename SetUp>
void GuardSetUp(int& out_code, SetUp&& set_up) {
  try {
    set_up();
  } catch (int code) {
    out_code = code;
  } catch (...) {
    out_code = 103;
  }
}
