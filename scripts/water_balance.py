#!/usr/bin/env python3
"""Sums up the water balance of a run from the statistics tables it wrote: per subbasin and for
the basin, per year and for the whole run, in mm over each area.

usage: water_balance.py <folder> [--area-km2 A]

<folder> is the folder the run was made in (beside its control file) or its output folder. The
tables are found by their titles (second header line), whatever their file names, in the folder
and in the output folder its expanded control file ("<control file>.$$$") names.

    precipitation + irrigation + water the lakes take from the rivers
        = real evapotranspiration (lake evaporation included) + runoff to the rivers
          + change of soil, snow, interception, surface water, ponding (lakes included), the runoff
            linear storages, the glaciers' ice and firn and their runoff storages + residual

Storage changes are the value at the end of the period minus the value at its start. The tables
give the storages at the end of each step, so the balance starts at the end of the first step of
the run (the first row): the fluxes of that step stand before the first storage known.

The runoff linear storages of direct runoff and interflow (storage constants kelsqd and kelsqi
of [unsatzon_model], in hours) hold the water that has left the soil but not yet reached the
rivers. No table holds them; their content follows from the outflow of each step, Q, as
m / (1 - m) * Q with m = exp(-step / k), the discrete linear reservoir of the runoff concentration
(the direct-runoff and interflow tables: qdsr/qisr with surface routing, else qd/qi).

Below the table of each period, the rivers of the basin: the runoff into them, the river water
taken for irrigation, the discharge at the outlet (the routed-discharge table's column that
collects the whole basin, in mm over the basin), the filling of each reservoir (V[m3] of its
output file, in mm over the basin) and what the channels kept, the difference (no table holds the
water in the channels). The basin's area for the outlet's m3/s comes from the zone grid of the
expanded control file, or --area-km2.

Glaciers ([ice_firn]): their melt is water the ice and firn give up, so their change is minus
the melt of ice and firn; the melt, with the snow melt on the glaciers, fills the three linear
storages of the glacier runoff (ice, firn, snow), whose change is what flowed in (the ice, firn
and snow-on-ice melt tables) minus what flowed out (the glacier runoff table, part of the runoff).
Static glaciers (methods 1, 2) keep their snow in the snow table, and the firn melt table holds
the snow melt of the firn cells as well: where a subbasin is glacier throughout (no soil water)
the snow melt of its glaciers is the snow cover's outflow, and where there are no firn cells it is
the snow-on-ice table; with firn cells beside glacier-free soil it is the snow cover's outflow
less what the soil took (the infiltration and infiltration excess tables, interception off), and
without those tables the tool names them and prints no residual. Dynamic glaciers (methods 11 to 13) keep the snow on the glacier apart: their
ice, firn and snow change by the glacier mass balance table, and the snow beside the glaciers is
the table of snow without glaciers.

Lakes ([lake_model]) are the ponded water of their cells (the ponding table); what a lake takes
from the river and releases (Qin - Qout - irrigation - abstraction of its output file) comes into
the cells' balance from the rivers. The soil model writes the ponding table before the routing
books that transfer into the lake's cells, so the ponded water at the end of a step is the table's
value plus the lakes' transfer of the step. A reservoir that is no lake fills in the rivers (V[m3]).
Abstractions with an output file (AL ... extern, from_file, extern_with_rule) take water out of
the basin; internal ones move it between rivers. One aquifer layer ([groundwater_flow]) is the
soil columns' saturated zone, whose water the soil table holds; no table holds the water of
deeper layers, which the residual then holds, and the tool says so.

Where the run has a store whose table is missing (glaciers, ponding) the tool names the line
that writes it and prints no residual.

Every table must hold one row per model step: tables of another interval (daily rows of an
hourly run) are refused, with exit status 1.
"""
import argparse
import datetime
import math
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
# The outflow of the runoff linear storages, with surface routing and without.
DIRECT_SR = ("direct runoff", "SurfaceRoutingModel", "Direct_Discharge_Surface_Routing",
             "[SurfaceRoutingModel], its direct-runoff table (\"qdsr.tab 2001\")")
INTERFLOW_SR = ("interflow", "SurfaceRoutingModel", "Interflow_Surface_Routing",
                "[SurfaceRoutingModel], its interflow table (\"qisr.tab 2001\")")
