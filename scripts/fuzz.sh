#!/bin/sh
# Builds the libFuzzer harnesses of the readers (tests/fuzz) with clang and runs each for
# FUZZ_SECONDS seconds (default 60), one after the other. Seeds are the test fixtures of each
# reader and the inputs found before (tests/fixtures/fuzz/<reader>). Findings land in
# build-fuzz/findings/<reader>/: add each to tests/fixtures/fuzz/<reader>/ with its code in
# tests/fixtures/fuzz/expected_codes.txt, so that the normal test suite replays it.
#
# The harnesses need clang and its libFuzzer runtime (g++ has no coverage-guided fuzzer); on
# Debian bookworm these are the packages clang and libclang-rt-14-dev (libomp-dev for OpenMP).
set -eu

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_JOBS=${FUZZ_JOBS:-4}
FUZZ_READERS=${FUZZ_READERS:-"grid stack gif station_file grid_list landuse_table multilayer_landuse_table soil_table irrigation_table control_values expression routing_network operation_rule snow_state unsatzon_state preprocessor general_sections groundwater_section surface_routing_state"}
# A reader may allocate the grids of a large model, never gigabytes for a file of a few bytes.
FUZZ_MALLOC_LIMIT_MB=${FUZZ_MALLOC_LIMIT_MB:-512}

missing=""
for package in clang libclang-rt-14-dev libomp-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "installing$missing"
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y $missing; else sudo apt-get install -y $missing; fi
fi

CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLUMO_FUZZ=ON \
  -DFLUMO_TESTS=OFF
targets=""
for reader in $FUZZ_READERS; do targets="$targets fuzz_$reader"; done
cmake --build "$FUZZ_BUILD" -j "$FUZZ_JOBS" --target $targets

# Seed files of each reader, from the fixtures of its tests.
seeds() {
  case "$1" in
    grid) echo tests/fixtures/grids/*.asc tests/fixtures/grids/*.gif tests/fixtures/gif/*.gif ;;
    stack) echo tests/fixtures/grids/*.stk ;;
    gif) echo tests/fixtures/gif/*.gif ;;
    station_file) echo tests/fixtures/meteo/stations_*.txt tests/fixtures/e2e_meteo/stations/*.txt ;;
    grid_list) echo tests/fixtures/meteo/gridlist*.txt ;;
    landuse_table | multilayer_landuse_table) echo tests/fixtures/landuse/*.ctl ;;
    soil_table) echo tests/fixtures/soil/*.ini ;;
    irrigation_table) echo tests/fixtures/irrigation/*.ini ;;
    control_values) echo ;;
    expression) echo ;;
    routing_network) echo tests/fixtures/routing/network.ini tests/fixtures/routing/e2e_routing_section.txt \
      tests/fixtures/fuzz_models/routing_*.ini ;;
    operation_rule) echo ;;
    snow_state) echo ;;
    unsatzon_state) echo ;;
    preprocessor) echo tests/fixtures/setup/*.ini ;;
    general_sections) echo tests/fixtures/setup/*.ini examples/demo/control.ini ;;
    groundwater_section) echo ;;
    surface_routing_state) echo ;;
  esac
}

# The pieces of a run work in a folder of their own, which they make the working directory while
# an input runs: the corpus and the findings are named by absolute paths, so that libFuzzer writes
# them where they belong even when an input stops it there.
case "$FUZZ_BUILD" in
  /*) build_dir=$FUZZ_BUILD ;;
  *) build_dir=$PWD/$FUZZ_BUILD ;;
esac

for reader in $FUZZ_READERS; do
  corpus="$build_dir/corpus/$reader"
  findings="$build_dir/findings/$reader"
  mkdir -p "$corpus" "$findings"
  for seed in $(seeds "$reader") tests/fixtures/fuzz/"$reader"/*; do
    [ -f "$seed" ] && cp "$seed" "$corpus/"
  done
  echo "fuzzing $reader for $FUZZ_SECONDS s"
  # Crash, leak, timeout and out-of-memory inputs are written to the findings folder.
  "$build_dir/tests/fuzz/fuzz_$reader" "$corpus" -max_total_time="$FUZZ_SECONDS" \
    -malloc_limit_mb="$FUZZ_MALLOC_LIMIT_MB" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" || echo "fuzz_$reader stopped with a finding: see $findings"
done
