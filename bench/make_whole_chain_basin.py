#!/usr/bin/env python3
"""Writes the whole-chain benchmark basin into a folder: the demo's control file with every section
it switches on, scaled to SIZE x SIZE cells of 100 m (default 500 x 500, about 183,000 active cells).

The control file is examples/demo/control.ini with its model time, grids, stations and subbasins
replaced: a round catchment whose valley runs from west to east and drains to the east edge, five
chained subbasins in bands from west to east (7 -> 6 -> 3 -> 4 -> 5, 5 at the outlet), soil and land
use as in the demo (soil 1 in the valley bottom, 2 on the slopes; grassland low, forest high), a
river along the valley line, and 25 stations on a 5 x 5 lattice with daily temperature,
precipitation, air humidity, wind speed and sunshine duration drawn as the demo's station generator
draws them. The run starts on 1 March 2000 and lasts DAYS daily steps (default 40): snow at the top,
rain below, and dry days in between. Pure Python, seeded: the same files every time.

usage: make_whole_chain_basin.py FOLDER [SIZE] [DAYS] [--real-soils]

--real-soils makes the basin of real soils instead (beside the demo-based one, whose two soils of
0.5-m layers keep the soil column easy): four soils in bands from north to south, each two horizons
of the Carsel and Parrish (1988) class means in the layering of a real 500-m basin's soil map (14
layers: 10 of 0.1 m, 4 of 0.25 m; soil method 3 with a shortest internal step of 300 s), and a year
from 1 September 2000 (DAYS default 365) whose winter is wet and mild: more wet days and larger
amounts from November to February, 4 degC warmer than the demo-based basin, so that most of it falls
as rain. The rest is the demo-based basin's.

FOLDER/basin.txt holds the active cells and the steps for the benchmark script.
"""
import datetime
import math
import os
import random
import re
import sys

from script_usage import positional_arguments
from station_file_header import station_header

real_soils = "--real-soils" in sys.argv[1:]
positional = positional_arguments(__doc__, "usage: make_whole_chain_basin.py FOLDER [SIZE] [DAYS] [--real-soils]", 3,
                                  ("--real-soils",))
folder = positional[0]
size = int(positional[1]) if len(positional) > 1 else 500
day_count = int(positional[2]) if len(positional) > 2 else (365 if real_soils else 40)
here = os.path.dirname(os.path.abspath(__file__))
demo_control = os.path.join(here, "..", "examples", "demo", "control.ini")

CELL = 100.0
XLL, YLL = 3400000.0, 5400000.0
NODATA = -9999
# West to east; each drains into the next, 5 is the outlet.
ZONES = [7, 6, 3, 4, 5]
FIRST = datetime.date(2000, 9, 1) if real_soils else datetime.date(2000, 3, 1)
LAST = FIRST + datetime.timedelta(days=day_count - 1)
RADIUS = 0.9657  # of the half side: pi r^2 / 4 = 73 % of the square is active

for sub in ("grids", "stations", "output"):
    os.makedirs(os.path.join(folder, sub), exist_ok=True)


def inside(r, c):
    x = (c + 0.5) / size * 2 - 1
    y = (r + 0.5) / size * 2 - 1
    return x * x + y * y <= RADIUS * RADIUS


def elevation(r, c):
    y = abs((r + 0.5) - size / 2) * CELL  # m from the valley line
    x = c * CELL                          # m from the west edge
    return 1500.0 - 0.012 * x + 0.04 * y + 40 * math.sin(c / 20.0) * math.cos(r / 15.0)


