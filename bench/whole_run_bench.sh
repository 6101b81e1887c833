#!/bin/bash
# Whole-run benchmark: times flumo on the generated benchmark basin at several thread counts and
# reports cell-steps per second (active cells x steps x interpolated variables / wall time), the
# speed-up over the first thread count, the parallel efficiency, and the serial share estimated
# from the speed-up (Karp-Flatt: the share of the one-thread run that did not get faster).
#
# usage: bench/whole_run_bench.sh [FLUMO] [THREADS...]
#   FLUMO    the program (default build-bench/src/main/flumo)
#   THREADS  thread counts (default 1 2 4 8); the first is the reference of the speed-up
# environment: BENCH_DIR (default build-bench/whole_run), BENCH_SIZE (cells per side, 1000),
#   BENCH_DAYS (daily steps, 365)
# Idle OpenMP threads sleep (OMP_WAIT_POLICY=passive): on a shared machine spinning threads take
# cores from everyone else and make the figures worse, not better.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
flumo=$(realpath "${1:-build-bench/src/main/flumo}")
shift || true
threads=("$@")
[ ${#threads[@]} -eq 0 ] && threads=(1 2 4 8)
size=${BENCH_SIZE:-1000}
days=${BENCH_DAYS:-365}
dir=${BENCH_DIR:-build-bench/whole_run}/basin_${size}_${days}

if [ ! -f "$dir/basin.txt" ]; then
  echo "generating the ${size} x ${size} basin with ${days} days in $dir"
  python3 "$here/make_bench_basin.py" "$dir" "$size" "$days"
fi
cells=$(awk '/active_cells/ {print $2}' "$dir/basin.txt")
variables=$(awk '/variables/ {print $2}' "$dir/basin.txt")
echo "basin: $size x $size cells, $cells active, $days steps, $variables interpolated variables"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf "%8s %10s %10s %10s %14s %9s %11s %13s\n" threads wall_s user_s sys_s cell_steps/s speed_up efficiency serial_share
reference=""
for t in "${threads[@]}"; do
  rm -rf "$dir/output" && mkdir -p "$dir/output/grids"
  (cd "$dir" && OMP_NUM_THREADS=$t OMP_WAIT_POLICY=passive /usr/bin/time -f "%e %U %S" -o time.txt \
     "$flumo" control.ini -diagfile:bench_diag.xml > console.txt 2>&1) || { echo "flumo failed at $t threads"; exit 1; }
  read -r wall user sys < "$dir/time.txt"
  [ -z "$reference" ] && reference=$wall && reference_threads=$t
  awk -v t="$t" -v w="$wall" -v u="$user" -v s="$sys" -v c="$cells" -v d="$days" -v v="$variables" \
      -v r="$reference" -v rt="$reference_threads" 'BEGIN {
    speed = r / w; p = t / rt; eff = speed / p;
    serial = p > 1 ? (1 / speed - 1 / p) / (1 - 1 / p) : 0;
    printf "%8d %10.1f %10.1f %10.1f %14.3g %9.2f %10.0f%% %12.0f%%\n", t, w, u, s, c * d * v / w, speed, 100 * eff,
           100 * serial }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
