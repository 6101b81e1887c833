#!/usr/bin/env python3
"""Whole-chain benchmark: times flumo on the whole-chain basin (make_whole_chain_basin.py: the demo's
sections on 500 x 500 cells, 40 daily steps) at several thread counts, optionally side by side with a
second program (the code before a change), and profiles one run of each program with perf.

usage: whole_chain_bench.py FLUMO [--before FLUMO_BEFORE] [--threads 1 2 4 8] [--repeats 3]
                            [--size 500] [--days 40] [--dir build-bench/whole_chain]
                            [--profile-threads 1] [--no-profile] [--profile-only]
                            [--wait-policy default|passive|active] [--capacity] [--real-soils]
                            [--regions THREADS] [--regions-library LIB]

--real-soils times the basin of real soils instead (make_whole_chain_basin.py --real-soils: four
two-horizon soils of Carsel-Parrish classes in 14 layers, soil method 3, a year from 1 September with
a wet winter; default 40 x 40 cells and 365 days), where the soil column's iteration is the weak
part; the table then gives for each program the column-steps whose iteration did not converge (from
the WARNINGs of its last run).

The runs go in REPEATS rounds, each round every thread count and program in turn, and the table
holds the medians:
wall, user and system seconds, cell-steps per second (active cells x steps / wall), the speed-up over
the program's own run at the first thread count and the parallel efficiency (and below the table the
efficiency against the fastest run at the first thread count, a lower bound); with --before, the
speed-up of FLUMO over FLUMO_BEFORE at each thread count. Every run's output folder is hashed: the
script says whether all runs of each program (every thread count) wrote identical files, names the
files that differ, and names the files in which the two programs differ.

The profile (perf record -e cpu-clock with DWARF call chains, one run per program at
--profile-threads) gives
  - the serial share: samples of the master thread with no OpenMP region (GOMP_parallel*) on their
    call chain, over all samples of a one-thread run (at more threads: the serial seconds over the
    wall of the profiled run);
  - the share of each source folder (submodel library) and of the top classes: a sample counts for
    the first function on its call chain, from the leaf, that is defined in src/ (class methods by
    their class, free functions by their file); library and kernel frames count for their caller.
Samples whose chain was cut short (no main) are reported as "chain cut"; they are few.

--wait-policy chooses what idle OpenMP threads do between and inside the parallel loops: "default"
(the runtime's own: spin a short while, then sleep; what a run on a machine of its own does),
"passive" (sleep at once, as `make demo` runs: on a shared machine spinning threads take cores
from everyone else, but every wake-up costs) or "active". The load average before and after is
printed: compare only runs made at similar load, and spinning policies only on a quiet machine.

--capacity measures what the machine gives at the largest thread count N: after the timed rounds, N
one-thread runs of FLUMO at once, each pinned to a core of its own. Their walls against the
one-thread median give each core's speed with every core busy, and their sum the capacity C (N on a
machine whose cores keep their speed under load). A run at N threads cannot be faster than the
one-thread wall over C, so the script prints beside the parallel efficiency (one-thread wall over N
times the wall at N threads) the share of that bound the run reached (one-thread wall over C times
the wall at N threads). On a virtual machine some cores slow down when all are busy (host
contention, shared caches, clock): there the capacity, not the core count, bounds the efficiency.

--regions THREADS runs each program once more at THREADS threads with the region timer preloaded
(bench/omp_regions: a library that wraps the GNU OpenMP runtime's region entry and barriers; built
by `make bench-build`, found beside FLUMO's build, which times the program before as well, or
named by --regions-library) and splits the
threads' time, threads x wall, into the serial part (the master thread outside every region, the
others idle), the work inside regions (their CPU time), the waits in barriers and at the end of
loops, and the rest: waking up at a region's entry and waiting at its join. It lists the regions
that lose the most, by name (addr2line). This says what the code leaves on the table at that many
threads; --capacity says what the machine does.
"""
import argparse
import collections
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
source = os.path.join(here, "..", "src")


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def basin(args):
    kind = "real_soils" if args.real_soils else "basin"
    folder = os.path.join(args.dir, "%s_%d_%d" % (kind, args.size, args.days))
    if not os.path.exists(os.path.join(folder, "basin.txt")):
        print("generating the %d x %d whole-chain %s with %d days in %s" % (
            args.size, args.size, "basin of real soils" if args.real_soils else "basin", args.days, folder))
        subprocess.run([sys.executable, os.path.join(here, "make_whole_chain_basin.py"), folder, str(args.size),
                        str(args.days)] + (["--real-soils"] if args.real_soils else []), check=True)
    info = {}
    with open(os.path.join(folder, "basin.txt")) as f:
        for line in f:
            key, value = line.split()
            info[key] = int(value)
    return folder, info


