#!/usr/bin/env python3
"""Frames converted by the module's video frame processer match FFmpeg's
own BT.601 limited-range conversion of the same frames.

Writes a 4:4:4 frame with detail in every plane and 4:2:0, 4:2:2 and 10-bit
4:2:0 frames with smooth chroma, converts each with Debian's ffmpeg
(swscale, BT.601 matrix, limited input range, full-range BGRA, chroma
interpolated to every pixel), then runs the processer test of
test_convert.exe under Wine with ORVA_FFMPEG_DIR set, which converts the
same planes and writes its pictures beside them.

Tolerances in 8-bit codes: 4:4:4 needs no chroma interpolation, so only
rounding separates the two (2 at most, 0.1 on average). For the subsampled
frames, FFmpeg's bicubic chroma filter and the GPU's bilinear sampling
differ on chroma slopes (5 at most, 1.2 on average). Ten-bit codes sample
as c * 64 / 65535 rather than c / 1023, a scale 0.1 % short that moves
luma and chroma by a few tenths of a code more (1.6 on average)."""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import WINE, wine_env  # noqa: E402

TEST_FILTER = "ScriptDrivenFfmpegFrame.ConvertsTheScriptsFrames"
WIDTH, HEIGHT = 96, 64
LIMITS = {"yuv444p": (2, 0.1), "yuv420p": (5, 1.2), "yuv422p": (5, 1.2), "yuv420p10le": (5, 1.6)}


def wave(t, span):
    return abs(t % (2 * span) - span)


def frames():
    luma = bytes(16 + wave(x * 3 + y * 5, 219) for y in range(HEIGHT) for x in range(WIDTH))
    # 4:4:4: every (Y, U, V) combination changes from pixel to pixel.
    u444 = bytes(16 + (x * 11 + y * 3) % 225 for y in range(HEIGHT) for x in range(WIDTH))
    v444 = bytes(16 + (x * 5 + y * 17) % 225 for y in range(HEIGHT) for x in range(WIDTH))
    cw, ch = WIDTH // 2, HEIGHT // 2

    def chroma(rows, step):
        return [16 + wave(x * 7 + y * step, 224) for y in range(rows) for x in range(cw)]

    def ten_bit(codes):
        # Little-endian 16-bit samples of 10-bit codes, with detail below the
        # eight bits an 8-bit path would keep.
        return b"".join((c * 4 + i % 4).to_bytes(2, "little") for i, c in enumerate(codes))

    luma_codes = list(luma)
    return {
        "yuv444p": luma + u444 + v444,
        "yuv420p": luma + bytes(chroma(ch, 7)) + bytes(chroma(ch, 14)),
        # Full-height chroma rows: a slope half as steep per row as 4:2:0's.
        "yuv422p": luma + bytes(chroma(HEIGHT, 3)) + bytes(chroma(HEIGHT, 7)),
        "yuv420p10le": ten_bit(luma_codes) + ten_bit(chroma(ch, 7)) + ten_bit(chroma(ch, 14)),
    }


def ffmpeg_bgra(folder, name):
    source = folder / f"{name}.yuv"
    target = folder / f"{name}.ffmpeg.bgra"
    scale = ("scale=in_color_matrix=bt601:in_range=limited:out_range=full:"
             "flags=bicubic+accurate_rnd+full_chroma_int+bitexact,format=bgra")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", name, "-s", f"{WIDTH}x{HEIGHT}",
                    "-i", str(source), "-vf", scale, "-f", "rawvideo", str(target)], check=True)
    return target.read_bytes()


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    env = wine_env(bin_dir)

    failures = []
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        references = {}
        for fmt, planes in frames().items():
            (folder / f"{fmt}.yuv").write_bytes(planes)
            references[fmt] = ffmpeg_bgra(folder, fmt)
        env["ORVA_FFMPEG_DIR"] = "Z:" + name.replace("/", "\\")
        run = subprocess.run([WINE, str(bin_dir / "test_convert.exe"), f"--gtest_filter={TEST_FILTER}"],
                             cwd=bin_dir, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             timeout=100)
        if run.returncode != 0 or "[  PASSED  ] 1 test" not in run.stdout:
            print(run.stdout[-4000:], run.stderr[-2000:])
            print(f"the conversion test failed with {run.returncode}")
            return 1
        for fmt, reference in references.items():
            path = folder / f"{fmt}.module.bgra"
            if not path.exists():
                failures.append(f"{fmt}: the module wrote no picture")
                continue
            module = path.read_bytes()
            if len(module) != len(reference):
                failures.append(f"{fmt}: {len(module)} bytes against FFmpeg's {len(reference)}")
                continue
            worst, total, where = 0, 0, 0
            for i in range(0, len(module), 4):
                d = max(abs(module[i + c] - reference[i + c]) for c in range(3))
                total += d
                if d > worst:
                    worst, where = d, i // 4
            mean = total / (WIDTH * HEIGHT)
            limit, mean_limit = LIMITS[fmt]
            print(f"{fmt}: largest difference {worst} (pixel {where % WIDTH}, {where // WIDTH}), mean {mean:.2f}")
            if worst > limit or mean > mean_limit:
                failures.append(f"{fmt}: difference {worst} / mean {mean:.2f} over {limit} / {mean_limit}")
    if failures:
        print("; ".join(failures))
        return 1
    print("the module's pictures match FFmpeg's conversion")
    return 0


if __name__ == "__main__":
    sys.exit(main())
