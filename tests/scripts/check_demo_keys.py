#!/usr/bin/env python3
"""The player's keys, pressed as a viewer presses them (real X key and mouse
events from xdotool into the Wine window under Xvfb) and checked on the
screen (xwd) and in the files and lines the player writes.

The built-in pattern plays in a 640 x 360 window, so the picture fills the
client area pixel for pixel. Paused, the screen holds still; then:
  i      a dark box with light text appears at the picture's top left (every
         pixel there either darkened to at most half, or text), and nothing
         else on the screen changes;
  s      a PNG lands in the shot folder and holds the same picture;
  2, 1   contrast up changes the picture outside the box, back down restores it;
  f, Alt+Enter, double-click   full screen (the window covers the screen), and
         back to the window's own place and size;
  right  a seek is made (the pattern can seek);
  q      the player ends at once with status 0.
Then, on standard input (which cannot seek), the arrows say so once and Esc
ends the player with status 0. Last, a ten-second file through play.sh:
right restarts the decoder five seconds on, so the player reaches the end
with about five seconds' frames fewer than the file holds."""
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent / "support"))
from demo_run import WINE, Checks, wine_env  # noqa: E402
from screen import Screen, double_click, find_window, geometry, key, wait_for  # noqa: E402

from PIL import Image  # noqa: E402

WIDTH, HEIGHT = 640, 360


def start(bin_dir, arguments, log, stdin=subprocess.DEVNULL):
    return subprocess.Popen([WINE, str(bin_dir / "OrvaDemo.exe"), *arguments], cwd=bin_dir, env=wine_env(bin_dir),
                            stdin=stdin, stdout=log, stderr=subprocess.STDOUT)


def box_shares(before, after):
    """Shares of pixels the box darkened to at most half, and of light grey text pixels."""
    darkened = text = 0
    for (r0, g0, b0), (r1, g1, b1) in zip(before, after):
        darkened += all(c1 <= c0 * 0.5 + 4 for c0, c1 in zip((r0, g0, b0), (r1, g1, b1)))
        text += min(r1, g1, b1) >= 200 and max(r1, g1, b1) - min(r1, g1, b1) <= 30
    return darkened / len(before), text / len(before)


def mean_difference(a, b):
    return sum(abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)) / (3 * len(a))