DIRECT_SOIL = ("direct runoff", "unsatzon_model", "direct discharge [mm per Zone]",
               "[unsatzon_model], its direct-runoff table (\"qd.tab 2001\")")
INTERFLOW_SOIL = ("interflow", "unsatzon_model", "Interflow [mm per zone]",
                  "[unsatzon_model], its interflow table (\"qi.tab 2001\")")
STORAGE_OUTFLOWS = [DIRECT_SR, INTERFLOW_SR, DIRECT_SOIL, INTERFLOW_SOIL]
PONDING = ("ponding", "unsatzon_model", "ponding water storage content",
           "[unsatzon_model], its ponding table (\"pond.tab 2001\")")
SNOW_OUTFLOW = ("snow cover outflow", "snow_model", "snow_melt_(effective_outflow_from_snow_cover)",
                "[snow_model], its snow-cover outflow table (\"snowcover_outflow.tab 2001\")")
ICE_MELT = ("ice melt", "snow_model", "glacier_melt_from_ice_areas", "[ice_firn], its ice melt table (line 21, \"qice.tab 2001\")")
FIRN_MELT = ("firn melt", "snow_model", "glacier_melt_from_firn_areas",
             "[ice_firn], its firn melt table (line 18, \"qfirn.tab 2001\")")
SNOW_ON_ICE = ("snow melt on the ice", "snow_model", "snow_melt_from_ice_areas",
               "[ice_firn], its snow-on-glacier table (line 23 of the dynamic methods; the static ones write it beside "
               "the glacier runoff table of line 22)")
GLACIER_RUNOFF = ("glacier runoff", "snow_model", "glacier_melt_total(firn+ice)",
                  "[ice_firn], its glacier runoff table (line 22, \"qglac.tab 2001\")")
MASS_BALANCE = ("glacier mass balance", "snow_model", "glacier_mass_balance_[mm_per_subbasin]",
                "[ice_firn], its first mass balance table (line 35 of the dynamic methods, \"mb1.tab 2001\")")
SNOW_BESIDE = ("snow beside the glaciers", "snow_model", "snow_storage_in_mm_WITHOUT_GLACIERS_",
               "[ice_firn], its table of the snow beside the glaciers (line 38 of the dynamic methods, "
               "\"nosnowglac.tab 2001\")")
GLACIER_TABLES = [ICE_MELT, FIRN_MELT, SNOW_ON_ICE, GLACIER_RUNOFF]
# What the glacier-free soil took of the snow cover's outflow: with static glaciers on firn cells
# beside glacier-free soil, the rest is the snow melt on the glaciers.
INFILTRATION = ("infiltration", "unsatzon_model", "total_infiltration_per_zone",
                "[unsatzon_model], its infiltration table (line 25, \"infilt.tab 2001\")")
INFILTRATION_EXCESS = ("infiltration excess", "unsatzon_model", "Infiltration excess",
                       "[unsatzon_model], its infiltration excess table (line 16, \"infex.tab 2001\")")

EXTRA = [PONDING, SNOW_OUTFLOW, MASS_BALANCE, SNOW_BESIDE, INFILTRATION, INFILTRATION_EXCESS] + GLACIER_TABLES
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
The runoff storages kelsqd and kelsqi need the expanded control file beside the tables and
                           %s and %s,
                           or without surface routing %s and %s.
The rivers of the basin need %s; each reservoir's output file gives its filling, each lake's
what it took from the rivers, each abstraction's what left the basin.
A run with ponded water or lakes needs %s; one with glaciers
  %s,
  %s,
  %s and
  %s,