def zone(r, c):
    return ZONES[min(4, 5 * c // size)]


def on_river(r, c):
    return abs((r + 0.5) - size / 2) < 1


def write(name, value, fmt):
    with open(os.path.join(folder, "grids", name), "w") as f:
        f.write("ncols\t%d\nnrows\t%d\nxllcorner\t%.1f\nyllcorner\t%.1f\ncellsize\t%g\nnodata_value\t%d\n"
                % (size, size, XLL, YLL, CELL, NODATA))
        for r in range(size):
            f.write("\t".join(fmt % value(r, c) if inside(r, c) else str(NODATA) for c in range(size)) + "\n")


write("zones.asc", zone, "%d")
write("dem.asc", elevation, "%.2f")
# Real soils: Carsel and Parrish (1988) class means, theta_r, theta_s, alpha (1/m), n, Ks (m/s); a soil of
# the basin is a top horizon of three 0.1-m layers over a subsoil of seven 0.1-m and four 0.25-m layers.
CARSEL_PARRISH = {
    "sand": (0.045, 0.43, 14.5, 2.68, 8.25e-5),
    "loamy_sand": (0.057, 0.41, 12.4, 2.28, 4.05e-5),
    "loam": (0.078, 0.43, 3.6, 1.56, 2.89e-6),
    "clay_loam": (0.095, 0.41, 1.9, 1.31, 7.22e-7),
    "clay": (0.068, 0.38, 0.8, 1.09, 5.56e-7),
}
REAL_SOILS = [("sand", "loamy_sand"), ("clay", "clay"), ("clay_loam", "clay_loam"), ("loam", "clay_loam")]


def real_soil_entry(code, top, sub):
    horizons = [CARSEL_PARRISH[top], CARSEL_PARRISH[sub], CARSEL_PARRISH[sub]]
    values = lambda i: " ".join("%g" % h[i] for h in horizons)
    return ("%d %s_over_%s { method = MultipleHorizons;\n"
            "  layers = 3 7 4; thickness = 0.1 0.1 0.25;\n"
            "  ksat = %s; theta_sat = %s; theta_res = %s;\n"
            "  alpha = %s; Par_n = %s; Par_tau = 0.5 0.5 0.5;\n"
            "  k_recession = 0.1 0.1 0.1; MaxInterflowDepth = 2; EvapMaxDepth = 0.1;\n}\n"
            % (code, top, sub, values(4), values(1), values(0), values(2), values(3)))


if real_soils:
    write("soil.asc", lambda r, c: min(len(REAL_SOILS), len(REAL_SOILS) * r // size + 1), "%d")
else:
    write("soil.asc", lambda r, c: 1 if abs((r + 0.5) - size / 2) < 0.15 * size else 2, "%d")
write("landuse.asc", lambda r, c: 1 if elevation(r, c) < 1300 else 2, "%d")
write("river_depth.asc", lambda r, c: 1.5 if on_river(r, c) else 0, "%g")
write("river_width.asc", lambda r, c: 6 if on_river(r, c) else 0, "%g")

active = 0
cells_of = {z: 0 for z in ZONES}
for r in range(size):
    for c in range(size):
        if inside(r, c):
            active += 1
            cells_of[zone(r, c)] += 1
area_km2 = {z: n * CELL * CELL / 1e6 for z, n in cells_of.items()}

# Stations: a 5 x 5 lattice over the square, the weather of the demo's station generator.
stations = []
for a in range(5):
    for b in range(5):
        r, c = (a + 0.5) * size / 5, (b + 0.5) * size / 5
        stations.append(("S%d%d" % (a + 1, b + 1), XLL + c * CELL, YLL + (size - r) * CELL, elevation(r, c)))


def header(title):
    return station_header(title, stations)


rng = random.Random(20000301)
weather = random.Random(20000302)
rows = {name: [header("daily %s, whole-chain benchmark basin" % name)]
        for name in ("temperature", "precipitation", "air_humidity", "wind_speed", "sunshine_duration")}
anomaly = 0.0
counts = {"wet": 0, "dry": 0}
outlet_mm = []
d = FIRST - datetime.timedelta(days=5)
while d <= LAST + datetime.timedelta(days=5):
    doy = d.timetuple().tm_yday
    season = math.sin(2 * math.pi * (doy - 110) / 365.25)
    # The real-soil basin's winter (November to February at its height in January) is wet and mild.
    winter = max(0.0, -season) if real_soils else 0.0
    warmer = 4.0 if real_soils else 0.0
    anomaly = 0.7 * anomaly + rng.gauss(0, 1.8)
    wet = rng.random() < 0.45 + 0.3 * winter
    amount = rng.gammavariate(0.8, 8.0 + 3.0 * season) * (1 + 1.5 * winter) if wet else 0.0
    if FIRST <= d <= LAST:
        counts["wet" if wet else "dry"] += 1
    outlet_mm.append(amount)
    base_rh = (0.86 if wet else 0.70) - 0.06 * season
    base_wind = weather.gammavariate(4.0, 0.6) + (0.8 if wet else 0.0)
    base_ssd = weather.uniform(0.0, 0.25) if wet else weather.uniform(0.35, 0.85)
    values = {name: [] for name in rows}
    for (_, _, _, z) in stations:
        values["temperature"].append("%.1f" % (7.0 + warmer + 9.5 * season + anomaly - 0.0065 * (z - 1400) + rng.gauss(0, 0.4)))
        values["precipitation"].append("%.1f" % (amount * (1 + 0.0008 * (z - 1400)) * rng.uniform(0.7, 1.3)
                                                 if wet else 0.0))
        values["air_humidity"].append("%.2f" % min(1.0, max(0.2, base_rh + weather.gauss(0, 0.03))))
        values["wind_speed"].append("%.1f" % max(0.3, base_wind * (1 + 0.0006 * (z - 1400)) + weather.gauss(0, 0.2)))
        values["sunshine_duration"].append("%.2f" % min(1.0, max(0.0, base_ssd + weather.gauss(0, 0.05))))
    date = "%d %d %d 24 " % (d.year, d.month, d.day)
    for name in rows:
        rows[name].append(date + " ".join(values[name]) + "\n")
    d += datetime.timedelta(days=1)
for name, lines in rows.items():
    with open(os.path.join(folder, "stations", name + ".txt"), "w") as f:
        f.writelines(lines)

# "Observed" discharge at the outlet: the station mean precipitation through a linear reservoir of
# ten days. Only the goodness-of-fit block of the routed-discharge table reads it.
total_km2 = sum(area_km2.values())
with open(os.path.join(folder, "observed_discharge.txt"), "w") as f:
    f.write("observed daily discharge in m3/s at the outlet of subbasin 5 (linear reservoir)\n")
    f.write("YYYY MM DD HH outlet_5\n")
    storage = 50.0
    d = FIRST - datetime.timedelta(days=5)
    for mm in outlet_mm:
        storage += 0.4 * mm
        q = storage / 10
        storage -= q
        f.write("%d %d %d 24 %.4f\n" % (d.year, d.month, d.day, q * total_km2 / 86.4))
        d += datetime.timedelta(days=1)

# The control file: the demo's, with the basin's time, subbasins and routing network.
with open(demo_control) as f:
    control = f.read()


def replace(pattern, new, text, count=0):
    # count=1: the first of several lines that match.
    result, n = re.subn(pattern, lambda m: new, text, count=count, flags=re.M)
    if n != 1:
        sys.exit("make_whole_chain_basin.py: the demo's control file changed (%r found %d times)" % (pattern, n))
    return result


def section(name, body, text):
    # The body of [name] up to the next section (comments before it go with it).
    return replace(r"^\[%s\]\n(?:(?!\[).*\n)*" % re.escape(name), "[%s]\n%s\n" % (name, body), text)


control = section("model_time", "24\n%d\n%d\n%d\n24\n%d\n%d\n%d\n" % (
    FIRST.day, FIRST.month, FIRST.year, LAST.day, LAST.month, LAST.year), control)
control = section("output_list", "%d\n%s\n" % (len(ZONES), "\n".join(str(z) for z in sorted(ZONES))), control)
codes = " ".join(str(z) for z in ZONES)


def per_subbasin(value):
    return " ".join([value] * len(ZONES))


control = replace(r"^20 30 (?=\s*#)", "%d %d " % (size // 2, size // 2), control)
control = replace(r"^3 5 7 (?=\s*#)", codes + " ", control)
for value in ("2", "24", "1", "500", "1", "0.1"):
    # The two lines of 1 1 1 (density and baseflow factor) are replaced one after the other.
    control = replace(r"^%s %s %s (?=\s*#)" % ((re.escape(value),) * 3), per_subbasin(value) + " ", control, 1)
network = []
upstream = 0.0
for k in range(1, len(ZONES)):
    above, below = ZONES[k - 1], ZONES[k]
    upstream += area_km2[above]
    length = size * CELL / 5
    network.append("TG %d (AE = %.2f, f = 1.0)\n  OL %d kh = 8, kv = 30, Bh = 6, Bv = 60, Th = 0.8, Mh = 30, "
                   "Mv = 15, I = 0.012, L = %.0f, AE = %.2f" % (below, upstream + area_km2[below], above, length,
                                                                upstream))
control = replace(r"^TG 3 \(.*\n.*\nTG 5 \(.*\n.*\n", "\n".join(network) + "\n", control)
# The demo's tables of the year 2000 sum 366 daily steps per row: a run of another length would
# complete no row of them (one WARNING each). Here a row sums the whole run.
control, year_tables = re.subn(r"^(\S+\.tab +)4366\b( +# zone sums over (366 days: )?the year 2000)?",
                               lambda m: m.group(1) + "4%03d" % day_count + (" # zone sums over the run" if m.group(2) else ""),
                               control, flags=re.M)
if year_tables == 0 or day_count > 999:
    sys.exit("make_whole_chain_basin.py: the demo's tables of the year changed, or DAYS > 999")
if real_soils:
    control = section("soil_table", "%d   number of soil types\n%s" % (len(REAL_SOILS), "".join(
        real_soil_entry(k + 1, top, sub) for k, (top, sub) in enumerate(REAL_SOILS))), control)
    control = replace(r"^2 +# soil method: .*$", "3                      # soil method: finite differences with "
                      "a dynamic internal step", control)
    control = replace(r"^state\.txt .*\n", "state.txt              # storage content file\n"
                      "300                    # shortest internal step, s\nsubsteps.tab 0\nsubsteps.asc\n0\n", control)
with open(os.path.join(folder, "control.ini"), "w") as f:
    f.write(control)
with open(os.path.join(folder, "basin.txt"), "w") as f:
    f.write("active_cells %d\nsteps %d\nwet_days %d\ndry_days %d\n" % (active, day_count, counts["wet"], counts["dry"]))
