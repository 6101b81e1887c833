#!/bin/sh
# Compiles every source of src/ with clang (syntax and semantics, no code), warnings as errors:
# the release and sanitizer builds use g++, and clang refuses some code g++ accepts (an OpenMP
# reduction on a variable that is not shared in the loop's context stopped the fuzz build once).
# CLANG_CHECK_JOBS files at a time (default 2). Exits non-zero on the first failing file.
set -eu
cd "$(dirname "$0")/.."
CLANG_CXX=${CLANG_CXX:-clang++}
CLANG_CHECK_JOBS=${CLANG_CHECK_JOBS:-2}
if ! command -v "$CLANG_CXX" >/dev/null 2>&1; then
  echo "clang_check: $CLANG_CXX not found (Debian: apt-get install clang libomp-dev)" >&2
  exit 1
fi
find src -name '*.cpp' | sort |
  xargs -P "$CLANG_CHECK_JOBS" -n 8 "$CLANG_CXX" -fsyntax-only -std=c++20 -fopenmp -Isrc -Wall -Wextra -Werror
echo "clang_check: every source of src/ compiles with $CLANG_CXX"
