#!/usr/bin/env python3
"""pulsoria-inspect loudness and edge on fixtures made by sox and lame."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

INSPECT = sys.argv.pop(1)


def inspect(*args):
    return subprocess.run([INSPECT, *args], capture_output=True, timeout=300)


def sox(*args):
    subprocess.run(["sox", *args], check=True, capture_output=True)


class InspectLevels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_loudness_line_per_file_and_an_error_for_a_broken_one(self):
        sox("-n", "-r", "48000", "-c", "2", self.path("cal.wav"), "synth", "5", "sine", "1000", "vol", "-23dB")
        sox("-n", "-r", "44100", "-c", "2", self.path("quiet.wav"), "synth", "5", "pinknoise", "vol", "0.02")
        with open(self.path("broken.mp3"), "wb") as f:
            f.write(b"not audio" * 100)
        r = inspect("loudness", self.path("cal.wav"), self.path("broken.mp3"), self.path("quiet.wav"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("broken.mp3", r.stderr.decode())
        lines = [json.loads(line) for line in r.stdout.decode().splitlines()]
        self.assertEqual([os.path.basename(x["file"]) for x in lines], ["cal.wav", "quiet.wav"])
        self.assertAlmostEqual(lines[0]["lufs"], -23.0, delta=0.1)
        self.assertAlmostEqual(lines[0]["gain"], 5.0, delta=0.1)
        self.assertGreater(lines[1]["gain"], 10)

    def test_edge_of_an_mp3_click_track_from_an_offset(self):
        sox("-n", "-r", "44100", "-c", "1", self.path("clicks.wav"), "synth", "0.02", "whitenoise", "vol", "0.7",
            "pad", "0", "0.48", "repeat", "79", "pad", "0.3", "0")
        subprocess.run(["lame", "--quiet", "-V", "2", self.path("clicks.wav"), self.path("clicks.mp3")], check=True)
        r = inspect("edge", self.path("clicks.mp3"), "--from", "10", "--length", "20")
        self.assertEqual(r.returncode, 0, r.stderr)
        edge = json.loads(r.stdout)
        self.assertAlmostEqual(edge["bpm"], 120, delta=0.5)
        self.assertEqual(edge["from"], 10)
        self.assertTrue(edge["valid"])
        self.assertGreater(edge["confidence"], 0.3)
        self.assertAlmostEqual(edge["soundEnd"], 20, delta=0.6)

    def test_usage_errors(self):
        self.assertEqual(inspect("edge").returncode, 2)
        self.assertEqual(inspect("edge", "x.wav", "--from").returncode, 2)
        self.assertEqual(inspect("edge", "x.wav", "--speed", "2").returncode, 2)
        self.assertEqual(inspect("loudness").returncode, 2)
        self.assertEqual(inspect("edge", self.path("missing.wav")).returncode, 1)


if __name__ == "__main__":
    unittest.main()