def run_directory(folder, tag):
    # A copy of the basin's inputs per program: the outputs of one never meet the other's.
    run = os.path.join(os.path.dirname(folder), "run_" + ("real_soils_" if "real_soils_" in folder else "") + tag)
    if not os.path.exists(os.path.join(run, "control.ini")) or \
            os.path.getmtime(os.path.join(run, "control.ini")) < os.path.getmtime(os.path.join(folder, "control.ini")):
        shutil.rmtree(run, ignore_errors=True)
        shutil.copytree(folder, run, ignore=shutil.ignore_patterns("output"))
    return run


def fresh_output(run):
    shutil.rmtree(os.path.join(run, "output"), ignore_errors=True)
    if os.path.exists(os.path.join(run, "bench_diag.xml")):
        os.remove(os.path.join(run, "bench_diag.xml"))
    os.makedirs(os.path.join(run, "output", "grids"))


WAIT_POLICY = "default"


def environment(threads):
    env = dict(os.environ)
    env["OMP_NUM_THREADS"] = str(threads)
    env.pop("OMP_WAIT_POLICY", None)
    if WAIT_POLICY != "default":
        env["OMP_WAIT_POLICY"] = WAIT_POLICY
    return env


def timed_run(program, run, threads):
    fresh_output(run)
    start = time.monotonic()
    with open(os.path.join(run, "console.txt"), "w") as console:
        child = subprocess.Popen([program, "control.ini", "-diagfile:bench_diag.xml"], cwd=run, stdout=console,
                                 stderr=subprocess.STDOUT, env=environment(threads))
        _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed at %d threads (see %s/console.txt)" % (program, threads, run))
    return wall, usage.ru_utime, usage.ru_stime


def unconverged_column_steps(run):
    """Column-steps whose soil-water iteration did not converge in the last run in the folder, from
    its diagnostics file: the end-of-run WARNING ("... in N column-steps"), or the sum of the
    per-step WARNINGs of older programs ("... in N columns"); 0 without any."""
    path = os.path.join(run, "bench_diag.xml")
    if not os.path.exists(path):
        path = os.path.join(run, "console.txt")
    with open(path, errors="replace") as f:
        found = re.findall(r"did not converge in (\d+) column(?:-step)?s", f.read())
    return sum(int(n) for n in found)


def capacity_runs(program, run, copies):
    # Independent one-thread runs at once, each in a copy of the run folder and on a core of its
    # own: what the machine gives when every core works, without any sharing between the runs.
    cores = sorted(os.sched_getaffinity(0))[:copies]
    children = []
    for k, core in enumerate(cores):
        folder = run + "_capacity_%d" % k
        if not os.path.exists(os.path.join(folder, "control.ini")):
            shutil.copytree(run, folder, ignore=shutil.ignore_patterns("output"))
        fresh_output(folder)
        console = open(os.path.join(folder, "console.txt"), "w")
        child = subprocess.Popen(["taskset", "-c", str(core), program, "control.ini", "-diagfile:bench_diag.xml"],
                                 cwd=folder, stdout=console, stderr=subprocess.STDOUT, env=environment(1))
        children.append((child, console, time.monotonic(), core))
    walls = {}
    for child, console, start, core in children:
        _, status, _ = os.wait4(child.pid, 0)
        walls[core] = time.monotonic() - start
        console.close()
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("%s failed in the capacity runs (core %d)" % (program, core))
    return walls


