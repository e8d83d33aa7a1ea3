#!/usr/bin/env python3
"""A captured 8-bit canvas, read by an independent decoder (PIL), is exactly
the pattern drawn into it, at the canvas's size.

Runs the capture test of test_output.exe under Wine with ORVA_CAPTURE_DIR set,
so the test writes its bitmap file there, then decodes that file."""
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import WINE, wine_env  # noqa: E402

TEST_FILTER = "CanvasCapture.EightBitCanvasComesBackAsItsPixels"
WIDTH, HEIGHT = 37, 23


def pattern(x, y):
    # The same pixels the capture test writes into its canvas.
    return ((x * 7 + y * 3) & 0xFF, (x * y + 11) & 0xFF, (255 - x * 5 - y) & 0xFF)


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    env = wine_env(bin_dir)

    with tempfile.TemporaryDirectory() as folder:
        env["ORVA_CAPTURE_DIR"] = "Z:" + folder.replace("/", "\\")
        run = subprocess.run([WINE, str(bin_dir / "test_output.exe"), f"--gtest_filter={TEST_FILTER}"],
                             cwd=bin_dir, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=100)
        if run.returncode != 0:
            print(run.stdout[-4000:], run.stderr[-2000:])
            print(f"capture test failed with {run.returncode}")
            return 1
        path = Path(folder) / "capture_pattern.bmp"
        if not path.exists():
            print(f"the capture test wrote no {path.name}")
            return 1
        with Image.open(path) as image:
            image.load()
            failures = []
            if image.format != "BMP":
                failures.append(f"format {image.format}")
            if image.size != (WIDTH, HEIGHT):
                failures.append(f"size {image.size}")
            rgb = image.convert("RGB")
            wrong = [(x, y, rgb.getpixel((x, y)), pattern(x, y))
                     for y in range(min(HEIGHT, image.size[1])) for x in range(min(WIDTH, image.size[0]))
                     if rgb.getpixel((x, y)) != pattern(x, y)]
            if wrong:
                failures.append(f"{len(wrong)} pixels differ, first {wrong[:3]}")
    if failures:
        print("; ".join(failures))
        return 1
    print(f"PIL reads the {WIDTH} x {HEIGHT} capture exactly")
    return 0


if __name__ == "__main__":
    sys.exit(main())
