#!/usr/bin/env python3
"""What play.sh takes from ffprobe for the player: each colour tag's values
as ffprobe names them, FFmpeg's full-range formats, tags the player has no
use for (left to its guess), the duration, the audio, and the HDR10 side
data of a stream and of a frame, turned into the player's option values.
The JSON is written here in ffprobe's own form (-show_streams -show_format,
-show_frames)."""
import json
import subprocess
import sys
from pathlib import Path

PROBE = Path(__file__).resolve().parents[2] / "scripts" / "play-probe.py"

MASTERING = {"side_data_type": "Mastering display metadata", "red_x": "34000/50000", "red_y": "16000/50000",
             "green_x": "13250/50000", "green_y": "34500/50000", "blue_x": "7500/50000", "blue_y": "3000/50000",
             "white_point_x": "15635/50000", "white_point_y": "16450/50000", "min_luminance": "50/10000",
             "max_luminance": "10000000/10000"}
LIGHT = {"side_data_type": "Content light level metadata", "max_content": 1000, "max_average": 400}
HDR10 = "34000,16000,13250,34500,7500,3000,15635,16450,1000,50,1000,400"


def video(**fields):
    return dict({"codec_type": "video", "pix_fmt": "yuv420p"}, **fields)


CASES = [
    # (what, ffprobe JSON, expected key=value lines)
    ("BT.709 H.264", {"streams": [video(color_space="bt709", color_range="tv", color_transfer="bt709",
                                        chroma_location="left")], "format": {"duration": "12.500000"}},
     {"pix_fmt": "yuv420p", "matrix": "709", "range": "limited", "chroma": "left", "transfer": "sdr",
      "duration": "12.500"}),
    ("BT.601 names", {"streams": [video(color_space="smpte170m", color_range="pc", chroma_location="center")]},
     {"pix_fmt": "yuv420p", "matrix": "601", "range": "full", "chroma": "center"}),
    ("PAL", {"streams": [video(color_space="bt470bg", chroma_location="topleft")]},
     {"pix_fmt": "yuv420p", "matrix": "601", "chroma": "topleft"}),
    ("YUVJ is full range", {"streams": [video(pix_fmt="yuvj422p", color_range="unknown")]},
     {"pix_fmt": "yuvj422p", "range": "full"}),
    ("unknown values are left out", {"streams": [video(color_space="fcc", color_range="unknown",
                                                        color_transfer="arib-std-b67", chroma_location="bottom")]},
     {"pix_fmt": "yuv420p"}),
    ("audio, once", {"streams": [{"codec_type": "audio"}, video(), {"codec_type": "audio"}]},
     {"pix_fmt": "yuv420p", "audio": "1"}),
    ("HDR10 stream side data", {"streams": [video(pix_fmt="yuv420p10le", color_space="bt2020nc",
                                                  color_transfer="smpte2084", side_data_list=[MASTERING, LIGHT])]},
     {"pix_fmt": "yuv420p10le", "matrix": "2020", "transfer": "pq", "hdr10": HDR10}),
    ("no video stream", {"streams": [{"codec_type": "audio"}]}, None),
]


def probe(mode, data):
    run = subprocess.run([sys.executable, str(PROBE), mode], input=json.dumps(data), capture_output=True, text=True,
                         timeout=20)
    if run.returncode != 0:
        return None
    return dict(line.split("=", 1) for line in run.stdout.splitlines())


def main():
    failures = []
    for what, data, want in CASES:
        got = probe("streams", data)
        print(f"{what}: {got}")
        if got != want:
            failures.append(f"{what}: {got}, wanted {want}")
    frame = subprocess.run([sys.executable, str(PROBE), "frame"], input=json.dumps(
        {"frames": [{"side_data_list": [MASTERING, LIGHT, {"side_data_type": "SEI"}]}]}), capture_output=True,
        text=True, timeout=20)
    print(f"HDR10 frame side data: {frame.stdout.strip()}")
    if frame.returncode != 0 or frame.stdout.strip() != HDR10:
        failures.append(f"frame side data: {frame.stdout.strip()!r}")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
