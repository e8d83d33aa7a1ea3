#!/usr/bin/env python3
"""Playback end to end: the demo player and mpv on the same YUV4MPEG2 stream,
window size and X server, each run twice (all frames and a short run) so
that start-up and teardown cancel out: steady frames per second and CPU
seconds per frame come from the difference of the two runs. CPU is user +
sys of the process tree; for the demo the persistent wineserver of its
prefix is counted too (it works for the demo alone). Prints ORVA-BENCH lines.

Per stream size (1280 x 720, 1920 x 1080, 3840 x 2160, a stream made with
ffmpeg's testsrc2 in --stream-dir when missing): frames per second and CPU
per frame against mpv. At 1920 x 1080 also the demo with Wine's Direct3D
command-stream thread switched the other way (the `csmt` value of the
prefix, put back afterwards), so the setting the scripts choose is measured
in every run; and the demo's resident memory over --memory-frames frames
fed through its standard input (the stream repeated), sampled as each frame
is written: at frame 100, the peak after it, and the last.

  bench-e2e.py --stream-dir DIR --wine WINE --demo-dir DIR --prefix WINEPREFIX
               [--sizes 1280x720,1920x1080,3840x2160] [--memory-frames 3000]
"""
import argparse
import json
import itertools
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


# Frames of the long and the short run per stream size: the 3840 x 2160
# stream is short so that it stays in the page cache with the others.
RUNS = {"1280x720": (300, 60), "1920x1080": (300, 60), "3840x2160": (90, 30)}
MEMORY_SIZE = "1920x1080"
CSMT_KEY = "HKCU\\Software\\Wine\\Direct3D"


def make_stream(folder, size, frames):
    path = os.path.join(folder, "stream-%s-%d.y4m" % (size, frames))
    if not (os.path.exists(path) and os.path.getsize(path) > 0):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=%s:rate=30" % size,
                        "-frames:v", str(frames), "-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", path + ".part"],
                       check=True)
        os.replace(path + ".part", path)
    return path


