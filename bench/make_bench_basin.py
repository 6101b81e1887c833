#!/usr/bin/env python3
"""Writes the benchmark basin of the whole-run benchmark into a folder.

A square basin of SIZE x SIZE cells of 100 m (default 1000 x 1000) in five zones (west-east bands
with a ragged outline), a smooth elevation model, two land-use types in patches, 50 stations and a
daily record of temperature (Thiessen with lapse rate) and precipitation (inverse distance weighting)
over DAYS days (default a year). Zone tables are on for both variables and the elevation grid; the
interpolated grids are written once, at the end. Pure Python, seeded: the same files every time.

usage: make_bench_basin.py FOLDER [SIZE] [DAYS] [check]

With "check" (the end-to-end fixture of the thread test) the basin has three land-use types, one of
them with fix-point days that shift with altitude, and zone tables of the albedo and the leaf area
index as well.
"""
import datetime
import math
import os
import random

from script_usage import positional_arguments
from station_file_header import station_header

positional = positional_arguments(__doc__, "usage: make_bench_basin.py FOLDER [SIZE] [DAYS] [check]", 4)
folder = positional[0]
size = int(positional[1]) if len(positional) > 1 else 1000
day_count = int(positional[2]) if len(positional) > 2 else 365
check = len(positional) > 3 and positional[3] == "check"
CELL = 100.0
X0, Y0 = 3400000.0, 5400000.0
NODATA = -9999
STATIONS = 50
rng = random.Random(1000)
os.makedirs(os.path.join(folder, "grids"), exist_ok=True)
os.makedirs(os.path.join(folder, "stations"), exist_ok=True)
os.makedirs(os.path.join(folder, "output", "grids"), exist_ok=True)


def write_grid(name, value_of, fmt):
    with open(os.path.join(folder, "grids", name), "w") as f:
        f.write("ncols\t%d\nnrows\t%d\nxllcorner\t%.1f\nyllcorner\t%.1f\ncellsize\t%d\nnodata_value\t%d\n"
                % (size, size, X0, Y0, CELL, NODATA))
        for i in range(size):
            f.write("\t".join(fmt % value_of(i, j) for j in range(size)))
            f.write("\n")


def inside(i, j):
    # A ragged circle-like outline: corners stay outside the basin.
    c = (size - 1) / 2.0
    r = math.hypot(i - c, j - c) / c
    return r < 0.95 + 0.04 * math.sin(7.0 * math.atan2(i - c, j - c))


