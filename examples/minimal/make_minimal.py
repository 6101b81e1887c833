#!/usr/bin/env python3
"""Writes the grids and station files of the minimal basin (examples/minimal), a small basin set up
from docs/control-file.md alone: 20 x 20 cells of 100 m, one subbasin (code 1), one land use
(grassland, code 1), one soil (loam, code 1), and two stations with daily temperature (degC) and
precipitation (mm) from 1 January to 30 April 2000.

The terrain is a plane falling from 1100 m in the north-west to 900 m at the outlet in the
south-east. Winter temperatures below 0 degC build a snow cover that melts in March and April.
The random generator is seeded, so the files come out the same every time; they are kept in the
repository. Run it from any folder: it writes beside itself.
"""
import datetime
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
NCOLS = NROWS = 20
CELL = 100.0
XLL, YLL = 3500000.0, 5600000.0
NODATA = -9999
# name, x, y (m), altitude (m): one station in the upper basin, one at the outlet
STATIONS = [("Upper", 3500500.0, 5601500.0, 1080.0), ("Outlet", 3501900.0, 5600100.0, 905.0)]
FIRST, LAST = datetime.date(2000, 1, 1), datetime.date(2000, 4, 30)
LAPSE = -0.0065  # degC per m

rng = random.Random(20000101)


def write_grid(name, value_of, fmt):
    lines = ["ncols\t%d" % NCOLS, "nrows\t%d" % NROWS, "xllcorner\t%.1f" % XLL, "yllcorner\t%.1f" % YLL,
             "cellsize\t%.0f" % CELL, "nodata_value\t%d" % NODATA]
    for row in range(NROWS):  # row 0 is the northern row
        lines.append("\t".join(fmt % value_of(row, col) for col in range(NCOLS)))
    with open(os.path.join(HERE, "grids", name), "w") as f:
        f.write("\n".join(lines) + "\n")


def elevation(row, col):
    # 1100 m at the north-west corner, 900 m at the south-east corner (the outlet).
    return 1100.0 - 100.0 * row / (NROWS - 1) - 100.0 * col / (NCOLS - 1)


def station_file(name, title, values):
    lines = [title]
    for k in (3, 1, 2):
        lines.append("YY MM DD HH " + " ".join("%.0f" % s[k] for s in STATIONS))
    lines.append("YY MM DD HH " + " ".join(s[0] for s in STATIONS))
    day = FIRST
    for row in values:
        lines.append("%d %d %d 24 %s" % (day.year, day.month, day.day, " ".join("%.1f" % v for v in row)))
        day += datetime.timedelta(days=1)
    with open(os.path.join(HERE, "stations", name), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.makedirs(os.path.join(HERE, "grids"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "stations"), exist_ok=True)
    write_grid("zones.asc", lambda r, c: 1, "%d")
    write_grid("dem.asc", elevation, "%.1f")
    write_grid("landuse.asc", lambda r, c: 1, "%d")
    write_grid("soil.asc", lambda r, c: 1, "%d")

    days = (LAST - FIRST).days + 1
    temperature, precipitation = [], []
    anomaly = 0.0
    for d in range(days):
        # Seasonal course at 1000 m: -4 degC in early January, +9 degC at the end of April.
        base = -4.0 + 13.0 * (1 - math.cos(math.pi * d / (days - 1))) / 2
        anomaly = 0.7 * anomaly + rng.gauss(0.0, 1.8)  # weather that persists from day to day
        temperature.append([base + anomaly + LAPSE * (s[3] - 1000.0) for s in STATIONS])
        wet = rng.random() < 0.4
        amount = rng.expovariate(1 / 6.0) if wet else 0.0
        precipitation.append([amount * (1 + 0.0004 * (s[3] - 1000.0)) for s in STATIONS])
    station_file("temperature.txt", "daily mean air temperature in degC, minimal basin", temperature)
    station_file("precipitation.txt", "daily precipitation in mm, minimal basin", precipitation)


if __name__ == "__main__":
    main()