dynamic glaciers also %s
  and %s.""" % (
    PRECIPITATION[3], ETA[3], RUNOFF_SR[3], RUNOFF_SOIL[3], SOIL[3], IRRIGATION_SW[3], IRRIGATION_GW[3], SNOW[3],
    INTERCEPTION[3], SURFACE[3], DIRECT_SR[3], INTERFLOW_SR[3], DIRECT_SOIL[3], INTERFLOW_SOIL[3], ROUTED[3],
    PONDING[3], ICE_MELT[3], FIRN_MELT[3], SNOW_ON_ICE[3], GLACIER_RUNOFF[3], MASS_BALANCE[3], SNOW_BESIDE[3])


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


def zone_areas_km2(control):
    """{zone code: area in km2} of the cells of the zone grid (an ASCII grid) that the control file
    names, the basin under "basin", or {}. Names are relative to the folder of the control file,
    where the run was made."""
    if not control:
        return {}
    lines = section_lines(control, "zone_grid")
    if not lines:
        return {}
    path = os.path.join(os.path.dirname(control), lines[0].split()[0])
    counts = {}
    try:
        with open(path, encoding="utf-8") as f:
            header = {}
            for _ in range(6):
                key, value = f.readline().split()
                header[key.lower()] = float(value)
            nodata = header.get("nodata_value")
            for line in f:
                for v in line.split():
                    if float(v) != nodata:
                        code = "%g" % float(v)
                        counts[code] = counts.get(code, 0) + 1
    except (OSError, ValueError, UnicodeError):
        return {}
    cell = header["cellsize"] ** 2 / 1e6
    areas = {code: n * cell for code, n in counts.items()}
    areas["basin"] = sum(counts.values()) * cell
    return areas


def basin_area_km2(control):
    """The area of the basin's cells in the zone grid, in km2, or None."""
    return zone_areas_km2(control).get("basin")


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
            for what in REQUIRED + [RUNOFF_SOIL] + OPTIONAL + [ROUTED] + STORAGE_OUTFLOWS + EXTRA:
                if what not in found and matches(table, what):
                    found[what] = table
    return found


def as_datetime(date):
    year, month, day, hour = date
    return datetime.datetime(year, month, day) + datetime.timedelta(hours=hour)


def day_text(date):
    moment = as_datetime(date) - datetime.timedelta(seconds=1)  # hour 24 belongs to its day
    return "%d.%d.%d" % (moment.day, moment.month, moment.year)


def run_step_minutes(control):
    """The run's time step in minutes: the time interval of [unsatzon_model] (its second line), or
    None without an expanded control file."""
    if not control:
        return None
    lines = section_lines(control, "unsatzon_model")
    try:
        return float(lines[1].split()[0])
    except (IndexError, ValueError):
        return None


def check_interval(tables, step_minutes):
    """Every table holds a row per step of the run: daily rows of an hourly run would sum the
    fluxes of a day against the storages of a day's end, and the balance would be nonsense."""
    if not step_minutes:
        return
    for table in tables:
        if len(table.dates) < 2:
            continue
        minutes = (as_datetime(table.dates[1]) - as_datetime(table.dates[0])).total_seconds() / 60
        if abs(minutes - step_minutes) > 0.5:
            raise ValueError("%s holds a row every %g minutes, but the run's step is %g minutes (the time interval of "
                             "[unsatzon_model]): the balance needs a row per model step (statistics code x001)"
                             % (table.path, minutes, step_minutes))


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


TERMS = ["precipitation", "irrigation", "evapotranspiration", "runoff", "soil", "snow", "interception", "surface",
         "kelsqd", "kelsqi"]
# The terms of the stores only some runs have, with their column heads, printed when the run has them.
EXTRA_TERMS = [("lakes_in", "lakes_in"), ("ponding", "d_pond"), ("ice_firn", "d_icefirn"),
               ("glacier_storages", "d_glacst")]
LEGEND = {
    "lakes_in": "lakes_in: what the lakes took from the rivers (inflow minus outflow, irrigation and abstraction)",
    "ponding": "d_pond: the ponded water (lakes included)",
    "ice_firn": "d_icefirn: the glaciers' ice and firn (their melt is minus their change)",
    "glacier_storages": "d_glacst: the three linear storages of the glacier runoff (ice, firn, snow)",
}


def glacier_terms(series, flux, change, dynamic):
    """(change of ice and firn, change of the glacier runoff storages, whether the firn melt table
    holds snow melt the tables cannot tell apart) of one area."""
    inflow = flux("ice") + flux("firn") + flux("snow_on_ice")
    storages = inflow - flux("glacier_runoff")
    if dynamic:
        # The mass balance sums the glacier's input and takes its melt: ice, firn and their snow.
        return change("mass_balance"), storages, False
    # Static glaciers: the snow cover of the glacier cells melts into the glacier's storages too.
    if series["soil"] and not any(series["soil"]) and series["snow_outflow"]:
        return -(inflow - flux("snow_outflow")), storages, False  # glacier throughout: all snow melt is on it
    if not any(series["firn"]):
        return -flux("ice"), storages, False
    if series.get("infiltration") and series.get("infiltration_excess") and series["snow_outflow"]:
        # The soil of the glacier-free cells takes their snow cover's outflow whole (no
        # interception between them): the rest of the outflow fell on the glaciers.
        on_glaciers = flux("snow_outflow") - flux("infiltration") - flux("infiltration_excess")
        return -(inflow - on_glaciers), storages, False
    return -(flux("ice") + flux("firn")), storages, True


