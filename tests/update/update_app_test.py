#!/usr/bin/python3
"""The program and its updater: a capture run with PULSORIA_UPDATE_URL checks at once (and, with
the build's own key, refuses a manifest signed by anyone else); a normal start cleans the update
leftovers in its folder before anything else.

Usage: update_app_test.py PULSORIA SOURCE_DIR
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

EXE, SOURCE = sys.argv[1], sys.argv[2]
del sys.argv[1:3]


class UpdaterInTheProgram(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = self.tmp.name
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_RUNTIME_DIR=os.path.join(self.home, "run"), LANG="de_DE.UTF-8")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    def tearDown(self):
        self.tmp.cleanup()

    def start_server(self, routes):
        config = os.path.join(self.home, "routes.json")
        with open(config, "w") as f:
            json.dump({"routes": routes}, f)
        port_file, log = os.path.join(self.home, "port"), os.path.join(self.home, "requests.jsonl")
        server = subprocess.Popen(["/usr/bin/python3", os.path.join(SOURCE, "tests/fixtures/fixture_server.py"),
                                   "--config", config, "--port-file", port_file, "--log", log,
                                   "--parent-pid", str(os.getpid())], stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait()))
        end = time.time() + 15
        while not os.path.exists(port_file) and time.time() < end:
            time.sleep(0.02)
        with open(port_file) as f:
            return int(f.read()), log

    def test_capture_run_checks_at_once_and_refuses_a_foreign_signature(self):
        manifest = json.dumps({"product": "Pulsoria", "schema": 1, "version": "9.0.0",
                               "platforms": {"linux-x64": {"files": []}}})
        port, log = self.start_server({"/u/manifest.json": {"body": manifest},
                                       "/u/manifest.json.sig": {"body": "ab" * 64 + "\n"}})
        env = dict(self.env, PULSORIA_UPDATE_URL="http://127.0.0.1:%d/u/manifest.json" % port)
        shot = os.path.join(self.home, "shot.png")
        r = subprocess.run([EXE, "--fresh", "--demo", "--frames", "90", "--size", "320x180", "--screenshot", shot],
                           env=env, capture_output=True, text=True, timeout=240)
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        self.assertIn("[warn] Update: Signatur des Manifests ist ungültig", r.stderr)
        with open(log) as f:
            requests = [json.loads(line) for line in f]
        self.assertEqual([q["path"] for q in requests], ["/u/manifest.json", "/u/manifest.json.sig"])
        headers = {name.lower(): value for name, value in requests[0]["headers"]}
        self.assertEqual(headers.get("cache-control"), "no-cache")

    def test_normal_start_cleans_leftovers_of_an_update(self):
        folder = os.path.join(self.home, "program")
        os.makedirs(folder)
        program = os.path.join(folder, "pulsoria")
        shutil.copy2(EXE, program)
        for name, text in (("pulsoria.pv-new", "half staged"), ("pulsoria.pv-old", "old backup"),
                           ("helper.pv-old1", "its target vanished")):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        env = dict(self.env)
        # --fresh runs never start the daily check, so nothing reaches out even without a test server.
        env.pop("PULSORIA_UPDATE_URL", None)
        p = subprocess.Popen([program, "--fresh", "--demo", "--size", "320x180"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            end = time.time() + 60
            while time.time() < end and os.path.exists(os.path.join(folder, "pulsoria.pv-new")):
                time.sleep(0.05)
            time.sleep(0.5)
        finally:
            p.send_signal(signal.SIGTERM)
            err = p.communicate(timeout=30)[1]
        self.assertIn("Update-Rest entfernt: pulsoria.pv-new", err)
        self.assertIn("Update-Rest entfernt: pulsoria.pv-old", err)
        self.assertEqual(sorted(os.listdir(folder)), ["helper", "pulsoria"])
        with open(os.path.join(folder, "helper")) as f:
            self.assertEqual(f.read(), "its target vanished")


if __name__ == "__main__":
    unittest.main(verbosity=2)
