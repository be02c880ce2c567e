#!/usr/bin/env python3
"""Runs the pulsoria executable under the test's virtual display: capture runs and their exit
codes, the usage text, settings written at exit, the single-instance rule, and the data folder
that only the instance holding the lock writes."""
import fcntl
import os
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

EXE = sys.argv.pop(1)
VERSION = sys.argv.pop(1)  # the project version the program was built with


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", header[16:24])


class Isolated(unittest.TestCase):
    """Each test gets its own home, data and runtime folders."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.home = self.tmp.name
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_RUNTIME_DIR=os.path.join(self.home, "run"), LANG="de_DE.UTF-8")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        # A private temporary folder, so the throw-away data folders of fresh runs can be counted.
        self.env["TMPDIR"] = os.path.join(self.home, "tmp")
        os.makedirs(self.env["TMPDIR"])
        self.data = os.path.join(self.env["XDG_DATA_HOME"], "Pulsoria")
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.tmp.cleanup()

    def run_pulsoria(self, *args, timeout=60):
        return subprocess.run([EXE, *args], env=self.env, capture_output=True, text=True, timeout=timeout)

    def start(self, *args):
        p = subprocess.Popen([EXE, *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.procs.append(p)
        return p

    def hold_instance_lock(self):
        """Takes the single-instance lock the way a running instance holds it (flock on the file)."""
        lock = open(os.path.join(self.env["XDG_RUNTIME_DIR"], "pulsoria.lock"), "w")
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        self.addCleanup(lock.close)
        return lock

    def wait_for_log(self, text, timeout=20):
        log = os.path.join(self.data, "pulsoria.log")
        end = time.time() + timeout
        while time.time() < end:
            if os.path.exists(log):
                with open(log, encoding="utf-8") as f:
                    if text in f.read():
                        return True
            time.sleep(0.05)
        return False


class CaptureRuns(Isolated):
    def test_screenshot_of_the_last_frame(self):
        out = os.path.join(self.home, "out.png")
        r = self.run_pulsoria("--fresh", "--demo", "--frames", "3", "--screenshot", out, "--size", "320x180")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(png_size(out), (320, 180))
        # A fresh run leaves no settings and no throw-away data folder behind.
        self.assertFalse(os.path.exists(os.path.join(self.data, "settings.ini")))
        self.assertIn("[info] Pulsoria beendet", r.stderr)

    def test_benchmark_prints_the_table_of_built_modes(self):
        # The fewest particles and a small picture: the walk checks the table, not the modes' cost.
        r = self.run_pulsoria("--fresh", "--demo", "--benchmark", "--size", "160x90", "--density", "0", timeout=800)
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "GPU-Zeit je Modus bei 160x90 (ms, Mittel / 95 %):")
        rows = [line.split() for line in lines[1:]]
        self.assertEqual(sorted(int(row[0]) for row in rows),
                         [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51])
        means = [float(row[1]) for row in rows]
        self.assertEqual(means, sorted(means, reverse=True))
        for row in rows:
            self.assertGreater(float(row[1]), 0.0)
            self.assertGreaterEqual(float(row[2]), 0.0)

    def test_unwritable_screenshot_folder_fails_the_run(self):
        for target in ("/proc/pulsoria-shot.png", os.path.join(self.home, "missing", "dir", "x.png")):
            r = self.run_pulsoria("--fresh", "--frames", "2", "--screenshot", target, "--size", "320x180")
            self.assertEqual(r.returncode, 1, target)
            self.assertIn("[fehler] Screenshot fehlgeschlagen", r.stderr)

    def test_usage_on_bad_arguments(self):
        for args in (["--help"], ["--size", "1280"], ["--song.mp3"]):
            r = self.run_pulsoria(*args)
            self.assertEqual(r.returncode, 2)
            self.assertTrue(r.stdout.startswith("Pulsoria %s\n  --demo " % VERSION), r.stdout[:80])
            self.assertEqual(r.stderr, "")

    def test_settings_saved_owner_only_with_window_size(self):
        r = self.run_pulsoria("--frames", "2", "--size", "640x360")
        self.assertEqual(r.returncode, 0, r.stderr)
        path = os.path.join(self.data, "settings.ini")
        text = open(path, encoding="utf-8").read()
        self.assertTrue(text.startswith("# Pulsoria Einstellungen\n"))
        self.assertIn("window_width=640\n", text)
        self.assertIn("window_height=360\n", text)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(self.data).st_mode), 0o700)
        # The next run starts from the stored size; the log holds only that run.
        r = self.run_pulsoria("--frames", "1", "--mode", "4")
        self.assertEqual(r.returncode, 0, r.stderr)
        text = open(path, encoding="utf-8").read()
        self.assertIn("window_width=640\n", text)
        self.assertIn("mode=4\n", text)
        log = open(os.path.join(self.data, "pulsoria.log"), encoding="utf-8").read()
        self.assertEqual(log.count("startet"), 1)
        self.assertTrue(log.startswith("[info] Pulsoria %s startet\n" % VERSION))

    def test_two_fresh_runs_at_once_keep_their_own_data(self):
        a = self.start("--fresh", "--frames", "40", "--size", "320x180")
        b = self.start("--fresh", "--frames", "40", "--size", "320x180")
        # While both run, each has its own throw-away folder.
        end = time.time() + 10
        while time.time() < end and len(os.listdir(self.env["TMPDIR"])) < 2 and a.poll() is None:
            time.sleep(0.02)
        self.assertEqual(len([n for n in os.listdir(self.env["TMPDIR"]) if n.startswith("Pulsoria-fresh-")]), 2)
        self.assertEqual(a.wait(60), 0)
        self.assertEqual(b.wait(60), 0)
        self.assertEqual(os.listdir(self.env["TMPDIR"]), [])


class DataFolderOwner(Isolated):
    def tone(self, name):
        path = os.path.join(self.home, "music", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", path, "synth", "1", "sine", "440"], check=True)
        return path

    def data_files(self):
        files = {}
        for root, _, names in os.walk(self.data):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, self.data)] = f.read()
        return files

    def test_capture_run_beside_a_locked_instance_writes_nothing(self):
        # A run that owns the data folder leaves settings, queue and library there.
        first = self.tone("a.wav")
        r = self.run_pulsoria("--frames", "2", "--size", "320x180", "--mode", "1", "--play", first,
                              "--music-folder", os.path.dirname(first))
        self.assertEqual(r.returncode, 0, r.stderr)
        before = self.data_files()
        for name in ("settings.ini", "playlist.m3u8", "library.tsv", "pulsoria.log"):
            self.assertIn(name, before)

        # Beside an instance that holds the lock, a capture run with its own size, mode, queue
        # and music folder changes none of those files, and adds none.
        lock = self.hold_instance_lock()
        other = self.tone("b.wav")
        more = os.path.join(self.home, "more-music")
        os.makedirs(more)
        args = ("--frames", "3", "--size", "640x360", "--mode", "7", "--play", other, "--music-folder", more)
        r = self.run_pulsoria(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Pulsoria beendet", r.stderr)
        self.assertEqual(self.data_files(), before)

        # Once the lock is free, the same run owns the folder and saves.
        lock.close()
        r = self.run_pulsoria(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        settings = open(os.path.join(self.data, "settings.ini"), encoding="utf-8").read()
        self.assertIn("window_width=640\n", settings)
        self.assertIn("mode=7\n", settings)
        self.assertIn(other, open(os.path.join(self.data, "playlist.m3u8"), encoding="utf-8").read())


class PortableMode(Isolated):
    def test_portable_marker_keeps_data_beside_the_executable(self):
        import shutil
        for marker_is_folder in (False, True):
            folder = os.path.join(self.home, "portable-%d" % marker_is_folder)
            os.makedirs(folder)
            exe = shutil.copy(EXE, os.path.join(folder, "pulsoria"))
            marker = os.path.join(folder, "portable.txt")
            os.mkdir(marker) if marker_is_folder else open(marker, "w").close()
            r = subprocess.run([exe, "--frames", "1", "--size", "320x180"], env=self.env,
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)
            log = open(os.path.join(folder, "data", "pulsoria.log"), encoding="utf-8").read()
            self.assertTrue(log.startswith("[info] Pulsoria %s startet (portabel)\n" % VERSION))
            self.assertTrue(os.path.exists(os.path.join(folder, "data", "settings.ini")))
        self.assertFalse(os.path.exists(self.data))


class SingleInstance(Isolated):
    def test_second_start_activates_the_first(self):
        first = self.start("--fresh", "--size", "320x180")
        self.assertTrue(self.wait_for_log("OpenGL"), "first instance did not start")
        t0 = time.time()
        second = self.run_pulsoria("--fresh", "--size", "320x180", timeout=20)
        self.assertEqual(second.returncode, 0)
        self.assertLess(time.time() - t0, 5)
        self.assertNotIn("startet", second.stderr)
        self.assertTrue(self.wait_for_log("Weiterer Start: Fenster wird nach vorn geholt"))

        # A capture run starts beside the open window.
        shot = os.path.join(self.home, "beside.png")
        capture = self.run_pulsoria("--fresh", "--frames", "1", "--screenshot", shot, "--size", "320x180")
        self.assertEqual(capture.returncode, 0, capture.stderr)
        self.assertTrue(os.path.exists(shot))

        first.send_signal(signal.SIGTERM)
        self.assertEqual(first.wait(20), 0)
        self.assertIn("Pulsoria beendet", first.stderr.read())

    def test_after_update_waits_for_the_old_instance(self):
        old = self.start("--fresh", "--size", "320x180")
        self.assertTrue(self.wait_for_log("OpenGL"))
        new = self.start("--fresh", "--after-update", "--size", "320x180")
        time.sleep(1.0)
        self.assertIsNone(new.poll(), "the restarted instance must wait for the lock")
        old.send_signal(signal.SIGTERM)
        self.assertEqual(old.wait(20), 0)
        # Now the new one takes over: its log replaces the old one's, which ended with "beendet".
        log = os.path.join(self.data, "pulsoria.log")
        end, text = time.time() + 20, ""
        while time.time() < end and ("OpenGL" not in text or "beendet" in text):
            time.sleep(0.05)
            with open(log, encoding="utf-8") as f:
                text = f.read()
        self.assertIn("OpenGL", text)
        self.assertNotIn("beendet", text)
        self.assertIsNone(new.poll(), "the restarted instance should be running")
        new.send_signal(signal.SIGTERM)
        self.assertEqual(new.wait(20), 0)
        self.assertIn("Pulsoria %s startet" % VERSION, new.stderr.read())

    def test_signal_ends_the_wait_for_the_old_instance(self):
        self.hold_instance_lock()
        waiting = self.start("--fresh", "--after-update", "--size", "320x180")
        # A loaded machine can take longer than a moment to start the program: signal it only once
        # it catches SIGTERM, as it does from its first steps on.
        self.assertTrue(wait_until_catching(waiting.pid, signal.SIGTERM), "no SIGTERM handler")
        time.sleep(0.3)
        self.assertIsNone(waiting.poll(), "the restarted instance must wait for the lock")
        t0 = time.time()
        waiting.send_signal(signal.SIGTERM)
        self.assertEqual(waiting.wait(5), 0)
        self.assertLess(time.time() - t0, 2)
        self.assertNotIn("startet", waiting.stderr.read())


def wait_until_catching(pid, signum, timeout=20):
    """Whether the process installs a handler for signum within timeout (its SigCgt mask)."""
    end = time.time() + timeout
    while time.time() < end:
        try:
            with open("/proc/%d/status" % pid, encoding="ascii") as f:
                for line in f:
                    if line.startswith("SigCgt:") and int(line.split()[1], 16) & (1 << (signum - 1)):
                        return True
        except OSError:
            return False
        time.sleep(0.02)
    return False


if __name__ == "__main__":
    unittest.main(verbosity=2)
