#!/usr/bin/env python3
"""Writes the grids of the demo basin: a synthetic catchment of 60 x 40 cells of 100 m.

A valley runs from west to east and drains to the east edge; three subbasins (zone codes
7 upstream, 3 in the middle, 5 at the outlet) divide it. Soil and land use follow elevation.
Run it again only to change the basin; the grids are kept in the repository.
"""
import math
import os

NCOLS, NROWS = 60, 40
XLL, YLL, CELL = 3456000.0, 5432100.0, 100.0
NODATA = -9999

def inside(r, c):
    # An elliptic catchment outline; row 0 is the northern row.
    x = (c + 0.5) / NCOLS * 2 - 1
    y = (r + 0.5) / NROWS * 2 - 1
    return x * x + 1.4 * y * y <= 1.0

def elevation(r, c):
    y = abs((r + 0.5) - NROWS / 2) * CELL          # m from the valley line
    x = c * CELL                                    # m from the west edge
    return 1400.0 - 0.012 * x + 0.08 * y + 15 * math.sin(c / 4.0) * math.cos(r / 3.0)

def zone(c):
    return 7 if c < 22 else (3 if c < 42 else 5)

def write(name, value, fmt):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "grids", name)
    with open(path, "w") as f:
        f.write("ncols\t%d\nnrows\t%d\nxllcorner\t%.1f\nyllcorner\t%.1f\ncellsize\t%g\nnodata_value\t%d\n"
                % (NCOLS, NROWS, XLL, YLL, CELL, NODATA))
        for r in range(NROWS):
            f.write("\t".join(fmt % value(r, c) if inside(r, c) else str(NODATA) for c in range(NCOLS)) + "\n")

write("zones.asc", lambda r, c: zone(c), "%d")
write("dem.asc", elevation, "%.2f")
# Soil 1 in the valley bottom, 2 on the slopes.
write("soil.asc", lambda r, c: 1 if abs((r + 0.5) - NROWS / 2) < 6 else 2, "%d")
# Land use: 1 grassland below 1420 m, 2 forest above.
write("landuse.asc", lambda r, c: 1 if elevation(r, c) < 1420 else 2, "%d")
# The river runs along the valley line (the two middle rows): 1.5 m deep and 6 m wide; every other
# cell has no river (0). Surface routing hands the water reaching a river cell to the routing.
def on_river(r, c):
    return abs((r + 0.5) - NROWS / 2) < 1
write("river_depth.asc", lambda r, c: 1.5 if on_river(r, c) else 0, "%g")
write("river_width.asc", lambda r, c: 6 if on_river(r, c) else 0, "%g")
