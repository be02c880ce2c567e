#!/usr/bin/python3
"""Screenshots of the now-playing overlays from --frames runs, checked by pixel statistics.

Usage: now_playing_screenshots_test.py PULSORIA REVIEW_DIR
Runs under a display and a private sound server. A tagged MP3 with an embedded cover and a
word-timed ".lrc" beside it shows the title card and the lyrics with the karaoke fill; a station
from the loopback fixture shows a title without artist. Each is captured in German and English
and as a --clean run of the same moment (the picture without overlays): the card's and the
lyrics' regions must differ from it. A red cover must make the picture redder than a blue one.
The pictures stay in REVIEW_DIR for review.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ui_screenshots_test import read_png  # noqa: E402

WIDTH, HEIGHT = 640, 400
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=240)
    assert result.returncode == 0, (command, result.returncode, result.stderr[-2000:])


def make_track(folder, colour):
    """A 40-s MP3 tagged with title, artist, album and a cover of `colour`, with lyrics beside it."""
    os.makedirs(folder, exist_ok=True)
    wav, jpg, mp3 = (os.path.join(folder, n) for n in ('t.wav', 'cover.jpg', 'Mitternachtslied.mp3'))
    run(['sox', '-n', '-r', '44100', '-c', '2', wav, 'synth', '40', 'sine', '220', 'sine', '330'])
    run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=%s:s=256x256' % colour, '-frames:v', '1', jpg])
    run(['lame', '--quiet', '-b', '128', '--tt', 'Mitternachtslied', '--ta', 'Die Testband', '--tl',
         'Album der Proben', '--ti', jpg, wav, mp3])
    os.remove(wav)
    # One line of five words, one every 1.5 s: at the capture frame (some 2 to 6 s into the track
    # on this machine) the fill stands within the line.
    words = ['Leuchten', 'über', 'dem', 'Bild', 'hin']
    timed = ''.join('<00:%05.2f>%s ' % (1.5 * i, w) for i, w in enumerate(words)).rstrip()
    with open(os.path.join(folder, 'Mitternachtslied.lrc'), 'w', encoding='utf-8') as lrc:
        lrc.write('[00:00.00]' + timed + '\n[01:00.00]Zweite Zeile\n')
    return mp3


def start_station(folder):
    """The fixture server with a looped MP3 station whose title has no " - "."""
    wav, mp3 = os.path.join(folder, 's.wav'), os.path.join(folder, 'station.mp3')
    run(['sox', '-n', '-r', '44100', '-c', '2', wav, 'synth', '4', 'sine', '440'])
    run(['lame', '--quiet', '-t', '-b', '128', wav, mp3])
    config = os.path.join(folder, 'routes.json')
    with open(config, 'w') as f:
        json.dump({'routes': {'/station': {'body_file': mp3, 'headers': {'Content-Type': 'audio/mpeg'},
                                           'loop': True, 'icy_metaint': 2048,
                                           'icy_titles': ['Nachrichten am Mittag'],
                                           'pace': 16000, 'burst': 128000}}}, f)
    port_file = os.path.join(folder, 'port')
    server = subprocess.Popen(['/usr/bin/python3', os.path.join(SOURCE, 'tests/fixtures/fixture_server.py'),
                               '--config', config, '--port-file', port_file, '--log', os.path.join(folder, 'log'),
                               '--parent-pid', str(os.getpid())], stdout=subprocess.DEVNULL)
    for _ in range(300):
        if os.path.exists(port_file) and open(port_file).read().strip():
            break
        time.sleep(0.05)
    port = open(port_file).read().strip()
    return server, 'http://127.0.0.1:%s/station' % port


def capture(program, review, name, args, lang='de', clean=False, frames=10):
    path = os.path.join(review, name + ('-clean' if clean else '') + '.png')
    if os.path.exists(path):
        os.remove(path)
    command = [program, '--fresh', '--lang', lang, '--frames', str(frames), '--size', '%dx%d' % (WIDTH, HEIGHT),
               '--screenshot', path] + args
    if clean:
        command.append('--clean')
    run(command)
    return read_png(path)


def region_difference(a, b, x0, y0, x1, y1):
    """Mean absolute RGB difference of two pictures inside a rectangle (fractions of the size)."""
    w, h, c, pa = a
    _, _, _, pb = b
    total, count = 0, 0
    for y in range(int(y0 * h), int(y1 * h)):
        for x in range(int(x0 * w), int(x1 * w)):
            i = (y * w + x) * c
            total += abs(pa[i] - pb[i]) + abs(pa[i + 1] - pb[i + 1]) + abs(pa[i + 2] - pb[i + 2])
            count += 3
    return total / count


def redness(picture):
    """Mean of red minus blue over the whole picture."""
    w, h, c, p = picture
    return sum(p[i] - p[i + 2] for i in range(0, len(p), c)) / (w * h)


# The card lies at the bottom left (up to 0.7 W), the lyrics around 0.68 H.
CARD = (0.0, 0.55, 0.7, 1.0)
LYRICS = (0.1, 0.56, 0.9, 0.76)


def main():
    program, review = sys.argv[1], sys.argv[2]
    os.makedirs(review, exist_ok=True)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        red = make_track(os.path.join(work, 'red'), 'red')
        blue = make_track(os.path.join(work, 'blue'), 'blue')
        server, station = start_station(work)
        try:
            clean = capture(program, review, 'file-red', ['--play', red], clean=True)
            for lang in ('de', 'en'):
                shot = capture(program, review, 'file-red-' + lang, ['--play', red], lang=lang)
                card = region_difference(shot, clean, *CARD)
                lyrics = region_difference(shot, clean, *LYRICS)
                print('file %s: card region differs by %.1f, lyrics region by %.1f' % (lang, card, lyrics))
                if card < 8:
                    failures.append('no title card over the file (%s): %.1f' % (lang, card))
                if lyrics < 2:
                    failures.append('no lyrics over the file (%s): %.1f' % (lang, lyrics))

            blue_clean = capture(program, review, 'file-blue', ['--play', blue], clean=True)
            red_level, blue_level = redness(clean), redness(blue_clean)
            print('red minus blue: red cover %.1f, blue cover %.1f' % (red_level, blue_level))
            if red_level <= blue_level + 3:
                failures.append('a red cover does not make the picture redder: %.1f vs %.1f' % (red_level, blue_level))

            # When the station's first title is heard depends on how fast this machine renders the
            # first frames: a run that ends before it is repeated with more frames, three times at most.
            radio_clean = capture(program, review, 'radio', ['--radio', station], clean=True, frames=20)
            for lang in ('de', 'en'):
                for attempt, frames in enumerate((20, 60, 150, 300)):
                    shot = capture(program, review, 'radio-' + lang, ['--radio', station], lang=lang, frames=frames)
                    card = region_difference(shot, radio_clean, *CARD)
                    print('radio %s, run %d: card region differs by %.1f' % (lang, attempt + 1, card))
                    if card >= 8:
                        break
                if card < 8:
                    failures.append('no title card for the station (%s): %.1f' % (lang, card))
        finally:
            server.terminate()
            server.wait()
    for failure in failures:
        print('FAIL:', failure)
    print('pictures in', review)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
