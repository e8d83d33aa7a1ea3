#!/usr/bin/env python3
"""Reads the ORVA-BENCH lines of a benchmark run and prints one table
(figure, value, reference, reference value, ratio, goal, met), writes
bench.json and bench.png (bars of the ratios, log scale, goals marked).

A figure's ratio is value / reference value; the goal is the largest ratio
aimed for, or the smallest when the figure says higher_is_better. A goal
of 0 or less means none. With a reference value of 0 (GPU objects against
the none the passes need) the goal bounds the value itself.

  bench-report.py LINES_FILE OUT_DIR
"""
import json
import math
import os
import sys


def load(path):
    figures = []
    with open(path, errors="replace") as f:
        for line in f:
            at = line.find("ORVA-BENCH ")
            if at < 0:
                continue
            try:
                figures.append(json.loads(line[at + len("ORVA-BENCH "):]))
            except ValueError:
                sys.stderr.write("bench: unreadable line: " + line)
    return figures


def judge(figure):
    value, reference, goal = figure["value"], figure["reference_value"], figure.get("goal", 0)
    higher = figure.get("higher_is_better", False)
    ratio = value / reference if reference > 0 else None
    if goal <= 0 and reference > 0:
        met = None
    elif ratio is None:
        met = value <= goal
    else:
        met = ratio >= goal if higher else ratio <= goal
    figure["ratio"] = ratio
    figure["met"] = met
    return figure


def number(value, unit=""):
    if value is None:
        return "-"
    text = "%.3g" % value if abs(value) < 100 else "%.0f" % value
    return text + (" " + unit if unit else "")


def table(figures):
    rows = [("figure", "value", "reference", "ref. value", "ratio", "goal", "met")]
    for f in figures:
        goal = f.get("goal", 0)
        goal_text = "-" if goal <= 0 and f["reference_value"] > 0 else \
            ("%s %g" % (">=" if f.get("higher_is_better") else "<=", goal))
        met = {True: "yes", False: "NO", None: "-"}[f["met"]]
        rows.append((f["figure"], number(f["value"], f.get("unit", "")), f["reference"],
                     number(f["reference_value"], f.get("unit", "") if f["reference_value"] > 0 else ""),
                     number(f["ratio"]) + ("x" if f["ratio"] is not None else ""), goal_text, met))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    lines = []
    for n, r in enumerate(rows):
        lines.append(" | ".join(c.ljust(w) if i in (0, 2) else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
        if n == 0:
            lines.append("-+-".join("-" * w for w in widths))
    return "\n".join(lines)


def plot(figures, path):
    from PIL import Image, ImageDraw
    shown = [f for f in figures if f["ratio"] is not None]
    label_w, bar_w, row_h, top = 520, 560, 22, 40
    image = Image.new("RGB", (label_w + bar_w + 40, top + row_h * len(shown) + 30), "white")
    draw = ImageDraw.Draw(image)
    lo, hi = -2.0, 2.0  # log10 of the ratio axis: 0.01x to 100x

    def x_of(ratio):
        r = min(max(math.log10(max(ratio, 1e-9)), lo), hi)
        return label_w + int((r - lo) / (hi - lo) * bar_w)

    draw.text((10, 10), "ratio to the reference measured in the same run (log scale); | goal", fill="black")
    for tick in (0.01, 0.1, 1, 10, 100):
        x = x_of(tick)
        draw.line((x, top - 6, x, top + row_h * len(shown)), fill=(200, 200, 200))
        draw.text((x - 10, top + row_h * len(shown) + 6), "%gx" % tick, fill="black")
    for i, f in enumerate(shown):
        y = top + i * row_h
        colour = {True: (60, 160, 60), False: (200, 60, 60), None: (130, 130, 130)}[f["met"]]
        draw.text((10, y + 4), f["figure"][:80], fill="black")
        draw.rectangle((label_w, y + 3, x_of(f["ratio"]), y + row_h - 3), fill=colour)
        draw.text((x_of(f["ratio"]) + 4, y + 4), "%.2fx" % f["ratio"], fill="black")
        if f.get("goal", 0) > 0:
            gx = x_of(f["goal"])
            draw.line((gx, y + 1, gx, y + row_h - 1), fill="black", width=2)
    image.save(path)


def main():
    lines, out = sys.argv[1], sys.argv[2]
    figures = [judge(f) for f in load(lines)]
    if not figures:
        raise SystemExit("bench: no figures were reported")
    print(table(figures))
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "bench.json"), "w") as f:
        json.dump(figures, f, indent=1)
    try:
        plot(figures, os.path.join(out, "bench.png"))
    except ImportError:
        print("bench: python3-pil is missing, no plot written")
    print("\nwritten: %s, %s" % (os.path.join(out, "bench.json"), os.path.join(out, "bench.png")))
    missed = [f["figure"] for f in figures if f["met"] is False]
    if missed:
        print("goals not reached: %d of %d" % (len(missed), sum(1 for f in figures if f["met"] is not None)))


if __name__ == "__main__":
    main()
