#!/usr/bin/env python3
"""The voice layer's values in the frame block of a capture run: --voice-demo fills uVoice, a run
without microphone and demo leaves it at rest."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

EXE = sys.argv.pop(1)
VOICE_OFFSET = 160  # uVoice: level, syllable pulse, pitch, presence


class VoiceInFrameBlock(unittest.TestCase):
    def run_frames(self, *args):
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=os.path.join(home, "run"),
                       TMPDIR=home)
            os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
            block_path = os.path.join(home, "block.bin")
            env["PULSORIA_TEST_FRAME_BLOCK"] = block_path
            r = subprocess.run([EXE, "--fresh", "--frames", "120", "--size", "320x180", *args], env=env,
                               capture_output=True, text=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr[-2000:])
            with open(block_path, "rb") as f:
                block = f.read()
        self.assertEqual(len(block), 256)
        return struct.unpack_from("<4f", block, VOICE_OFFSET)

    def test_voice_demo_fills_the_voice_values(self):
        level, pulse, pitch, presence = self.run_frames("--voice-demo")
        self.assertEqual(presence, 1.0)
        self.assertTrue(0.45 <= level <= 0.9, level)
        self.assertTrue(0.0 <= pulse <= 1.0, pulse)
        self.assertTrue(0.3 <= pitch <= 0.7, pitch)
        self.assertNotEqual(pitch, 0.5)  # the demo's sweep moves it off the resting value

    def test_without_microphone_and_demo_the_voice_rests(self):
        self.assertEqual(self.run_frames(), (0.0, 0.0, 0.5, 0.0))


if __name__ == "__main__":
    unittest.main(verbosity=2)
