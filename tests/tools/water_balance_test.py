#!/usr/bin/env python3
"""scripts/water_balance.py on small hand-made run folders: the balance of each area per year
and for the run, the tables found by their titles, the rivers of the basin, and what it says and
how it ends when a table is missing or does not fit."""
import math
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "water_balance.py")

DATES = [(2000, 12, 30, 24), (2000, 12, 31, 24), (2001, 1, 1, 24), (2001, 1, 2, 24)]

# Title lines (second header line) as the run writes them.
TITLES = {
    "precipitation": "precipitation interpolated with idw from stations/p.txt_submodel:precipitation",
    "etr": "total_Evapotranspiration_as_sum_of_ETR1..n_EI1..n_EVAR_and_EVRS__submodel:evapotranspiration",
    "qgsr": "Total_Runoff_Surface_Routing_submodel:SurfaceRoutingModel",
    "qg": "total runoff [mm per zone] (sum of QB, QI und QD)_submodel:unsatzon_model",
    "sb2": "abs. soil moisture 0..profile depth per zone _submodel:unsatzon_model",
    "irrigation_sw": "irrigation water amount from  surface water [mm]_submodel:irrigation",
    "snow": "snow_storage_in_mm____submodel:snow_model",
    "interception": "interception_storage_in_mm_layer_0__submodel:interception_model",
    "surface": "Surface_Storage_in_SurfaceRouting_Module_submodel:SurfaceRoutingModel",
    "routed": "routing_model_submodel:routed discharge [ m3 per sec ] ",
    "qdsr": "Direct_Discharge_Surface_Routing_submodel:SurfaceRoutingModel",
    "qisr": "Interflow_Surface_Routing_submodel:SurfaceRoutingModel",
}

# Per row, subbasins "1" and "2" (the basin is their mean: equal areas). Subbasin 1 closes its
# balance on every day; subbasin 2 loses 1 mm on 2 January 2001 that no term shows.
#   P + irrigation - ETa - runoff = change of soil + snow + interception + surface
VALUES = {
    "precipitation": [(5, 4), (10, 8), (0, 2), (6, 6)],
    "irrigation_sw": [(0, 0), (1, 0), (0, 0), (0, 2)],
    "etr": [(1, 1), (2, 2), (1, 1), (1, 1)],
    "qgsr": [(1, 1), (3, 2), (2, 1), (1, 1)],
    "qg": [(9, 9), (9, 9), (9, 9), (9, 9)],
    "sb2": [(100, 200), (103, 202), (103, 203.5), (107, 208.5)],
    "snow": [(0, 0), (2, 1), (0, 0), (0, 0)],
    "interception": [(0, 0), (0.5, 0.5), (0, 0), (0, 0)],
    "surface": [(0, 0), (0.5, 0.5), (0, 0.5), (0, 0.5)],
}
# Expected per period: P, irrigation, ETa, runoff, soil, snow, interception, surface, the runoff
# storages kelsqd and kelsqi (0 without storage constants), residual.
EXPECTED = {
    "2000": {"subbasin 1": [10, 1, 2, 3, 3, 2, 0.5, 0.5, 0, 0, 0], "subbasin 2": [8, 0, 2, 2, 2, 1, 0.5, 0.5, 0, 0, 0]},
    "2001": {"subbasin 1": [6, 0, 2, 3, 4, -2, -0.5, -0.5, 0, 0, 0],
             "subbasin 2": [8, 2, 2, 2, 6.5, -1, -0.5, 0, 0, 0, 1]},
    "the whole run": {"subbasin 1": [16, 1, 4, 6, 7, 0, 0, 0, 0, 0, 0],
                      "subbasin 2": [16, 2, 4, 4, 8.5, 0, 0, 0.5, 0, 0, 1]},
}
COLUMNS = 11


def write_control(folder, step_minutes, kelsqd="24 24", kelsqi="48 48"):
    """An expanded control file whose [unsatzon_model] gives the time interval (line 2) and, at
    lines 81 to 83, the subbasin codes and their storage constants kelsqd and kelsqi in hours."""
    lines = ["2", str(step_minutes)] + ["0"] * 78 + ["1 2", kelsqd, kelsqi, "1 1", "500 500", "1 1", "0.1 0.1", "0",
                                                     "state.txt"]
    with open(os.path.join(folder, "control.ini.$$$"), "w") as f:
        f.write("[unsatzon_model]\n" + "\n".join(lines) + "\n\n")


def write_table(path, title, rows, codes=("1", "2"), basin=True):
    with open(path, "w") as f:
        f.write("YY\tMM\tDD\tHH" + "".join('\t"%s"' % c for c in codes) + ("\ttot_average" if basin else "") + "\n")
        f.write(title + "\n")
        f.write("--\t--\t--\t--" + "\t0.5000000" * len(codes) + ("\t1.0000" if basin else "") + "\n")
        for date, values in zip(DATES, rows):
            values = list(values) + ([sum(values) / len(values)] if basin else [])
            f.write("%4d\t%2d\t%2d\t%2d" % date + "".join("\t%.5f" % v for v in values) + "\n")


