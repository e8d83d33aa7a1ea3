#!/usr/bin/env python3
"""The built-in pattern plays headless through the module's conversion, and
the capture of its last shown frame is the pattern's own CPU conversion of
that frame, placed as the presenter places it: at the window's own size in
fit mode, and mirrored with --mirror.

Tolerance: the GPU's bilinear chroma filter works with fixed-point weights,
so a channel may differ by a few codes where chroma changes; mean 0.5 and
maximum 6 codes over every channel of every pixel.

Also: a capture into a folder that does not exist fails with that reason
and exit status 1, and so does one after a device reset on the last frame
(no picture left to capture); a bad option value is one line and exit status 2."""
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import compare, report, mirrored, rgb_bytes, run_demo  # noqa: E402

WIDTH, HEIGHT = 320, 180
MEAN_LIMIT, MAX_LIMIT = 0.5, 6


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for mirror in (False, True):
            capture, reference = Path(folder) / "capture.bmp", Path(folder) / "reference.bmp"
            arguments = ["--frames", "17", "--untimed", "--size", f"{WIDTH}x{HEIGHT}", "--capture", str(capture),
                         "--reference", str(reference)] + (["--mirror"] if mirror else [])
            status, out, err = run_demo(bin_dir, arguments)
            name = "mirrored" if mirror else "plain"
            if status != 0 or "demo: OK" not in out or "17 frames shown" not in out:
                failures.append(f"{name}: demo status {status}\n{out[-3000:]}\n{err[-2000:]}")
                continue
            if "reference of frame 17" not in out:
                failures.append(f"{name}: the reference is not of the 17th frame:\n{out[-2000:]}")
                continue
            size, got = rgb_bytes(capture)
            ref_size, want = rgb_bytes(reference)
            if size != (WIDTH, HEIGHT) or ref_size != (WIDTH, HEIGHT):
                failures.append(f"{name}: capture {size}, reference {ref_size}")
                continue
            if mirror:
                want = mirrored(want, WIDTH, HEIGHT)
            compare(name, got, want, MEAN_LIMIT, MAX_LIMIT, failures)

        missing = Path(folder) / "no such folder" / "capture.bmp"
        status, out, err = run_demo(bin_dir, ["--frames", "2", "--untimed", "--size", "64x36", "--capture",
                                              str(missing)])
        # Refused before playback starts: no window, no frame.
        if status != 1 or "demo: FAILED: cannot write the capture " not in out or \
                "its folder does not exist" not in out or "captured" in out or "window client area" in out:
            failures.append(f"capture into a missing folder: status {status}\n{out[-2000:]}")

        # A reset after the last picture leaves the presenter without one:
        # the capture says so rather than saving an empty window.
        status, out, err = run_demo(bin_dir, ["--frames", "4", "--reset-at", "4", "--untimed", "--size", "64x36",
                                              "--capture", str(Path(folder) / "after-reset.bmp")])
        if status != 1 or "1 device resets" not in out or \
                "demo: FAILED: no picture was shown after the last device reset" not in out or \
                (Path(folder) / "after-reset.bmp").exists():
            failures.append(f"capture after a reset on the last frame: status {status}\n{out[-2000:]}")

    status, out, err = run_demo(bin_dir, ["--frames", "5x"])
    if status != 2 or err.strip().splitlines() != ['demo: --frames takes a whole number from 1 to 2147483647, not "5x"']:
        failures.append(f"--frames 5x: status {status}, stderr {err!r}")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
