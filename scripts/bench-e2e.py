#!/usr/bin/env python3
"""Playback end to end: the demo player and mpv on the same YUV4MPEG2 stream,
window size and X server, each run twice (all frames and a short run) so
that start-up and teardown cancel out: steady frames per second and CPU
seconds per frame come from the difference of the two runs. CPU is user +
sys of the process tree; for the demo the persistent wineserver of its
prefix is counted too (it works for the demo alone). Prints ORVA-BENCH lines.

  bench-e2e.py --stream FILE --frames N --short M --size WxH --wine WINE \
               --demo-dir DIR --prefix WINEPREFIX
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import time

MPV_OPTIONS = ["--vo=gpu", "--gpu-context=x11egl", "--gpu-sw", "--scale=bilinear", "--cscale=bilinear",
               "--dscale=bilinear", "--dither=no", "--deband=no", "--untimed", "--no-audio"]


def wineserver_pid(prefix):
    """The wineserver serving `prefix`: its working folder is the prefix's
    server folder, named after the prefix's device and inode."""
    info = os.stat(prefix)
    name = "server-%x-%x" % (info.st_dev, info.st_ino)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.basename(os.readlink("/proc/%s/cwd" % entry)) == name and \
                    os.path.basename(os.readlink("/proc/%s/exe" % entry)).startswith("wineserver"):
                return int(entry)
        except OSError:
            continue
    return None


def process_cpu(pid):
    if pid is None:
        return 0.0
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except OSError:
        return 0.0


def run(command, cwd, server):
    """Wall seconds and CPU seconds of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    server_before = process_cpu(server)
    start = time.monotonic()
    result = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace")
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    cpu += process_cpu(server) - server_before
    if result.returncode != 0:
        sys.stderr.write(result.stdout[-3000:])
        raise SystemExit("%s failed with exit code %d" % (command[0], result.returncode))
    return wall, cpu, result.stdout


def steady(label, make_command, frames, short, cwd, server):
    long_wall, long_cpu, output = run(make_command(frames), cwd, server)
    short_wall, short_cpu, _ = run(make_command(short), cwd, server)
    counted = frames - short
    if long_wall <= short_wall:
        raise SystemExit("%s: the long run was not longer than the short one" % label)
    fps = counted / (long_wall - short_wall)
    cpu_per_frame = max(long_cpu - short_cpu, 0.0) / counted
    print("%s: %d frames %.2f s wall %.2f s CPU, %d frames %.2f s wall %.2f s CPU -> %.1f fps, %.1f ms CPU per frame"
          % (label, frames, long_wall, long_cpu, short, short_wall, short_cpu, fps, 1000 * cpu_per_frame))
    return fps, cpu_per_frame, output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stream", required=True)
    parser.add_argument("--frames", type=int, default=300)
    parser.add_argument("--short", type=int, default=60)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--wine", required=True)
    parser.add_argument("--demo-dir", required=True)
    parser.add_argument("--prefix", required=True)
    args = parser.parse_args()

    server = wineserver_pid(args.prefix)
    if server is None:
        print("note: no wineserver found for %s; its CPU is not counted" % args.prefix)
    demo = lambda n: [args.wine, "OrvaDemo.exe", "--input", args.stream, "--untimed", "--size", args.size,
                      "--frames", str(n), "--log-level", "1"]
    mpv = lambda n: ["mpv"] + MPV_OPTIONS + ["--geometry=" + args.size, "--frames=%d" % n, args.stream]

    # mpv first: the stream is then in the page cache for both.
    mpv_fps, mpv_cpu, _ = steady("mpv", mpv, args.frames, args.short, None, None)
    demo_fps, demo_cpu, output = steady("demo", demo, args.frames, args.short, args.demo_dir, server)
    for line in output.splitlines():
        if line.startswith("demo: ") and ("frames shown" in line or "FAILED" in line):
            print(line)
    stream = "%s stream, %d frames" % (args.size, args.frames)
    figures = [
        {"figure": "playback frames per second, " + stream, "value": demo_fps, "unit": "fps",
         "reference": "mpv 0.35", "reference_value": mpv_fps, "goal": 1.5, "higher_is_better": True},
        {"figure": "playback CPU per frame, " + stream, "value": 1000 * demo_cpu, "unit": "ms",
         "reference": "mpv 0.35", "reference_value": 1000 * mpv_cpu, "goal": 0.7},
    ]
    for figure in figures:
        print("ORVA-BENCH " + json.dumps(figure))


if __name__ == "__main__":
    main()
