#pragma once

// The integer code that f throws, 0 when it returns.
template <typename F>
int CodeOf(F&& f) {
  try {
    f();
  } catch (int code) {
    return code;
  }
  return 0;
}
