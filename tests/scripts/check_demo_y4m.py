#!/usr/bin/env python3
"""YUV4MPEG2 streams that ffmpeg makes from its testsrc2 source (4:2:0, 4:2:2,
4:4:4, 10-bit 4:2:0 and an odd-sized 4:2:0) play through the demo, and the
capture of the last frame matches ffmpeg's own BT.601 limited-range
conversion of that frame to RGB (its zscale filter with bilinear chroma
sampled at centred positions, as the module's pixel program samples it).

Tolerance, per channel of every pixel: mean 0.5 and maximum 8 codes for the
8-bit layouts (the GPU's fixed-point filter weights); 10-bit, mean 1.0: the
texture holds a code c as c*64/65535 where ffmpeg takes c/1023, and both
round to 8 bits. The odd size, mean 3.0 and maximum 170: its chroma planes
are one sample wider than half the picture, and the module stretches them
over the picture, so chroma drifts toward the right and bottom edges by up
to one pixel against ffmpeg's placement of the same samples; on testsrc2's
sharp colour edges that is a large difference on a few pixels."""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import compare, report, rgb_bytes, run_demo  # noqa: E402

FRAMES = 5
CASES = [
    # pixel format, width, height, mean limit, maximum limit
    ("yuv420p", 320, 180, 0.5, 8),
    ("yuv422p", 320, 180, 0.5, 8),
    ("yuv444p", 320, 180, 0.5, 8),
    ("yuv420p10le", 320, 180, 1.0, 8),
    ("yuv420p", 321, 181, 3.0, 170),
]


def ffmpeg(*arguments):
    run = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments], capture_output=True, timeout=60)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.decode(errors="replace"))
    return run.stdout


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for pix_fmt, width, height, mean_limit, max_limit in CASES:
            name = f"{pix_fmt} {width}x{height}"
            # testsrc2 and zscale take even sizes only: the odd stream is an
            # exact crop of an even one (same chroma samples), and the
            # reference the same crop of the even stream's conversion.
            even_width, even_height = width + width % 2, height + height % 2
            even = Path(folder) / f"{pix_fmt}-even.y4m"
            ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={even_width}x{even_height}:rate=30",
                   "-frames:v", str(FRAMES), "-pix_fmt", pix_fmt, "-strict", "-1", str(even))
            stream = even
            if (even_width, even_height) != (width, height):
                stream = Path(folder) / f"{pix_fmt}-{width}x{height}.y4m"
                ffmpeg("-i", str(even), "-vf", f"crop={width}:{height}:0:0:exact=1", "-pix_fmt", pix_fmt,
                       "-strict", "-1", str(stream))
            capture = Path(folder) / "capture.bmp"
            converted = ffmpeg("-i", str(even), "-vf",
                               f"select=eq(n\\,{FRAMES - 1}),zscale=min=470bg:rin=limited:tin=601:pin=170m:t=601"
                               ":p=170m:m=gbr:f=bilinear:cin=center,format=gbrp,format=rgb24",
                               "-frames:v", "1", "-f", "rawvideo", "-")
            want = b"".join(converted[y * even_width * 3:(y * even_width + width) * 3] for y in range(height))
            status, out, err = run_demo(bin_dir, ["--input", str(stream), "--untimed", "--size", f"{width}x{height}",
                                                  "--capture", str(capture)])
            if status != 0 or "demo: OK" not in out or f"{FRAMES} frames shown" not in out:
                failures.append(f"{name}: demo status {status}\n{out[-3000:]}\n{err[-2000:]}")
                continue
            size, got = rgb_bytes(capture)
            if size != (width, height) or len(want) != len(got):
                failures.append(f"{name}: capture {size}, ffmpeg gave {len(want)} bytes")
                continue
            compare(name, got, want, mean_limit, max_limit, failures)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