def zone(i, j):
    return 1 + min(4, 5 * j // size) if inside(i, j) else NODATA


def elevation(i, j):
    return 400.0 + 1200.0 * (1.0 - i / size) + 150.0 * math.sin(j / 37.0) * math.cos(i / 53.0)


def landuse(i, j):
    if not inside(i, j):
        return NODATA
    if check:
        return 1 + ((i // 7) + (j // 9)) % 3
    return 1 + ((i // 40) + (j // 55)) % 2


write_grid("zones.asc", zone, "%d")
write_grid("dem.asc", lambda i, j: elevation(i, j) if inside(i, j) else NODATA, "%.1f")
write_grid("landuse.asc", landuse, "%d")
write_grid("soil.asc", lambda i, j: 1 if inside(i, j) else NODATA, "%d")

stations = []
for k in range(STATIONS):
    i, j = rng.uniform(0, size - 1), rng.uniform(0, size - 1)
    stations.append(("S%02d" % (k + 1), X0 + (j + 0.5) * CELL, Y0 + (size - i - 0.5) * CELL, elevation(i, j)))


def header(title):
    return station_header(title, stations)


first = datetime.date(2001, 1, 1)
last = first + datetime.timedelta(days=day_count - 1)
temperature = [header("daily mean air temperature in degC, benchmark basin")]
precipitation = [header("daily precipitation in mm, benchmark basin")]
d = first
while d <= last:
    doy = d.timetuple().tm_yday
    base = 8.0 - 10.0 * math.cos(2 * math.pi * (doy - 15) / 365.0) + rng.gauss(0, 2)
    wet = rng.random() < 0.35
    t = ["%.1f" % (base - 0.0065 * (s[3] - 400) + rng.gauss(0, 0.5)) for s in stations]
    p = ["%.1f" % (max(0.0, rng.gauss(6, 4)) * (1 + s[3] / 2000) if wet else 0.0) for s in stations]
    prefix = "%d %d %d 24 " % (d.year, d.month, d.day)
    temperature.append(prefix + " ".join(t) + "\n")
    precipitation.append(prefix + " ".join(p) + "\n")
    d += datetime.timedelta(days=1)
with open(os.path.join(folder, "stations", "temperature.txt"), "w") as f:
    f.writelines(temperature)
with open(os.path.join(folder, "stations", "precipitation.txt"), "w") as f:
    f.writelines(precipitation)

SUBMODELS = ["RegionalSuperposition", "evapotranspiration", "snow_model", "interception_model", "SiltingUpModel",
             "unsatzon_model", "SurfaceRoutingModel", "groundwater_flow", "routing_model", "special_output"]
control = """[output_interval]
24
0
0
0
WriteAsciiGrids = 1
WriteDoubleGrids = 0
DefaultOutputDirectory = output/

[output_list]
0

[coordinates]
47.5
8.5
15.0
0

[meteo_data_count]
2

[meteo_names]
temperature
precipitation

[model_time]
24
1
1
%d
24
%d
%d
%d

[temperature]
12
stations/temperature.txt
-0.0065
temperature.asc
3
1
temperature.tab 2001
999
2
0
50000
0
1
-60
-60
50
50
0

[precipitation]
1
stations/precipitation.txt
none
precipitation.asc
3
1
precipitation.tab 2001
999
2
0
50000
0
1
0
0
500
500
0

[zone_grid]
grids/zones.asc

[elevation_model]
grids/dem.asc

[standard_grids]
5
grids/soil.asc     soil_types   fillcode = 1  writecode = 0
grids/landuse.asc  landuse      fillcode = 1  writecode = 0
grids/dem.asc      elevation    fillcode = 0  writecode = 0  statfile = elevation.tab  statcode = 2001
albedo.asc         albedo       fillcode = 0  readcode = 0  defaultValue = 0.2  writecode = 3%s
lai.asc            leaf_area_index1  fillcode = 0  readcode = 0  defaultValue = 0  writecode = 3%s

[variable_grids]
0

[landuse_table]
%d   number of land-use types
1 grassland method = VariableDayCount {
  RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 110 250 366;
  Albedo = 0.25 0.2 0.2 0.25; rsc = 80 55 55 80; LAI = 1 3 3 1; Z0 = 0.02 0.05 0.05 0.02;
  VCF = 0.6 0.9 0.9 0.6; RootDepth = 0.2 0.4 0.4 0.2; AltDep = 0 0 0 0;
}
2 forest method = VariableDayCount {
  RootDist = 1.2; TReduWet = 0.9; HReduDry = 3.45; JulDays = 1 120 240 366;
  Albedo = 0.1 0.15 0.15 0.1; rsc = 90 60 60 90; LAI = 2 6 6 2; Z0 = 1 1 1 1;
  VCF = 0.9 0.95 0.95 0.9; RootDepth = 1 1.2 1.2 1; AltDep = 0 0 0 0;
}
%s
[soil_table]
1   number of soil types
1  loam  25 35 0.00001 300 1  0.43 0.078 3.6 1.56  10 0.5  1000 0.5

[irrigation]
0
60

[radiation_correction]
0
60

[region_transition_distance]
500

[soil_surface_groundwater_substeps]
1

[substance_transport]
0

[precipitation_correction]
0
1
1.08
0
1.3
0
""" % (first.year, last.day, last.month, last.year,
       "  statfile = albedo.tab  statcode = 2001" if check else "",
       "  statfile = lai.tab  statcode = 2001" if check else "",
       3 if check else 2,
       """3 alpine_meadow method = VariableDayCount {
  RootDist = 1; TReduWet = 0.95; HReduDry = 3.45; JulDays = 1 15 120 230 366;
  StartVegetationPeriodForBalance = 3; StopVegetationPeriodForBalance = 4;
  Albedo = 0.3 0.3 0.22 0.2 0.3; rsc = 90 90 60 60 90; LAI = 0.5 0.5 2.5 2 0.5; Z0 = 0.01 0.01 0.03 0.03 0.01;
  VCF = 0.5 0.5 0.8 0.8 0.5; RootDepth = 0.1 0.1 0.3 0.3 0.1; AltDep = 0 0.003 0.02 -0.015 0;
}
""" if check else "")
control += "".join("\n[%s]\n0\n60\n" % s for s in SUBMODELS)
with open(os.path.join(folder, "control.ini"), "w") as f:
    f.write(control)
active = sum(1 for i in range(size) for j in range(size) if inside(i, j))
with open(os.path.join(folder, "basin.txt"), "w") as f:
    f.write("active_cells %d\nsteps %d\nvariables 2\n" % (active, day_count))
