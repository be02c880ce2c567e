#!/usr/bin/env python3
"""Installs the build into temporary prefixes and checks the tree a Linux desktop reads: the two
programs, the desktop entry, the icons at their sizes, the AppStream metadata and the manual page,
each checked by the tool the desktop or the distribution uses for it."""
import configparser
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

BUILD, APP_ID, VERSION = sys.argv[1:4]
del sys.argv[1:4]


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG"
    return struct.unpack(">II", header[16:24])


def validator_version():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "desktop-file-utils"], capture_output=True, text=True)
    match = re.match(r"(\d+)\.(\d+)", out.stdout)
    return (int(match.group(1)), int(match.group(2))) if match else (0, 0)


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        # A system install staged under DESTDIR, as a package build does it.
        cls.root = os.path.join(cls.tmp.name, "stage")
        env = dict(os.environ, DESTDIR=cls.root)
        r = subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=env, capture_output=True, text=True)
        assert r.returncode == 0, r.stdout + r.stderr
        cls.usr = os.path.join(cls.root, "usr")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.usr, *parts)

    def test_programs_run_from_the_prefix(self):
        for name in ("pulsoria", "pulsoria-inspect"):
            self.assertTrue(os.access(self.path("bin", name), os.X_OK), name)
        r = subprocess.run([self.path("bin", "pulsoria"), "--version"], capture_output=True, text=True, timeout=30)
        self.assertEqual((r.returncode, r.stdout), (0, "Pulsoria %s\n" % VERSION))
        # The inspection tool answers a usage mistake with its own exit code, not a crash.
        r = subprocess.run([self.path("bin", "pulsoria-inspect")], capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 2)

    def test_desktop_entry_is_valid_and_opens_music(self):
        entry = self.path("share", "applications", APP_ID + ".desktop")
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        findings = [line for line in (r.stdout + r.stderr).splitlines() if line.strip()]
        if validator_version() < (0, 27):
            # desktop-file-utils before 0.27 predates format 1.5 and reports its version and
            # SingleMainWindow key as unknown; nothing else may be reported.
            known = ('value "1.5" for key "Version"', 'key "SingleMainWindow"')
            findings = [f for f in findings if not any(k in f for k in known)]
        self.assertEqual(findings, [])

        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        main = parser["Desktop Entry"]
        self.assertEqual(main["Name"], "Pulsoria")
        self.assertEqual(main["Exec"], "pulsoria %F")
        self.assertEqual(main["Icon"], APP_ID)
        self.assertEqual(main["StartupWMClass"], APP_ID)
        self.assertEqual(main["SingleMainWindow"], "true")
        self.assertEqual(main["Categories"], "AudioVideo;Audio;Player;")
        for key in ("GenericName", "GenericName[de]", "Comment", "Comment[de]"):
            self.assertTrue(main.get(key), key)
        types = set(main["MimeType"].rstrip(";").split(";"))
        # Every format the decoders open, and the playlists.
        for needed in ("audio/mpeg", "audio/flac", "audio/x-wav", "audio/x-vorbis+ogg", "audio/x-opus+ogg",
                       "audio/mp4", "audio/aac", "audio/x-mpegurl", "application/vnd.apple.mpegurl",
                       "audio/x-scpls"):
            self.assertIn(needed, types)
        self.assertEqual(parser["Desktop Action demo"]["Exec"], "pulsoria --demo")

    def test_icons_at_their_sizes(self):
        icons = self.path("share", "icons", "hicolor")
        svg = ET.parse(os.path.join(icons, "scalable", "apps", APP_ID + ".svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        for size in (48, 128, 256):
            png = os.path.join(icons, "%dx%d" % (size, size), "apps", APP_ID + ".png")
            self.assertEqual(png_size(png), (size, size))

    def test_metainfo_is_valid(self):
        metainfo = self.path("share", "metainfo", APP_ID + ".metainfo.xml")
        r = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        root = ET.parse(metainfo).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.find("launchable").text, APP_ID + ".desktop")
        self.assertEqual(root.find("releases/release").get("version"), VERSION)
        self.assertIsNotNone(root.find("content_rating"))
        self.assertTrue(root.findtext("screenshots/screenshot/image").endswith("/pulsoria-%s.png" % VERSION))

    def test_manual_page_renders(self):
        page = self.path("share", "man", "man1", "pulsoria.1")
        r = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                           env=dict(os.environ, MANWIDTH="100", LANG="C.UTF-8"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        text = re.sub(".\b", "", r.stdout)  # without the overstrike of bold and underlined words
        self.assertIn("PULSORIA(1)", text)
        self.assertIn("Pulsoria %s" % VERSION, text)
        # Its options come from the program's usage text, with the first and the last of them.
        usage = subprocess.run([self.path("bin", "pulsoria"), "--help"], capture_output=True, text=True).stdout
        options = re.findall(r"^  (--[a-z0-9-]+)", usage, re.M)
        self.assertGreater(len(options), 20)
        for option in options:
            self.assertIn(option, text)
        self.assertIn("--version", text)

    def test_user_local_install(self):
        # The README's install for one user: no DESTDIR, the prefix under the home folder.
        prefix = os.path.join(self.tmp.name, "home", ".local")
        r = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for rel in ("bin/pulsoria", "share/applications/%s.desktop" % APP_ID,
                    "share/icons/hicolor/256x256/apps/%s.png" % APP_ID, "share/man/man1/pulsoria.1"):
            self.assertTrue(os.path.isfile(os.path.join(prefix, rel)), rel)


if __name__ == "__main__":
    unittest.main(verbosity=2)
