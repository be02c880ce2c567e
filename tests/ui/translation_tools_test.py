#!/usr/bin/python3
"""Tests the translation-table generator (refuses broken tables, keeps bytes exact) and the tr() literal
scanner (concatenation, escapes, comments, raw strings, computed arguments).

Usage: translation_tools_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
SOURCE_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get('PULSORIA_SOURCE_DIR', '.')
GENERATOR = os.path.join(SOURCE_DIR, 'src', 'ui', 'embed_translations.py')
SCANNER = os.path.join(SOURCE_DIR, 'tests', 'ui', 'check_tr_literals.py')
sys.path.insert(0, os.path.join(SOURCE_DIR, 'tests', 'ui'))
import check_tr_literals  # noqa: E402


def run_generator(folder, table_bytes):
    tsv = os.path.join(folder, 'translations.tsv')
    out = os.path.join(folder, 'TranslationTable.cpp')
    with open(tsv, 'wb') as f:
        f.write(table_bytes)
    result = subprocess.run(['/usr/bin/python3', GENERATOR, tsv, out], capture_output=True, text=True)
    return result, out


class GeneratorTest(unittest.TestCase):
    def test_refuses_broken_tables_with_the_line(self):
        cases = {
            'unsorted': (b'Zeta\tZ\nAlpha\tA\n', ':2: not sorted'),
            'duplicate': (b'Alpha\tA\nAlpha\tB\n', ':2: duplicate German text "Alpha" (first on line 1)'),
            'empty English': (b'Alpha\t\n', ':1: empty English'),
            'empty German': (b'\tA\n', ':1: empty German'),
            'one field': (b'Alpha A\n', ':1: expected'),
            'three fields': (b'Alpha\tA\tB\n', ':1: expected'),
            'blank line': (b'Alpha\tA\n\nBeta\tB\n', ':2: expected'),
            'unknown escape': (b'Alpha\\q\tA\n', ':1: unknown escape'),
            'carriage return': (b'Alpha\tA\r\n', ':1: carriage return'),
            'no final line feed': (b'Alpha\tA', 'no line feed'),
            'not UTF-8': (b'Gr\xf6\xdfe\tSize\n', 'not valid UTF-8'),
            # Byte order: 'Ü' (C3 9C) sorts after every ASCII letter, so it cannot come first.
            'umlaut before ASCII': ('Über\tAbout\nZeta\tZ\n'.encode(), ':2: not sorted'),
        }
        with tempfile.TemporaryDirectory() as folder:
            for name, (table, message) in cases.items():
                with self.subTest(name):
                    result, out = run_generator(folder, table)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn('translation table refused', result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertFalse(os.path.exists(out), 'no output may be left behind')

    def test_writes_exact_bytes_with_escapes(self):
        table = 'A\\tB\tTab\nZeile\\nzwei\tLine\\\\two\n„Größe“ – %.1f …\t“Size” – %.1f …\n'.encode()
        with tempfile.TemporaryDirectory() as folder:
            result, out = run_generator(folder, table)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, encoding='ascii') as f:
                code = f.read()
        # The literals are decoded back and compared byte for byte.
        strings = [s for kind, s, _ in check_tr_literals.tokens(code, 'generated') if kind == 'str']
        expected = [b'A\tB', b'Tab', b'Zeile\nzwei', b'Line\\two',
                    '„Größe“ – %.1f …'.encode(), '“Size” – %.1f …'.encode()]
        first = strings.index(expected[0])
        self.assertEqual(strings[first:first + len(expected)], expected)
        self.assertIn('kPairs, 3}', code)


class ScannerTest(unittest.TestCase):
    def literals(self, code):
        return [german for _, german in check_tr_literals.tr_literals(code, 'test.cpp')]

    def test_finds_literal_arguments(self):
        code = r'''
#include <string>
#define HINT tr("im Makro")
void f(Ui& ui) {
    show(tr("Einfach"));
    show(tr("Zwei " "Teile"));
    show(tr(
        "Über mehrere "
        // comment between the parts
        "Zeilen"));
    show(tr("Tab\tund \"Zitat\" \\ \x41 \101 \u00e4"));
    show(tr(u8"Präfix"));
    show(tr(R"(roh "ohne" \n Escape)"));
    show(tr(name));                // computed: not checked here
    show(tr("Teil" + suffix));     // not a pure literal argument
    show(other.tr("Mitglied"));   // someone else's member
    show(attr("Kein tr"));
    // tr("im Kommentar")
    /* tr("im Blockkommentar") */
    char quote = '"'; int big = 1'000;
    show(tr("Nach dem Zeichen"));
}
'''
        self.assertEqual(self.literals(code), [
            'im Makro', 'Einfach', 'Zwei Teile', 'Über mehrere Zeilen', 'Tab\tund "Zitat" \\ A A ä', 'Präfix',
            'roh "ohne" \\n Escape', 'Nach dem Zeichen'])

    def test_reports_missing_texts_and_fails(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, 'src', 'ui'))
            os.makedirs(os.path.join(root, 'src', 'app'))
            with open(os.path.join(root, 'src', 'ui', 'embed_translations.py'), 'wb') as f:
                with open(GENERATOR, 'rb') as g:
                    f.write(g.read())
            with open(os.path.join(root, 'src', 'ui', 'translations.tsv'), 'w', encoding='utf-8') as f:
                f.write('Bekannt\tKnown\n')
            with open(os.path.join(root, 'src', 'app', 'A.cpp'), 'w', encoding='utf-8') as f:
                f.write('void a() {\n  tr("Bekannt");\n  tr("Unbekannt");\n}\n')
            result = subprocess.run(['/usr/bin/python3', SCANNER, root], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn("src/app/A.cpp:3: no English entry for tr('Unbekannt')", result.stdout)
            self.assertNotIn('Bekannt\'', result.stdout)
            self.assertFalse(os.path.exists(os.path.join(root, 'src', 'ui', '__pycache__')))


if __name__ == '__main__':
    unittest.main(verbosity=2)
