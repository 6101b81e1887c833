#!/usr/bin/env python3
"""Compare two output folders of flumo file by file, number by number.

Every file found under the first folder (recursively) is compared with the file of the same
relative name under the second. Numbers match when |a - b| <= max(abs, rel * max(|a|, |b|));
any other word must be the same. Files equal byte by byte are counted as identical; the others
are listed with their largest differences, and the exit code is 1 when any number lies outside
the bound, a word differs or a file is missing.

    scripts/compare_outputs.py OUTPUT_A OUTPUT_B [--rel 1e-6] [--abs 1e-9] [--skip NAME ...]
"""
import argparse
import math
import os
import re
import sys

WORD = re.compile(rb"[^\s,;]+")


def number(word):
    try:
        value = float(word)
    except ValueError:
        return None
    return value


def compare_file(path_a, path_b, rel, abs_):
    """(worst relative, worst absolute, first problem or None, numbers compared)."""
    with open(path_a, "rb") as fa, open(path_b, "rb") as fb:
        lines_a = fa.read().splitlines()
        lines_b = fb.read().splitlines()
    if len(lines_a) != len(lines_b):
        return 0.0, 0.0, f"{len(lines_a)} lines against {len(lines_b)}", 0
    worst_rel = worst_abs = 0.0
    count = 0
    for n, (la, lb) in enumerate(zip(lines_a, lines_b), start=1):
        if la == lb:
            count += len(WORD.findall(la))
            continue
        wa = WORD.findall(la)
        wb = WORD.findall(lb)
        if len(wa) != len(wb):
            return worst_rel, worst_abs, f"line {n}: {len(wa)} words against {len(wb)}", count
        for x, y in zip(wa, wb):
            if x == y:
                count += 1
                continue
            a, b = number(x), number(y)
            if a is None or b is None:
                return worst_rel, worst_abs, f"line {n}: {x.decode(errors='replace')!r} against {y.decode(errors='replace')!r}", count
            count += 1
            if math.isnan(a) and math.isnan(b):
                continue
            d = abs(a - b)
            scale = max(abs(a), abs(b))
            worst_abs = max(worst_abs, d)
            if scale > 0:
                worst_rel = max(worst_rel, d / scale)
            if d > max(abs_, rel * scale):
                return worst_rel, worst_abs, f"line {n}: {a!r} against {b!r}", count
    return worst_rel, worst_abs, None, count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("--rel", type=float, default=1e-6)
    parser.add_argument("--abs", dest="abs_", type=float, default=1e-9)
    parser.add_argument("--skip", nargs="*", default=[], help="file names (not paths) left out")
    args = parser.parse_args()
    identical = close = 0
    failed = []
    for root, _, files in os.walk(args.first):
        for name in sorted(files):
            if name in args.skip:
                continue
            path_a = os.path.join(root, name)
            relative = os.path.relpath(path_a, args.first)
            path_b = os.path.join(args.second, relative)
            if not os.path.exists(path_b):
                failed.append(f"{relative}: missing in {args.second}")
                continue
            with open(path_a, "rb") as fa, open(path_b, "rb") as fb:
                if fa.read() == fb.read():
                    identical += 1
                    continue
            worst_rel, worst_abs, problem, count = compare_file(path_a, path_b, args.rel, args.abs_)
            if problem:
                failed.append(f"{relative}: {problem}")
            else:
                close += 1
                print(f"{relative}: within the bound ({count} words; largest difference "
                      f"{worst_rel:.3g} relative, {worst_abs:.3g} absolute)")
    for line in failed:
        print(f"DIFFERS {line}")
    print(f"{identical} files identical, {close} within the bound, {len(failed)} outside it")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