def write_routed(folder, rows=((0.5, 0.001), (0.5, 0.001), (0.5, 0.002), (0.5, 0.001)), tail=""):
    """A routed-discharge table in m3/s whose column "2" collects the basin (area share 1)."""
    path = os.path.join(folder, "routed.tab")
    write_table(path, TITLES["routed"], list(rows), basin=False)
    with open(path) as f:
        text = f.read().replace("--\t--\t--\t--\t0.5000000\t0.5000000", "--\t--\t--\t--\t0.5000000\t1.0000000")
    with open(path, "w") as f:
        f.write(text + tail)


def make_run(folder, leave_out=(), names=None):
    """The tables of a run in folder, under the names given (default: <key>.tab)."""
    for key, rows in VALUES.items():
        if key in leave_out:
            continue
        write_table(os.path.join(folder, (names or {}).get(key, key + ".tab")), TITLES[key], rows)


def run(folder, *options):
    return subprocess.run([sys.executable, SCRIPT, folder] + list(options), capture_output=True, text=True)


def balances(stdout):
    """{period: {area: [values]}} of the printed tables."""
    result, period = {}, None
    for line in stdout.split("\n"):
        if line.startswith(("2000,", "2001,", "the whole run,")):
            period = line.split(",")[0]
            result[period] = {}
        elif period and line.startswith(("subbasin ", "basin ")):
            words = line.split()
            name = " ".join(words[:-COLUMNS])
            result[period][name] = [float(v) for v in words[-COLUMNS:]]
    return result


class Balance(unittest.TestCase):
    def test_each_term_per_year_and_for_the_run(self):
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder)
            done = run(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            printed = balances(done.stdout)
            for period, areas in EXPECTED.items():
                for area, want in areas.items():
                    with self.subTest(period=period, area=area):
                        self.assertEqual(len(printed[period][area]), COLUMNS)
                        for got, value in zip(printed[period][area], want):
                            self.assertAlmostEqual(got, value, places=2)
            # The basin, the mean of two equal areas, loses half a millimetre in the run.
            self.assertIn("residual of the run, basin: 0.50 mm", done.stdout)
            # The first row gives the storages at the start: the balance starts after it.
            self.assertIn("2000, 31.12.2000 to 31.12.2000", done.stdout)

    def test_tables_are_found_by_their_titles(self):
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder, names={"precipitation": "rain.txt", "sb2": "soil", "qgsr": "runoff_to_rivers.dat"})
            # A point file of the control cell begins with the date columns too, but holds no title.
            with open(os.path.join(folder, "other.txt"), "w") as f:
                f.write("YY\tMM\tDD\tHH\totherdata[20][30]QD\tQI\n2000\t12\t30\t24\t0.1\t0.2\t0.3\n")
            done = run(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(balances(done.stdout)["the whole run"]["subbasin 2"][-1], 1.0)

    def test_the_soil_runoff_stands_in_without_surface_routing(self):
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder, leave_out=("qgsr",))
            done = run(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("qg.tab", done.stdout)
            self.assertEqual(balances(done.stdout)["2001"]["subbasin 1"][3], 18.0)

    def test_missing_terms(self):
        # left out, exit code, what the message must hold
        cases = [
            (("precipitation",), 1, ["no table of precipitation", "[precipitation], its statistics-table line"]),
            (("etr",), 1, ["no table of real evapotranspiration", "[evapotranspiration]"]),
            (("qgsr", "qg"), 1, ["no table of runoff", "\"qgsr.tab 2001\"", "\"qg.tab 2001\""]),
            (("sb2",), 1, ["no table of soil water", "[unsatzon_model]", "[output_list]"]),
            (("snow",), 0, ["no table of snow: counted as 0 ([snow_model]"]),
            (("irrigation_sw",), 0, ["no table of irrigation from surface water: counted as 0"]),
        ]
        for leave_out, code, texts in cases:
            with self.subTest(leave_out=leave_out), tempfile.TemporaryDirectory() as folder:
                make_run(folder, leave_out=leave_out)
                done = run(folder)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                for text in texts:
                    self.assertIn(text, done.stdout + done.stderr)

    def test_tables_of_other_rows_are_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder)
            with open(os.path.join(folder, "etr.tab")) as f:
                lines = f.readlines()
            with open(os.path.join(folder, "etr.tab"), "w") as f:
                f.writelines(lines[:-1])  # a run's table that lost its last day
            done = run(folder)
            self.assertEqual(done.returncode, 1)
            self.assertIn("hold rows of different dates", done.stderr)
            self.assertIn("statistics code x001", done.stderr)


    def test_rows_of_another_interval_than_the_run_are_refused(self):
        # Daily rows of an hourly run ([unsatzon_model] at 60 minutes).
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder)
            write_control(folder, 60)
            done = run(folder)
            self.assertEqual(done.returncode, 1, done.stdout)
            self.assertIn("holds a row every 1440 minutes, but the run's step is 60 minutes", done.stderr)
            write_control(folder, 1440)
            self.assertEqual(run(folder).returncode, 0)

    def test_the_runoff_linear_storages_are_listed_by_name(self):
        # Outflow of the direct-runoff and interflow storages per day; a linear storage holds
        # m / (1 - m) times its outflow, m = exp(-step / k): k = 24 h and 48 h at daily steps.
        direct = [(1, 2), (2, 2), (4, 1), (3, 2)]
        interflow = [(0.5, 0.5), (0.5, 1), (1, 1), (1, 1.5)]
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder)
            write_table(os.path.join(folder, "qdsr.tab"), TITLES["qdsr"], direct)
            write_table(os.path.join(folder, "qisr.tab"), TITLES["qisr"], interflow)
            write_control(folder, 1440)
            done = run(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            printed = balances(done.stdout)["the whole run"]
            for area, column in (("subbasin 1", 0), ("subbasin 2", 1)):
                for k_hours, values, at in ((24, direct, 8), (48, interflow, 9)):
                    m = math.exp(-24.0 / k_hours)
                    change = m / (1 - m) * (values[-1][column] - values[0][column])
                    self.assertAlmostEqual(printed[area][at], change, places=2)
                want = EXPECTED["the whole run"][area][-1] - printed[area][8] - printed[area][9]
                self.assertAlmostEqual(printed[area][-1], want, places=2)
            self.assertNotIn("runoff storages kelsqd, kelsqi: counted as 0", done.stdout)

    def test_a_broken_row_names_its_file_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder)
            with open(os.path.join(folder, "sb2.tab"), "a") as f:
                f.write("2001\t 1\t 3\t24\t107,5\t208\t157\n")  # a decimal comma
            done = run(folder)
            self.assertEqual(done.returncode, 1)
            self.assertIn("sb2.tab, line 8: not a row of a statistics table", done.stderr)


