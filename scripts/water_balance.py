#!/usr/bin/env python3
"""Sums up the water balance of a run from the statistics tables it wrote: per subbasin and for
the basin, per year and for the whole run, in mm over each area.

usage: water_balance.py <folder> [--area-km2 A]

<folder> is the folder the run was made in (beside its control file) or its output folder. The
tables are found by their titles (second header line), whatever their file names, in the folder
and in the output folder its expanded control file ("<control file>.$$$") names.

    precipitation + irrigation = real evapotranspiration + runoff to the rivers
                                 + change of soil, snow, interception and surface storage + residual

Storage changes are the value at the end of the period minus the value at its start. The tables
give the storages at the end of each step, so the balance starts at the end of the first step of
the run (the first row): the fluxes of that step stand before the first storage known.

Below the table of each period, the rivers of the basin: the runoff into them, the river water
taken for irrigation, the discharge at the outlet (the routed-discharge table's column that
collects the whole basin, in mm over the basin) and what the channels kept, the difference (no
table holds the water in the channels). The basin's area
for the outlet's m3/s comes from the zone grid of the expanded control file, or --area-km2.
"""
import argparse
import datetime
import os
import sys

from run_control import expanded_control_file, output_folder, section_lines

# What the balance reads, by the start of the table's title and its submodel (the text after
# "_submodel:"), with the control-file entry that writes it.
PRECIPITATION = ("precipitation", "precipitation", "", "[precipitation], its statistics-table line (\"precipitation.tab 2001\")")
ETA = ("real evapotranspiration", "evapotranspiration", "total_Evapotranspiration_as_sum_of",
       "[evapotranspiration], its real-evapotranspiration table (\"etr.tab 2001\")")
RUNOFF_SR = ("runoff", "SurfaceRoutingModel", "Total_Runoff_Surface_Routing",
             "[SurfaceRoutingModel], its total-runoff table (\"qgsr.tab 2001\")")
RUNOFF_SOIL = ("runoff", "unsatzon_model", "total runoff [mm per zone]",
               "[unsatzon_model], its total-runoff table (\"qg.tab 2001\"), without surface routing")
SOIL = ("soil water", "unsatzon_model", "abs. soil moisture 0..profile depth",
        "[unsatzon_model], its table of the soil water of the profile (\"sb2.tab 2001\")")
IRRIGATION_SW = ("irrigation from surface water", "irrigation", "irrigation water amount from  surface water",
                 "[irrigation], its surface-water table (\"irrigation_sw.tab 2001\")")
IRRIGATION_GW = ("irrigation from groundwater", "irrigation", "irrigation water amount from groundwater",
                 "[irrigation], its groundwater table (\"irrigation_gw.tab 2001\")")
SNOW = ("snow", "snow_model", "snow_storage_in_mm", "[snow_model], its snow-storage table (\"snow_storage.tab 2001\")")
INTERCEPTION = ("interception", "interception_model", "interception_storage_in_mm_layer_0_",
                "[interception_model], its storage table (\"interception_storage.tab 2001\")")
SURFACE = ("surface water", "SurfaceRoutingModel", "Surface_Storage_in_SurfaceRouting_Module",
           "[SurfaceRoutingModel], its last line, the surface-storage table (\"surface_storage.tab 2001\")")
ROUTED = ("routed discharge", "routing_model", None, "[routing_model], its routed-discharge table (\"routed_discharge.tab 2001\")")

REQUIRED = [PRECIPITATION, ETA, RUNOFF_SR, SOIL]
# Counted as 0 when missing: a run without the submodel has none of that water.
OPTIONAL = [IRRIGATION_SW, IRRIGATION_GW, SNOW, INTERCEPTION, SURFACE]

NEEDS = """The balance needs these statistics tables with one row per model step and a column per
subbasin (statistics code 2001; 5001 for the subbasins of [output_list] alone; 1001 for the basin
alone):
  precipitation            %s
  real evapotranspiration  %s
  runoff                   %s,
                           or %s
  soil water               %s
It counts as 0 the terms whose tables are missing, and says so:
  irrigation               %s
                           and %s
  snow                     %s
  interception             %s
  surface water            %s
The rivers of the basin need %s.""" % (
    PRECIPITATION[3], ETA[3], RUNOFF_SR[3], RUNOFF_SOIL[3], SOIL[3], IRRIGATION_SW[3], IRRIGATION_GW[3], SNOW[3],
    INTERCEPTION[3], SURFACE[3], ROUTED[3])