def output_digest(run):
    digests = {}
    top = os.path.join(run, "output")
    for root, _, files in os.walk(top):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digests[os.path.relpath(path, top)] = hashlib.sha256(f.read()).hexdigest()
    return digests


def compare(reference, digests, label, differences):
    for name in sorted(set(reference) | set(digests)):
        if reference.get(name) != digests.get(name):
            differences.append("%s: %s" % (label, name))


# --- profile -------------------------------------------------------------------------------------

SUBMODEL_FOLDERS = ("meteo", "surface", "snow", "subsurface", "routing")


def definitions():
    """Class name and free function name -> (folder, stem of the file that defines it) of src/."""
    classes, functions, clashes = {}, {}, set()
    class_pattern = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?[:{]", re.M)
    function_pattern = re.compile(r"^(?![\s#/}])[\w:<>,*& ]*?\b(\w+)\s*\([^;{]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{",
                                  re.M)
    for folder in sorted(os.listdir(source)):
        path = os.path.join(source, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), errors="replace") as f:
                text = f.read()
            stem = os.path.splitext(name)[0]
            for m in class_pattern.finditer(text):
                classes.setdefault(m.group(1), (folder, stem if name.endswith(".h") else m.group(1)))
            for m in function_pattern.finditer(text):
                key = m.group(1)
                if key in functions and functions[key][0] != folder:
                    clashes.add(key)
                functions.setdefault(key, (folder, stem))
    for key in clashes:
        functions.pop(key, None)
    return classes, functions


def frames_owner_name(frames, classes, functions):
    for f in frames:
        if owner(f, classes, functions):
            return f.split("(", 1)[0]
    return frames[0] if frames else "?"


def owner(symbol, classes, functions):
    name = symbol.split("(", 1)[0]
    name = re.sub(r"<[^<>]*>", "", re.sub(r"<[^<>]*>", "", name))  # template arguments
    parts = [p for p in name.split("::") if p]
    for part in reversed(parts[:-1]):
        if part in classes:
            return classes[part]
    if parts and parts[-1] in functions:
        return functions[parts[-1]]
    if parts and parts[-1] in classes:  # constructors
        return classes[parts[-1]]
    return None


def profile(program, run, threads, perf_data):
    fresh_output(run)
    command = ["perf", "record", "-q", "-e", "cpu-clock", "-F", "200", "--call-graph", "dwarf,8192", "-o",
               perf_data, "--", program, "control.ini", "-diagfile:bench_diag.xml"]
    start = time.monotonic()
    with open(os.path.join(run, "console.txt"), "w") as console:
        result = subprocess.run(command, cwd=run, stdout=console, stderr=subprocess.STDOUT, env=environment(threads))
    wall = time.monotonic() - start
    if result.returncode != 0:
        print("perf record failed (see %s/console.txt): no profile" % run)
        return None
    return analyse(perf_data, threads, wall)