def balance(series, start, end, glaciers=None):
    """The terms of one area over rows start+1..end, and the residual. glaciers: None without
    glacier tables, else "static" or "dynamic"."""
    flux = lambda key: sum(series[key][start + 1:end + 1]) if series.get(key) else 0.0
    change = lambda key: series[key][end] - series[key][start] if series.get(key) else 0.0
    terms = {
        "precipitation": flux("precipitation"),
        "irrigation": flux("irrigation_sw") + flux("irrigation_gw"),
        "evapotranspiration": flux("evapotranspiration"),
        "runoff": flux("runoff"),
        "soil": change("soil"),
        "snow": change("snow_beside" if glaciers == "dynamic" else "snow"),
        "interception": change("interception"),
        "surface": change("surface"),
        "kelsqd": change("kelsqd"),
        "kelsqi": change("kelsqi"),
        "lakes_in": flux("lakes_in"),
        "ponding": change("ponding"),
        "ice_firn": 0.0,
        "glacier_storages": 0.0,
        "firn_holds_snow": False,
    }
    if glaciers:
        terms["ice_firn"], terms["glacier_storages"], terms["firn_holds_snow"] = glacier_terms(
            series, flux, change, glaciers == "dynamic")
    changes = TERMS[4:] + ["ponding", "ice_firn", "glacier_storages"]
    terms["residual"] = (terms["precipitation"] + terms["irrigation"] + terms["lakes_in"] - terms["evapotranspiration"]
                         - terms["runoff"] - sum(terms[t] for t in changes))
    return terms


def storage_constants(control, codes):
    """{subbasin code: (kelsqd, kelsqi)} in hours for the codes, from [unsatzon_model], or {}: its
    line 81 lists subbasin codes, lines 82 and 83 a kelsqd and a kelsqi per listed code; a code
    left out takes the values of the listed code before it."""
    if not control:
        return {}
    lines = [line.split() for line in section_lines(control, "unsatzon_model")]
    try:
        listed = [int(w) for w in lines[80]]
        kd = [float(w) for w in lines[81][:len(listed)]]
        ki = [float(w) for w in lines[82][:len(listed)]]
    except (IndexError, ValueError):
        return {}
    if len(kd) != len(listed) or len(ki) != len(listed):
        return {}
    constants = {}
    for code in codes:
        try:
            number = int(code)
        except ValueError:
            continue
        before = [n for n, c in enumerate(listed) if c <= number]
        if before:
            constants[code] = (kd[before[-1]], ki[before[-1]])
    return constants


def storage_contents(outflow, step_minutes, k_hours):
    """The content (mm) at the end of each row of a runoff linear storage whose outflow per step is
    outflow: Q_n = I_n (1 - m) + m Q_(n-1) holds S_n = m / (1 - m) Q_n, m = exp(-step / k)."""
    if k_hours <= 0:
        return [0.0] * len(outflow)
    m = math.exp(-step_minutes / (k_hours * 60.0))
    return [m / (1.0 - m) * q for q in outflow]


def area_shares(table):
    """{code: area share} of a statistics table's third header line."""
    with open(table.path, encoding="utf-8", errors="replace") as f:
        f.readline()
        f.readline()
        shares = f.readline().rstrip("\n").split("\t")[4:]
    result = {}
    for code, share in zip(table.codes, shares):
        try:
            result[code] = float(share)
        except ValueError:
            pass
    return result