def main():
    bin_dir = Path(sys.argv[1]).resolve()
    env = wine_env(bin_dir)
    check = Checks()
    failures = check.failures

    with tempfile.TemporaryDirectory() as folder:
        name = f"keys check {os.getpid()}"
        log_path = Path(folder) / "player.log"
        shots = Path(folder) / "shots"
        shots.mkdir()
        with open(log_path, "wb") as log:
            player = start(bin_dir, ["--size", f"{WIDTH}x{HEIGHT}", "--frames", "100000", "--name", name,
                                     "--shot-folder", str(shots)], log)
        output = lambda: log_path.read_text(errors="replace")  # noqa: E731
        try:
            window = find_window(f"{name} - Orva video player", env)
            check(True, "the window title carries the input's name")
            origin = wait_for(output, r"client area 640 x 360 at (-?\d+), (-?\d+)")
            if not check(origin is not None, "the player names where its client area is"):
                raise RuntimeError(output())
            left, top = int(origin[1]), int(origin[2])
            framed = geometry(window, env)
            time.sleep(1.5)

            key(window, "space", env)
            check(wait_for(output, r"demo: paused") is not None, "space pauses")
            time.sleep(2.0)  # the notice is gone
            paused = Screen(env)
            time.sleep(0.3)
            check(mean_difference(paused.area(left, top, WIDTH, HEIGHT),
                                  Screen(env).area(left, top, WIDTH, HEIGHT)) < 0.5, "the paused picture holds still")

            # The box: 9 pixels in from the top left (a fortieth of the
            # height), four lines of 12-pixel text. Its inside is checked a
            # little in from its edges; the bottom half of the screen is far
            # from it.
            box = (left + 12, top + 12, 150, 40)
            away = (left, top + 200, WIDTH, 160)
            key(window, "i", env)
            time.sleep(1.0)
            shown = Screen(env)
            darkened, text = box_shares(paused.area(*box), shown.area(*box))
            check(darkened > 0.6 and text > 0.03,
                  f"i shows the statistics box: {darkened:.2f} of its pixels darkened, {text:.2f} text")
            difference = mean_difference(paused.area(*away), shown.area(*away))
            check(difference < 0.5, f"the box leaves the rest of the picture alone (mean difference {difference:.2f})")

            key(window, "s", env)
            saved = wait_for(output, r"screenshot saved as (.*orva-shot-001\.png)")
            shot_file = shots / "orva-shot-001.png"
            if check(saved is not None and shot_file.exists(), "s saves orva-shot-001.png in the shot folder"):
                with Image.open(shot_file) as image:
                    check(image.format == "PNG" and image.size == (WIDTH, HEIGHT), "the screenshot is a 640 x 360 PNG")
                    rgb = image.convert("RGB")
                    shot = [rgb.getpixel((x, y)) for y in range(200, 360) for x in range(WIDTH)]
                difference = mean_difference(shot, shown.area(*away))
                check(difference < 1.0, f"the screenshot holds the picture on screen (mean difference {difference:.2f})")

            for _ in range(3):
                key(window, "2", env)
            check(wait_for(output, r"demo: contrast 30") is not None, "2 raises the contrast, in steps of 10")
            time.sleep(0.8)
            difference = mean_difference(shown.area(*away), Screen(env).area(*away))
            check(difference > 3, f"the higher contrast shows (mean difference {difference:.2f})")
            for _ in range(3):
                key(window, "1", env)
            check(wait_for(output, r"demo: contrast 0\n") is not None, "1 lowers it again")
            time.sleep(2.0)
            difference = mean_difference(shown.area(*away), Screen(env).area(*away))
            check(difference < 0.5, f"back at 0 the picture is as before (mean difference {difference:.2f})")

            screen = Screen(env)
            for what, press in (("f", lambda: key(window, "f", env)), ("Alt+Enter", lambda: key(window, "alt+Return", env)),
                                ("double-click", lambda: double_click(window, env))):
                press()
                time.sleep(1.0)
                whole = geometry(window, env)
                check(whole == (0, 0, screen.width, screen.height), f"{what} goes full screen: {whole}")
                press()
                time.sleep(1.0)
                back = geometry(window, env)
                check(back == framed, f"{what} again restores the window: {back}, was {framed}")

            key(window, "Right", env)
            check(wait_for(output, r"demo: seek to 00:0\d\.\d") is not None, "right seeks the pattern")

            key(window, "q", env)
            try:
                status = player.wait(timeout=10)
            except subprocess.TimeoutExpired:
                status = None
            check(status == 0 and "demo: OK" in output(), f"q ends the player cleanly (status {status})")
        finally:
            if player.poll() is None:
                player.kill()
        if failures:
            print(output()[-3000:])

        # Standard input cannot seek: said once, whatever the number of presses.
        stream = Path(folder) / "stream.y4m"
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=320x180:rate=30", "-frames:v", "600", "-pix_fmt", "yuv420p", str(stream)],
                       check=True, timeout=60)
        log_path = Path(folder) / "stdin.log"
        name = f"stdin check {os.getpid()}"
        with open(log_path, "wb") as log, open(stream, "rb") as source:
            player = start(bin_dir, ["--input", "-", "--size", "320x180", "--name", name], log, stdin=source)
        try:
            window = find_window(f"{name} - Orva video player", env)
            time.sleep(1.0)
            for arrow in ("Right", "Left", "Right"):
                key(window, arrow, env)
            time.sleep(0.5)
            key(window, "Escape", env)
            try:
                status = player.wait(timeout=10)
            except subprocess.TimeoutExpired:
                status = None
            text = output()
            check(text.count("cannot seek") == 1, f"standard input says once that it cannot seek ({text.count('cannot seek')} times)")
            check(status == 0 and "demo: OK" in text, f"Esc ends the player cleanly (status {status})")
            if failures:
                print(text[-2000:])
        finally:
            if player.poll() is None:
                player.kill()

        # play.sh: a seek restarts ffmpeg at the new position.
        clip = Path(folder) / "ten.mkv"
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=320x180:rate=30", "-t", "10", "-c:v", "ffv1", str(clip)], check=True,
                       timeout=60)
        play_env = dict(env)
        play_env["BUILD_DIR"] = str(bin_dir.parent)
        play_env.pop("ORVA_HEADLESS", None)
        name = f"play check {os.getpid()}"
        root = Path(__file__).resolve().parents[2]
        log_path = Path(folder) / "play.log"
        with open(log_path, "wb") as log:
            play = subprocess.Popen(["bash", str(root / "scripts" / "play.sh"), str(clip), "--size", "320x180",
                                     "--name", name], env=play_env, cwd=folder, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=subprocess.STDOUT)
        try:
            window = find_window(f"{name} - Orva video player", env)
            time.sleep(1.0)
            key(window, "Right", env)
            check(wait_for(output, r"demo: seek to 00:0[5-7]\.\d") is not None, "right seeks the file through play.sh")
            try:
                status = play.wait(timeout=30)
            except subprocess.TimeoutExpired:
                status = None
            text = output()
            counts = re.search(r"demo: (\d+) frames shown, (\d+) dropped", text)
            total = int(counts[1]) + int(counts[2]) if counts else None
            check(status == 0 and total is not None and 120 <= total <= 250,
                  f"the decoder went on from the new position: {total} of the file's 300 frames reached the player"
                  f" (status {status})", text)
        finally:
            if play.poll() is None:
                play.kill()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