def analyse(perf_data, threads, wall):
    script = subprocess.Popen(["perf", "script", "-i", perf_data, "-F", "pid,tid,period,ip,sym", "--no-inline"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace")
    classes, functions = definitions()
    total = serial = cut = 0
    folders = collections.Counter()
    owners = collections.Counter()
    submodels = collections.Counter()
    serial_parts = collections.Counter()
    header = re.compile(r"^\s*(\d+)/(\d+)\s+(\d+)\s*$")
    sample = None

    def close(s):
        nonlocal total, serial, cut
        if s is None:
            return
        pid, tid, period, frames = s
        total += period
        reached_main = any(f == "main" or f.startswith("__libc_start") for f in frames)
        # The master thread runs a region's body below GOMP_parallel*, the others below the
        # runtime's thread start.
        in_region = any(f.startswith("GOMP_parallel") or "._omp_fn." in f or f.startswith("gomp_thread_start")
                        for f in frames)
        if not reached_main and not in_region:
            cut += period
        found = [o for o in (owner(f, classes, functions) for f in frames) if o]
        # The submodel: the outermost frame of a submodel folder (the component's step); else the
        # folder of the innermost project frame (output, set-up, the run's own work).
        outer = [o for o in found if o[0] in SUBMODEL_FOLDERS]
        submodel = outer[-1] if outer else (found[0][0], "(other)") if found else ("-", "(no project frame)")
        submodels[submodel] += period
        if reached_main and tid == pid and not in_region:
            serial += period
            # The serial part by the innermost project function, with its submodel.
            inner = frames_owner_name(frames, classes, functions)
            serial_parts[(submodel[1], inner)] += period
        if found:
            folders[found[0][0]] += period
            owners[found[0]] += period
        else:
            folders["(no project frame)"] += period

    for line in script.stdout:
        m = header.match(line)
        if m:
            close(sample)
            sample = (int(m.group(1)), int(m.group(2)), int(m.group(3)), [])
        elif sample is not None and line.strip():
            fields = line.split(None, 1)
            if len(fields) == 2:
                sample[3].append(fields[1].strip())
    close(sample)
    script.wait()
    if total == 0:
        print("perf recorded no samples: no profile")
        return None
    return {"wall": wall, "threads": threads, "total": total, "serial": serial, "cut": cut, "folders": folders,
            "owners": owners, "submodels": submodels, "serial_parts": serial_parts}


def print_profile(label, p):
    seconds = lambda ns: ns / 1e9
    print("\nprofile of %s at %d thread(s): %.1f s wall under perf, %.1f s sampled" % (
        label, p["threads"], p["wall"], seconds(p["total"])))
    if p["threads"] == 1:
        print("  serial share (master thread outside parallel regions): %.1f s = %.2f %% of the samples" % (
            seconds(p["serial"]), 100.0 * p["serial"] / p["total"]))
    else:
        print("  serial share (master thread outside parallel regions): %.1f s = %.2f %% of the wall" % (
            seconds(p["serial"]), 100.0 * seconds(p["serial"]) / p["wall"]))
    if p["serial"] > 0:
        print("  serial part by submodel and innermost project function (share of the serial part):")
        for (submodel, function), v in p["serial_parts"].most_common(12):
            print("    %5.1f %%  %s: %s" % (100.0 * v / p["serial"], submodel, function))
    print("  chain cut (not classified as serial or parallel): %.2f %%" % (100.0 * p["cut"] / p["total"]))
    print("  share per folder: " + ", ".join("%s %.1f %%" % (k, 100.0 * v / p["total"])
                                             for k, v in p["folders"].most_common()))
    print("  share per submodel (the outermost submodel frame on the chain):")
    for (folder, name), v in p["submodels"].most_common(20):
        print("    %5.1f %%  %s/%s" % (100.0 * v / p["total"], folder, name))
    print("  top classes / files of the sampled functions (innermost project frame):")
    for (folder, name), v in p["owners"].most_common(15):
        print("    %5.1f %%  %s/%s" % (100.0 * v / p["total"], folder, name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("flumo")
    parser.add_argument("--before", help="the program before the change, timed side by side")
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 2, 4, 8])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--size", type=int, help="cells a side (default 500; 40 with --real-soils)")
    parser.add_argument("--days", type=int, help="daily steps (default 40; 365 with --real-soils)")
    parser.add_argument("--real-soils", action="store_true", help="the basin of real soils")
    parser.add_argument("--dir", default="build-bench/whole_chain")
    parser.add_argument("--profile-threads", type=int, default=1)
    parser.add_argument("--no-profile", action="store_true")
    parser.add_argument("--profile-only", action="store_true", help="no timed runs")
    parser.add_argument("--wait-policy", choices=["default", "passive", "active"], default="default")
    parser.add_argument("--capacity", action="store_true",
                        help="one-thread runs on every core at once: the bound the machine sets")
    parser.add_argument("--regions", type=int, metavar="THREADS",
                        help="one run per program at THREADS threads with the region timer")
    parser.add_argument("--regions-library", help="the region timer (default: beside FLUMO's build)")
    args = parser.parse_args()
    if args.size is None:
        args.size = 40 if args.real_soils else 500
    if args.days is None:
        args.days = 365 if args.real_soils else 40
    global WAIT_POLICY
    WAIT_POLICY = args.wait_policy
    args.dir = os.path.abspath(args.dir)
    folder, info = basin(args)
    cells, steps = info["active_cells"], info["steps"]
    programs = [("new", os.path.abspath(args.flumo))]
    if args.before:
        programs.append(("before", os.path.abspath(args.before)))
    runs = {tag: run_directory(folder, tag) for tag, _ in programs}
    print("basin: %d x %d cells, %d active, %d daily steps; %d repeats, medians" % (
        args.size, args.size, cells, steps, args.repeats))
    for tag, program in programs:
        print("%-6s %s" % (tag, program))
    print("OpenMP wait policy: %s" % args.wait_policy)
    print("load average before: %s on %d cores" % (load(), os.cpu_count()))

    if args.profile_only:
        args.threads = []
    results = collections.defaultdict(list)
    unconverged = {}  # program -> column-steps without convergence in its last run
    references = {}  # program -> the digests of its first run
    differences = []
    # Rounds of every thread count and program in turn: the speed of a shared machine drifts over
    # minutes, and a drift then reaches every thread count alike instead of the last ones only.
    for round_number in range(1, args.repeats + 1 if args.threads else 1):
        for t in args.threads:
            for tag, program in programs:
                results[(tag, t)].append(timed_run(program, runs[tag], t))
                unconverged[tag] = unconverged_column_steps(runs[tag])
                digests = output_digest(runs[tag])
                if tag not in references:
                    references[tag] = digests
                else:
                    compare(references[tag], digests, "%s at %d threads" % (tag, t), differences)
        print("  round %d of %d done, load %s" % (round_number, args.repeats, load()), flush=True)

    if args.threads:
        report(args, programs, results, cells, steps, references, differences)
        for tag, _ in programs:
            print("%-6s soil-water iteration: %d column-steps did not converge (last run)" % (tag, unconverged[tag]))
        if args.capacity:
            capacity(args, programs, runs, results)
    if args.regions:
        regions(args, programs, runs)
    if not args.no_profile:
        if shutil.which("perf") is None:
            print("no perf: no profile")
            return
        for tag, program in programs:
            p = profile(program, runs[tag], args.profile_threads, os.path.join(args.dir, "perf_%s.data" % tag))
            if p:
                print_profile(tag, p)
        print("load average after the profiles: %s" % load())


def region_library(args, program):
    """The region timer: named, or beside PROGRAM's build (build-bench/src/main/flumo). It times any
    program of the project, so the one built with FLUMO serves the program before as well."""
    if args.regions_library:
        return os.path.abspath(args.regions_library)
    build = os.path.dirname(os.path.dirname(os.path.dirname(program)))
    return os.path.join(build, "bench", "omp_regions", "libomp_region_times.so")


def symbol_names(obj, offsets):
    """Demangled function names of OFFSETS in OBJECT, through addr2line; the offset where it fails."""
    names = {o: o for o in offsets}
    if not offsets or shutil.which("addr2line") is None:
        return names
    result = subprocess.run(["addr2line", "-f", "-C", "-e", obj] + list(offsets), capture_output=True, text=True)
    lines = result.stdout.splitlines()
    for k, o in enumerate(offsets):
        if 2 * k < len(lines) and lines[2 * k] != "??":
            names[o] = short_name(lines[2 * k])
    return names


def short_name(name):
    """A demangled name without its return type, namespaces of no name and parameters; the region's
    number within its function kept (#N)."""
    region = re.search(r"\._omp_fn\.(\d+)", name)
    name = re.sub(r" \[clone [^]]*\]", "", name.replace("(anonymous namespace)::", ""))
    depth = 0
    for k, ch in enumerate(name):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "(" and depth == 0:
            name = name[:k]
            break
        elif ch == " " and depth == 0:  # a return type before the name
            name, depth = name[k + 1:], 0
            return short_name(name + ("._omp_fn.%s" % region.group(1) if region else ""))
    return name + (" #%s" % region.group(1) if region else "")


def regions(args, programs, runs):
    threads = args.regions
    library = region_library(args, programs[0][1])
    for tag, program in programs:
        if not os.path.exists(library):
            print("\nno region timer at %s (make bench-build builds it): no region times" % library)
            return
        table = os.path.join(args.dir, "regions_%s.txt" % tag)
        if os.path.exists(table):
            os.remove(table)
        fresh_output(run := runs[tag])
        env = environment(threads)
        env["LD_PRELOAD"] = library
        env["OMP_REGION_TIMES"] = table
        start = time.monotonic()
        with open(os.path.join(run, "console.txt"), "w") as console:
            status = subprocess.run([program, "control.ini", "-diagfile:bench_diag.xml"], cwd=run, stdout=console,
                                    stderr=subprocess.STDOUT, env=env).returncode
        wall = time.monotonic() - start
        if status != 0 or not os.path.exists(table):
            print("\n%s: the run with the region timer failed or wrote no table (see %s/console.txt)" % (tag, run))
            continue
        total = 0.0
        rows = []
        with open(table) as f:
            for line in f:
                t = line.split()
                if t[0] == "total":
                    total = float(t[1])
                elif t[0] == "region":
                    v = dict(zip(t[3::2], (float(x) for x in t[4::2])))
                    rows.append((t[1], t[2], v))
        names = {}
        for obj in {r[1] for r in rows}:
            names.update({(obj, o): n for o, n in symbol_names(obj, [r[0] for r in rows if r[1] == obj]).items()})
        in_regions = sum(r[2]["wall"] for r in rows)
        cpu = sum(r[2]["cpu"] for r in rows)
        barrier = sum(r[2]["barrier"] for r in rows)
        serial = total - in_regions
        available = threads * total
        rest = threads * in_regions - cpu - barrier
        print("\nregions of %s at %d threads: one run, %.2f s wall (%.2f s in the program), load %s" % (
            tag, threads, wall, total, load()))
        print("  of the threads' time (%d x %.2f s): work in regions %.1f %%, serial part %.1f %% (%.2f s on one"
              " thread), waits in barriers and at loop ends %.1f %%, waking up and joining %.1f %%" % (
                  threads, total, 100 * cpu / available, 100 * threads * serial / available, serial,
                  100 * barrier / available, 100 * rest / available))
        print("  %-62s %6s %8s %6s %9s %9s %8s" % ("region (outlined function)", "calls", "wall_s", "busy",
                                                     "barrier_s", "wake+join", "gap_s"))
        lost = lambda r: threads * r[2]["wall"] - r[2]["cpu"] + threads * r[2]["gap"]
        for r in sorted(rows, key=lost, reverse=True)[:15]:
            v = r[2]
            idle = threads * v["wall"] - v["cpu"] - v["barrier"]
            print("  %-62s %6d %8.3f %5.0f%% %9.3f %9.3f %8.3f" % (
                names[(r[1], r[0])][:62], v["calls"], v["wall"], 100 * v["cpu"] / max(threads * v["wall"], 1e-12),
                v["barrier"], idle, v["gap"]))
        print("  (busy: CPU time outside the waits over threads x wall; barrier_s and wake+join in thread-seconds;"
              " gap_s: the serial time before the region's entries; sorted by thread-seconds lost)")


def capacity(args, programs, runs, results):
    if 1 not in args.threads:
        print("\n--capacity needs a one-thread run (--threads 1 ...)")
        return
    n = max(args.threads)
    tag, program = programs[0]
    walls = capacity_runs(program, runs[tag], n)
    alone = statistics.median(r[0] for r in results[(tag, 1)])
    speeds = {core: alone / wall for core, wall in walls.items()}
    total = sum(speeds.values())
    print("\ncapacity: %d one-thread runs of %s at once, one per core, load after %s" % (n, tag, load()))
    print("  " + ", ".join("core %d %.2f s (%.2f)" % (core, walls[core], speeds[core]) for core in sorted(walls)))
    print("  capacity %.2f of %d cores: the bound for %d threads is %.2f s (one thread %.2f s over %.2f)" % (
        total, n, n, alone / total, alone, total))
    for tag, _ in programs:
        own_alone = statistics.median(r[0] for r in results[(tag, 1)])
        wall = statistics.median(r[0] for r in results[(tag, n)])
        print("  %-6s %d threads: efficiency %.2f, share of the machine's bound %.2f" % (
            tag, n, own_alone / (n * wall), own_alone / (total * wall)))


def report(args, programs, results, cells, steps, references, differences):
    print("\n%-6s %7s %9s %9s %8s %13s %9s %10s %13s" % ("prog", "threads", "wall_s", "user_s", "sys_s",
                                                        "cell_steps/s", "speed_up", "efficiency", "per_user_s"))
    for tag, _ in programs:
        base = statistics.median(r[0] for r in results[(tag, args.threads[0])])
        for t in args.threads:
            wall, user, sys_s = (statistics.median(r[k] for r in results[(tag, t)]) for k in range(3))
            speed = base / wall
            print("%-6s %7d %9.1f %9.1f %8.1f %13.4g %9.2f %9.0f%% %13.4g" % (
                tag, t, wall, user, sys_s, cells * steps / wall, speed, 100.0 * speed * args.threads[0] / t,
                cells * steps / user))
    # The speed of a core of a shared or virtual machine drifts between runs: a one-thread run that
    # landed on a slowed core makes the efficiency above look better than it is. Against the
    # fastest one-thread run it is a lower bound.
    for tag, _ in programs:
        fastest = min(r[0] for r in results[(tag, args.threads[0])])
        print("%-6s against its fastest run at %d thread(s) (%.1f s): efficiency %s" % (
            tag, args.threads[0], fastest, ", ".join(
                "%d threads %.2f" % (t, fastest * args.threads[0] / (t * statistics.median(
                    r[0] for r in results[(tag, t)]))) for t in args.threads[1:])))
    if args.before:
        print("\nnew over before (median wall): " + ", ".join(
            "%d thread(s) %.2fx" % (t, statistics.median(r[0] for r in results[("before", t)]) /
                                   statistics.median(r[0] for r in results[("new", t)])) for t in args.threads))
    # Each program against its own first run: the thread count must change no byte. The code before
    # a change may write other numbers (a change of results is stated where it is made).
    for tag, _ in programs:
        own = [d for d in differences if d.startswith(tag + " ")]
        if own:
            print("\noutputs of %s differ from its run at %d thread(s):" % (tag, args.threads[0]))
            for d in own[:40]:
                print("  " + d)
        else:
            print("\noutputs of %s: all %d files identical in every run" % (tag, len(references[tag])))
    if len(references) > 1:
        first, second = (references[tag] for tag, _ in programs[:2])
        between = sorted(n for n in set(first) | set(second) if first.get(n) != second.get(n))
        print("files that differ between %s and %s: %s" % (programs[0][0], programs[1][0],
                                                          ", ".join(between) if between else "none"))
    print("load average after: %s" % load())


if __name__ == "__main__":
    main()
