"""The header of a station file of the benchmark basins: a title line, then the stations'
elevation, x and y lines and their names, each line led by the date columns."""


def station_header(title, stations):
    # stations: (name, x, y, elevation) per station.
    lines = [title]
    for k in (3, 1, 2):
        lines.append("YY MM DD HH " + " ".join("%.0f" % s[k] for s in stations))
    lines.append("YY MM DD HH " + " ".join(s[0] for s in stations))
    return "\n".join(lines) + "\n"
