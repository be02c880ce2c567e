#!/usr/bin/env python3
"""Opening files from outside, with two real processes under a private display and sound server:
a later start with paths hands them to the running instance, which queues them as a drop would;
lists over the bound and messages from another user are refused and logged."""
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

EXE = sys.argv.pop(1)


def activation_message(paths):
    """The activation socket's path message, written independently of the program's encoder."""
    body = struct.pack("<I", len(paths))
    for path in paths:
        raw = path.encode("utf-8")
        body += struct.pack("<I", len(raw)) + raw
    return b"paths\n" + struct.pack("<I", len(body)) + body


class RunningInstance(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        home = self.tmp.name
        self.env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                        XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=os.path.join(home, "run"),
                        LANG="de_DE.UTF-8")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.data = os.path.join(self.env["XDG_DATA_HOME"], "Pulsoria")
        self.music = os.path.join(home, "music")
        os.makedirs(self.music)
        wav = os.path.join(self.music, "a.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "3", "sine", "440"], check=True)
        subprocess.run(["lame", "--quiet", wav, os.path.join(self.music, "a.mp3")], check=True)
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", os.path.join(self.music, "b.flac"), "synth", "3",
                        "sine", "880"], check=True)
        os.remove(wav)
        self.first = subprocess.Popen([EXE, "--size", "320x180"], env=self.env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, text=True)
        self.assertTrue(self.wait_for_log("OpenGL"), "the first instance did not start")

    def tearDown(self):
        if self.first.poll() is None:
            self.first.send_signal(signal.SIGTERM)
            try:
                self.first.wait(20)
            except subprocess.TimeoutExpired:
                self.first.kill()
                self.first.wait()
        self.first.stderr.close()
        self.tmp.cleanup()

    def log(self):
        path = os.path.join(self.data, "pulsoria.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8") as f:
            return f.read()

    def wait_for_log(self, text, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if text in self.log():
                return True
            time.sleep(0.05)
        return False

    def queue(self):
        path = os.path.join(self.data, "playlist.m3u8")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line for line in f.read().splitlines() if line and not line.startswith("#")]

    def wait_for_queue(self, expected, timeout=10):
        end = time.time() + timeout
        while time.time() < end and self.queue() != expected:
            time.sleep(0.05)
        return self.queue()

    def later_start(self, *args):
        t0 = time.time()
        r = subprocess.run([EXE, *args], env=self.env, cwd=self.music, capture_output=True, text=True, timeout=30)
        return r, time.time() - t0

    def test_later_start_hands_its_files_to_the_queue(self):
        # Relative paths, as typed in another folder than the running instance's.
        _, start_cost = self.later_start("--version")
        r, took = self.later_start("a.mp3", "b.flac")
        self.assertEqual(r.returncode, 0, r.stderr)
        # Within a second; on a machine so busy that merely loading the program takes long, that
        # loading time (beyond a normal 0.1 s) is added.
        self.assertLess(took, 1.0 + max(0.0, start_cost - 0.1), (took, start_cost))
        self.assertNotIn("startet", r.stderr)  # it never became an instance of its own
        a, b = os.path.join(self.music, "a.mp3"), os.path.join(self.music, "b.flac")
        self.assertEqual(self.wait_for_queue([a, b]), [a, b])
        self.assertTrue(self.wait_for_log("Weiterer Start übergibt 2 Pfade"))
        self.assertTrue(self.wait_for_log("Weiterer Start: Fenster wird nach vorn geholt"))
        self.assertTrue(self.wait_for_log("Audioausgabe bereit"))  # the first file plays

        # Unsupported files are counted and skipped, the playable one still joins.
        notes = os.path.join(self.music, "notes.txt")
        with open(notes, "w") as f:
            f.write("no audio")
        r, _ = self.later_start(notes, "b.flac")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.wait_for_queue([a, b, b]), [a, b, b])
        self.assertTrue(self.wait_for_log("1 von 2 Pfaden nicht abspielbar"))

        # An opened playlist gives its entries, relative ones against its own folder.
        lists = os.path.join(self.music, "lists")
        os.makedirs(lists)
        with open(os.path.join(lists, "list.m3u"), "w") as f:
            f.write("#EXTM3U\n#EXTINF:3,B\n../b.flac\nmissing.mp3\n")
        r, _ = self.later_start("lists/list.m3u")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.wait_for_queue([a, b, b, b]), [a, b, b, b])

        # A start without paths only activates, as before.
        r, _ = self.later_start()
        self.assertEqual(r.returncode, 0, r.stderr)
        time.sleep(0.5)
        self.assertEqual(self.queue(), [a, b, b, b])
        self.assertEqual(self.log().count("Fenster wird nach vorn geholt"), 4)

    def test_list_over_the_bound_is_refused_whole(self):
        paths = ["/music/%04d.mp3" % i for i in range(4097)]
        r, _ = self.later_start(*paths)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(self.wait_for_log("Aktivierung abgelehnt: zu viele Pfade (4097, höchstens 4096)"))
        # The instance keeps listening: a valid list right after it is taken.
        r, _ = self.later_start("a.mp3")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.wait_for_queue([os.path.join(self.music, "a.mp3")]), [os.path.join(self.music, "a.mp3")])
        self.assertNotIn("4096.mp3", self.log())

    def test_message_from_another_user_is_ignored(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to speak as another user")
        # Open the way to the socket for everyone, so only the peer check stands in between.
        socket_path = os.path.join(self.env["XDG_RUNTIME_DIR"], "pulsoria.sock")
        for folder in (self.tmp.name, self.env["XDG_RUNTIME_DIR"]):
            os.chmod(folder, 0o711)
        os.chmod(socket_path, 0o777)
        message = activation_message([os.path.join(self.music, "a.mp3")])
        sender = ("import socket, sys\n"
                  "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                  "s.connect(sys.argv[1])\n"
                  "s.sendall(bytes.fromhex(sys.argv[2]))\n"
                  "s.close()\n")
        r = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                            sender, socket_path, message.hex()], capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(self.wait_for_log("Aktivierung von Benutzer 65534 ignoriert"))
        time.sleep(0.5)
        self.assertEqual(self.queue(), [])
        self.assertNotIn("Weiterer Start", self.log())

        # The same bytes from this user are taken.
        r = subprocess.run(["/usr/bin/python3", "-c", sender, socket_path, message.hex()], timeout=30)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(self.wait_for_queue([os.path.join(self.music, "a.mp3")]), [os.path.join(self.music, "a.mp3")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
