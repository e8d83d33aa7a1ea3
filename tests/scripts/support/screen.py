"""Driving the player's window as a viewer does under Xvfb: real key and
mouse events through xdotool, the screen read back with xwd."""
import re
import struct
import subprocess
import time


def xdotool(*arguments, env=None, timeout=20):
    run = subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True, timeout=timeout)
    return run.stdout.strip()


def find_window(title, env, timeout=30):
    """The X window whose name is `title`, once it is visible."""
    end = time.time() + timeout
    while time.time() < end:
        found = xdotool("search", "--onlyvisible", "--name", f"^{re.escape(title)}$", env=env).split()
        if found:
            return found[0]
        time.sleep(0.2)
    raise RuntimeError(f"no window named {title!r} appeared")


def key(window, name, env):
    """One key press, sent to the window after giving it the focus."""
    xdotool("windowfocus", "--sync", window, env=env)
    xdotool("key", "--clearmodifiers", name, env=env)


def double_click(window, env):
    xdotool("mousemove", "--window", window, "50", "50", env=env)
    xdotool("click", "--repeat", "2", "--delay", "60", "1", env=env)


def geometry(window, env):
    """(x, y, width, height) of the window on the screen."""
    text = xdotool("getwindowgeometry", window, env=env)
    position = re.search(r"Position: (-?\d+),(-?\d+)", text)
    size = re.search(r"Geometry: (\d+)x(\d+)", text)
    return (int(position[1]), int(position[2]), int(size[1]), int(size[2]))


class Screen:
    """The whole X screen as xwd dumps it, read pixel by pixel as (r, g, b)."""

    def __init__(self, env):
        data = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True, check=True,
                              timeout=20).stdout
        header = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = header[0], header[4], header[5]
        self.bytes_per_line, colours = header[12], header[19]
        # Xvfb's depth-24 dump: three bytes a pixel, rows padded to bytes_per_line.
        self.pixel_bytes = header[11] // 8
        self.little_endian = header[7] == 0
        self.data = data[header_size + colours * 12:]

    def pixel(self, x, y):
        i = y * self.bytes_per_line + x * self.pixel_bytes
        first, second, third = self.data[i], self.data[i + 1], self.data[i + 2]
        b, g, r = (first, second, third) if self.little_endian else (third, second, first)
        return r, g, b

    def area(self, left, top, width, height):
        """The pixels of a rectangle, row by row, as one list of (r, g, b)."""
        return [self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)]


def wait_for(path_or_text_source, pattern, timeout=15):
    """Waits until `pattern` appears in the text the callable returns; the match or None."""
    end = time.time() + timeout
    while time.time() < end:
        found = re.search(pattern, path_or_text_source())
        if found:
            return found
        time.sleep(0.1)
    return None