class Table:
    """A statistics table: its file, title, column codes (the basin as "basin") and rows."""

    def __init__(self, path, title, codes, dates, rows):
        self.path, self.title, self.codes, self.dates, self.rows = path, title, codes, dates, rows

    def column(self, code):
        k = self.codes.index(code)
        return [row[k] for row in self.rows]


def read_table(path):
    """A statistics table, or None when the file is not one: its first line begins with the date
    columns, the second is the title ("<title>_submodel:<module>"), the third the area shares."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            first, title, shares = f.readline(), f.readline().rstrip("\n"), f.readline()
            if not (first.startswith("YY\tMM\tDD\tHH") and "_submodel:" in title and shares.startswith("--\t--\t--\t--")):
                return None
            codes = [c.strip().strip('"') for c in first.rstrip("\n").split("\t")[4:]]
            codes = ["basin" if c == "tot_average" else c for c in codes]
            dates, rows = [], []
            for number, line in enumerate(f, start=4):
                if not line.strip():
                    continue
                if line.startswith("-"):  # the efficiency block of the routed discharge
                    break
                fields = line.rstrip("\n").split("\t")
                try:
                    dates.append(tuple(int(v) for v in fields[:4]))
                    rows.append([float(v) for v in fields[4:]])
                except ValueError:
                    raise ValueError("%s, line %d: not a row of a statistics table: %r" % (path, number, line))
                if len(rows[-1]) != len(codes):
                    raise ValueError("%s, line %d: %d values for %d columns" % (path, number, len(rows[-1]), len(codes)))
    except (OSError, UnicodeError):
        return None
    return Table(path, title, codes, dates, rows)


def matches(table, what):
    """Whether the table is the one of `what`, by its title and submodel. The interpolator of
    precipitation writes one table, under the module name "precipitation"."""
    submodel, title_start = what[1], what[2]
    title, _, owner = table.title.rpartition("_submodel:")
    if what is ROUTED:
        return table.title.startswith("routing_model_submodel:routed discharge")
    if what is PRECIPITATION:
        return owner == "precipitation"
    return owner == submodel and title.startswith(title_start)


def table_folders(folder):
    """The folder and the output folder its expanded control file names (relative to the folder),
    and that file. Given the output folder, the control file is looked for in the folder above."""
    folders = [folder]
    control = expanded_control_file(folder)
    if not control:
        control = expanded_control_file(os.path.dirname(os.path.abspath(folder)))
        return folders, control
    if any(line.startswith("DefaultOutputDirectory") for line in section_lines(control, "output_interval")):
        folders.append(output_folder(control))
    return folders, control


def basin_area_km2(control):
    """The area of the cells of the zone grid (an ASCII grid) that the control file names, in km2,
    or None. Names are relative to the folder of the control file, where the run was made."""
    if not control:
        return None
    lines = section_lines(control, "zone_grid")
    if not lines:
        return None
    path = os.path.join(os.path.dirname(control), lines[0].split()[0])
    try:
        with open(path, encoding="utf-8") as f:
            header = {}
            for _ in range(6):
                key, value = f.readline().split()
                header[key.lower()] = float(value)
            nodata = header.get("nodata_value")
            cells = sum(1 for line in f for v in line.split() if float(v) != nodata)
    except (OSError, ValueError, UnicodeError):
        return None
    return cells * header["cellsize"] ** 2 / 1e6


def find_tables(folders):
    """The tables of the balance found in the folders, by what they hold (the first of each)."""
    found = {}
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                continue
            table = read_table(path)
            if table is None:
                continue
            for what in REQUIRED + [RUNOFF_SOIL] + OPTIONAL + [ROUTED]:
                if what not in found and matches(table, what):
                    found[what] = table
    return found


def as_datetime(date):
    year, month, day, hour = date
    return datetime.datetime(year, month, day) + datetime.timedelta(hours=hour)


def day_text(date):
    moment = as_datetime(date) - datetime.timedelta(seconds=1)  # hour 24 belongs to its day
    return "%d.%d.%d" % (moment.day, moment.month, moment.year)


def check_rows(tables):
    """Every table holds the rows of the same steps, one row per step of a day at most."""
    reference = tables[0]
    if len(reference.dates) < 2:
        raise ValueError("%s has fewer than two rows: the balance needs the storages at two ends" % reference.path)
    for table in tables[1:]:
        if table.dates != reference.dates:
            raise ValueError("%s and %s hold rows of different dates: every table of the balance needs one row per "
                             "model step (statistics code x001)" % (reference.path, table.path))
    for a, b in zip(reference.dates, reference.dates[1:]):
        if as_datetime(b) - as_datetime(a) > datetime.timedelta(days=1):
            raise ValueError("%s: rows %s and %s are more than a day apart: the balance needs one row per model "
                             "step (statistics code x001)" % (reference.path, day_text(a), day_text(b)))


def periods(dates):
    """(label, index of the row whose storages start it, last row index) per year, then the run."""
    result = []
    start = 0
    for k in range(1, len(dates)):
        if k == len(dates) - 1 or dates[k + 1][0] != dates[k][0]:
            result.append((str(dates[k][0]), start, k))
            start = k
    if len(result) > 1:
        result.append(("run", 0, len(dates) - 1))
    return result


TERMS = ["precipitation", "irrigation", "evapotranspiration", "runoff", "soil", "snow", "interception", "surface"]


def balance(series, start, end):
    """The terms of one area over rows start+1..end, and the residual."""
    flux = lambda key: sum(series[key][start + 1:end + 1]) if series[key] else 0.0
    change = lambda key: series[key][end] - series[key][start] if series[key] else 0.0
    terms = {
        "precipitation": flux("precipitation"),
        "irrigation": flux("irrigation_sw") + flux("irrigation_gw"),
        "evapotranspiration": flux("evapotranspiration"),
        "runoff": flux("runoff"),
        "soil": change("soil"),
        "snow": change("snow"),
        "interception": change("interception"),
        "surface": change("surface"),
    }
    terms["residual"] = (terms["precipitation"] + terms["irrigation"] - terms["evapotranspiration"] - terms["runoff"]
                         - terms["soil"] - terms["snow"] - terms["interception"] - terms["surface"])
    return terms


def outlet_code(routed_path):
    """The column of the routed-discharge table whose area share (third header line) is 1: the
    subbasin that collects the whole basin."""
    with open(routed_path, encoding="utf-8") as f:
        codes = [c.strip().strip('"') for c in f.readline().rstrip("\n").split("\t")[4:]]
        f.readline()
        shares = f.readline().rstrip("\n").split("\t")[4:]
    for code, share in zip(codes, shares):
        try:
            if abs(float(share) - 1.0) < 1e-6:
                return code
        except ValueError:
            return None
    return None


def rivers(found, area_km2, outlet, start, end):
    """Runoff into the rivers, river water taken for irrigation, discharge at the outlet and what
    the channels kept (the difference), in mm over the basin, over rows start+1..end."""
    routed = found[ROUTED]
    runoff = sum(found[RUNOFF_SR].column("basin")[start + 1:end + 1])
    taken = sum(found[IRRIGATION_SW].column("basin")[start + 1:end + 1]) if IRRIGATION_SW in found else 0.0
    q = routed.column(outlet)
    out = 0.0
    for k in range(start + 1, end + 1):
        if "m3 per sec" in routed.title:
            seconds = (as_datetime(routed.dates[k]) - as_datetime(routed.dates[k - 1])).total_seconds()
            out += q[k] * seconds / (area_km2 * 1e6) * 1000.0
        else:
            out += q[k]
    return runoff, taken, out, runoff - taken - out


def river_setup(found, control, area_km2):
    """(outlet, area) for the rivers' lines, or the text that says why there are none."""
    if ROUTED not in found:
        return "rivers: no routed-discharge table (%s)" % ROUTED[3]
    if "basin" not in found[RUNOFF_SR].codes:
        return "rivers: the runoff table has no basin column"
    if found[ROUTED].dates != found[PRECIPITATION].dates:
        return "rivers: the routed-discharge table holds rows of other dates than the other tables"
    outlet = outlet_code(found[ROUTED].path)
    if outlet is None:
        return "rivers: the routed-discharge table has no column that collects the whole basin (area share 1)"
    area = area_km2 or basin_area_km2(control)
    if area is None and "m3 per sec" in found[ROUTED].title:
        return ("rivers: no basin area for the outlet's m3/s (no expanded control file with an ASCII zone grid "
                "beside the tables): give --area-km2")
    return outlet, area


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter, epilog=NEEDS)
    parser.add_argument("folder", help="the folder of the run (or its output folder)")
    parser.add_argument("--area-km2", type=float, help="the basin's area, for the outlet's m3/s")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.folder):
        sys.exit("water_balance: %s is not a folder" % args.folder)
    folders, control = table_folders(args.folder)
    try:
        found = find_tables(folders)
    except ValueError as error:
        sys.exit("water_balance: %s" % error)
    if RUNOFF_SR not in found and RUNOFF_SOIL in found:
        found[RUNOFF_SR] = found[RUNOFF_SOIL]
    missing = [what for what in REQUIRED if what not in found]
    if missing:
        sys.exit("water_balance: no table of %s in %s.\n%s" % (
            ", no table of ".join(what[0] for what in missing), " or ".join(folders), NEEDS))

    keys = {"precipitation": PRECIPITATION, "irrigation_sw": IRRIGATION_SW, "irrigation_gw": IRRIGATION_GW,
            "evapotranspiration": ETA, "runoff": RUNOFF_SR, "soil": SOIL, "snow": SNOW,
            "interception": INTERCEPTION, "surface": SURFACE}
    tables = [found[what] for what in keys.values() if what in found]
    try:
        check_rows(tables)
    except ValueError as error:
        sys.exit("water_balance: %s" % error)
    # The areas every table has a column of, in the order of the precipitation table.
    areas = [c for c in found[PRECIPITATION].codes if all(c in t.codes for t in tables)]
    left_out = [c for t in tables for c in t.codes if c not in areas]

    dates = found[PRECIPITATION].dates
    print("Water balance of %s in mm over each area, from the end of %s (the first row of the tables) to the end of %s"
          % (os.path.dirname(found[PRECIPITATION].path) or ".", day_text(dates[0]), day_text(dates[-1])))
    print("P + irrigation = ETa + runoff to the rivers + storage changes (end minus start) + residual")
    print("tables: %s" % ", ".join(sorted({os.path.basename(t.path) for t in tables})))
    for what in OPTIONAL:
        if what not in found:
            print("no table of %s: counted as 0 (%s)" % (what[0], what[3]))
    if left_out:
        print("left out, not a column of every table: subbasin %s" % ", ".join(sorted(set(left_out))))
    setup = river_setup(found, control, args.area_km2)
    if isinstance(setup, str):
        print(setup)

    series = {code: {key: (found[what].column(code) if what in found else None) for key, what in keys.items()}
              for code in areas}
    header = "%-12s" % "" + "".join("%10s" % name for name in
                                    ["P", "irrig", "ETa", "runoff", "d_soil", "d_snow", "d_interc", "d_surface",
                                     "residual"])
    basin = None
    for label, start, end in periods(dates):
        print()
        print("%s, %s to %s" % ("the whole run" if label == "run" else label, day_text(dates[start + 1]),
                                day_text(dates[end])))
        print(header)
        for code in areas:
            terms = balance(series[code], start, end)
            name = "basin" if code == "basin" else "subbasin %s" % code
            print("%-12s" % name + "".join("%10.2f" % terms[t] for t in TERMS + ["residual"]))
            if code == "basin":
                basin = terms
        if not isinstance(setup, str):
            outlet, area = setup
            runoff, taken, out, kept = rivers(found, area, outlet, start, end)
            print("rivers (outlet: subbasin %s%s): runoff into them %.2f, taken for irrigation %.2f, discharge at the "
                  "outlet %.2f, kept in the channels (routing storage change) %.2f"
                  % (outlet, ", %.2f km2" % area if area else "", runoff, taken, out, kept))
    print()
    if basin is not None:
        share = 100.0 * basin["residual"] / basin["precipitation"] if basin["precipitation"] else 0.0
        print("residual of the run, basin: %.2f mm (%.3f %% of the precipitation)" % (basin["residual"], share))


if __name__ == "__main__":
    main()
