#!/usr/bin/env python3
"""Writes observed_discharge.txt, the "observed" daily discharge (m3/s) at the demo basin's outlet
(subbasin 5, 16 km2), against which the routed discharge of the demo is compared.

There is no gauge in the demo basin, so the series comes from a simple rainfall-runoff model of
the basin that shares nothing with Flumo but the station files: the station means of daily
precipitation and temperature drive a degree-day snow pack (melt 3 mm per degC and day above
0 degC), a soil bucket of 120 mm that loses a temperature-driven evapotranspiration and passes on
its overflow and a share of its content, and two linear reservoirs (3 and 40 days) whose
outflows add up to the discharge. It is plausible, not true: the comparison shows what the
efficiency block of the routed-discharge table reports, not how good the model is.

Run in this directory:  python3 make_demo_observed.py
"""
import math

AREA_KM2 = 16.0
MELT = 3.0           # mm per degC and day
SOIL_MAX = 120.0     # mm
PERCOLATION = 0.02   # share of the soil content per day
FAST_SHARE = 0.6     # share of the soil outflow that takes the fast reservoir
K_FAST, K_SLOW = 3.0, 40.0  # days


def station_means(name):
    rows = []
    with open(f"stations/{name}.txt") as f:
        for line in f:
            parts = line.split()
            if not parts or not parts[0].isdigit():
                continue
            values = [float(v) for v in parts[4:] if float(v) > -9998]
            mean = sum(values) / len(values) if values else 0.0
            rows.append((tuple(int(v) for v in parts[:4]), mean))
    return rows


def main():
    precipitation = station_means("precipitation")
    temperature = dict(station_means("temperature"))
    snow, soil, fast, slow = 0.0, 60.0, 0.0, 20.0
    c_fast, c_slow = math.exp(-1 / K_FAST), math.exp(-1 / K_SLOW)
    with open("observed_discharge.txt", "w") as out:
        out.write("observed daily discharge in m3/s at the outlet of subbasin 5 (simple independent model)\n")
        out.write("YYYY MM DD HH outlet_5\n")
        for date, p in precipitation:
            t = temperature.get(date, 0.0)
            if t < 0:
                snow += p
                water = 0.0
            else:
                melt = min(snow, MELT * t)
                snow -= melt
                water = p + melt
            soil += water
            soil -= min(soil, max(0.0, 0.15 * t))  # evapotranspiration, mm per day
            overflow = max(0.0, soil - SOIL_MAX)
            soil -= overflow
            drained = PERCOLATION * soil
            soil -= drained
            recharge = overflow + drained
            # Linear reservoirs as storages (mm) that release a fixed share per day.
            fast += FAST_SHARE * recharge
            slow += (1 - FAST_SHARE) * recharge
            q_fast, q_slow = (1 - c_fast) * fast, (1 - c_slow) * slow
            fast -= q_fast
            slow -= q_slow
            q_mm = q_fast + q_slow
            q_m3s = q_mm * AREA_KM2 / 86.4
            out.write(f"{date[0]} {date[1]} {date[2]} {date[3]} {q_m3s:.4f}\n")


if __name__ == "__main__":
    main()
