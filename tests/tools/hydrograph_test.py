#!/usr/bin/env python3
"""The goodness of fit of scripts/hydrograph.py against its definitions, and the pairing of a
routed-discharge table with an observed file.

Expected figures: the hand cases follow from the definitions in one line each (noted beside
them); the irregular cases come from tests/fixtures/tools/make_fit_reference.py (numpy, Nash and
Sutcliffe 1970 for NSE, Gupta et al. 2009 eq. 9 for KGE), stored to 1e-9.
"""
import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import hydrograph  # noqa: E402

NAN = float("nan")
OBS = [1.0, 2.0, 3.0, 4.0]  # mean 2.5, sum of squared anomalies 5, sum 10

# name, observed, simulated, (NSE, KGE, volume error %)
CASES = [
    ("the observation itself", OBS, OBS, (1.0, 1.0, 0.0)),
    # NSE 1 - 5/5; sd(sim) = 0 leaves r undefined
    ("the observed mean", OBS, [2.5] * 4, (0.0, NAN, 0.0)),
    # NSE 1 - 4/5; r = 1, alpha = 1, beta = 3.5/2.5; volume 4/10
    ("one too high", OBS, [o + 1 for o in OBS], (0.2, 0.6, 40.0)),
    # NSE 1 - 30/5; r = 1, alpha = 2, beta = 2: KGE 1 - sqrt(2)
    ("twice the observation", OBS, [2 * o for o in OBS], (-5.0, 1 - math.sqrt(2), 100.0)),
    # NSE 1 - 20/5; r = -1, alpha = beta = 1: KGE 1 - 2
    ("the observation reversed", OBS, OBS[::-1], (-3.0, -1.0, 0.0)),
    # no variance of the observations: NSE and KGE undefined; volume 6/6
    ("constant observations", [2.0, 2.0, 2.0], [1.0, 2.0, 3.0], (NAN, NAN, 0.0)),
    ("a single pair", [2.0], [3.0], (NAN, NAN, NAN)),
    ("a recession with a late, low peak", [5.0, 4.2, 3.6, 9.8, 7.1, 5.5, 4.4, 3.9],
     [4.6, 4.1, 3.9, 6.0, 8.3, 6.2, 4.9, 4.1], (0.4422973919, 0.5689337587, -3.2183908046)),
    ("a simulation too high by a fifth with noise", [0.13, 0.16, 0.21, 0.35, 0.30, 0.22, 0.18],
     [0.17, 0.18, 0.27, 0.40, 0.38, 0.24, 0.23], (0.5257009346, 0.7366622046, 20.6451612903)),
]


class GoodnessOfFit(unittest.TestCase):
    def test_cases(self):
        for name, observed, simulated, expected in CASES:
            with self.subTest(name):
                figures = hydrograph.goodness_of_fit(simulated, observed)
                for label, value, want in zip(("NSE", "KGE", "volume error"), figures, expected):
                    if math.isnan(want):
                        self.assertTrue(math.isnan(value), "%s: %s is %r, not undefined" % (name, label, value))
                    else:
                        self.assertAlmostEqual(value, want, delta=1e-9, msg="%s: %s" % (name, label))

    def test_series_of_different_length_are_refused(self):
        with self.assertRaises(ValueError):
            hydrograph.goodness_of_fit([1.0, 2.0], [1.0, 2.0, 3.0])


ROUTED = ('YY\tMM\tDD\tHH\t"3"\t"5"\n'
          "routing_model_submodel:routed discharge [ m3 per sec ] \n"
          "--\t--\t--\t--\t0.4000000\t1.0000000\n"
          "2000\t 1\t 1\t24\t0.50000\t1.00000\n"
          "2000\t 1\t 2\t24\t0.60000\t2.00000\n"
          "2000\t 1\t 3\t24\t0.70000\t3.00000\n"
          "2000\t 1\t 4\t24\t0.80000\t4.00000\n"
          "----------------------\n"
          "lin. R-square\t-1\t-9999.0000\t0.5000\n"
          "LIN. R-SQUARE\t0\t-9999.0000\t0.9000\n"
          "----------------------\n")
# 2 January is missing from the file, 3 January has the missing code, 5 January is past the run.
OBSERVED = ("observed discharge\n"
            "YYYY MM DD HH gauge\n"
            "2000 1 1 24 1.5\n"
            "2000 1 3 24 -9999\n"
            "2000 1 4 24 3.5\n"
            "2000 1 5 24 9.0\n")


def write_files(folder):
    routed = os.path.join(folder, "routed.tab")
    observed = os.path.join(folder, "observed.txt")
    with open(routed, "w") as f:
        f.write(ROUTED)
    with open(observed, "w") as f:
        f.write(OBSERVED)
    return routed, observed


