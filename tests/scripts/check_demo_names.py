#!/usr/bin/env python3
"""File names and refusals of the demo player itself:
  - a file whose name is outside the ANSI code page ("my clip é 日本.y4m")
    plays through --input and is printed as UTF-8, and a PNG capture lands
    under such a name too;
  - an input that cannot be opened or parsed, and a capture folder that
    does not exist, are refused before the window opens (no "window client
    area" line, status 1);
  - output lines end in \\n, never \\r\\n."""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import Checks, rgb_bytes, run_demo  # noqa: E402

NAME = "my clip é 日本"


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    check = Checks()
    failures = check.failures

    with tempfile.TemporaryDirectory() as folder:
        stream = Path(folder) / f"{NAME}.y4m"
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=160x90:rate=30", "-frames:v", "4", "-pix_fmt", "yuv420p", str(stream)],
                       check=True, timeout=60)
        capture = Path(folder) / f"{NAME}.png"
        status, out, err = run_demo(bin_dir, ["--input", str(stream), "--untimed", "--size", "160x90",
                                              "--capture", str(capture)])
        check(status == 0 and f"demo: playing {stream}: YUV4MPEG2 160 x 90" in out,
              "a Unicode file name plays through --input and prints as UTF-8", out + err)
        check(capture.exists() and rgb_bytes(capture)[0] == (160, 90), "the PNG capture is written under it")
        check("\r\n" not in out and "\r\n" not in err, "lines end in \\n", repr(out[-200:]))

        bad = Path(folder) / "bad.y4m"
        bad.write_bytes(b"YUV4MPEG2 W160 H90 Cfoo\nFRAME\n")
        cases = [
            (["--input", str(Path(folder) / "missing.y4m")], "cannot open"),
            (["--input", str(bad)], "is not supported"),
            (["--capture", str(Path(folder) / "no such folder" / "shot.bmp")], "its folder does not exist"),
        ]
        for arguments, reason in cases:
            status, out, err = run_demo(bin_dir, arguments + ["--size", "160x90"])
            check(status == 1 and reason in out and "window client area" not in out,
                  f"{arguments[-1]}: refused before the window opens ({reason})", out + err)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
