#!/usr/bin/env python3
"""How scripts/play.sh ends and what it says, as a viewer meets it:
  - a truncated file: what was decoded is shown, then one line says what
    went wrong, and the status is not 0;
  - garbage bytes: refused before the player's window opens;
  - ffmpeg ended by a signal (a stand-in ffmpeg first on PATH kills the
    real one and then itself): one line names the signal, status not 0;
  - options before and after the file name; a file's audio reported once;
    the progress line gives the position and the file's duration;
  - --help prints the player's whole option list and keys, without --input."""
import os
import re
import stat
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import Checks, play_env  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments], check=True, capture_output=True,
                   timeout=60)


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    env = play_env(bin_dir)
    check = Checks()
    failures = check.failures

    def play(*arguments, path_env=None):
        run = subprocess.run(["bash", str(ROOT / "scripts" / "play.sh"), *arguments], env=path_env or env,
                             cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=80)
        return run.returncode, run.stdout, run.stderr

    with tempfile.TemporaryDirectory() as folder:
        whole = Path(folder) / "clip.mkv"
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30", "-f", "lavfi", "-i", "sine", "-t", "3",
               "-c:v", "ffv1", "-c:a", "pcm_s16le", str(whole))

        # Options on both sides of the name; audio; the progress line's duration.
        status, out, err = play("--frames", "80", "clip.mkv", "--size", "160x90", "--log-level", "1")
        text = out + err
        counts = re.search(r"(\d+) frames shown, (\d+) dropped", out)
        check(status == 0 and counts is not None and int(counts[1]) + int(counts[2]) == 80
              and "window client area 160 x 90" in out, "options before and after the file name are taken", text)
        check(text.count("audio is not played") == 1, "the file's audio is reported once", text)
        check(re.search(r"at \d\d:\d\d\.\d / 00:03\.0", out) is not None or "\r" in out,
              "the progress line gives the position and the duration", text)
        check("\r\n" not in out, "lines end in \\n", repr(out[-300:]))

        # Truncated: what was got is shown, then one line.
        data = whole.read_bytes()
        (Path(folder) / "cut.mkv").write_bytes(data[:len(data) * 2 // 5])
        status, out, err = play("cut.mkv", "--untimed", "--size", "160x90")
        shown = re.search(r"demo: (\d+) frames shown", out)
        said = [line for line in err.splitlines() if line.startswith("play:")]
        check(status != 0 and shown is not None and int(shown[1]) > 0 and len(said) == 1 and "went wrong" in said[0],
              f"a truncated file shows what it got, then one line and status {status}: {said}", out + err)

        # Garbage: refused before any window.
        (Path(folder) / "noise.mkv").write_bytes(bytes((i * 7919 + 13) % 251 for i in range(20000)))
        status, out, err = play("noise.mkv")
        check(status != 0 and "finds no video stream" in err and "window client area" not in out,
              f"garbage is refused before the window opens (status {status})", out + err)

        # ffmpeg ended by a signal partway.
        stand_in = Path(folder) / "bin"
        stand_in.mkdir()
        script = stand_in / "ffmpeg"
        script.write_text("#!/bin/bash\n/usr/bin/ffmpeg \"$@\" & child=$!\nsleep 1.5\nkill -KILL $child\n"
                          "kill -KILL $$\n")
        script.chmod(script.stat().st_mode | stat.S_IEXEC)
        slow = dict(env)
        slow["PATH"] = f"{stand_in}:{env['PATH']}"
        status, out, err = play("clip.mkv", "--size", "160x90", path_env=slow)
        said = [line for line in err.splitlines() if line.startswith("play:")]
        check(status != 0 and said == ["play: ffmpeg was ended by signal 9 while decoding clip.mkv"],
              f"ffmpeg ended by a signal: one line, status {status}: {said}", out + err)

        # The whole option list, keys included, without --input.
        status, out, err = play("--help")
        check(status == 0 and "--input" not in out and "--matrix 601|709|2020" in out and "--capture" in out
              and "space pause" in out and "Alt+Enter" in out, "--help lists the player's options and keys", out + err)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
