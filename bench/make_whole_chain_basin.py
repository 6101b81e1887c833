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

usage: make_whole_chain_basin.py FOLDER [SIZE] [DAYS]

FOLDER/basin.txt holds the active cells and the steps for the benchmark script.
"""
import datetime
import math
import os
import random
import re
import sys

from station_file_header import station_header

folder = sys.argv[1]
size = int(sys.argv[2]) if len(sys.argv) > 2 else 500
day_count = int(sys.argv[3]) if len(sys.argv) > 3 else 40
here = os.path.dirname(os.path.abspath(__file__))
demo_control = os.path.join(here, "..", "examples", "demo", "control.ini")

CELL = 100.0
XLL, YLL = 3400000.0, 5400000.0
NODATA = -9999
# West to east; each drains into the next, 5 is the outlet.
ZONES = [7, 6, 3, 4, 5]
FIRST = datetime.date(2000, 3, 1)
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
    anomaly = 0.7 * anomaly + rng.gauss(0, 1.8)
    wet = rng.random() < 0.45
    amount = rng.gammavariate(0.8, 8.0 + 3.0 * season) if wet else 0.0
    if FIRST <= d <= LAST:
        counts["wet" if wet else "dry"] += 1
    outlet_mm.append(amount)
    base_rh = (0.86 if wet else 0.70) - 0.06 * season
    base_wind = weather.gammavariate(4.0, 0.6) + (0.8 if wet else 0.0)
    base_ssd = weather.uniform(0.0, 0.25) if wet else weather.uniform(0.35, 0.85)
    values = {name: [] for name in rows}
    for (_, _, _, z) in stations:
        values["temperature"].append("%.1f" % (7.0 + 9.5 * season + anomaly - 0.0065 * (z - 1400) + rng.gauss(0, 0.4)))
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
with open(os.path.join(folder, "control.ini"), "w") as f:
    f.write(control)
with open(os.path.join(folder, "basin.txt"), "w") as f:
    f.write("active_cells %d\nsteps %d\nwet_days %d\ndry_days %d\n" % (active, day_count, counts["wet"], counts["dry"]))
