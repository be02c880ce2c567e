#!/usr/bin/env python3
"""pulsoria-inspect: each subcommand on a small fixture made by real tools (sox, lame, flac)."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

INSPECT = sys.argv.pop(1)


def inspect(*args):
    return subprocess.run([INSPECT, *args], capture_output=True, timeout=300)


def read_float_wav(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    fmt, channels, rate = struct.unpack("<HHI", data[20:28])
    assert fmt == 3, "not float"
    size = struct.unpack("<I", data[40:44])[0]
    return rate, channels, struct.unpack("<%df" % (size // 4), data[44:44 + size])


class Inspect(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tool(self, *cmd):
        subprocess.run(cmd, check=True, capture_output=True, timeout=120)

    def test_write_tags_and_restore_tags(self):
        wav, mp3, ogg = self.path("w.wav"), self.path("w.mp3"), self.path("w.ogg")
        self.run_tool("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440")
        self.run_tool("lame", "--quiet", "-b", "128", "--tt", "Alt", "--ta", "Bleibt", wav, mp3)
        self.run_tool("sox", wav, ogg)
        original = open(mp3, "rb").read()
        data = self.path("data")
        env = dict(os.environ, XDG_DATA_HOME=data)
        run = lambda *a: subprocess.run([INSPECT, *a], capture_output=True, timeout=120, env=env)
        r = run("write-tags", mp3, "--title", "Neu", "--track", "3/12", "--genre", "Jazz")
        self.assertEqual(r.returncode, 0, r.stderr)
        t = json.loads(run("tags", mp3).stdout)
        self.assertEqual((t["title"], t["artist"], t["trackNo"], t["trackTotal"], t["genre"]),
                         ("Neu", "Bleibt", 3, 12, "Jazz"))
        self.assertEqual(len(os.listdir(os.path.join(data, "Pulsoria", "tag-backups"))), 1)
        r = run("restore-tags", mp3)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(open(mp3, "rb").read(), original)
        r = run("write-tags", ogg, "--title", "x")
        self.assertEqual(r.returncode, 1)
        self.assertIn("nur MP3 und FLAC", r.stderr.decode())
        self.assertEqual(run("write-tags", mp3, "--track", "x").returncode, 1)
        self.assertEqual(run("write-tags", mp3, "--bogus", "x").returncode, 2)
        self.assertEqual(run("restore-tags", ogg).returncode, 1)

    def test_tags_of_an_mp3_written_by_lame(self):
        wav, mp3 = self.path("tone.wav"), self.path("tone.mp3")
        self.run_tool("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440")
        self.run_tool("lame", "--quiet", "-b", "128", "--tt", "Über Titel", "--ta", "Künstler", "--tl", "Album",
                      "--ty", "2021", "--tn", "3/12", "--tg", "Rock", "--add-id3v2", wav, mp3)
        r = inspect("tags", mp3, self.path("missing.mp3"))
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"missing.mp3", r.stderr)
        lines = r.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1)
        t = json.loads(lines[0])
        self.assertEqual((t["title"], t["artist"], t["album"], t["year"], t["genre"]),
                         ("Über Titel", "Künstler", "Album", "2021", "Rock"))
        self.assertEqual((t["trackNo"], t["trackTotal"]), (3, 12))
        self.assertAlmostEqual(t["duration"], 2.0, delta=0.1)
        self.assertFalse(t["hasCover"])
        self.assertIsNone(t["trackGain"])

    def test_cover_and_lossless_decode_of_a_flac(self):
        wav, flac, png = self.path("ramp.wav"), self.path("ramp.flac"), self.path("cover.png")
        self.run_tool("sox", "-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "1.5", "sine", "1000",
                      "sine", "300")
        self._write_png(png)
        self.run_tool("flac", "--silent", "--picture=" + png, "-o", flac, wav)

        out = self.path("cover-out.bin")
        r = inspect("cover", flac, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(open(out, "rb").read(), open(png, "rb").read())
        self.assertEqual(json.loads(r.stdout)["bytes"], os.path.getsize(png))
        # The WAV beside it has no picture of its own, but the folder's cover.png counts; alone in
        # a folder it has none.
        self.assertEqual(inspect("cover", wav, out).returncode, 0)
        lonely = os.path.join(self.dir, "lonely")
        os.makedirs(lonely, exist_ok=True)
        self.run_tool("cp", wav, lonely)
        r = inspect("cover", os.path.join(lonely, "ramp.wav"), out)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"Kein Cover", r.stderr)

        decoded = self.path("decoded.wav")
        r = inspect("decode", flac, decoded)
        self.assertEqual(r.returncode, 0, r.stderr)
        info = json.loads(r.stdout)
        self.assertEqual((info["sampleRate"], info["channels"], info["frames"]), (48000, 2, 72000))
        rate, channels, samples = read_float_wav(decoded)
        raw = open(wav, "rb").read()
        pcm = struct.unpack("<%dh" % ((len(raw) - 44) // 2), raw[44:])
        self.assertEqual(len(samples), len(pcm))
        self.assertTrue(all(s == p / 32768.0 for s, p in zip(samples, pcm)), "FLAC must decode bit-exact")

        r = inspect("decode", flac, decoded, "--start", "0.5", "--max", "0.25")
        self.assertEqual(json.loads(r.stdout)["frames"], 12000)
        _, _, part = read_float_wav(decoded)
        self.assertEqual(part[:8], samples[24000 * 2:24000 * 2 + 8])
        self.assertEqual(inspect("decode", flac, decoded, "--start").returncode, 2)

    def _write_png(self, path):
        import zlib
        width = height = 4
        rows = b"".join(b"\x00" + b"".join(bytes([x * 60, y * 60, 128]) for x in range(width)) for y in range(height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) + \
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)

    def test_analysis_of_the_demo_piece(self):
        demo = self.path("demo.wav")
        r = inspect("demo", demo, "70")
        self.assertEqual(r.returncode, 0, r.stderr)
        r = inspect("analyze", demo, "--summary")
        self.assertEqual(r.returncode, 0, r.stderr)
        summary = json.loads(r.stdout)
        self.assertAlmostEqual(summary["bpm"], 120.0, delta=1.0)
        self.assertEqual(summary["frames"], 70 * 60)
        # The drops come on the first beat after each break (the breaks end at 32 s and 64 s).
        self.assertEqual(len(summary["drops"]), 2)
        for drop, back in zip(summary["drops"], (32.0, 64.0)):
            self.assertGreaterEqual(drop, back)
            self.assertLessEqual(drop, back + 1 / 60 + 1e-9)
        # Beats fall on the kicks, every half second.
        groove = [b for b in summary["beats"] if 4 < b < 24]
        self.assertGreaterEqual(len(groove), 36)
        for b in groove:
            self.assertLessEqual(b % 0.5, 1 / 60 + 1e-9)

        r = inspect("analyze", demo, "--fps", "30", "--bands", "32")
        lines = r.stdout.decode().splitlines()
        self.assertEqual(len(lines), 70 * 30)
        frame = json.loads(lines[600])
        self.assertEqual(set(frame), {"t", "level", "bass", "mids", "highs", "beat", "beatPulse", "bpm",
                                      "dynamics", "drop", "silent", "section", "buildUp"})
        self.assertAlmostEqual(frame["t"], 601 / 30)
        self.assertFalse(frame["silent"])
        self.assertEqual(inspect("analyze", demo, "--fps", "0").returncode, 2)

    def test_json_round_trip_and_refusal(self):
        good, bad = self.path("good.json"), self.path("bad.json")
        with open(good, "w") as f:
            f.write(' {"a" : [1, 2.5e3, "x\\n", true, null], "a": {"b": -0.125}} \n')
        with open(bad, "w") as f:
            f.write('{"a": [1,]}')
        r = inspect("json", good)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, b'{"a":[1,2500,"x\\n",true,null],"a":{"b":-0.125}}\n')
        r = inspect("json", bad)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")

    def test_settings_are_clamped_and_written_back(self):
        ini = self.path("settings.ini")
        with open(ini, "w") as f:
            f.write("band_count=300\nstereo=yes\nrender_scale = 0.75\nunknown=1\n")
        r = inspect("settings", ini)
        self.assertEqual(r.returncode, 0)
        text = r.stdout.decode()
        self.assertTrue(text.startswith("# Pulsoria Einstellungen\nlanguage=0\n"))
        self.assertIn("\nband_count=256\n", text)
        self.assertIn("\nstereo=true\n", text)
        self.assertIn("\nrender_scale=0.75\n", text)
        self.assertNotIn("unknown", text)
        self.assertEqual(inspect("settings", self.path("none.ini")).returncode, 1)

    def test_lrc_lines_and_words_with_their_times(self):
        lrc = self.path("song.lrc")
        with open(lrc, "wb") as f:
            f.write(b"\xef\xbb\xbf[ar:Someone]\n[offset:+500]\n[00:10.50]<00:10.50>Hel<00:10.90>lo\n"
                    b"[00:03.00][00:20.00]Gr\xfc\xdfe\n")
        r = inspect("lrc", lrc)
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertTrue(doc["synced"])
        self.assertFalse(doc["instrumental"])
        self.assertEqual([(l["time"], l["text"]) for l in doc["lines"]],
                         [(2.5, "Grüße"), (10.0, "Hello"), (19.5, "Grüße")])
        self.assertEqual(doc["lines"][1]["words"], [{"time": 10.0, "text": "Hel"}, {"time": 10.4, "text": "lo"}])
        self.assertEqual(doc["lines"][0]["words"], [])
        self.assertEqual(inspect("lrc", self.path("missing.lrc")).returncode, 1)
        big = self.path("big.lrc")
        with open(big, "wb") as f:
            f.write(b"x" * (512 * 1024 + 1))
        self.assertEqual(inspect("lrc", big).returncode, 1)

    def test_lyrics_key(self):
        r = inspect("lyrics-key", " AC/DC ", "T.N.T.")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, b"62fafbabe175dedd\n")
        self.assertEqual(inspect("lyrics-key", "only artist").returncode, 2)

    def test_playlist_picks_the_stream_the_radio_would_play(self):
        cases = [
            ("list.pls", "[playlist]\r\nFile1=relative.mp3\r\nFile2=http://a.example/s\r\n", "http://a.example/s", False),
            ("list.m3u", "#EXTM3U\n# http://comment\nHTTP://upper\nhttps://b.example/s\n", "https://b.example/s", False),
            ("live.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\nhttp://c.example/1.ts\n", None, True),
        ]
        for name, text, stream, hls in cases:
            with open(self.path(name), "w") as f:
                f.write(text)
            r = inspect("playlist", self.path(name))
            self.assertEqual(r.returncode, 0, name)
            self.assertEqual(json.loads(r.stdout), {"file": self.path(name), "hls": hls, "stream": stream})
        with open(self.path("big.m3u"), "w") as f:
            f.write("#" * 70000)
        self.assertEqual(inspect("playlist", self.path("big.m3u")).returncode, 1)

    def test_stations_reads_station_lists_and_saves_them(self):
        with open(self.path("list.m3u"), "w") as f:
            f.write("#EXTM3U\n#EXTINF:-1,Radio X\nhttp://x.example/live\n[playlist]\nFile2=http://y.example/\n"
                    "Title2=Tab\there\nhttp://x.example/live\n")
        r = inspect("stations", self.path("list.m3u"), "--save", self.path("saved.tsv"))
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = [json.loads(line) for line in r.stdout.decode().splitlines()]
        self.assertEqual([(s["kind"], s["name"], s["url"]) for s in rows],
                         [("S", "Radio X", "http://x.example/live"), ("S", "Tab\there", "http://y.example/")])
        self.assertEqual(set(rows[0]), {"kind", "name", "url", "countrycode", "tags", "bitrate", "stationuuid",
                                        "favicon", "homepage", "group", "playCount", "lastPlayed"})
        with open(self.path("saved.tsv"), encoding="utf-8") as f:
            saved = f.read()
        self.assertTrue(saved.startswith("#Pulsoria-Stations 2\n"))
        self.assertIn("S\tTab\\there\thttp://y.example/\t", saved)
        # The saved file reads back as "stations.tsv", recent stations included.
        with open(self.path("saved.tsv"), "a", encoding="utf-8") as f:
            f.write("R\tZuletzt\thttp://z.example/\tDE\t\t128\t\t\t\t\t4\t1700000000\n")
        r = inspect("stations", self.path("saved.tsv"))
        rows = [json.loads(line) for line in r.stdout.decode().splitlines()]
        self.assertEqual([(s["kind"], s["name"]) for s in rows], [("S", "Radio X"), ("S", "Tab\there"), ("R", "Zuletzt")])
        self.assertEqual((rows[2]["bitrate"], rows[2]["playCount"], rows[2]["lastPlayed"]), (128, 4, 1700000000))
        self.assertEqual(inspect("stations").returncode, 2)
        self.assertEqual(inspect("stations", self.path("missing.tsv")).returncode, 1)

    def test_icy_lists_titles_with_their_audio_positions(self):
        def block(text):
            blocks = (len(text) + 15) // 16
            return bytes([blocks]) + text.ljust(blocks * 16, b"\0")
        stream = b"a" * 100 + block(b"StreamTitle='Caf\xe9';") + b"b" * 100 + b"\0" + b"c" * 100
        stream += block(b"StreamTitle='Zwei {} %s';") + b"d" * 30
        capture = self.path("capture.icy")
        with open(capture, "wb") as f:
            f.write(stream)
        r = inspect("icy", capture, "100")
        self.assertEqual(r.returncode, 0)
        lines = [json.loads(line) for line in r.stdout.decode().splitlines()]
        self.assertEqual(lines, [{"position": 100, "title": "Café"}, {"position": 300, "title": "Zwei {} %s"},
                                 {"audioBytes": 330, "titles": 2}])
        r = inspect("icy", capture, "0")
        self.assertEqual(json.loads(r.stdout), {"audioBytes": len(stream), "titles": 0})
        for bad in ("-1", "2147483648", "x"):
            self.assertEqual(inspect("icy", capture, bad).returncode, 2, bad)

    def test_usage(self):
        for args in ([], ["frobnicate"], ["cover", "x"]):
            r = inspect(*args)
            self.assertEqual(r.returncode, 2)
            self.assertIn(b"pulsoria-inspect", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
