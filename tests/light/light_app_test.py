#!/usr/bin/env python3
"""The program drives the fixture WLED device on 127.0.0.N under the test's virtual display:
realtime frames of the learnt LED count at least 25 ms apart whose colours follow the music, the
ambilight from the picture's edge, and audio-sync packets with the set-up for the device's own
effects. The device's JSON interface is on port 80 of its address, its UDP ports are recorded
with the kernel's receive time stamps."""
import base64
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

EXE = sys.argv.pop(1)
SOURCE = os.environ.get("PULSORIA_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
HOST = "127.0.0.191"
REALTIME, SYNC = 21324, 11988

DEVICE = {"routes": [
    {"path": "/json/info", "body_json": {"leds": {"count": 60}, "name": "Fixture", "ver": "0.15.0"}},
    {"path": "/json/cfg", "method": "GET", "body_json": {"um": {"AudioReactive": {"enabled": True, "sync": {"mode": 0}}}}},
    {"path": "/json/cfg", "method": "POST", "body_json": {"success": True}},
    {"path": "/json/state", "method": "POST", "body_json": {"success": True}},
    {"path": "/json/eff", "body_json": ["Solid", "GEQ", "Gravimeter", "RSVD"]},
    {"path": "/json/fxdata", "body_json": ["", "!;;;1v", "!;;;1f", "!;;;1v"]},
]}


class WledDevice(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        home = self.tmp.name
        self.env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=os.path.join(home, "run"),
                        LANG="de_DE.UTF-8")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        config = os.path.join(home, "device.json")
        with open(config, "w") as out:
            json.dump(DEVICE, out)
        self.requests = os.path.join(home, "requests.jsonl")
        self.datagrams = os.path.join(home, "datagrams.jsonl")
        port_file = os.path.join(home, "port")
        self.device = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE, "tests", "fixtures", "fixture_server.py"), "--config", config,
             "--host", HOST, "--port", "80", "--udp", str(REALTIME), "--udp", str(SYNC), "--log", self.requests,
             "--udp-log", self.datagrams, "--port-file", port_file, "--parent-pid", str(os.getpid())],
            stdout=subprocess.DEVNULL)
        end = time.time() + 15
        while not os.path.exists(port_file):
            self.assertIsNone(self.device.poll(), "the fixture device did not start")
            self.assertLess(time.time(), end, "the fixture device did not report its port")
            time.sleep(0.02)

    def tearDown(self):
        self.device.terminate()
        self.device.wait(10)
        self.tmp.cleanup()

    def run_pulsoria(self, *args):
        r = subprocess.run([EXE, "--fresh", "--demo", "--wled", HOST, "--size", "320x180", *args], env=self.env,
                           capture_output=True, text=True, timeout=240)
        self.assertEqual(r.returncode, 0, r.stderr[-3000:])
        return r

    def received(self, port):
        if not os.path.exists(self.datagrams):
            return []
        with open(self.datagrams) as f:
            entries = [json.loads(line) for line in f]
        return [(e["time"], base64.b64decode(e["base64"])) for e in entries if e["port"] == port]

    def seen_requests(self):
        if not os.path.exists(self.requests):
            return []
        with open(self.requests) as f:
            return [json.loads(line) for line in f]

    def assert_spaced(self, arrivals, seconds):
        # Kernel receive time stamps on loopback; 1 ms for the path from the program's clock
        # reading to the stamp on a busy machine.
        gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
        self.assertGreaterEqual(min(gaps), seconds - 0.001, "closest gap %.4f s" % min(gaps))

    def test_effects_send_frames_of_the_learnt_count_that_follow_the_music(self):
        r = self.run_pulsoria("--frames", "600")
        self.assertIn("[info] WLED: 60 LEDs (vorher 1)\n", r.stderr)
        frames = self.received(REALTIME)
        self.assertTrue(frames, "no realtime frames arrived")
        learnt = [(t, data) for t, data in frames if len(data) == 2 + 3 * 60]
        self.assertGreater(len(learnt), 0.9 * len(frames), [len(d) for _, d in frames[:5]])
        for _, data in learnt:
            self.assertEqual(data[:2], b"\x02\x02")  # DRGB, back to the device's own mode after 2 s
        self.assert_spaced([t for t, _ in frames], 0.025)
        # The colours follow the music: the frames differ, and the strip's brightness moves.
        self.assertGreater(len({data for _, data in learnt}), 0.8 * len(learnt))
        totals = [sum(data[2:]) for _, data in learnt]
        self.assertGreater(max(totals), 0)
        self.assertGreater(statistics.pstdev(totals), 0.05 * statistics.mean(totals))
        self.assertEqual(self.received(SYNC), [])
        paths = [(q["method"], q["path"]) for q in self.seen_requests()]
        self.assertIn(("GET", "/json/info"), paths)
        self.assertNotIn(("GET", "/json/cfg"), paths)  # no set-up outside the device-effects mode

    def test_ambilight_sends_the_pictures_edge(self):
        self.run_pulsoria("--wled-mode", "1", "--frames", "200")
        learnt = [data for _, data in self.received(REALTIME) if len(data) == 2 + 3 * 60]
        self.assertGreater(len(learnt), 20)
        # The top edge of the picture is mostly dark sky with stars and glow: count the LEDs it
        # lit at least once in the last 20 frames, and see the light move with the picture.
        recent = learnt[-20:]
        lit = sum(1 for i in range(2, 2 + 3 * 60, 3) if any(max(data[i:i + 3]) > 0 for data in recent))
        self.assertGreaterEqual(lit, 10, "LEDs lit by the picture's top edge")
        self.assertGreater(len(set(recent)), 10)

    def test_device_effects_get_audio_sync_and_their_set_up(self):
        r = self.run_pulsoria("--wled-mode", "2", "--frames", "300")
        self.assertIn("[info] WLED: Audio-Sync auf Empfang gestellt (Modus 6)\n", r.stderr)
        packets = self.received(SYNC)
        self.assertGreater(len(packets), 20)
        for _, data in packets:
            self.assertEqual(len(data), 44)
            self.assertEqual(data[:6], b"00002\x00")
        arrivals = [t for t, _ in packets]
        self.assert_spaced(arrivals, 0.020)
        self.assertLessEqual((len(arrivals) - 1) / (arrivals[-1] - arrivals[0]), 50.0)
        self.assertEqual(self.received(REALTIME), [])
        posts = {(q["method"], q["path"]): q["body"] for q in self.seen_requests() if q["method"] == "POST"}
        self.assertEqual(posts[("POST", "/json/cfg")], '{"um":{"AudioReactive":{"enabled":true,"sync":{"mode":6}}}}')
        state = json.loads(posts[("POST", "/json/state")])
        self.assertIn(state["seg"]["fx"], (1, 2))  # one of the device's sound-reactive effects
        self.assertEqual(len(state["seg"]["col"]), 3)


if __name__ == "__main__":
    unittest.main()
