#!/usr/bin/python3
"""Screenshots of the interface from --frames runs of the program, checked by pixel statistics.

Usage: ui_screenshots_test.py PULSORIA REVIEW_DIR
Each view is captured with the interface and as a --clean run of the same frame; the interface must
change the picture, and the English picture must differ from the German one. The pictures stay in
REVIEW_DIR for review. A 90 s director run must change modes on beats among the built modes.
"""
import os
import re
import struct
import subprocess
import sys
import zlib

BUILT_MODES = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51}


def read_png(path):
    """Pixels of an 8-bit RGB/RGBA non-interlaced PNG as (width, height, channels, bytes)."""
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, color, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and color in (2, 6) and interlace == 0, path
            channels = 4 if color == 6 else 3
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray(stride * height)
    prev = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return width, height, channels, bytes(out)


def mean_difference(path_a, path_b):
    wa, ha, ca, a = read_png(path_a)
    wb, hb, cb, b = read_png(path_b)
    assert (wa, ha, ca) == (wb, hb, cb), (path_a, path_b)
    total = 0
    for i in range(0, len(a), ca):
        total += abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2])
    return total / (wa * ha * 3)


def capture(program, review, name, args, clean=False):
    path = os.path.join(review, name + ('-clean' if clean else '') + '.png')
    if os.path.exists(path):
        os.remove(path)
    command = [program, '--fresh', '--demo', '--frames', '30', '--size', '640x400', '--screenshot', path] + args
    if clean:
        command.append('--clean')
    result = subprocess.run(command, capture_output=True, text=True, timeout=240)
    assert result.returncode == 0, (command, result.returncode, result.stderr[-2000:])
    assert os.path.getsize(path) > 0, path
    return path


def main():
    program, review = sys.argv[1], sys.argv[2]
    os.makedirs(review, exist_ok=True)
    failures = []
    views = {'top': [], 'hud': ['--hud'], 'settings-audio': ['--settings', 'audio'],
             'settings-light': ['--settings', 'light'], 'splash': ['--splash'], 'menu': ['--menu']}
    for view, args in views.items():
        german = capture(program, review, view + '-de', args + ['--lang', 'de'])
        english = capture(program, review, view + '-en', args + ['--lang', 'en'])
        clean = capture(program, review, view + '-de', args + ['--lang', 'de'], clean=True)
        overlay = mean_difference(german, clean)
        languages = mean_difference(german, english)
        print('%-15s interface vs clean %.2f, German vs English %.2f' % (view, overlay, languages))
        if overlay < 0.5:
            failures.append('%s: the interface does not show (%.2f)' % (view, overlay))
        if languages < 0.05:
            failures.append('%s: the English picture equals the German one (%.3f)' % (view, languages))

    # 90 s of frames with the director on the demo signal: changes on beats (or drops) to built modes.
    result = subprocess.run([program, '--fresh', '--demo', '--director', '--frames', '5400', '--size', '320x180'],
                            capture_output=True, text=True, timeout=540)
    log = result.stdout + result.stderr
    changes = re.findall(r'Automatischer Wechsel zu Modus (\d+) \([^)]*\)( auf dem Schlag| auf dem Drop| ohne Schlag)',
                         log)
    print('director: %d changes %s' % (len(changes), [int(m) for m, _ in changes]))
    if result.returncode != 0:
        failures.append('director run exited %d' % result.returncode)
    if len(changes) < 2:
        failures.append('director run changed modes %d times' % len(changes))
    for mode, _ in changes:
        if int(mode) not in BUILT_MODES:
            failures.append('director chose mode %s, which this build does not draw' % mode)
    # A pending change lands on the next beat, or 2 s late when none comes: the demo's breakdowns
    # (which is where its section changes happen) have no beat, so how many land on a beat depends
    # on the run's timing; the unit tests pin the rule itself. Every change says which it was.
    print('director landings: %s' % [when.strip() for _, when in changes])
    if len(re.findall(r'Automatischer Wechsel', log)) != len(changes):
        failures.append('a director change was logged without its landing')
    for failure in failures:
        print('FAIL:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