def linear_storages(found, control, step_minutes):
    """{code: {"kelsqd": contents, "kelsqi": contents}} per area (the basin from its subbasins by
    their area shares), or the text that says why the storages count as 0."""
    constants = storage_constants(control, [c for c in found[PRECIPITATION].codes if c != "basin"])
    if not constants or not step_minutes:
        return ("runoff storages kelsqd, kelsqi: counted as 0 (no storage constants of [unsatzon_model] in an "
                "expanded control file beside the tables)")
    surface_routing = found.get(RUNOFF_SR) is not None and matches(found[RUNOFF_SR], RUNOFF_SR)
    direct, interflow = (DIRECT_SR, INTERFLOW_SR) if surface_routing else (DIRECT_SOIL, INTERFLOW_SOIL)
    if direct not in found or interflow not in found:
        return "runoff storages kelsqd, kelsqi: counted as 0 (no table of %s or %s: %s, %s)" % (
            direct[0], interflow[0], direct[3], interflow[3])
    if found[direct].dates != found[PRECIPITATION].dates or found[interflow].dates != found[PRECIPITATION].dates:
        return ("runoff storages kelsqd, kelsqi: counted as 0 (%s and %s hold rows of other dates than the other "
                "tables)" % (found[direct].path, found[interflow].path))
    result = {}
    for code, (kd, ki) in constants.items():
        if code in found[direct].codes and code in found[interflow].codes:
            result[code] = {"kelsqd": storage_contents(found[direct].column(code), step_minutes, kd),
                            "kelsqi": storage_contents(found[interflow].column(code), step_minutes, ki)}
    shares = area_shares(found[direct])
    if result and all(code in result and code in shares for code in constants):
        rows = len(found[direct].rows)
        result["basin"] = {key: [sum(shares[c] * result[c][key][n] for c in constants) for n in range(rows)]
                           for key in ("kelsqd", "kelsqi")}
    return result


def member_files(folders, columns, name):
    """[(number, path)] of the output files of reservoirs or abstractions: first line the columns
    (beginning with columns), second "<name>_<number>"."""
    found = []
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for entry in sorted(os.listdir(folder)):
            path = os.path.join(folder, entry)
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    first, second = f.readline(), f.readline().strip()
            except (OSError, UnicodeError, IsADirectoryError):
                continue
            if first.startswith(columns) and second.startswith(name + "_"):
                found.append((second[len(name) + 1:], path))
    return found


def reservoir_files(folders):
    """[(number, path)] of the reservoirs' output files (W[m], A[m2], V[m3], ...)."""
    return member_files(folders, "YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]", "reservoir")


def abstraction_files(folders):
    """[(number, path)] of the abstractions' output files (those that take water out of the basin)."""
    return member_files(folders, "YY\tMM\tDD\tHH\tm^3/s", "abstraction")


def member_rows(path, names):
    """{date: {column name: value}} of the columns names of a reservoir's or abstraction's file."""
    rows = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    head = lines[0].split("\t")
    columns = {name: head.index(name) for name in names if name in head}
    for line in lines[3:]:
        fields = line.split("\t")
        try:
            rows[tuple(int(float(v)) for v in fields[:4])] = {n: float(fields[k]) for n, k in columns.items()}
        except (ValueError, IndexError):
            continue
    return rows


def reservoir_volumes(path):
    """{date: V in m3} of a reservoir's output file."""
    return {date: row["V[m3]"] for date, row in member_rows(path, ["V[m3]"]).items() if "V[m3]" in row}


def lake_transfers(path):
    """{date: m3} that a lake took from the rivers in the step: its inflow minus its outflow, the
    irrigation and the abstraction from it; and {date: m3} of its evaporation."""
    names = ["Qin[m3]", "Qout[m3]", "Irrig[m3]", "Abstr[m3]", "ETR[m3]"]
    rows = member_rows(path, names)
    taken = {d: r.get("Qin[m3]", 0.0) - r.get("Qout[m3]", 0.0) - r.get("Irrig[m3]", 0.0) - r.get("Abstr[m3]", 0.0)
             for d, r in rows.items()}
    return taken, {d: r.get("ETR[m3]", 0.0) for d, r in rows.items()}


def lakes_on(control):
    """Whether [lake_model] makes every reservoir a lake (its first line 1)."""
    if not control:
        return False
    lines = section_lines(control, "lake_model")
    return bool(lines) and lines[0].split()[0] == "1"


def reservoir_subbasins(control):
    """{reservoir number: code of the subbasin (TG) whose description holds its SP element}."""
    result, code = {}, None
    if not control:
        return result
    for line in section_lines(control, "routing_model"):
        words = line.split()
        if len(words) >= 2 and words[0] == "TG":
            code = words[1]
        elif len(words) >= 2 and words[0] == "SP" and code is not None:
            result[words[1]] = code
    return result


