# Two entry points: `make demo` builds and runs the demo basin, `make test` builds and runs
# every test (once in a normal build, once under AddressSanitizer + UBSan) and compiles every
# source with clang as well (the builds use g++), so that code only one of the two compilers
# accepts fails CI. A compiler warning is an error in both builds and the clang pass.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# build, demo and test-release configure $(BUILD) alike, so that each reuses what another built:
# `make test` after `make demo` compiles the test programs and no object of flumo again (a change
# of the flags would rebuild everything). WERROR=OFF lets a compiler newer than this image's, with
# warnings of its own, still build the demo.
WERROR     ?= ON
CONFIGURE  = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLUMO_WERROR=$(WERROR)

.PHONY: all build demo test test-release test-clang test-asan bench bench-build bench-run fuzz clean

all: build

build:
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# The demo runs in a copy of examples/demo so that its outputs stay out of the source tree.
# Idle OpenMP threads sleep (OMP_WAIT_POLICY=passive): with the runtime's default they spin
# between the loops, and on a busy machine the spinning threads take the cores of the working
# ones (the demo took 2 minutes instead of 8 s at a load of 15 on 8 cores).
# The demo needs the program alone: building the test programs too would take most of the time.
demo:
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target flumo
	rm -rf $(BUILD)/demo && cp -r examples/demo $(BUILD)/demo
	cd $(BUILD)/demo && OMP_WAIT_POLICY=passive ../src/main/flumo control.ini -diagfile:demo_diag.xml

test: test-release test-clang test-asan

test-release:
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Every source through clang without code generation (about a tenth of a build's time).
test-clang:
	CLANG_CHECK_JOBS=$(JOBS) ./scripts/clang_check.sh

# ctest starts the tests that took longest in its last run first (their times stand in
# Testing/Temporary/CTestCostData.txt), so that no long test starts last and runs alone. A first
# sanitizer pass takes the release pass's times, which rank the tests alike.
# The sanitizer build leaves out the tests whose only point is that 1 and 4 threads write the same
# files: the release build checks that, and under the sanitizers they repeat a run that other
# tests make already. The README's examples (whole demo years) and the run failing in June (three
# runs of seven months, whose point is which files stand afterwards) run in the release build alone,
# and so do the tests of the Python tools (Tools.*), which run at most short runs of flumo.
test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFLUMO_SANITIZE=ON -DFLUMO_WERROR=ON \
	  -DFLUMO_TESTS_LEFT_OUT='SameFilesAtOneAndFourThreads|RunFailingInJuneLeavesTheEarlierRunWhole'
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	mkdir -p $(ASAN_BUILD)/Testing/Temporary
	test -f $(ASAN_BUILD)/Testing/Temporary/CTestCostData.txt || \
	  cp $(BUILD)/Testing/Temporary/CTestCostData.txt $(ASAN_BUILD)/Testing/Temporary/ 2>/dev/null || true
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -E 'ReadmeExamples|Tools\.'

# Benchmarks: an optimised build of bench/ (Google Benchmark); never part of `make test`.
# `make bench` measures the OpenMP runtime's own wait policy, as a run on a machine of its own has
# it (on a machine shared with other work, set OMP_WAIT_POLICY=passive in the environment);
# `make bench-run` times whole runs of flumo with idle threads sleeping, as `make demo` runs.
BENCH_THREADS ?= 1 2 4 8

bench-build:
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLUMO_TESTS=OFF -DFLUMO_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target flumo_bench flumo

bench: bench-build
	./build-bench/bench/flumo_bench

# Whole runs of flumo at BENCH_THREADS threads: the generated 1000 x 1000 interpolation basin
# (bench/whole_run_bench.sh), then the whole-chain basin (bench/whole_chain_bench.py: the demo's
# sections on 500 x 500 cells, 40 daily steps) with medians of BENCH_REPEATS runs, whether every
# run wrote the same files, and a perf profile of a one-thread run: the share outside parallel
# regions and the share of each submodel. BENCH_BEFORE=path/to/flumo times the code before a
# change side by side with this one (build it in a worktree of its own); BENCH_CHAIN_ONLY=1 skips
# the interpolation basin; BENCH_WAIT_POLICY=passive|active sets what idle OpenMP threads do in the
# whole-chain runs (default: the runtime's own, spin briefly then sleep); BENCH_CAPACITY=1 runs
# as many one-thread runs at once as the largest thread count, one per core, and prints what share
# of the bound they set each program reached (on a virtual machine cores slow down when all work);
# BENCH_REGIONS=N adds one run of each program at N threads with the region timer (bench/omp_regions),
# which splits the threads' time into work, the serial part, barrier waits and wake-ups per region.
# Last the whole-chain basin of real soils (whole_chain_bench.py --real-soils: Carsel-Parrish soils in
# 14 layers, soil method 3, a year with a wet winter, 40 x 40 cells), where the soil column's
# iteration is the weak part, with the column-steps each program left unconverged; BENCH_REAL_SOILS=
# (empty) skips it, BENCH_REAL_SOILS_ONLY=1 runs it alone.
# Example: make bench-run BENCH_BEFORE=../before/build-bench/src/main/flumo
BENCH_REPEATS ?= 3
BENCH_BEFORE ?=
BENCH_CHAIN_ONLY ?=
BENCH_WAIT_POLICY ?= default
BENCH_CAPACITY ?=
BENCH_REGIONS ?=
BENCH_REAL_SOILS ?= 1
BENCH_REAL_SOILS_ONLY ?=
bench-run: bench-build
	$(if $(BENCH_CHAIN_ONLY)$(BENCH_REAL_SOILS_ONLY),,OMP_WAIT_POLICY=passive bench/whole_run_bench.sh build-bench/src/main/flumo $(BENCH_THREADS))
	$(if $(BENCH_REAL_SOILS_ONLY),,python3 bench/whole_chain_bench.py build-bench/src/main/flumo --threads $(BENCH_THREADS) \
	  --repeats $(BENCH_REPEATS) --wait-policy $(BENCH_WAIT_POLICY) $(if $(BENCH_BEFORE),--before $(BENCH_BEFORE)) \
	  $(if $(BENCH_CAPACITY),--capacity) $(if $(BENCH_REGIONS),--regions $(BENCH_REGIONS)))
	$(if $(BENCH_REAL_SOILS)$(BENCH_REAL_SOILS_ONLY),python3 bench/whole_chain_bench.py build-bench/src/main/flumo \
	  --real-soils --threads $(BENCH_THREADS) --repeats $(BENCH_REPEATS) --wait-policy $(BENCH_WAIT_POLICY) \
	  $(if $(BENCH_BEFORE),--before $(BENCH_BEFORE)))

# Fuzzing of the readers with clang's libFuzzer (installs clang when missing), FUZZ_SECONDS per
# reader; never part of `make test`, which replays the inputs found (tests/fixtures/fuzz).
# FUZZ_PARALLEL harnesses run at a time.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) ./scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz
