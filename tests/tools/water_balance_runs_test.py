#!/usr/bin/env python3
"""scripts/water_balance.py on runs of flumo: copies of examples/minimal over the second half of
April 2000 with a glacier, an aquifer or a lake switched on, whose balance must close within 0.5 %
of the precipitation with every store named.

usage: water_balance_runs_test.py <flumo> [unittest options]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..")
SCRIPT = os.path.join(SOURCE, "scripts", "water_balance.py")
MINIMAL = os.path.join(SOURCE, "examples", "minimal")
FLUMO = None

STATIC_GLACIER = """
[ice_firn]
1                 # method: degree days
6                 # DDFice, mm/(degC day)
4                 # DDFfirn
3                 # DDFsnow
2                 # MF
0.01
0.01
0.005
0.005
10                # kice_els, steps
20                # kfirn_els
30                # ksnow_els
1                 # initial outflow of the ice storage, mm per step
2                 # of the firn storage
3                 # of the snow storage
firnmelt.asc
0
qfirn.tab 2001
icemelt.asc
0
qice.tab 2001
qglac.tab 2001
"""

AQUIFER_GRIDS = "".join(
    "%s.asc %s fillcode = 0 readcode = 0 defaultValue = %s writecode = 0\n" % (name, name, value)
    for name, value in [("aquifer_thickness_1", "10"), ("gw_k_x_1", "0.0002"), ("gw_k_y_1", "0.0002"),
                        ("gw_storage_coeff_1", "0.2"), ("gw_boundary_fix_h_1", "-9999"),
                        ("gw_boundary_fix_q_1", "-9999")])

AQUIFER = """[groundwater_flow]
1
1440
1                 # method
300               # iteration limit
1e-7              # largest error, m
1                 # alpha
0                 # SOR parameter estimated
0                 # heads from the soil columns
1                 # one layer
0 0               # no control cell
gw_control.txt
0                 # ponding water stays apart
gw_heads_1.asc
0
gw_flowx_1.asc
0
gw_flowy_1.asc
0
gw_balance_1.asc
0
"""

LAKE = """
[lake_model]
1        # lake switch
1        # initialization method
0.08     # albedo of open water
0.0002   # roughness length of open water, m
0        # readgrids: start with V0

[abstraction_rule_reservoir_1]
2
0 0
1000000 1.1574
"""


def grid(folder, name, value_of):
    """A grid of the minimal basin's header whose value at (row, column) is value_of(row, column,
    elevation)."""
    with open(os.path.join(MINIMAL, "grids", "dem.asc")) as f:
        lines = f.read().split("\n")
    rows = [[value_of(r, c, float(v)) for c, v in enumerate(line.split("\t"))] for r, line in enumerate(lines[6:26])]
    with open(os.path.join(folder, "grids", name), "w") as f:
        f.write("\n".join(lines[:6] + ["\t".join(row) for row in rows]) + "\n")


def basin(folder, change):
    """A copy of examples/minimal in folder over the second half of April 2000, its control file
    changed by change."""
    shutil.copytree(MINIMAL, folder)
    path = os.path.join(folder, "control.ini")
    with open(path) as f:
        text = f.read()
    text = text.replace("24          # start hour\n1           # start day\n1           # start month",
                        "24          # start hour\n16          # start day\n4           # start month")
    with open(path, "w") as f:
        f.write(change(text))


def with_glacier(cells, tables=False):
    """A change that puts a static glacier ("ice_firn": 1 ice, 2 firn) on the cells given, with the
    soil's infiltration tables when tables."""
    def change(text):
        if tables:
            text = text.replace("infex.tab 0", "infex.tab 2001").replace("infilt.tab 0", "infilt.tab 2001")
        return text.replace("[standard_grids]\n5\n", "[standard_grids]\n6\ngrids/ice.asc ice_firn fillcode = 0 "
                            "writecode = 0\n").replace("[interception_model]", STATIC_GLACIER + "\n[interception_model]")
    return change, ("ice.asc", lambda r, c, z: cells(r, c))


def with_aquifer(text):
    text = text.replace("[standard_grids]\n5\n", "[standard_grids]\n11\n" + AQUIFER_GRIDS)
    return text.replace("[groundwater_flow]\n0\n1440\n", AQUIFER)


LAKE_TOP = 935.0  # m: the lake's highest level over the basin's south-eastern corner


def with_lake(text):
    text = text.replace("[standard_grids]\n5\n", "[standard_grids]\n7\n"
                        "grids/max_pond.asc max_ponding_storage fillcode = 0 writecode = 0\n"
                        "grids/lake.asc lake_codes fillcode = 0 writecode = 0\n")
    text = text.replace("0           # no ponding", "1           # ponding").replace("pond.tab 0", "pond.tab 2001")
    text = text.replace("TG 1 (AE = 4.0, f = 1.0)", "TG 1 (AE = 4.0, f = 1.0)\n"
                        "SP 1 file = lake_1.txt V0 = 50000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 3600")
    return text + LAKE


def with_dynamic_glacier(text):
    """The dynamic glacier example of docs/control-file.md with its tables written, on
    "GlacierizedCells" and "GlacierCodes" grids."""
    with open(os.path.join(SOURCE, "docs", "control-file.md")) as f:
        page = f.read()
    lines = page[page.index("    [ice_firn]\n    11"):].split("\n")
    section = "\n".join(line[4:] for line in lines[:next(k for k, l in enumerate(lines) if not l.startswith("    "))])
    for table in ("qfirn.tab", "qice.tab", "qsnowglac.tab", "mb1.tab", "nosnowglac.tab"):
        section = section.replace(table + " 0", table + " 2001")
    text = text.replace("[standard_grids]\n5\n", "[standard_grids]\n7\ngrids/cover.asc GlacierizedCells fillcode = 0 "
                        "writecode = 0\ngrids/codes.asc GlacierCodes fillcode = 0 writecode = 0\n")
    return text.replace("[interception_model]", section + "\n\n[interception_model]")


def lake_cell(r, c):
    return r >= 14 and c >= 14


CASES = {
    # A valley whose western cells are ice: the snow melt of the glacier runs through its storages.
    "glaciated valley": with_glacier(lambda r, c: "1" if c < 8 else "0"),
    # Ice in the north-west, firn in the south-west, soil in the east: the snow melt of the firn
    # cells is the snow cover's outflow less what the soil took (its infiltration tables).
    "valley of ice and firn": with_glacier(lambda r, c: ("1" if r < 10 else "2") if c < 10 else "0",
                                           tables=True),
    # Every cell glacier, ice above firn: no soil, every drop of melt through the glacier.
    "glacier-only catchment": with_glacier(lambda r, c: "1" if r < 10 else "2"),
    # The western cells a dynamic glacier (one glacier, code 1): its mass balance holds ice, firn and snow.
    "dynamic glacier": (with_dynamic_glacier, None),
    "one aquifer layer": (with_aquifer, None),
    "large lake": (with_lake, None),
}


def run_case(folder, name):
    change, extra_grid = CASES[name]
    basin(folder, change)
    if extra_grid:
        grid(folder, *extra_grid)
    if name == "dynamic glacier":
        grid(folder, "cover.asc", lambda r, c, z: "1" if c < 8 else "0")
        grid(folder, "codes.asc", lambda r, c, z: "1" if c < 8 else "-9999")
    if name == "large lake":
        grid(folder, "lake.asc", lambda r, c, z: "1" if lake_cell(r, c) else "-9999")
        grid(folder, "max_pond.asc", lambda r, c, z: "%.3f" % (LAKE_TOP - z) if lake_cell(r, c) else "0")
    done = subprocess.run([FLUMO, "control.ini"], cwd=folder, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("flumo ended with %d:\n%s" % (done.returncode, done.stdout[-3000:]))
    return subprocess.run([sys.executable, SCRIPT, folder], capture_output=True, text=True)


def residual_share(stdout):
    line = [l for l in stdout.split("\n") if l.startswith("residual of the run, basin:")][0]
    return float(line.split("(")[1].split("%")[0])


def basin_row(stdout, head):
    """The value of the column head in the last basin row."""
    heads = [l for l in stdout.split("\n") if l.strip().startswith("P ")][-1].split()
    row = [l for l in stdout.split("\n") if l.startswith("basin ")][-1].split()[1:]
    return float(row[heads.index(head)])


class StoresOfRealRuns(unittest.TestCase):
    # name, the columns that must be there and not 0, texts the balance must hold
    EXPECTED = [
        ("glaciated valley", ["d_icefirn", "d_glacst"], []),
        ("valley of ice and firn", ["d_icefirn", "d_glacst"], []),
        ("glacier-only catchment", ["d_icefirn", "d_glacst"], []),
        ("dynamic glacier", ["d_icefirn", "d_glacst"], ["glaciers (dynamic)"]),
        ("one aquifer layer", [], ["aquifer: one layer"]),
        ("large lake", ["lakes_in", "d_pond"], ["taken by lake 1", "lake evaporation (in ETa): lake 1"]),
    ]

    def test_the_balance_closes_with_every_store_named(self):
        for name, columns, texts in self.EXPECTED:
            with self.subTest(basin=name), tempfile.TemporaryDirectory() as top:
                done = run_case(os.path.join(top, "basin"), name)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertLess(abs(residual_share(done.stdout)), 0.5, done.stdout)
                for head in columns:
                    self.assertNotEqual(basin_row(done.stdout, head), 0.0, done.stdout)
                for text in texts:
                    self.assertIn(text, done.stdout)

    def test_a_glacier_without_its_tables_gets_no_residual(self):
        with tempfile.TemporaryDirectory() as top:
            folder = os.path.join(top, "basin")
            change, extra_grid = CASES["glaciated valley"]
            basin(folder, lambda text: change(text).replace("qice.tab 2001", "qice.tab 0"))
            grid(folder, *extra_grid)
            subprocess.run([FLUMO, "control.ini"], cwd=folder, capture_output=True, check=True)
            done = subprocess.run([sys.executable, SCRIPT, folder], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("the run has glaciers but no table of ice melt: switch on [ice_firn], its ice melt table "
                          "(line 21, \"qice.tab 2001\")", done.stdout)
            self.assertIn("residual of the run, basin: none", done.stdout)


if __name__ == "__main__":
    FLUMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
