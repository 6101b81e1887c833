#!/usr/bin/env python3
"""Draws the hydrograph of a run: simulated against observed discharge at each gauge, one panel
per gauge, with the Nash-Sutcliffe efficiency, the Kling-Gupta efficiency and the volume error in
the panel's title, into a PNG file.

usage: hydrograph.py <routed-discharge table> <observed-discharge file> [-o <file.png>]
                     [--gauge SUBBASIN:COLUMN ...]

The routed-discharge table is the statistics table of [routing_model] (routed_discharge.tab in the
demo): three header lines, then one row per step (year, month, day, hour and a column per
subbasin), then the efficiency block, which starts at the first line of dashes. The observed file
is the one [routing_model] names: header lines that do not begin with a digit, then rows of year,
month, day, hour and one value per column. A gauge pairs a subbasin (a column of the table) with a
column of the observed file, counted from 1 after the hour, as the gauge lines of [routing_model]
do; --gauge may be given once per gauge. Without --gauge the gauges are the gauge lines of
[routing_model] in the run's expanded control file ("<control file>.$$$", beside the table or in
the folder above it, the one whose [routing_model] names this table). Without that file the pairing
is known only when one subbasin has efficiency values and the observed file has one column.

Only dates that both files hold are compared, and observed values below 0 (missing-value codes such
as -9999) are left out. The figures need matplotlib (scripts/install_plot_tools.sh installs the
distribution's package); the goodness of fit alone (`goodness_of_fit`) needs nothing beyond the
standard library.
"""
import argparse
import datetime
import math
import os
import subprocess
import sys

import run_control

# The distribution's python3, which scripts/install_plot_tools.sh gives matplotlib.
DISTRIBUTION_PYTHON = "/usr/bin/python3"


def goodness_of_fit(simulated, observed):
    """NSE, KGE and the volume error (%) of paired series, as a tuple.

    NSE = 1 - sum((s - o)^2) / sum((o - mean(o))^2) (Nash and Sutcliffe 1970);
    KGE = 1 - sqrt((r - 1)^2 + (alpha - 1)^2 + (beta - 1)^2) with r the linear correlation,
    alpha = sd(s) / sd(o) and beta = mean(s) / mean(o) (Gupta et al. 2009, J. Hydrol. 377, 80-91);
    volume error = 100 (sum(s) - sum(o)) / sum(o).
    A figure that the series cannot define (fewer than two pairs, observations without variance or
    with a sum of 0, a simulation without variance for r) is nan.
    """
    if len(simulated) != len(observed):
        raise ValueError("simulated and observed series differ in length: %d and %d" % (len(simulated), len(observed)))
    n = len(observed)
    nan = float("nan")
    if n < 2:
        return nan, nan, nan
    mean_s = sum(simulated) / n
    mean_o = sum(observed) / n
    sq_err = sum((s - o) ** 2 for s, o in zip(simulated, observed))
    var_o = sum((o - mean_o) ** 2 for o in observed)
    var_s = sum((s - mean_s) ** 2 for s in simulated)
    cov = sum((s - mean_s) * (o - mean_o) for s, o in zip(simulated, observed))
    nse = 1.0 - sq_err / var_o if var_o > 0 else nan
    if var_o > 0 and var_s > 0 and mean_o != 0:
        r = cov / math.sqrt(var_s * var_o)
        alpha = math.sqrt(var_s / var_o)
        beta = mean_s / mean_o
        kge = 1.0 - math.sqrt((r - 1.0) ** 2 + (alpha - 1.0) ** 2 + (beta - 1.0) ** 2)
    else:
        kge = nan
    total_o = sum(observed)
    volume_error = 100.0 * (sum(simulated) - total_o) / total_o if total_o != 0 else nan
    return nse, kge, volume_error


