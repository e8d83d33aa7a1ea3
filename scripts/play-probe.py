#!/usr/bin/env python3
"""What play.sh hands the player from ffprobe's JSON on standard input, as
key=value lines.

  play-probe.py streams   ffprobe -show_streams -show_format
  play-probe.py frame     ffprobe -select_streams v:0 -read_intervals %+#1 -show_frames

Keys: pix_fmt, matrix (601|709|2020), range (limited|full), chroma
(left|center|topleft), transfer (sdr|pq), hdr10 (the player's twelve
numbers), duration (seconds), audio (1). A tag ffprobe does not give, or
gives as a value the player has no use for, is left out: the player then
guesses."""
import json
import sys
from fractions import Fraction

MATRIX = {"bt709": "709", "bt470bg": "601", "smpte170m": "601", "bt2020nc": "2020", "bt2020c": "2020"}
RANGE = {"tv": "limited", "pc": "full"}
CHROMA = {"left": "left", "center": "center", "topleft": "topleft"}
TRANSFER = {"smpte2084": "pq", "bt709": "sdr", "smpte170m": "sdr", "bt470bg": "sdr", "bt470m": "sdr",
            "gamma22": "sdr", "gamma28": "sdr", "bt2020-10": "sdr", "bt2020-12": "sdr", "iec61966-2-1": "sdr"}


def number(value):
    return Fraction(str(value)) if value is not None else None


def hdr10(side_data):
    """The player's --hdr10-metadata text from ffprobe's side data list, or None."""
    mastering = next((d for d in side_data if d.get("side_data_type") == "Mastering display metadata"), None)
    light = next((d for d in side_data if d.get("side_data_type") == "Content light level metadata"), {})
    if not mastering or "red_x" not in mastering:
        return None
    # Chromaticities in units of 1/50000, maximum luminance in cd/m2, minimum in 1/10000 cd/m2.
    values = [round(number(mastering[k]) * 50000) for k in
              ("red_x", "red_y", "green_x", "green_y", "blue_x", "blue_y", "white_point_x", "white_point_y")]
    values.append(round(number(mastering["max_luminance"])))
    values.append(round(number(mastering["min_luminance"]) * 10000))
    values.append(int(light.get("max_content", 0)))
    values.append(int(light.get("max_average", 0)))
    return ",".join(str(v) for v in values)


def main():
    text = sys.stdin.read()
    data = json.loads(text) if text.strip() else {}
    out = {}
    if sys.argv[1] == "streams":
        streams = data.get("streams", [])
        video = next((s for s in streams if s.get("codec_type") == "video"), None)
        if video is None or not video.get("pix_fmt"):
            return 1
        pix_fmt = video["pix_fmt"]
        out["pix_fmt"] = pix_fmt
        for key, table, field in (("matrix", MATRIX, "color_space"), ("range", RANGE, "color_range"),
                                  ("chroma", CHROMA, "chroma_location"), ("transfer", TRANSFER, "color_transfer")):
            value = table.get(video.get(field, ""))
            if value:
                out[key] = value
        # FFmpeg's full-range formats say so by their name.
        if pix_fmt.startswith("yuvj"):
            out["range"] = "full"
        metadata = hdr10(video.get("side_data_list", []))
        if metadata:
            out["hdr10"] = metadata
        duration = data.get("format", {}).get("duration")
        if duration and float(duration) > 0:
            out["duration"] = f"{float(duration):.3f}"
        if any(s.get("codec_type") == "audio" for s in streams):
            out["audio"] = "1"
    else:
        frames = data.get("frames", [])
        metadata = hdr10(frames[0].get("side_data_list", [])) if frames else None
        if not metadata:
            return 1
        print(metadata)
        return 0
    for key, value in out.items():
        print(f"{key}={value}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