class Rivers(unittest.TestCase):
    def test_runoff_in_taken_out_and_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder)
            # Outlet "2" collects the basin; 0.001 m3/s for a day over 0.0864 km2 is 1 mm.
            write_routed(folder, tail="----------------------\n")
            done = run(folder, "--area-km2", "0.0864")
            self.assertEqual(done.returncode, 0, done.stderr)
            # The run: runoff in 5 mm (basin column of qgsr), taken 1.5, out 1 + 2 + 1.
            self.assertIn("rivers (outlet: subbasin 2, 0.09 km2): runoff into them 5.00, taken for irrigation 1.50, discharge at "
                          "the outlet 4.00, kept in the channels (routing storage change) -0.50", done.stdout)

    def test_reservoirs_and_abstractions_are_named_in_the_rivers(self):
        # Over 0.0864 km2: reservoir 1 gains 43.2 m3 over the run, 0.5 mm; abstraction 2 takes
        # 0.001 m3/s on each day of the balance, 1 mm a day, 3 mm. Neither is kept in the channels.
        # file, its columns, the values of a row per date, what the rivers' line must hold
        cases = [
            ("reservoir_1.txt", "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]",
             ["3\t1000\t%g\t0" % v for v in (100000, 100010, 100030, 100043.2)],
             "discharge at the outlet 4.00, filling of reservoir 1 0.50, kept in the channels (routing storage "
             "change) -1.00"),
            ("abstraction_2.txt", "YY\tMM\tDD\tHH\tm^3/s", ["0.001"] * 4,
             "discharge at the outlet 4.00, abstraction 2 (leaves the basin) 3.00, kept in the channels (routing "
             "storage change) -3.50"),
        ]
        for name, head, values, told in cases:
            with self.subTest(file=name), tempfile.TemporaryDirectory() as folder:
                make_run(folder)
                write_routed(folder)
                with open(os.path.join(folder, name), "w") as f:
                    f.write(head + "\n" + name[:-4] + "\n" + head + "\n")
                    for date, value in zip(DATES, values):
                        f.write("%4d\t%2d\t%2d\t%2d\t" % date + value + "\n")
                done = run(folder, "--area-km2", "0.0864")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(told, done.stdout)

    def test_the_run_folder_gives_the_output_folder_and_the_area(self):
        # The folder of the run: its expanded control file names the output folder, where the tables
        # stand, and the zone grid, whose 96 cells of 30 m make the 0.0864 km2 of the basin.
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "output")
            os.makedirs(output)
            make_run(output)
            write_routed(output)
            with open(os.path.join(folder, "control.ini.$$$"), "w") as f:
                f.write("[output_interval]\n24\n24\n1\nDefaultOutputDirectory = output/\n\n[zone_grid]\nzones.asc\n\n")
            with open(os.path.join(folder, "zones.asc"), "w") as f:
                f.write("ncols 12\nnrows 9\nxllcorner 0\nyllcorner 0\ncellsize 30\nnodata_value -9999\n")
                f.write("1 " * 12 + "\n" + ("2 " * 12 + "\n") * 7 + "-9999 " * 12 + "\n")
            done = run(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("rivers (outlet: subbasin 2, 0.09 km2): runoff into them 5.00, taken for irrigation 1.50, discharge at "
                          "the outlet 4.00", done.stdout)

    def test_a_lake_fills_its_cells_after_the_ponding_table(self):
        # Lake 1 in subbasin 2 (half of the 0.0864 km2: 43.2 m3 are 1 mm over it) takes 2, -1, 0.5
        # and -3 mm from the rivers on the four days. The soil model writes its ponding table before
        # the routing moves that water into the lake's cells, so the table shows each day's transfer
        # one row late; the balance closes as without the lake (subbasin 2 loses its 1 mm in 2001).
        taken_mm = [2, -1, 0.5, -3]
        with tempfile.TemporaryDirectory() as folder:
            output = os.path.join(folder, "output")
            os.makedirs(output)
            make_run(output)
            pond = [10 + sum(taken_mm[:k]) for k in range(4)]
            write_table(os.path.join(output, "pond.tab"),
                        "ponding water storage content [mm per zone]  _submodel:unsatzon_model",
                        [(0, p) for p in pond])
            with open(os.path.join(output, "lake_1.txt"), "w") as f:
                head = "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]\tQout[m3]"
                f.write(head + "\nreservoir_1\n" + head + "\n")
                for date, taken, p in zip(DATES, taken_mm, pond):
                    f.write("%4d\t%2d\t%2d\t%2d" % date + "\t900\t900\t%g\t%g\t500\n"
                            % ((p + taken) * 43.2, 500 + taken * 43.2))
            unsatzon = ["2", "1440", "0", "0", "1"] + ["0"] * 75 + ["1 2", "24 24", "48 48"]
            with open(os.path.join(folder, "control.ini.$$$"), "w") as f:
                f.write("[output_interval]\n24\n24\n1\nDefaultOutputDirectory = output/\n\n[zone_grid]\nzones.asc\n\n"
                        "[unsatzon_model]\n" + "\n".join(unsatzon) + "\n\n[routing_model]\nTG 2 (AE = 0.04, f = 1.0)\n"
                        "SP 1 file = lake_1.txt\n\n[lake_model]\n1\n1\n\n")
            with open(os.path.join(folder, "zones.asc"), "w") as f:
                f.write("ncols 12\nnrows 8\nxllcorner 0\nyllcorner 0\ncellsize 30\nnodata_value -9999\n")
                f.write(("1 " * 12 + "\n") * 4 + ("2 " * 12 + "\n") * 4)
            done = run(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            # lakes_in, d_pond and residual (the last three columns) per period and area
            found, period = {}, None
            for line in done.stdout.split("\n"):
                if line.startswith(("2000,", "2001,", "the whole run,")):
                    period = line.split(",")[0]
                elif period and line.startswith(("subbasin 2 ", "basin ")):
                    found.setdefault(period, {})[line[:12].strip()] = [float(v) for v in line.split()[-3:]]
            expected = {"2000": {"subbasin 2": [-1, -1, 0], "basin": [-0.5, -0.5, 0]},
                        "2001": {"subbasin 2": [-2.5, -2.5, 1], "basin": [-1.25, -1.25, 0.5]},
                        "the whole run": {"subbasin 2": [-3.5, -3.5, 1], "basin": [-1.75, -1.75, 0.5]}}
            for period, areas in expected.items():
                for area, values in areas.items():
                    for got, want in zip(found[period][area], values):
                        self.assertAlmostEqual(got, want, places=2, msg="%s, %s:\n%s" % (period, area, done.stdout))

    def test_without_an_area_it_says_how_to_give_one(self):
        with tempfile.TemporaryDirectory() as folder:
            make_run(folder)
            write_table(os.path.join(folder, "routed.tab"), TITLES["routed"], [(1, 1)] * 4, basin=False)
            with open(os.path.join(folder, "routed.tab")) as f:
                text = f.read().replace("\t0.5000000\t0.5000000", "\t0.5000000\t1.0000000")
            with open(os.path.join(folder, "routed.tab"), "w") as f:
                f.write(text)
            done = run(folder)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertIn("give --area-km2", done.stdout)


if __name__ == "__main__":
    unittest.main()
