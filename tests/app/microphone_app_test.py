#!/usr/bin/env python3
"""The program with `listen_mic` on, under a private sound server and display: the microphone opens
at the rate of the music it hears and its (silent) voice record reaches the frame block; with only an
output's monitor as input it logs the missing microphone once and draws no voice."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

EXE = sys.argv.pop(1)
VOICE_OFFSET = 160  # uVoice: level, syllable pulse, pitch, presence


def pactl(*args):
    return subprocess.run(["pactl", *args], check=True, capture_output=True, text=True).stdout.strip()


class MicrophoneInTheProgram(unittest.TestCase):
    def setUp(self):
        self.modules = [pactl("load-module", "module-null-sink", "sink_name=speakers", "rate=44100",
                              "sink_properties=device.description=Lautsprecher")]
        pactl("set-default-sink", "speakers")

    def tearDown(self):
        for module in reversed(self.modules):
            subprocess.run(["pactl", "unload-module", module], capture_output=True)

    def run_frames(self, *args):
        with tempfile.TemporaryDirectory() as home:
            data = os.path.join(home, "data", "Pulsoria")
            os.makedirs(data)
            with open(os.path.join(data, "settings.ini"), "w") as f:
                f.write("listen_mic=1\nmic_style=0\n")
            env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=os.path.join(home, "run"),
                       TMPDIR=home, PULSORIA_TEST_FRAME_BLOCK=os.path.join(home, "block.bin"))
            os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
            r = subprocess.run([EXE, "--frames", "90", "--size", "320x180", *args], env=env, capture_output=True,
                               text=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr[-2000:])
            with open(env["PULSORIA_TEST_FRAME_BLOCK"], "rb") as f:
                voice = struct.unpack_from("<4f", f.read(), VOICE_OFFSET)
            return r.stderr, voice

    def test_opens_at_the_music_rate_and_feeds_the_voice_values(self):
        self.modules.append(pactl("load-module", "module-null-source", "source_name=headset",
                                  "description=Headset-Mikrofon"))
        pactl("set-default-source", "headset")
        log, voice = self.run_frames()
        self.assertIn("[info] Mikrofon: Headset-Mikrofon (44100 Hz)\n", log)
        # A silent microphone: the detector's values at rest, pitch 0 (no record would leave it at 0.5).
        self.assertEqual(voice, (0.0, 0.0, 0.0, 0.0))

    def test_an_outputs_monitor_is_no_microphone(self):
        pactl("set-default-source", "speakers.monitor")
        log, voice = self.run_frames()
        self.assertEqual(log.count("[warn] Kein Mikrofon verfügbar\n"), 1, log)
        self.assertNotIn("[info] Mikrofon:", log)
        self.assertEqual(voice, (0.0, 0.0, 0.5, 0.0))
        # With the demo voice asked for, the failed microphone leaves the demo in charge.
        log, voice = self.run_frames("--voice-demo")
        self.assertEqual(voice[3], 1.0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
