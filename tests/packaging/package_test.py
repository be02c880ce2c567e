#!/usr/bin/env python3
"""scripts/package on the test build: the .deb names its library dependencies (dpkg-shlibdeps),
the fonts package and its maintainer, and the program unpacked from it runs, also an automation
run under the test's virtual display."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD, VERSION = sys.argv[1:4]
del sys.argv[1:4]


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        out = os.path.join(cls.tmp.name, "package")
        r = subprocess.run([os.path.join(SOURCE, "scripts", "package"), BUILD], cwd=SOURCE, capture_output=True,
                           text=True, env=dict(os.environ, PULSORIA_PACKAGE_DIR=out), timeout=900)
        assert r.returncode == 0, r.stdout + r.stderr
        cls.deb = os.path.join(out, "pulsoria_%s_amd64.deb" % VERSION)
        cls.screenshot = os.path.join(out, "screenshots", "pulsoria-%s.png" % VERSION)
        cls.root = os.path.join(cls.tmp.name, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_control_fields(self):
        info = subprocess.run(["dpkg-deb", "-I", self.deb], capture_output=True, text=True, check=True).stdout
        fields = dict(re.findall(r"^ ([A-Za-z-]+): (.*)$", info, re.M))
        self.assertEqual(fields["Package"], "pulsoria")
        self.assertEqual(fields["Version"], VERSION)
        self.assertIn("<", fields["Maintainer"])
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
        # The fonts package, and libraries found by dpkg-shlibdeps with their versions.
        for package in ("fonts-dejavu-core", "libglfw3", "libpulse0", "libc6"):
            self.assertIn(package, depends)
        self.assertRegex(fields["Depends"], r"libglfw3 \(>= [0-9.]+\)")

    def test_unpacked_program_runs(self):
        exe = os.path.join(self.root, "usr", "bin", "pulsoria")
        r = subprocess.run([exe, "--version"], capture_output=True, text=True, timeout=30)
        self.assertEqual((r.returncode, r.stdout), (0, "Pulsoria %s\n" % VERSION))
        home = os.path.join(self.tmp.name, "home")
        shot = os.path.join(home, "run.png")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        r = subprocess.run([exe, "--fresh", "--demo", "--frames", "3", "--size", "320x180", "--screenshot", shot],
                           env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(shot, "rb") as f:
            self.assertEqual(struct.unpack(">II", f.read(24)[16:24]), (320, 180))
        for rel in ("usr/share/applications/org.pulsoria.Pulsoria.desktop", "usr/share/man/man1/pulsoria.1",
                    "usr/share/metainfo/org.pulsoria.Pulsoria.metainfo.xml", "usr/bin/pulsoria-inspect"):
            self.assertTrue(os.path.isfile(os.path.join(self.root, rel)), rel)

    def test_screenshot_for_the_metadata(self):
        with open(self.screenshot, "rb") as f:
            self.assertEqual(struct.unpack(">II", f.read(24)[16:24]), (1280, 720))


if __name__ == "__main__":
    unittest.main(verbosity=2)
