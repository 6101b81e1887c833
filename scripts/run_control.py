"""Reading a run's expanded control file ("<control file>.$$$", which the run writes beside its
control file with the symbols replaced and the comments left out), shared by the tools beside the
program (water_balance.py, hydrograph.py). Standard library only.
"""
import glob
import os
import re


def expanded_control_files(folder):
    """The expanded control files in folder, sorted."""
    return sorted(glob.glob(os.path.join(glob.escape(folder), "*.$$$")))


def expanded_control_file(folder):
    """The expanded control file of the folder when it holds exactly one, else None."""
    files = expanded_control_files(folder)
    return files[0] if len(files) == 1 else None


def section_lines(control, section):
    """The lines of a section of an expanded control file, without comments and empty lines."""
    lines, inside = [], False
    with open(control, encoding="utf-8", errors="replace") as f:
        for line in f:
            text = line.split("#")[0].strip()
            if text.startswith("["):
                inside = text.lower() == "[" + section.lower() + "]"
                continue
            if inside and text:
                lines.append(text)
    return lines


def output_folder(control):
    """The output folder the control file names (DefaultOutputDirectory of [output_interval]),
    relative to the folder of the control file, where the run was made; that folder without one."""
    for line in section_lines(control, "output_interval"):
        m = re.match(r"DefaultOutputDirectory\s*=\s*(\S+)", line)
        if m:
            return os.path.join(os.path.dirname(control), m.group(1))
    return os.path.dirname(control)


def routed_table(control):
    """The path of the routed-discharge table of [routing_model], or None."""
    lines = section_lines(control, "routing_model")
    if len(lines) < 4 or not lines[3].split():
        return None
    return os.path.join(output_folder(control), lines[3].split()[0])


def gauges(control):
    """The gauges of [routing_model] as the routing reads them: [(subbasin code, observed column)]
    in the order of the gauge lines. The section's lines: flow control, interval, table
    parameters, the table and its code, the observed file, the number of gauges, then a subbasin
    code and a column per gauge (read as numbers, whatever their line breaks)."""
    lines = section_lines(control, "routing_model")
    if len(lines) < 6:
        raise ValueError("%s: [routing_model] ends before its number of gauges" % control)
    tokens = " ".join(lines[5:]).split()
    try:
        count = int(tokens[0])
        numbers = [int(v) for v in tokens[1:1 + 2 * count]]
    except (IndexError, ValueError):
        raise ValueError("%s: [routing_model]: the number of gauges and their lines cannot be read" % control)
    if len(numbers) != 2 * count:
        raise ValueError("%s: [routing_model]: %d gauges announced, fewer given" % (control, count))
    return [(str(numbers[2 * k]), numbers[2 * k + 1]) for k in range(count)]


def control_of_table(table):
    """The expanded control file of the run that wrote the table: among those beside the table and
    in the folder above it (a run's output folder lies below its control file), the one whose
    [routing_model] names this table. None when there is none or more than one."""
    folder = os.path.dirname(os.path.abspath(table))
    found = []
    for control in expanded_control_files(folder) + expanded_control_files(os.path.dirname(folder)):
        try:
            named = routed_table(control)
        except OSError:
            continue
        if named and os.path.exists(named) and os.path.samefile(named, table) and control not in found:
            found.append(control)
    return found[0] if len(found) == 1 else None