def csmt(wine, value):
    """Sets Wine's Direct3D command-stream thread of the prefix on (1) or off (0)."""
    subprocess.run([wine, "reg", "add", CSMT_KEY, "/v", "csmt", "/t", "REG_DWORD", "/d", str(value), "/f"],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def csmt_now(wine):
    """The prefix's csmt value; Wine's default (on) when it has none."""
    result = subprocess.run([wine, "reg", "query", CSMT_KEY, "/v", "csmt"], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace")
    for line in result.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0].lower() == "csmt":
            return int(parts[-1], 0)
    return 1


def resident_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def memory_run(command, cwd, stream, frames):
    """Feeds `frames` frames of the stream (repeated) to the player's standard
    input and samples its resident memory as each frame is written; the
    player's queue holds two pictures, so frame n written is about frame n
    shown. Returns the samples in KiB, one per frame."""
    width, height = (int(v) for v in MEMORY_SIZE.split("x"))
    frame_bytes = width * height * 3 // 2
    chunks = []
    with open(stream, "rb") as f:
        header = f.readline()
        # The first 30 frames of the file, repeated.
        while len(chunks) < 30:
            marker = f.readline()
            if not marker.startswith(b"FRAME"):
                break
            chunks.append(f.read(frame_bytes))
    if not chunks:
        raise SystemExit("%s: no frame after the header" % stream)
    first = b"FRAME\n"
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    samples = []
    try:
        process.stdin.write(header)
        for n, chunk in zip(range(frames), itertools.cycle(chunks)):
            process.stdin.write(first)
            process.stdin.write(chunk)
            samples.append(resident_kib(process.pid))
        process.stdin.close()
    except BrokenPipeError:
        pass
    code = process.wait()
    if code != 0 or len(samples) < frames:
        raise SystemExit("the memory run ended with exit code %d after %d frames" % (code, len(samples)))
    return samples


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stream-dir", required=True)
    parser.add_argument("--sizes", default="1280x720,1920x1080,3840x2160")
    parser.add_argument("--memory-frames", type=int, default=3000)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--demo-dir", required=True)
    parser.add_argument("--prefix", required=True)
    args = parser.parse_args()

    server = wineserver_pid(args.prefix)
    if server is None:
        print("note: no wineserver found for %s; its CPU is not counted" % args.prefix)
    figures = []
    for size in args.sizes.split(","):
        frames, short = RUNS.get(size, (300, 60))
        stream = make_stream(args.stream_dir, size, frames)
        demo = lambda n: [args.wine, "OrvaDemo.exe", "--input", stream, "--untimed", "--size", size,
                          "--frames", str(n), "--log-level", "1"]
        mpv = lambda n: ["mpv"] + MPV_OPTIONS + ["--geometry=" + size, "--frames=%d" % n, stream]

        # mpv first: the stream is then in the page cache for both.
        mpv_fps, mpv_cpu, _ = steady("mpv " + size, mpv, frames, short, None, None)
        demo_fps, demo_cpu, output = steady("demo " + size, demo, frames, short, args.demo_dir, server)
        for line in output.splitlines():
            if line.startswith("demo: ") and ("frames shown" in line or "FAILED" in line):
                print(line)
        # The 1080p goals are the earlier ones (1.5x the frames, 0.7x the
        # CPU); every size has to reach mpv at least.
        fps_goal, cpu_goal = (1.5, 0.7) if size == "1920x1080" else (1.0, 1.0)
        described = "%s stream, %d frames" % (size, frames)
        figures += [
            {"figure": "playback frames per second, " + described, "value": demo_fps, "unit": "fps",
             "reference": "mpv 0.35", "reference_value": mpv_fps, "goal": fps_goal, "higher_is_better": True},
            {"figure": "playback CPU per frame, " + described, "value": 1000 * demo_cpu, "unit": "ms",
             "reference": "mpv 0.35", "reference_value": 1000 * mpv_cpu, "goal": cpu_goal},
        ]
        if size == "1920x1080":
            chosen = csmt_now(args.wine)
            other = 0 if chosen else 1
            csmt(args.wine, other)
            try:
                other_fps, other_cpu, _ = steady("demo %s, csmt %d" % (size, other), demo, frames, short,
                                                 args.demo_dir, server)
            finally:
                csmt(args.wine, chosen)
            state = lambda v: "on" if v else "off"
            # No goal: the thread stays on for correct pictures (see
            # scripts/wine-session.sh); the figure shows what it costs.
            figures.append(
                {"figure": "playback CPU per frame %s, Wine's command thread %s (the scripts' setting)"
                           % (size, state(chosen)), "value": 1000 * demo_cpu, "unit": "ms",
                 "reference": "command thread " + state(other), "reference_value": 1000 * other_cpu, "goal": 0})

    if args.memory_frames > 0:
        stream = make_stream(args.stream_dir, MEMORY_SIZE, RUNS[MEMORY_SIZE][0])
        command = [args.wine, "OrvaDemo.exe", "--input", "-", "--untimed", "--size", MEMORY_SIZE,
                   "--frames", str(args.memory_frames), "--log-level", "1"]
        samples = memory_run(command, args.demo_dir, stream, args.memory_frames)
        settled = samples[min(100, len(samples) - 1):]
        first, peak, last = settled[0], max(settled), samples[-1]
        print("demo resident memory over %d frames: %.1f MiB at frame 100, peak %.1f MiB, last %.1f MiB"
              % (args.memory_frames, first / 1024, peak / 1024, last / 1024))
        what = "player resident memory, %s, %d frames" % (MEMORY_SIZE, args.memory_frames)
        figures += [
            {"figure": what + ": peak after frame 100", "value": peak / 1024, "unit": "MiB",
             "reference": "at frame 100", "reference_value": first / 1024, "goal": 1.05},
            {"figure": what + ": last", "value": last / 1024, "unit": "MiB",
             "reference": "at frame 100", "reference_value": first / 1024, "goal": 1.05},
        ]
    for figure in figures:
        print("ORVA-BENCH " + json.dumps(figure))


if __name__ == "__main__":
    main()