def aquifer_layers(control):
    """The number of aquifer layers when [groundwater_flow] is on, else 0."""
    if not control:
        return 0
    lines = section_lines(control, "groundwater_flow")
    try:
        return int(lines[8].split()[0]) if lines and lines[0].split()[0] != "0" else 0
    except (IndexError, ValueError):
        return 0


def glacier_method(control):
    """The glacier method of [ice_firn] (its first line), or 0 without the section or without a
    glacier grid in [standard_grids] (the snow model reads the section only with one)."""
    if not control:
        return 0
    grids = [line.split()[1] for line in section_lines(control, "standard_grids")[1:] if len(line.split()) > 1]
    if "ice_firn" not in grids and "GlacierizedCells" not in grids:
        return 0
    lines = section_lines(control, "ice_firn")
    try:
        return int(lines[0].split()[0]) if lines else 0
    except ValueError:
        return 0


def interception_on(control):
    """Whether [interception_model] is on (its first line not 0)."""
    if not control:
        return True  # not known: the soil's input may be throughfall
    lines = section_lines(control, "interception_model")
    return bool(lines) and lines[0].split()[0] != "0"


def ponding_on(control):
    """Whether [unsatzon_model] keeps ponded water (its line 5 is 1)."""
    if not control:
        return False
    lines = section_lines(control, "unsatzon_model")
    return len(lines) > 4 and lines[4].split()[0] == "1"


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


def reservoir_filling(reservoirs, dates, area_km2, start, end):
    """{reservoir number: change of its volume in mm over the basin} from the end of row start to
    the end of row end, for the reservoirs whose files hold both dates."""
    filling = {}
    if not area_km2:
        return filling
    for number, volumes in reservoirs:
        if dates[start] in volumes and dates[end] in volumes:
            filling[number] = (volumes[dates[end]] - volumes[dates[start]]) / (area_km2 * 1e6) * 1000.0
    return filling


def rivers(found, area_km2, outlet, start, end):
    """Runoff into the rivers, river water taken for irrigation, discharge at the outlet and what
    the rivers kept (the difference), in mm over the basin, over rows start+1..end."""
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


def glacier_kind(found, control):
    """None without glaciers, else "static" or "dynamic": by the method of [ice_firn], or without a
    control file by the tables (only dynamic glaciers write a mass balance table)."""
    method = glacier_method(control)
    if method:
        return "dynamic" if method > 10 else "static"
    if not any(what in found for what in GLACIER_TABLES):
        return None
    return "dynamic" if MASS_BALANCE in found else "static"


def missing_stores(found, control, glaciers):
    """Texts naming the stores the run has and the tables they lack: without them the balance
    has no residual."""
    texts = []
    if glaciers:
        needed = GLACIER_TABLES + ([MASS_BALANCE, SNOW_BESIDE] if glaciers == "dynamic" else [])
        texts += ["the run has glaciers but no table of %s: switch on %s" % (what[0], what[3])
                  for what in needed if what not in found]
    if (ponding_on(control) or lakes_on(control)) and PONDING not in found:
        texts.append("the run keeps ponded water%s but writes no table of it: switch on %s"
                     % (" (its lakes)" if lakes_on(control) else "", PONDING[3]))
    return texts


def per_step(rows, dates, scale):
    """The values of {date: value} on the dates, times scale, 0 where a date has none."""
    return [rows.get(date, 0.0) * scale for date in dates]


def lake_series(folders, control, dates, areas, zone_areas):
    """({area code: [mm per row]} that the lakes took from the rivers, {lake number: (taken, evaporated)
    as [m3 per row]}), or a text saying why the lakes cannot be booked."""
    lakes = {}
    for number, path in reservoir_files(folders):
        taken, evaporated = lake_transfers(path)
        lakes[number] = (per_step(taken, dates, 1.0), per_step(evaporated, dates, 1.0))
    if not lakes:
        return {}, {}
    if not zone_areas:
        return "lakes: no zone grid in an expanded control file beside the tables, for their m3 in mm", {}
    subbasins = reservoir_subbasins(control)
    series = {code: [0.0] * len(dates) for code in areas}
    for number, (taken, _) in lakes.items():
        for code in ("basin", subbasins.get(number)):
            if code in series and zone_areas.get(code):
                scale = 1000.0 / (zone_areas[code] * 1e6)
                series[code] = [a + b * scale for a, b in zip(series[code], taken)]
    return series, lakes


