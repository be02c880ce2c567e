#!/usr/bin/python3
"""Turns the German–English text table (translations.tsv) into the C++ source of translationTable().

Usage: embed_translations.py TRANSLATIONS_TSV OUTPUT_CPP
Each line is "German<TAB>English" in UTF-8, with \\t, \\n and \\\\ as the only escapes. The table must be
sorted by the German text in byte order (as std::string_view compares), with no German text twice and
no empty side; anything else stops the build with the file name and line number.
"""
import os
import sys


class TableError(Exception):
    pass


ESCAPES = {'t': '\t', 'n': '\n', '\\': '\\'}


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == '\\':
            if i + 1 >= len(text) or text[i + 1] not in ESCAPES:
                raise TableError(f'{where}: unknown escape (only \\t, \\n and \\\\ are allowed)')
            out.append(ESCAPES[text[i + 1]])
            i += 2
        else:
            out.append(ch)
            i += 1
    return ''.join(out)


def parse_table(raw, name):
    """Returns the (german, english) pairs of the file, checked; raises TableError on the first fault."""
    try:
        text = raw.decode('utf-8')
    except UnicodeDecodeError as error:
        raise TableError(f'{name}: not valid UTF-8 ({error})')
    if text and not text.endswith('\n'):
        raise TableError(f'{name}: the last line has no line feed')
    pairs = []
    previous = None
    first_line = {}
    for number, line in enumerate(text.split('\n')[:-1], 1):
        where = f'{name}:{number}'
        if '\r' in line:
            raise TableError(f'{where}: carriage return in the line (the file must use LF line ends)')
        fields = line.split('\t')
        if len(fields) != 2:
            raise TableError(f'{where}: expected "German<TAB>English", found {len(fields)} field(s)')
        german, english = (unescape(field, where) for field in fields)
        if not german.strip():
            raise TableError(f'{where}: empty German text')
        if not english.strip():
            raise TableError(f'{where}: empty English text for "{german}"')
        key = german.encode('utf-8')
        if key in first_line:
            raise TableError(f'{where}: duplicate German text "{german}" (first on line {first_line[key]})')
        if previous is not None and key < previous:
            raise TableError(f'{where}: not sorted: "{german}" must come before the line above it')
        first_line[key] = number
        previous = key
        pairs.append((german, english))
    return pairs


def c_string(text):
    """A C++ string literal with the exact UTF-8 bytes; octal escapes never swallow a following digit."""
    out = ['"']
    for b in text.encode('utf-8'):
        if b in (0x22, 0x5c):
            out.append('\\' + chr(b))
        elif 0x20 <= b < 0x7f and b != 0x3f:  # '?' escaped so no trigraph-like sequence appears
            out.append(chr(b))
        else:
            out.append(f'\\{b:03o}')
    out.append('"')
    return ''.join(out)


def render(pairs):
    lines = [
        '// Generated from src/ui/translations.tsv by embed_translations.py; do not edit.',
        '#include <algorithm>',
        '#include <iterator>',
        '',
        '#include "ui/TranslationTable.h"',
        '',
        'namespace {',
        f'constexpr TextPair kPairs[{max(len(pairs), 1)}] = {{',
    ]
    for german, english in pairs:
        lines.append(f'    {{{c_string(german)}, {c_string(english)}}},')
    lines += [
        '};',
        'constexpr bool strictlySorted() {',
        '    return std::adjacent_find(std::begin(kPairs), std::end(kPairs), [](const TextPair& a, const TextPair& b) {',
        '               return !(a.german < b.german);',
        '           }) == std::end(kPairs);',
        '}',
        'static_assert(strictlySorted(), "translation table must be sorted by the German text without duplicates");',
        '}  // namespace',
        '',
        f'std::span<const TextPair> translationTable() {{ return {{kPairs, {len(pairs)}}}; }}',
        '',
    ]
    return '\n'.join(lines)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, output = argv[1], argv[2]
    try:
        with open(source, 'rb') as f:
            pairs = parse_table(f.read(), source)
    except (OSError, TableError) as error:
        print(f'error: translation table refused: {error}', file=sys.stderr)
        return 1
    temporary = output + '.tmp'
    with open(temporary, 'w', encoding='ascii') as f:
        f.write(render(pairs))
    os.replace(temporary, output)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
