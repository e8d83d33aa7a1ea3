#!/usr/bin/env python3
"""Files tagged as encoders tag them play through scripts/play.sh in the
colours zimg gives them: the capture of the last frame is compared with
ffmpeg's zscale converting the same decoded frame (bilinear chroma, sampled
where the file says it was taken).

Each file is losslessly coded (FFV1 in Matroska), so the decoded frames are
exactly the codes that were written, and play.sh hands the player ffprobe's
tags. SDR references keep the file's primaries and transfer (a player
converts the matrix, not the gamut). The figure is, per pixel, the largest difference of the three
channels in 8-bit codes: its mean and its 99th percentile must stay within
1.0 and 6 for SDR pictures.

The HDR10 file (BT.2020, PQ) goes through the module's HDR-to-SDR pass on
the SDR window. Its reference: zscale turns the codes into PQ-coded BT.2020
R'G'B' (32-bit float), clamped to 0..1 as the pass receives them in a
10-bit unsigned picture; zscale then decodes those to linear light in
BT.709 primaries with 1.0 = 10000 cd/m2 (npl=10000, the PQ scale), and
this script applies the pass's tone curve from its formula:
t = clamp(x (2.51 x + 0.03) / (x (2.43 x + 0.59) + 0.14), 0, 1), then
min(1, (50 t)^(1/2.2)). Limits 2.0 and 10: the pass works on a 10-bit
intermediate picture."""
import array
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import play_env, rgb_bytes  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]
FRAMES = 3
# name, size, pixel format, ffmpeg tags, zscale input description, limits
CASES = [
    ("BT.709 8-bit", (640, 360), "yuv420p",
     ["-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
      "-chroma_sample_location", "left"],
     "min=709:rin=limited:tin=709:pin=709:cin=left:t=709:p=709", (1.0, 6)),
    ("BT.709 10-bit", (640, 360), "yuv420p10le",
     ["-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
      "-chroma_sample_location", "left"],
     "min=709:rin=limited:tin=709:pin=709:cin=left:t=709:p=709", (1.0, 6)),
    # FFV1 has no YUVJ formats: full-range codes in yuv420p, tagged so.
    ("BT.601 full range", (640, 360), "yuv420p",
     ["-vf", "scale=out_range=full:out_color_matrix=bt601", "-colorspace", "smpte170m", "-color_primaries",
      "smpte170m", "-color_trc", "smpte170m", "-color_range", "pc", "-chroma_sample_location", "center"],
     "min=170m:rin=full:tin=601:pin=170m:cin=center:t=601:p=170m", (1.0, 6)),
    # Untagged and wider than 1024: the player's guess is BT.709, limited, centred.
    ("untagged 1280x720", (1280, 720), "yuv420p", [],
     "min=709:rin=limited:tin=709:pin=709:cin=center:t=709:p=709", (1.0, 6)),
    ("HDR10 (BT.2020, PQ) on an SDR window", (640, 360), "yuv420p10le",
     ["-colorspace", "bt2020nc", "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-color_range", "tv",
      "-chroma_sample_location", "left"],
     "min=2020_ncl:rin=limited:tin=smpte2084:pin=2020:cin=left", (2.0, 10)),
]


def ffmpeg(*arguments):
    run = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments], capture_output=True, timeout=120)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.decode(errors="replace"))
    return run.stdout


def reference_sdr(path, zin, width, height):
    return ffmpeg("-i", str(path), "-vf",
                  f"select=eq(n\\,{FRAMES - 1}),zscale={zin}:m=gbr:r=full:f=bilinear,"
                  "format=gbrp,format=rgb24", "-frames:v", "1", "-f", "rawvideo", "-")


def reference_tone_mapped(path, zin, width, height):
    count = width * height
    # The codes to BT.2020 R'G'B' (still PQ-coded), held as the pass gets
    # them: a 10-bit unsigned picture, so each value within 0 to 1.
    coded = array.array("f")
    coded.frombytes(ffmpeg("-i", str(path), "-vf",
                           f"select=eq(n\\,{FRAMES - 1}),zscale={zin}:m=gbr:r=full:t=smpte2084:p=2020:f=bilinear,"
                           "format=gbrpf32le", "-frames:v", "1", "-f", "rawvideo", "-"))
    clamped = array.array("f", (min(1.0, max(0.0, v)) for v in coded))
    planes = Path(tempfile.mkdtemp()) / "coded.gbrpf32"
    planes.write_bytes(clamped.tobytes())
    # PQ to linear light (1.0 = 10000 cd/m2) and BT.2020 to BT.709 primaries.
    linear = array.array("f")
    linear.frombytes(ffmpeg("-f", "rawvideo", "-pix_fmt", "gbrpf32le", "-s", f"{width}x{height}",
                            "-color_trc", "smpte2084", "-color_primaries", "bt2020", "-colorspace", "rgb",
                            "-i", str(planes), "-vf",
                            "zscale=tin=smpte2084:pin=2020:min=gbr:rin=full:t=linear:p=709:npl=10000,format=gbrpf32le",
                            "-f", "rawvideo", "-"))
    planes.unlink()
    planes.parent.rmdir()
    g, b, r = linear[:count], linear[count:2 * count], linear[2 * count:3 * count]

    def curve(x):
        t = x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14)
        t = min(1.0, max(0.0, t))
        return round(min(1.0, (50.0 * t) ** (1 / 2.2)) * 255)

    out = bytearray(3 * count)
    for i in range(count):
        out[3 * i] = curve(r[i])
        out[3 * i + 1] = curve(g[i])
        out[3 * i + 2] = curve(b[i])
    return bytes(out)


def figures(got, want):
    largest = sorted(max(abs(got[i + c] - want[i + c]) for c in range(3)) for i in range(0, len(got), 3))
    return sum(largest) / len(largest), largest[min(len(largest) - 1, int(len(largest) * 0.99))]


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    env = play_env(bin_dir)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, (width, height), pix_fmt, tags, zin, (mean_limit, p99_limit) in CASES:
            source = Path(folder) / "source.mkv"
            ffmpeg("-f", "lavfi", "-i", f"testsrc2=size={width}x{height}:rate=30", "-frames:v", str(FRAMES),
                   "-pix_fmt", pix_fmt, *tags, "-c:v", "ffv1", str(source))
            capture = Path(folder) / "capture.bmp"
            run = subprocess.run(["bash", str(ROOT / "scripts" / "play.sh"), str(source), "--untimed", "--size",
                                  f"{width}x{height}", "--capture", str(capture)], env=env, cwd=folder,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
            colour_line = next((l for l in run.stdout.splitlines() if "colour:" in l), "no colour line")
            if run.returncode != 0 or f"{FRAMES} frames shown" not in run.stdout:
                failures.append(f"{name}: play.sh status {run.returncode}\n{run.stdout[-2000:]}\n{run.stderr[-1500:]}")
                continue
            size, got = rgb_bytes(capture)
            if "PQ" in zin or "2084" in zin:
                want = reference_tone_mapped(source, zin, width, height)
            else:
                want = reference_sdr(source, zin, width, height)
            if size != (width, height) or len(got) != len(want):
                failures.append(f"{name}: capture {size}, reference {len(want)} bytes")
                continue
            mean, p99 = figures(got, want)
            print(f"{name}: {colour_line.strip()}; largest channel difference mean {mean:.2f}, "
                  f"99th percentile {p99} (limits {mean_limit}, {p99_limit})")
            if mean > mean_limit or p99 > p99_limit:
                failures.append(f"{name}: mean {mean:.2f} / 99th percentile {p99} over {mean_limit} / {p99_limit}")
            capture.unlink()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
