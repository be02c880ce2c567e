#!/usr/bin/python3
"""Screenshots of the radio tab, the station manager and the station editor from --frames runs.

Usage: station_screenshots_test.py PULSORIA REVIEW_DIR
Runs under a display. The loopback fixture server stands in for the station directory
(PULSORIA_RADIO_API) with search results, countries and genres and a station logo; a data folder
holds "stations.tsv" with favourites and recent stations. Each view is captured in German and
English and as a --clean run: the interface must change the picture where its window is, and the
two languages must differ. The pictures stay in REVIEW_DIR for review.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ui_screenshots_test import mean_difference  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZE = '800x600'

RESULTS = [
    {'name': 'Jazzwelle %d' % i, 'url': 'http://jazz%d.example/live' % i, 'codec': 'MP3',
     'bitrate': 128, 'countrycode': 'DE', 'tags': 'jazz,smooth', 'stationuuid': 'u-%d' % i,
     'favicon': '', 'homepage': ''} for i in range(12)
] + [{'name': 'Nur AAC', 'url': 'http://aac.example/', 'codec': 'AAC'}]

STATIONS_TSV = ('#Pulsoria-Stations 2\n'
                'S\tMorgenradio\thttp://morgen.example/live\tDE\tpop,news\t128\t\t\t\tMorgens\t12\t1700000000\n'
                'S\tNachtjazz %d\thttp://nacht.example/live\tAT\tjazz\t192\t\t\t\tAbends\t3\t1700000500\n'
                'S\tKlassik ##1\thttp://klassik.example/live\tCH\tclassical\t0\t\t\t\t\t0\t0\n'
                'R\tNachtjazz %d\thttp://nacht.example/live\tAT\tjazz\t192\t\t\t\tAbends\t3\t1700000500\n')


def start_directory(folder):
    """The fixture server as the station directory, with a logo for the first result."""
    logo = os.path.join(folder, 'logo.png')
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=orange:s=64x64', '-frames:v', '1',
                    logo], check=True)
    config = os.path.join(folder, 'routes.json')
    port_file = os.path.join(folder, 'port')
    with open(config, 'w') as f:
        json.dump({'routes': {
            '/json/stations/search': {'body_json': RESULTS},
            '/json/countries': {'body_json': [{'iso_3166_1': 'DE', 'name': 'Germany', 'stationcount': 3000},
                                              {'iso_3166_1': 'AT', 'name': 'Austria', 'stationcount': 400}]},
            '/json/tags': {'body_json': [{'name': 'jazz', 'stationcount': 900}, {'name': 'rock', 'stationcount': 800}]},
            '/logo.png': {'body_file': logo, 'headers': {'Content-Type': 'image/png'}},
        }}, f)
    server = subprocess.Popen(['/usr/bin/python3', os.path.join(SOURCE, 'tests/fixtures/fixture_server.py'),
                               '--config', config, '--port-file', port_file, '--log', os.path.join(folder, 'log'),
                               '--parent-pid', str(os.getpid())], stdout=subprocess.DEVNULL)
    for _ in range(300):
        if os.path.exists(port_file) and open(port_file).read().strip():
            break
        time.sleep(0.05)
    base = 'http://127.0.0.1:%s' % open(port_file).read().strip()
    # The logo's address is known only now: the results are replaced through the control path.
    RESULTS[0]['favicon'] = base + '/logo.png'
    request = urllib.request.Request(base + '/__fixture/routes', method='POST', data=json.dumps(
        {'routes': {'/json/stations/search': {'body_json': RESULTS}}}).encode())
    urllib.request.urlopen(request, timeout=5).read()
    return server, base


def capture(program, review, home, base, name, view, lang, clean=False):
    path = os.path.join(review, '%s-%s%s.png' % (name, lang, '-clean' if clean else ''))
    if os.path.exists(path):
        os.remove(path)
    # Every run starts from the same data folder: a run saves its lists when they change.
    data = os.path.join(home, 'data')
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(os.path.join(data, 'Pulsoria'))
    with open(os.path.join(data, 'Pulsoria', 'stations.tsv'), 'w', encoding='utf-8') as f:
        f.write(STATIONS_TSV)
    env = dict(os.environ, XDG_DATA_HOME=data, XDG_CONFIG_HOME=os.path.join(home, 'config'),
               XDG_RUNTIME_DIR=os.path.join(home, 'run'), PULSORIA_RADIO_API=base)
    os.makedirs(env['XDG_RUNTIME_DIR'], mode=0o700, exist_ok=True)
    command = [program, '--demo', '--lang', lang, '--frames', '90', '--size', SIZE, '--screenshot', path,
               '--library', view]
    if clean:
        command.append('--clean')
    result = subprocess.run(command, capture_output=True, text=True, timeout=240, env=env)
    assert result.returncode == 0, (command, result.returncode, result.stderr[-2000:])
    assert os.path.getsize(path) > 0, path
    return path, result.stderr


def main():
    program, review = sys.argv[1], sys.argv[2]
    os.makedirs(review, exist_ok=True)
    home = tempfile.mkdtemp(prefix='pulsoria-stations-')
    server, base = start_directory(home)
    try:
        for name, view in (('radio', 'radio'), ('manager', 'stations'), ('editor', 'station-editor')):
            pictures = {}
            for lang in ('de', 'en'):
                shot, log = capture(program, review, home, base, name, view, lang)
                clean, _ = capture(program, review, home, base, name, view, lang, clean=True)
                difference = mean_difference(shot, clean)
                assert difference > 4, (name, lang, difference)
                pictures[lang] = shot
                print('%s %s: interface changes the picture by %.1f' % (name, lang, difference))
            between = mean_difference(pictures['de'], pictures['en'])
            assert between > 0.05, (name, between)
        # The radio tab asked the directory: the first search with DE in German, lists, the logo.
        log = open(os.path.join(home, 'log')).read()
        assert 'countrycode=DE' in log, 'the first German search is for DE'
        assert '/json/countries' in log and '/json/tags' in log
        assert '/logo.png' in log, 'the logo was fetched'
    finally:
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(home, ignore_errors=True)
    print('station screenshots ok')


if __name__ == '__main__':
    main()
