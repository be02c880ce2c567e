#!/usr/bin/env python3
"""--export-video runs of the program under the test's virtual display: the video lands in the fresh
run's Videos folder under the next free name and outlives the run, a failure prints its text and
exits 1, and the progress window is captured in German and English (kept in REVIEW_DIR). Quitting
in the middle of an export leaves no file behind.

Usage: export_run_test.py PULSORIA REVIEW_DIR
"""
import math
import os
import subprocess
import sys
import tempfile
import unittest

EXE = sys.argv.pop(1)
REVIEW = sys.argv.pop(1)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from pngread import read_rgba  # noqa: E402


def probe(path):
    """The streams of a file as ffprobe reports them, one dict per stream."""
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                          "stream=codec_type,codec_name,width,height,nb_read_frames,duration",
                          "-of", "compact=p=0", path], capture_output=True, text=True, check=True).stdout
    return [dict(field.split("=", 1) for field in line.split("|")) for line in out.splitlines()]


class ExportRuns(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        home = self.tmp.name
        self.env = dict(os.environ)
        self.env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_RUNTIME_DIR=os.path.join(home, "run"), TMPDIR=os.path.join(home, "tmp"),
                        LANG="de_DE.UTF-8")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        os.makedirs(self.env["TMPDIR"])
        self.videos = os.path.join(self.env["TMPDIR"], "Pulsoria-fresh", "Videos")

    def tearDown(self):
        self.tmp.cleanup()

    def tone(self, name, seconds):
        """A 440 Hz mono 44.1 kHz MP3 (sox and lame)."""
        wav, mp3 = os.path.join(self.tmp.name, name + ".wav"), os.path.join(self.tmp.name, name + ".mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", str(seconds), "sine", "440"],
                       check=True)
        subprocess.run(["lame", "--quiet", wav, mp3], check=True)
        return mp3

    def run_pulsoria(self, *args, timeout=300):
        return subprocess.run([EXE, *args], env=self.env, capture_output=True, text=True, timeout=timeout)

    def test_square_video_in_the_fresh_videos_folder(self):
        r = self.run_pulsoria("--fresh", "--mode", "39", "--export-video", self.tone("tone", 1.5), "--export-fps", "30")
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        path = r.stdout.strip()
        self.assertEqual(path, os.path.join(self.videos, "Pulsoria (Quadrat).mp4"))
        # The run is over: the file is whole, and only the throw-away data folder went with the run.
        streams = {s["codec_type"]: s for s in probe(path)}
        self.assertEqual((streams["video"]["codec_name"], streams["video"]["width"], streams["video"]["height"]),
                         ("h264", "1080", "1080"))
        self.assertEqual(streams["audio"]["codec_name"], "aac")
        self.assertAlmostEqual(float(streams["audio"]["duration"]), 1.5, delta=0.001)
        self.assertEqual(int(streams["video"]["nb_read_frames"]), math.ceil(30 * 1.5))
        self.assertEqual(os.listdir(self.env["TMPDIR"]), ["Pulsoria-fresh"])

        # A second square export of an untagged file takes the next number.
        r = self.run_pulsoria("--fresh", "--export-video", self.tone("short", 0.2))
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        self.assertEqual(r.stdout.strip(), os.path.join(self.videos, "Pulsoria (Quadrat) 2.mp4"))
        self.assertEqual(sorted(os.listdir(self.videos)), ["Pulsoria (Quadrat) 2.mp4", "Pulsoria (Quadrat).mp4"])

    def test_failure_prints_the_text_and_exits_1(self):
        bad = os.path.join(self.tmp.name, "bad.mp3")
        with open(bad, "w") as f:
            f.write("no music here\n")
        for lang, text in (("de", "Die Datei lässt sich nicht für den Export dekodieren."),
                           ("en", "The file cannot be decoded for export.")):
            r = self.run_pulsoria("--fresh", "--lang", lang, "--export-video", bad)
            self.assertEqual(r.returncode, 1, r.stderr[-3000:])
            self.assertEqual(r.stdout, text + "\n")
        self.assertEqual(os.listdir(self.videos), [])

    def test_progress_window_in_both_languages(self):
        os.makedirs(REVIEW, exist_ok=True)
        mp3 = self.tone("long", 10)
        shots = {}
        for lang, cancelled in (("de", "Abgebrochen"), ("en", "Cancelled")):
            shot = os.path.join(REVIEW, "progress-%s.png" % lang)
            if os.path.exists(shot):
                os.remove(shot)
            # The run ends after five frames, in the middle of the export.
            r = self.run_pulsoria("--fresh", "--lang", lang, "--mode", "39", "--export-video", mp3,
                                  "--frames", "5", "--size", "640x400", "--screenshot", shot)
            self.assertEqual(r.returncode, 1, r.stderr[-3000:])
            self.assertEqual(r.stdout, cancelled + "\n")
            self.assertEqual(os.listdir(self.videos), [], "quitting mid-export leaves no file behind")
            width, height, rows = read_rgba(shot)
            self.assertEqual((width, height), (640, 400))
            shots[lang] = rows
            # The window is cleared around the progress window, which shows the preview and the bar.
            corner = rows[2][4 * 2:4 * 2 + 3]
            self.assertLess(max(corner), 16, lang)
            middle = [sum(rows[y][4 * x:4 * x + 3]) for y in range(120, 280) for x in range(220, 420)]
            self.assertGreater(sum(1 for v in middle if v > 60), 2000, lang)
        differing = sum(1 for a, b in zip(shots["de"], shots["en"]) if a != b)
        self.assertGreater(differing, 5, "the English window must differ from the German one")


if __name__ == "__main__":
    unittest.main(verbosity=2)
