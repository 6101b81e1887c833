#!/usr/bin/env python3
"""Writes the station files of the demo basin: daily temperature (degC), precipitation (mm),
relative air humidity (0..1), wind speed (m/s) and relative sunshine duration (0..1) of 2000 and
2001 at five stations around the basin.

Temperature follows a seasonal course with a lapse rate of -0.0065 degC per m and weather that
persists from day to day; precipitation falls on wet days shared by all stations, more often in
summer, with amounts that grow with elevation. Wet days are humid, dull and windier than dry
ones. A few values are missing (-9999). The random generators are seeded, so the files come out the
same every time; they are kept in the repository. Humidity, wind and sunshine draw from a second
generator, so temperature and precipitation stay as they were before those files were added.
"""
import datetime
import math
import os
import random

# name, x, y (m), altitude (m)
STATIONS = [
    ("West", 3455600.0, 5434100.0, 1420.0),
    ("North", 3459100.0, 5436500.0, 1560.0),
    ("Valley", 3458900.0, 5434200.0, 1370.0),
    ("South", 3459300.0, 5431700.0, 1540.0),
    ("Outlet", 3462400.0, 5434000.0, 1320.0),
]
FIRST, LAST = datetime.date(2000, 1, 1), datetime.date(2001, 12, 31)
MISSING = -9999
# Day and station index of the missing values.
GAPS = {(datetime.date(2000, 3, 14), 1), (datetime.date(2000, 7, 2), 4), (datetime.date(2001, 5, 20), 0)}

rng = random.Random(20000101)


def header(title):
    lines = [title]
    for k in (3, 1, 2):
        lines.append("YY MM DD HH " + " ".join("%.0f" % s[k] for s in STATIONS))
    lines.append("YY MM DD HH " + " ".join(s[0] for s in STATIONS))
    return "\n".join(lines) + "\n"


def days():
    d = FIRST
    while d <= LAST:
        yield d
        d += datetime.timedelta(days=1)


temperature = [header("daily mean air temperature in degC, demo basin")]
precipitation = [header("daily precipitation in mm, demo basin")]
anomaly = 0.0
wet_days = {}
for d in days():
    doy = d.timetuple().tm_yday
    season = math.sin(2 * math.pi * (doy - 110) / 365.25)
    anomaly = 0.7 * anomaly + rng.gauss(0, 1.8)
    wet = rng.random() < 0.33 + 0.12 * season
    amount = rng.gammavariate(0.8, 8.0 + 3.0 * season) if wet else 0.0
    wet_days[d] = (wet, season)
    t_row, p_row = [], []
    for k, (_, _, _, z) in enumerate(STATIONS):
        t = 7.0 + 9.5 * season + anomaly - 0.0065 * (z - 1400) + rng.gauss(0, 0.4)
        p = amount * (1 + 0.0008 * (z - 1400)) * rng.uniform(0.7, 1.3) if wet else 0.0
        if (d, k) in GAPS:
            t_row.append(str(MISSING))
            p_row.append(str(MISSING))
        else:
            t_row.append("%.1f" % t)
            p_row.append("%.1f" % p)
    date = "%d %d %d 24 " % (d.year, d.month, d.day)
    temperature.append(date + " ".join(t_row) + "\n")
    precipitation.append(date + " ".join(p_row) + "\n")

weather = random.Random(20000102)
humidity = [header("daily mean relative air humidity (0..1), demo basin")]
wind = [header("daily mean wind speed in m/s, demo basin")]
sunshine = [header("daily relative sunshine duration (0..1), demo basin")]
for d in days():
    wet, season = wet_days[d]
    base_rh = (0.86 if wet else 0.70) - 0.06 * season
    base_wind = weather.gammavariate(4.0, 0.6) + (0.8 if wet else 0.0)
    base_ssd = weather.uniform(0.0, 0.25) if wet else weather.uniform(0.35, 0.85)
    h_row, w_row, s_row = [], [], []
    for k, (_, _, _, z) in enumerate(STATIONS):
        rh = min(1.0, max(0.2, base_rh + weather.gauss(0, 0.03)))
        u = max(0.3, base_wind * (1 + 0.0006 * (z - 1400)) + weather.gauss(0, 0.2))
        ssd = min(1.0, max(0.0, base_ssd + weather.gauss(0, 0.05)))
        missing = (d, k) in GAPS
        h_row.append(str(MISSING) if missing else "%.2f" % rh)
        w_row.append(str(MISSING) if missing else "%.1f" % u)
        s_row.append(str(MISSING) if missing else "%.2f" % ssd)
    date = "%d %d %d 24 " % (d.year, d.month, d.day)
    humidity.append(date + " ".join(h_row) + "\n")
    wind.append(date + " ".join(w_row) + "\n")
    sunshine.append(date + " ".join(s_row) + "\n")

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stations")
os.makedirs(folder, exist_ok=True)
for name, rows in (("temperature.txt", temperature), ("precipitation.txt", precipitation),
                   ("air_humidity.txt", humidity), ("wind_speed.txt", wind),
                   ("sunshine_duration.txt", sunshine)):
    with open(os.path.join(folder, name), "w") as f:
        f.write("".join(rows))
