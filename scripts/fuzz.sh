#!/bin/sh
# Builds the libFuzzer harnesses of the readers (tests/fuzz) with clang and runs each for
# FUZZ_SECONDS seconds (default 60), FUZZ_PARALLEL of them at a time (default 1). Seeds are the
# test fixtures of each reader, the demo's own sections for the harnesses that run the demo, and
# the inputs found before (tests/fixtures/fuzz/<reader>). Findings land in
# build-fuzz/findings/<reader>/: add each to tests/fixtures/fuzz/<reader>/ with its code in
# tests/fixtures/fuzz/expected_codes.txt, so that the normal test suite replays it.
#
# The harnesses need clang and its libFuzzer runtime (g++ has no coverage-guided fuzzer); on
# Debian bookworm these are the packages clang and libclang-rt-14-dev (libomp-dev for OpenMP).
set -eu

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_JOBS=${FUZZ_JOBS:-4}
FUZZ_PARALLEL=${FUZZ_PARALLEL:-1}
FUZZ_READERS=${FUZZ_READERS:-"grid zone_grid_header stack gif station_file grid_list landuse_table multilayer_landuse_table soil_table irrigation_table control_values expression expression_results routing_network operation_rule snow_state unsatzon_state preprocessor general_sections groundwater_section surface_routing_state meteo_sections setup_sections soil_sections surface_sections routing_sections external_gw_table"}
# A reader may allocate the grids of a large model, never gigabytes for a file of a few bytes.
FUZZ_MALLOC_LIMIT_MB=${FUZZ_MALLOC_LIMIT_MB:-512}
# Seconds an input may take; a run of the demo takes seconds under the sanitizers on a busy machine.
FUZZ_TIMEOUT=${FUZZ_TIMEOUT:-10}
FUZZ_DEMO_TIMEOUT=${FUZZ_DEMO_TIMEOUT:-120}

missing=""
for package in clang libclang-rt-14-dev libomp-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "installing$missing"
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y $missing; else sudo apt-get install -y $missing; fi
fi

# -O1 with line tables: the harnesses run nearly as fast as at -O2, and the build takes half the time.
launcher=""
if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"; fi
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLUMO_FUZZ=ON \
  -DFLUMO_TESTS=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" $launcher
targets=""
for reader in $FUZZ_READERS; do targets="$targets fuzz_$reader"; done
cmake --build "$FUZZ_BUILD" -j "$FUZZ_JOBS" --target $targets

# Seed files of each reader, from the fixtures of its tests.
seeds() {
  case "$1" in
    grid) echo tests/fixtures/grids/*.asc tests/fixtures/grids/*.gif tests/fixtures/gif/*.gif ;;
    zone_grid_header) echo tests/fixtures/grids/*.asc tests/fixtures/domain/grids/*.asc examples/demo/grids/zones.asc ;;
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
    *) echo ;;
  esac
}

# The sections of a control file that a demo-run harness replaces, by name.
demo_sections() {
  case "$1" in
    meteo_sections) echo temperature precipitation air_humidity wind_speed sunshine_duration RegionalSuperposition \
      precipitation_correction radiation_correction ;;
    setup_sections) echo variable_grids SpinUp region_transition_distance substance_transport ExternalCoupling \
      soil_surface_groundwater_substeps ;;
    soil_sections) echo unsatzon_model unsatzon_tuning groundwater_flow ;;
    surface_sections) echo snow_model evapotranspiration interception_model irrigation SiltingUpModel ;;
    routing_sections) echo SurfaceRoutingModel lake_model ;;
  esac
}

# Prints section [$2] of control file $1 (up to the next section).
section_of() {
  awk -v head="[$2]" 'index($0, "[") == 1 { inside = index($0, head) == 1 } inside' "$1"
}

# Seeds made from the demo and the fixtures: for a demo-run harness the demo's own sections of the
# group (the demo as it is) and each section of the group from every fixture that has it; for the
# groundwater table the demo's elevation less 1.5 m, and the tables of the coupling fixtures.
made_seeds() {
  reader=$1
  corpus=$2
  sections=$(demo_sections "$reader")
  if [ -n "$sections" ]; then
    for name in $sections; do section_of examples/demo/control.ini "$name"; done > "$corpus/demo.ini"
    n=0
    for name in $sections; do
      for fixture in $(grep -rl "^\[$name\]" tests/fixtures --include='*.ini' --include='*.txt' | sort); do
        n=$((n + 1))
        section_of "$fixture" "$name" > "$corpus/fixture_${name}_$n.ini"
      done
    done
  fi
  if [ "$reader" = external_gw_table ]; then
    awk 'NR <= 6 { print; next } { for (i = 1; i <= NF; ++i) $i = ($i == -9999 ? $i : $i - 1.5); print }' \
      examples/demo/grids/dem.asc > "$corpus/demo_less_1.5m.asc"
  fi
}

# The pieces of a run work in a folder of their own, which they make the working directory while
# an input runs: the corpus and the findings are named by absolute paths, so that libFuzzer writes
# them where they belong even when an input stops it there.
case "$FUZZ_BUILD" in
  /*) build_dir=$FUZZ_BUILD ;;
  *) build_dir=$PWD/$FUZZ_BUILD ;;
esac

fuzz_one() {
  reader=$1
  corpus="$build_dir/corpus/$reader"
  findings="$build_dir/findings/$reader"
  mkdir -p "$corpus" "$findings"
  for seed in $(seeds "$reader") tests/fixtures/fuzz/"$reader"/*; do
    [ -f "$seed" ] && cp "$seed" "$corpus/"
  done
  made_seeds "$reader" "$corpus"
  timeout=$FUZZ_TIMEOUT
  if [ -n "$(demo_sections "$reader")" ] || [ "$reader" = external_gw_table ]; then timeout=$FUZZ_DEMO_TIMEOUT; fi
  echo "fuzzing $reader for $FUZZ_SECONDS s (log: $build_dir/fuzz_$reader.log)"
  # Crash, leak, timeout and out-of-memory inputs are written to the findings folder. One OpenMP
  # thread: the runs of the demo stay as fast on a busy machine, and FUZZ_PARALLEL sets the cores.
  OMP_NUM_THREADS=1 "$build_dir/tests/fuzz/fuzz_$reader" "$corpus" -max_total_time="$FUZZ_SECONDS" \
    -malloc_limit_mb="$FUZZ_MALLOC_LIMIT_MB" -rss_limit_mb=2048 -timeout="$timeout" -print_final_stats=1 \
    -close_fd_mask=1 -artifact_prefix="$findings/" > "$build_dir/fuzz_$reader.log" 2>&1 ||
    echo "fuzz_$reader stopped with a finding: see $findings"
  grep -E "^(stat::number_of_executed_units|stat::new_units_added)" "$build_dir/fuzz_$reader.log" |
    sed "s/^/$reader: /"
}

running=0
for reader in $FUZZ_READERS; do
  fuzz_one "$reader" &
  running=$((running + 1))
  if [ "$running" -ge "$FUZZ_PARALLEL" ]; then
    wait
    running=0
  fi
done
wait