def read_routed_table(path):
    """The unit text of the title, the subbasin codes, the rows {date: [values]} and the gauged
    codes (those the efficiency block gives a value other than -9999 for)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if len(lines) < 3:
        raise ValueError("%s: not a routed-discharge table (fewer than three header lines)" % path)
    codes = [name.strip().strip('"') for name in lines[0].split("\t")[4:]]
    title = lines[1]
    if not lines[0].startswith("YY\tMM\tDD\tHH") or "routed discharge" not in title:
        raise ValueError("%s: not a routed-discharge table (its second line: %r)" % (path, title))
    rows = {}
    gauged = []
    in_block = False
    for number, line in enumerate(lines[3:], start=4):
        if not line.strip():
            continue
        fields = line.split("\t")
        if line.startswith("-"):
            in_block = True
            continue
        if in_block:
            if fields[0].strip() == "LIN. R-SQUARE":
                gauged = [code for code, value in zip(codes, fields[2:]) if float(value) != -9999]
            continue
        try:
            date = tuple(int(v) for v in fields[:4])
            values = [float(v) for v in fields[4:4 + len(codes)]]
        except ValueError:
            raise ValueError("%s, line %d: not a row of year, month, day, hour and values: %r" % (path, number, line))
        if len(values) != len(codes):
            raise ValueError("%s, line %d: %d values for %d subbasins" % (path, number, len(values), len(codes)))
        rows[date] = values
    unit = "m3/s" if "m3 per sec" in title else "mm" if "[mm" in title else "?"
    return unit, codes, rows, gauged


def observed_value(text):
    """A value of the observed file; an empty cell or "NA", "N/A", "NaN" is missing (-9999), as
    the program reads them."""
    if text == "" or text.lower() in ("na", "n/a", "nan"):
        return -9999.0
    return float(text)


def read_observed(path):
    """The rows {date: [values]} of an observed-discharge file."""
    rows = {}
    # An editor's byte-order mark is passed over, as the program does.
    with open(path, encoding="utf-8-sig") as f:
        for number, line in enumerate(f, start=1):
            if not line[:1].isdigit():
                continue
            # Tab-separated rows keep their empty cells (a spreadsheet's missing values) in place.
            fields = [v.strip() for v in line.rstrip("\r\n").split("\t")] if "\t" in line else line.split()
            try:
                rows[tuple(int(v) for v in fields[:4])] = [observed_value(v) for v in fields[4:]]
            except ValueError:
                raise ValueError("%s, line %d: not a row of year, month, day, hour and values: %r" % (path, number, line))
    if not rows:
        raise ValueError("%s: no row of data" % path)
    return rows


def pair(routed_rows, code_index, observed_rows, column):
    """The dates, simulated and observed values where both files hold a value (observed >= 0)."""
    dates, sim, obs = [], [], []
    for date in sorted(routed_rows):
        o = observed_rows.get(date)
        if o is None or column > len(o) or not (o[column - 1] >= 0):
            continue
        dates.append(date)
        sim.append(routed_rows[date][code_index])
        obs.append(o[column - 1])
    return dates, sim, obs


def gauges_of_run(routed, gauged, observed_rows):
    """The gauges [(subbasin, column)] of the run that wrote the table: the gauge lines of its
    expanded control file (those with a column, as the routing compares only those), or, without
    that file, the one gauged subbasin with the one observed column."""
    control = run_control.control_of_table(routed)
    if control:
        gauges = [(code, column) for code, column in run_control.gauges(control) if column > 0]
        if not gauges:
            raise ValueError("%s: [routing_model] names no gauge: name them with --gauge SUBBASIN:COLUMN" % control)
        return gauges
    columns = {len(values) for values in observed_rows.values()}
    if len(gauged) == 1 and columns == {1}:
        return [(gauged[0], 1)]
    raise ValueError("no expanded control file (*.$$$) that names %s beside it or in the folder above, to pair its "
                     "gauges with the observed columns: name them with --gauge SUBBASIN:COLUMN" % routed)


def as_datetime(date):
    """A row date (hour 24 is the end of the day) as a datetime."""
    year, month, day, hour = date
    return datetime.datetime(year, month, day) + datetime.timedelta(hours=hour)


def signed(value, digits):
    return "n/a" if math.isnan(value) else "%+.*f" % (digits, value)


def plain(value, digits):
    return "n/a" if math.isnan(value) else "%.*f" % (digits, value)


def draw(panels, unit, output):
    """One panel per gauge: (code, dates, sim, obs, figures)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.dates as mdates
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(len(panels), 1, figsize=(11, 3.6 * len(panels) + 0.6), squeeze=False)
    for ax, (code, dates, sim, obs, (nse, kge, ve)) in zip(axes[:, 0], panels):
        times = [as_datetime(d) for d in dates]
        ax.plot(times, obs, color="black", linewidth=1.2, label="observed")
        ax.plot(times, sim, color="tab:blue", linewidth=1.2, label="simulated")
        ax.set_title("Subbasin %s: NSE %s, KGE %s, volume error %s %%" % (code, plain(nse, 2), plain(kge, 2), signed(ve, 1)),
                     fontsize=12)
        ax.set_ylabel("discharge [%s]" % unit)
        ax.set_ylim(bottom=0)
        ax.grid(True, color="0.88")
        locator = mdates.AutoDateLocator()
        ax.xaxis.set_major_locator(locator)
        ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
        ax.legend(loc="upper right", frameon=False)
    figure.tight_layout()
    figure.savefig(output, dpi=110)
    plt.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("routed", help="the routed-discharge table of the run")
    parser.add_argument("observed", help="the observed-discharge file")
    parser.add_argument("-o", "--output", default="hydrograph.png", help="the PNG to write (default hydrograph.png)")
    parser.add_argument("--gauge", action="append", default=[], metavar="SUBBASIN:COLUMN",
                        help="a subbasin of the table and its column in the observed file (from 1)")
    # Set when another python3 hands the drawing over: the figures stand on the console already.
    parser.add_argument("--draw-only", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    try:
        unit, codes, routed_rows, gauged = read_routed_table(args.routed)
        observed_rows = read_observed(args.observed)
        if args.gauge:
            gauges = []
            for text in args.gauge:
                code, _, column = text.partition(":")
                if not column.strip().isdigit() or int(column) < 1:
                    raise ValueError("--gauge %s: give SUBBASIN:COLUMN, the column from 1" % text)
                gauges.append((code.strip(), int(column)))
        else:
            gauges = gauges_of_run(args.routed, gauged, observed_rows)
        panels = []
        for code, column in gauges:
            if code not in codes:
                raise ValueError("subbasin %s is not a column of %s (columns: %s)" % (code, args.routed, ", ".join(codes)))
            dates, sim, obs = pair(routed_rows, codes.index(code), observed_rows, column)
            if not dates:
                raise ValueError("subbasin %s: no date with a value in both %s and column %d of %s"
                                 % (code, args.routed, column, args.observed))
            figures = goodness_of_fit(sim, obs)
            panels.append((code, dates, sim, obs, figures))
            if not args.draw_only:
                print("subbasin %s (observed column %d, %d steps): NSE %s, KGE %s, volume error %s %%"
                      % (code, column, len(dates), plain(figures[0], 3), plain(figures[1], 3), signed(figures[2], 1)))
    except (OSError, ValueError) as error:
        sys.exit("hydrograph: %s" % error)
    try:
        import matplotlib  # noqa: F401  (only to know whether this python3 can draw)
    except ImportError:
        # Another python3 first on the PATH (a pyenv one, say) may lack the distribution's
        # matplotlib: the distribution's own python3 draws then.
        if os.path.realpath(sys.executable) != os.path.realpath(DISTRIBUTION_PYTHON) and os.path.exists(DISTRIBUTION_PYTHON):
            done = subprocess.run([DISTRIBUTION_PYTHON, "-c", "import matplotlib"], capture_output=True)
            if done.returncode == 0:
                sys.exit(subprocess.run([DISTRIBUTION_PYTHON, os.path.abspath(__file__), "--draw-only"] + sys.argv[1:]).returncode)
        sys.exit("hydrograph: matplotlib is missing: run scripts/install_plot_tools.sh")
    draw(panels, unit, args.output)
    print("wrote", args.output)


if __name__ == "__main__":
    main()