class Pairing(unittest.TestCase):
    def test_dates_of_both_files_with_an_observation(self):
        with tempfile.TemporaryDirectory() as folder:
            routed, observed = write_files(folder)
            unit, codes, rows, gauged = hydrograph.read_routed_table(routed)
            self.assertEqual((unit, codes, gauged), ("m3/s", ["3", "5"], ["5"]))
            dates, sim, obs = hydrograph.pair(rows, codes.index("5"), hydrograph.read_observed(observed), 1)
            self.assertEqual(dates, [(2000, 1, 1, 24), (2000, 1, 4, 24)])
            self.assertEqual((sim, obs), ([1.0, 4.0], [1.5, 3.5]))


    def test_observed_files_as_users_keep_them(self):
        # A byte-order mark, tab-separated rows with empty cells and "NA": missing values in place.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "observed.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("\ufeffYYYY\tMM\tDD\tHH\ta\tb\n2000\t1\t1\t24\t\t2.5\n2000\t1\t2\t24\tNA\t3\n"
                        "2000\t1\t3\t24\t1.5\t\n")
            self.assertEqual(hydrograph.read_observed(path), {(2000, 1, 1, 24): [-9999.0, 2.5],
                                                              (2000, 1, 2, 24): [-9999.0, 3.0],
                                                              (2000, 1, 3, 24): [1.5, -9999.0]})

    def test_gauges_that_cannot_be_compared_stop_with_the_reason(self):
        # arguments after the two files, what the message says
        cases = [
            (["--gauge", "9:1"], "subbasin 9 is not a column of"),
            (["--gauge", "5:x"], "give SUBBASIN:COLUMN"),
            (["--gauge", "5:2"], "subbasin 5: no date with a value in both"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            routed, observed = write_files(folder)
            for options, text in cases:
                with self.subTest(options=options):
                    with self.assertRaises(SystemExit) as stop:
                        hydrograph.main([routed, observed, "-o", os.path.join(folder, "h.png")] + options)
                    self.assertIn(text, str(stop.exception.code))
                    self.assertFalse(os.path.exists(os.path.join(folder, "h.png")))


# A run folder as flumo leaves it: the expanded control file beside the control file, the tables
# in the output folder below. The gauge lines name subbasin 5 with observed column 1 and subbasin 3
# with column 2, against the table's column order (3, 5).
CONTROL = ("[output_interval]\n24\n24\n1\nDefaultOutputDirectory = output/\n\n"
           "[routing_model]\n1\n1440\n1 5000 30 24\nrouted_discharge.tab 2001\nobserved.txt\n2\n5 1\n3 2\n0\n"
           "TG 5 (AE = 1.0, f = 1.0)\n\n")
TWO_GAUGES = ('YY\tMM\tDD\tHH\t"3"\t"5"\n'
              "routing_model_submodel:routed discharge [ m3 per sec ] \n"
              "--\t--\t--\t--\t0.4000000\t1.0000000\n"
              "2000\t 1\t 1\t24\t0.5\t1\n"
              "2000\t 1\t 2\t24\t0.6\t2\n"
              "2000\t 1\t 3\t24\t4.62963e-06\t3\n"
              "2000\t 1\t 4\t24\t0.8\t4\n"
              "----------------------\n"
              "LIN. R-SQUARE\t0\t1.0000\t1.0000\n"
              "----------------------\n")
# Column 1 observes subbasin 5, column 2 subbasin 3: each pair matches its simulation exactly.
TWO_COLUMNS = ("observed discharge\n"
               "2000 1 1 24 1 0.5\n"
               "2000 1 2 24 2 0.6\n"
               "2000 1 3 24 3 4.62963e-06\n"
               "2000 1 4 24 4 0.8\n")


def write_run(folder, control=CONTROL):
    os.makedirs(os.path.join(folder, "output"))
    if control is not None:
        with open(os.path.join(folder, "control.ini.$$$"), "w") as f:
            f.write(control)
    routed = os.path.join(folder, "output", "routed_discharge.tab")
    observed = os.path.join(folder, "observed.txt")
    with open(routed, "w") as f:
        f.write(TWO_GAUGES)
    with open(observed, "w") as f:
        f.write(TWO_COLUMNS)
    return routed, observed


class GaugesOfTheRun(unittest.TestCase):
    def test_gauge_lines_pair_the_columns_whatever_the_table_order(self):
        with tempfile.TemporaryDirectory() as folder:
            routed, observed = write_run(folder)
            unit, codes, rows, gauged = hydrograph.read_routed_table(routed)
            observed_rows = hydrograph.read_observed(observed)
            gauges = hydrograph.gauges_of_run(routed, gauged, observed_rows)
            self.assertEqual(gauges, [("5", 1), ("3", 2)])
            for code, column in gauges:
                dates, sim, obs = hydrograph.pair(rows, codes.index(code), observed_rows, column)
                self.assertEqual(len(dates), 4)
                self.assertEqual(hydrograph.goodness_of_fit(sim, obs), (1.0, 1.0, 0.0), code)

    def test_without_the_control_file_only_one_gauge_and_one_column_pair_alone(self):
        # (control file, observed text, the gauges or the text of the refusal)
        one_column = "observed discharge\n" + "".join("2000 1 %d 24 %d\n" % (d, d) for d in range(1, 5))
        one_gauge = TWO_GAUGES.replace("LIN. R-SQUARE\t0\t1.0000\t1.0000", "LIN. R-SQUARE\t0\t-9999.0000\t1.0000")
        cases = [
            (None, TWO_GAUGES, TWO_COLUMNS, "name them with --gauge SUBBASIN:COLUMN"),
            (None, one_gauge, TWO_COLUMNS, "name them with --gauge SUBBASIN:COLUMN"),
            (None, one_gauge, one_column, [("5", 1)]),
            (CONTROL.replace("2\n5 1\n3 2\n", "1\n3 0\n"), TWO_GAUGES, TWO_COLUMNS, "names no gauge"),
        ]
        for control, table, observed_text, expected in cases:
            with self.subTest(control=control is not None, expected=expected):
                with tempfile.TemporaryDirectory() as folder:
                    routed, observed = write_run(folder, control)
                    with open(routed, "w") as f:
                        f.write(table)
                    with open(observed, "w") as f:
                        f.write(observed_text)
                    _, _, _, gauged = hydrograph.read_routed_table(routed)
                    if isinstance(expected, list):
                        self.assertEqual(hydrograph.gauges_of_run(routed, gauged, hydrograph.read_observed(observed)),
                                         expected)
                    else:
                        with self.assertRaises(ValueError) as refused:
                            hydrograph.gauges_of_run(routed, gauged, hydrograph.read_observed(observed))
                        self.assertIn(expected, str(refused.exception))


if __name__ == "__main__":
    unittest.main()
