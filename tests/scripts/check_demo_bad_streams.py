#!/usr/bin/env python3
"""Malformed YUV4MPEG2 input ends the demo with a clear reason and exit
status 1, never a crash or a hang; the frames shown before a truncated last
frame are counted."""
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import report, run_demo  # noqa: E402

WIDTH, HEIGHT = 16, 8
FRAME = bytes([16]) * (WIDTH * HEIGHT) + bytes([128]) * (2 * (WIDTH // 2) * (HEIGHT // 2))
HEADER = f"YUV4MPEG2 W{WIDTH} H{HEIGHT} F30:1 Ip C420jpeg\n".encode()

CASES = [
    # name, bytes, reason in the FAILED line, frames shown
    ("bad magic", b"YUV4MPEG W16 H8\n" + b"FRAME\n" + FRAME, "not a YUV4MPEG2 stream", 0),
    ("missing size", b"YUV4MPEG2 W16 F30:1\n" + b"FRAME\n" + FRAME, "the stream header gives no height (H)", 0),
    ("unknown colour space", b"YUV4MPEG2 W16 H8 C411\n" + b"FRAME\n" + FRAME,
     "the colour space \"C411\" is not supported", 0),
    ("truncated last frame", HEADER + (b"FRAME\n" + FRAME) * 2 + b"FRAME\n" + FRAME[:50],
     "frame 3 is truncated: 50 of 192 bytes", 2),
    ("frame header without FRAME", HEADER + b"FRAME\n" + FRAME + b"FRAMX\n" + FRAME,
     "frame 2 does not start with \"FRAME\"", 1),
    ("empty", b"", "the stream is empty", 0),
]


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, data, reason, shown in CASES:
            path = Path(folder) / "stream.y4m"
            path.write_bytes(data)
            try:
                status, out, err = run_demo(bin_dir, ["--input", str(path), "--untimed", "--size", "64x32"], timeout=60)
            except Exception as error:  # a hang ends in the timeout
                failures.append(f"{name}: {error}")
                continue
            failed = [line for line in out.splitlines() if line.startswith("demo: FAILED: ")]
            print(f"{name}: status {status}, {failed[0] if failed else 'no FAILED line'}")
            if status != 1:
                failures.append(f"{name}: exit status {status}, not 1\n{out[-2000:]}\n{err[-1000:]}")
            if not failed or reason not in failed[0]:
                failures.append(f"{name}: no FAILED line naming \"{reason}\"\n{out[-2000:]}")
            if f"demo: {shown} frames shown" not in out:
                failures.append(f"{name}: not \"{shown} frames shown\"\n{out[-2000:]}")
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