def abstraction_series(folders, dates, step_minutes):
    """{abstraction number: [m3 per row]} of the abstractions that take water out of the basin."""
    return {number: per_step({d: r.get("m^3/s", 0.0) for d, r in member_rows(path, ["m^3/s"]).items()},
                             dates, step_minutes * 60.0)
            for number, path in abstraction_files(folders)}


def print_notes(found, control, glaciers, missing):
    """The stores named before the tables: the aquifer, the glaciers, and the tables missing."""
    layers = aquifer_layers(control)
    if layers == 1:
        print("aquifer: one layer, whose head the soil columns set at every step: its water is the soil's "
              "saturated zone, in d_soil")
    elif layers > 1:
        print("aquifer: %d layers; no table holds the water of layers 2 to %d (nor what fixed heads and fluxes "
              "bring across the border): the residual holds their change" % (layers, layers))
    if glaciers == "dynamic":
        print("glaciers (dynamic): d_icefirn is the change of the glacier mass balance table (ice, firn and the "
              "snow on the glaciers), d_snow the snow beside the glaciers")
    for text in missing:
        print(text)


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
            "interception": INTERCEPTION, "surface": SURFACE, "ponding": PONDING, "snow_outflow": SNOW_OUTFLOW,
            "ice": ICE_MELT, "firn": FIRN_MELT, "snow_on_ice": SNOW_ON_ICE, "glacier_runoff": GLACIER_RUNOFF,
            "mass_balance": MASS_BALANCE, "snow_beside": SNOW_BESIDE}
    if glacier_kind(found, control) == "static" and not interception_on(control):
        keys.update({"infiltration": INFILTRATION, "infiltration_excess": INFILTRATION_EXCESS})
    tables = [found[what] for what in keys.values() if what in found]
    step_minutes = run_step_minutes(control)
    try:
        check_rows(tables)
        check_interval(tables, step_minutes)
    except ValueError as error:
        sys.exit("water_balance: %s" % error)
    if not step_minutes:
        first, second = found[PRECIPITATION].dates[:2]
        step_minutes = (as_datetime(second) - as_datetime(first)).total_seconds() / 60
    storages = linear_storages(found, control, step_minutes)
    # The areas every table has a column of, in the order of the precipitation table.
    areas = [c for c in found[PRECIPITATION].codes if all(c in t.codes for t in tables)]
    left_out = [c for t in tables for c in t.codes if c not in areas]
    glaciers = glacier_kind(found, control)
    withheld = missing_stores(found, control, glaciers)

    dates = found[PRECIPITATION].dates
    zone_areas = zone_areas_km2(control)
    if args.area_km2:
        zone_areas["basin"] = args.area_km2
    lakes_in, lakes = lake_series(folders, control, dates, areas, zone_areas) if lakes_on(control) else ({}, {})
    if isinstance(lakes_in, str):
        withheld.append(lakes_in)
        lakes_in = {}
    abstractions = abstraction_series(folders, dates, step_minutes)

    print("Water balance of %s in mm over each area, from the end of %s (the first row of the tables) to the end of %s"
          % (os.path.dirname(found[PRECIPITATION].path) or ".", day_text(dates[0]), day_text(dates[-1])))
    print("P + irrigation%s = ETa%s + runoff to the rivers + storage changes (end minus start) + residual"
          % (" + lakes_in" if lakes else "", " (lake evaporation included)" if lakes else ""))
    print("tables: %s" % ", ".join(sorted({os.path.basename(t.path) for t in tables})))
    for what in OPTIONAL:
        if what not in found:
            print("no table of %s: counted as 0 (%s)" % (what[0], what[3]))
    if left_out:
        print("left out, not a column of every table: subbasin %s" % ", ".join(sorted(set(left_out))))
    if isinstance(storages, str):
        print(storages)
        storages = {}
    print_notes(found, control, glaciers, withheld)
    setup = river_setup(found, control, args.area_km2)
    if isinstance(setup, str):
        print(setup)
    reservoirs = [(number, reservoir_volumes(path)) for number, path in reservoir_files(folders)]
    if lakes:
        reservoirs = []  # every reservoir is a lake, booked with the cells

    series = {code: {key: (found[what].column(code) if what in found else None) for key, what in keys.items()}
              for code in areas}
    for code in areas:
        series[code].update(storages.get(code, {"kelsqd": None, "kelsqi": None}))
        series[code]["lakes_in"] = lakes_in.get(code)
        if series[code]["lakes_in"] and series[code].get("ponding"):
            # The soil model writes its ponding table before the routing moves the lakes' inflow and
            # outflow of the step into their cells: the ponded water at the end of a step is the
            # table's value plus what the lakes took in that step.
            series[code]["ponding"] = [p + t for p, t in zip(series[code]["ponding"], series[code]["lakes_in"])]
    extra = [(key, head) for key, head in EXTRA_TERMS
             if (key == "lakes_in" and lakes) or (key == "ponding" and PONDING in found)
             or (key in ("ice_firn", "glacier_storages") and glaciers)]
    # Static glaciers with firn cells beside glacier-free soil: the snow melt of the firn cells
    # needs the soil's input tables, else no residual.
    if glaciers == "static" and any(balance(series[code], 0, len(dates) - 1, glaciers)["firn_holds_snow"]
                                    for code in areas):
        text = ("the run has static glaciers with firn cells beside glacier-free soil, whose firn melt table holds "
                "the snow melt of the firn cells as well: that snow melt is the snow cover's outflow less what the "
                "soil took; switch on %s, %s and %s%s" % (SNOW_OUTFLOW[3], INFILTRATION[3], INFILTRATION_EXCESS[3],
                " (with [interception_model] off, which takes the outflow first)" if interception_on(control) else ""))
        print(text)
        withheld.append(text)
    for key, _ in extra:
        print(LEGEND[key])
    columns = TERMS + [key for key, _ in extra] + ["residual"]
    header = "%-12s" % "" + "".join("%10s" % name for name in
                                    ["P", "irrig", "ETa", "runoff", "d_soil", "d_snow", "d_interc", "d_surface",
                                     "d_kelsqd", "d_kelsqi"] + [head for _, head in extra] + ["residual"])
    basin = None
    for label, start, end in periods(dates):
        print()
        print("%s, %s to %s" % ("the whole run" if label == "run" else label, day_text(dates[start + 1]),
                                day_text(dates[end])))
        print(header)
        for code in areas:
            terms = balance(series[code], start, end, glaciers)
            name = "basin" if code == "basin" else "subbasin %s" % code
            values = ["%10.2f" % terms[t] for t in columns[:-1]]
            values.append("%10s" % "-" if withheld else "%10.2f" % terms["residual"])
            print("%-12s" % name + "".join(values))
            if code == "basin":
                basin = terms
        if not isinstance(setup, str):
            outlet, area = setup
            runoff, taken, out, kept = rivers(found, area, outlet, start, end)
            filling = reservoir_filling(reservoirs, dates, area, start, end)
            kept -= sum(filling.values())
            into_lakes = {n: sum(t[start + 1:end + 1]) * 1000.0 / (area * 1e6) for n, (t, _) in lakes.items()} \
                if area else {}
            kept -= sum(into_lakes.values())
            abstracted = {n: sum(v[start + 1:end + 1]) * 1000.0 / (area * 1e6) for n, v in abstractions.items()} \
                if area else {}
            kept -= sum(abstracted.values())
            print("rivers (outlet: subbasin %s%s): runoff into them %.2f, taken for irrigation %.2f, discharge at the "
                  "outlet %.2f, %s%s%skept in the channels (routing storage change) %.2f"
                  % (outlet, ", %.2f km2" % area if area else "", runoff, taken, out,
                     "".join("filling of reservoir %s %.2f, " % item for item in sorted(filling.items())),
                     "".join("taken by lake %s %.2f, " % item for item in sorted(into_lakes.items())),
                     "".join("abstraction %s (leaves the basin) %.2f, " % item for item in sorted(abstracted.items())),
                     kept))
            if lakes and area:
                print("lake evaporation (in ETa): %s" % ", ".join(
                    "lake %s %.2f" % (n, sum(e[start + 1:end + 1]) * 1000.0 / (area * 1e6))
                    for n, (_, e) in sorted(lakes.items())))
    print()
    if withheld:
        print("residual of the run, basin: none, a store of the run has no table (above)")
    elif basin is not None:
        share = 100.0 * basin["residual"] / basin["precipitation"] if basin["precipitation"] else 0.0
        print("residual of the run, basin: %.2f mm (%.3f %% of the precipitation)" % (basin["residual"], share))


if __name__ == "__main__":
    main()
