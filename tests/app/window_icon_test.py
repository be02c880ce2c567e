#!/usr/bin/env python3
"""The window as a desktop sees it, under a virtual display with a window manager: its class is
the desktop entry's id, and its icon is the application icon at 48, 128 and 256 px. A picture of
the screen with the icon in the title bar is kept for review."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from pngread import read_rgba

EXE, APP_ID, ICON_DIR = sys.argv[1:4]
del sys.argv[1:4]
REVIEW_DIR = os.path.join(os.environ.get("PULSORIA_BUILD_DIR", tempfile.gettempdir()), "review")


def icons_of(values):
    """Splits _NET_WM_ICON (width, height, then width*height ARGB pixels, repeated) by size."""
    icons, at = {}, 0
    while at + 2 <= len(values):
        w, h = values[at], values[at + 1]
        icons[(w, h)] = values[at + 2:at + 2 + w * h]
        at += 2 + w * h
    return icons


def argb_of_png(path):
    w, h, rows = read_rgba(path)
    pixels = []
    for row in rows:
        for x in range(w):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels.append((a << 24) | (r << 16) | (g << 8) | b)
    return (w, h), pixels


class WindowOnTheDesktop(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, HOME=self.tmp.name, XDG_DATA_HOME=os.path.join(self.tmp.name, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.tmp.name, "config"),
                        XDG_RUNTIME_DIR=os.path.join(self.tmp.name, "run"), LANG="de_DE.UTF-8")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.app = None

    def tearDown(self):
        for proc in (self.app, self.wm):
            if proc and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.tmp.cleanup()

    def x(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30).stdout

    def test_class_and_icon(self):
        self.app = subprocess.Popen([EXE, "--fresh", "--demo", "--size", "480x270"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window, end = "", time.time() + 30
        while not window and time.time() < end:
            window = self.x("xdotool", "search", "--onlyvisible", "--class", APP_ID).split("\n")[0].strip()
            time.sleep(0.1)
        self.assertTrue(window, "no visible window of class " + APP_ID)
        self.assertEqual(self.x("xprop", "-id", window, "WM_CLASS").strip(),
                         'WM_CLASS(STRING) = "pulsoria", "%s"' % APP_ID)

        raw = self.x("xprop", "-id", window, "-len", "4000000", "-notype", "-f", "_NET_WM_ICON", "32c",
                     "=$0+\\n", "_NET_WM_ICON")
        self.assertTrue(raw.startswith("_NET_WM_ICON="), raw[:200])
        icons = icons_of([int(v) for v in raw.split("=", 1)[1].replace("\n", "").split(",")])
        self.assertEqual(sorted(icons), [(48, 48), (128, 128), (256, 256)])
        # Each size carries exactly the pixels of the icon rendered from the drawing.
        for size in (48, 128, 256):
            png_size, pixels = argb_of_png(os.path.join(ICON_DIR, "pulsoria-%d.png" % size))
            self.assertEqual(png_size, (size, size))
            self.assertEqual(icons[(size, size)], pixels, size)

        # The window manager draws it in the title bar: keep a picture of the screen for review.
        time.sleep(1.0)
        os.makedirs(REVIEW_DIR, exist_ok=True)
        shot = os.path.join(REVIEW_DIR, "window-title-bar-icon.png")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "800x500", "-i",
                        self.env["DISPLAY"], "-frames:v", "1", shot], env=self.env, check=True, timeout=60)
        self.assertGreater(os.path.getsize(shot), 1000)


if __name__ == "__main__":
    if not shutil.which("openbox"):
        sys.exit("openbox is missing (scripts/install-deps.sh test installs it)")
    unittest.main(verbosity=2)
