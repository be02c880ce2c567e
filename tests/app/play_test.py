#!/usr/bin/env python3
"""--play under a private PulseAudio daemon and a virtual display: the file plays into the null
sink, the capture hears it through the sink's monitor, and the spectrum shows its tone."""
import os
import subprocess
import sys
import tempfile
import unittest

from pngread import column_brightness, read_rgba

EXE = sys.argv.pop(1)


class Play(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.tmp.name, "data"), LANG="de_DE.UTF-8")

    def tearDown(self):
        self.tmp.cleanup()

    def shot(self, name, *extra):
        path = os.path.join(self.tmp.name, name)
        r = subprocess.run([EXE, "--fresh", "--mode", "0", "--clean", "--frames", "120", "--size", "320x180",
                            "--screenshot", path, *extra], env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        return path, r.stderr

    def test_played_tone_shows_in_the_spectrum(self):
        tones = [os.path.join(self.tmp.name, "tone" + ext) for ext in (".wav", ".flac")]
        for tone in tones:
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "6", "sine", "1000", "vol", "0.5"],
                           check=True)
        silent, _ = self.shot("silent.png")
        w, _, rows = read_rgba(silent)
        peak_silent = max(column_brightness(rows, w, 0.45))
        # With --play, and as a bare path the way the desktop entry passes an opened file.
        for name, args in (("play", ["--play", tones[0]]), ("bare", [tones[1]])):
            playing, log = self.shot(name + ".png", *args)
            self.assertIn("Audioausgabe bereit", log)
            self.assertIn("PulseAudio-Loopback", log)
            w, _, rows = read_rgba(playing)
            peak_playing = max(column_brightness(rows, w, 0.45))
            # The 1 kHz band stands high above everything the silent picture shows.
            self.assertGreater(peak_playing, 2.5 * peak_silent, (name, peak_playing, peak_silent))

    def test_nothing_playable(self):
        junk = os.path.join(self.tmp.name, "notes.txt")
        with open(junk, "w") as f:
            f.write("no audio")
        _, log = self.shot("junk.png", "--play", junk)
        self.assertIn("keine abspielbaren Dateien", log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
