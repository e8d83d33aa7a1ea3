"""Running the demo player under Wine from a native check, and comparing
pictures read by PIL."""
import os
import subprocess
from pathlib import Path

from PIL import Image

WINE = "/usr/lib/wine/wine64"


def wine_env(bin_dir):
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", str(Path(bin_dir).parent / "wineprefix"))
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "winedbg.exe=d;mscoree=d;mshtml=d")
    if "DISPLAY" not in env:
        raise SystemExit("no X display: run through scripts/test.sh")
    return env


def play_env(bin_dir):
    """The environment play.sh runs in from a check: the build folder's, and
    the check's own X display whatever ORVA_HEADLESS says."""
    env = wine_env(bin_dir)
    env["BUILD_DIR"] = str(Path(bin_dir).parent)
    env.pop("ORVA_HEADLESS", None)
    return env


class Checks:
    """Prints each check's verdict and keeps the ones that failed."""

    def __init__(self):
        self.failures = []

    def __call__(self, condition, what, detail=""):
        print(("ok: " if condition else "FAILED: ") + what)
        if not condition:
            self.failures.append(what)
            if detail:
                print(detail[-2500:])
        return condition


def run_demo(bin_dir, arguments, timeout=80):
    """The demo's exit status and its standard output and error, as text."""
    run = subprocess.run([WINE, str(Path(bin_dir) / "OrvaDemo.exe"), *arguments], cwd=bin_dir,
                         env=wine_env(bin_dir), stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return run.returncode, run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")


def rgb_bytes(path):
    with Image.open(path) as image:
        image.load()
        return image.size, image.convert("RGB").tobytes()


def difference(a, b):
    """Mean and maximum absolute difference over every channel of two equal-sized RGB byte strings."""
    diffs = [abs(x - y) for x, y in zip(a, b)]
    return sum(diffs) / len(diffs), max(diffs)


def compare(name, got, want, mean_limit, max_limit, failures):
    """Prints the difference of two pictures and notes it in `failures` when past either limit."""
    mean, worst = difference(got, want)
    print(f"{name}: mean difference {mean:.3f}, maximum {worst}")
    if mean > mean_limit or worst > max_limit:
        failures.append(f"{name}: mean {mean:.3f} (limit {mean_limit}), maximum {worst} (limit {max_limit})")


def report(failures):
    """The check's exit status, after printing what failed."""
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def mirrored(data, width, height):
    rows = [data[y * width * 3:(y + 1) * width * 3] for y in range(height)]
    out = bytearray()
    for row in rows:
        for x in range(width - 1, -1, -1):
            out += row[x * 3:x * 3 + 3]
    return bytes(out)
