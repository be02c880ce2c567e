#!/usr/bin/python3
"""Checks that every German string literal passed to tr("...") under src/ has an entry in the table.

Usage: check_tr_literals.py SOURCE_DIR
Scans src/**/*.cpp and src/**/*.h with a small C++ lexer (comments, character literals, raw strings,
adjacent literal concatenation and escape sequences are handled), collects the calls whose whole
argument is string literals, and lists every text missing from src/ui/translations.tsv.
Calls with a computed argument (tr(name)) are not checked here.
"""
import os
import re
import sys

SIMPLE_ESCAPES = {'n': 10, 't': 9, 'r': 13, '0': 0, 'a': 7, 'b': 8, 'f': 12, 'v': 11,
                  '\\': 92, '"': 34, "'": 39, '?': 63}
IDENTIFIER = re.compile(r'[A-Za-z_][A-Za-z_0-9]*')
LITERAL_PREFIX = re.compile(r'(u8|u|U|L)?(R)?"')


class LexError(Exception):
    pass


def decode_escapes(body, where):
    """The bytes of an ordinary (non-raw) literal body, as the compiler stores them in UTF-8."""
    out = bytearray()
    i = 0
    while i < len(body):
        ch = body[i]
        if ch != '\\':
            out += ch.encode('utf-8')
            i += 1
            continue
        nxt = body[i + 1]
        if nxt in 'uU':
            width = 4 if nxt == 'u' else 8
            out += chr(int(body[i + 2:i + 2 + width], 16)).encode('utf-8')
            i += 2 + width
        elif nxt == 'x':
            m = re.match(r'[0-9A-Fa-f]+', body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif nxt in '01234567':
            m = re.match(r'[0-7]{1,3}', body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        elif nxt in SIMPLE_ESCAPES:
            out.append(SIMPLE_ESCAPES[nxt])
            i += 2
        else:
            raise LexError(f'{where}: unknown escape \\{nxt}')
    return bytes(out)


def tokens(text, where):
    """Yields (kind, value, line): kind is 'id', 'str' (bytes), or 'punct'. Comments are skipped."""
    i, line, n = 0, 1, len(text)
    while i < n:
        ch = text[i]
        if ch == '\n':
            line += 1
            i += 1
        elif ch.isspace():
            i += 1
        elif text.startswith('//', i):
            end = text.find('\n', i)
            i = n if end < 0 else end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            if end < 0:
                raise LexError(f'{where}:{line}: unterminated comment')
            line += text.count('\n', i, end)
            i = end + 2
        else:
            m = LITERAL_PREFIX.match(text, i)
            if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
                start_line = line
                if m.group(2):  # raw string R"delim( ... )delim"
                    open_paren = text.find('(', m.end())
                    delim = text[m.end():open_paren]
                    close = text.find(')' + delim + '"', open_paren)
                    if open_paren < 0 or close < 0:
                        raise LexError(f'{where}:{line}: unterminated raw string')
                    value = text[open_paren + 1:close].encode('utf-8')
                    end = close + len(delim) + 2
                else:
                    j = m.end()
                    while j < n and text[j] != '"':
                        if text[j] == '\\':
                            j += 1
                        elif text[j] == '\n':
                            raise LexError(f'{where}:{line}: line break inside a string literal')
                        j += 1
                    if j >= n:
                        raise LexError(f'{where}:{line}: unterminated string literal')
                    value = decode_escapes(text[m.end():j], f'{where}:{line}')
                    end = j + 1
                line += text.count('\n', i, end)
                i = end
                yield 'str', value, start_line
                continue
            if ch == "'":
                j = i + 1
                while j < n and text[j] != "'":
                    j += 2 if text[j] == '\\' else 1
                i = j + 1
                yield 'punct', 'char', line
                continue
            m = IDENTIFIER.match(text, i)
            if m:
                # A digit separator like 1'000 is not a character literal: numbers are read whole.
                i = m.end()
                yield 'id', m.group(0), line
                continue
            if ch.isdigit():
                m = re.match(r"[0-9][0-9A-Za-z_.']*", text[i:])
                i += len(m.group(0))
                yield 'punct', 'number', line
                continue
            i += 1
            yield 'punct', ch, line


def tr_literals(text, where):
    """(line, german text) of every tr("...") call whose argument is only string literals."""
    found = []
    toks = list(tokens(text, where))
    for k, (kind, value, line) in enumerate(toks):
        if kind != 'id' or value != 'tr':
            continue
        if k > 0 and toks[k - 1][0] == 'punct' and toks[k - 1][1] in ('.',):
            continue  # a member named tr of some other object
        if k + 1 >= len(toks) or toks[k + 1][1] != '(':
            continue
        j = k + 2
        parts = []
        while j < len(toks) and toks[j][0] == 'str':
            parts.append(toks[j][1])
            j += 1
        if parts and j < len(toks) and toks[j][1] == ')':
            found.append((line, b''.join(parts).decode('utf-8')))
    return found


def scan(source_dir):
    results = []
    src = os.path.join(source_dir, 'src')
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, source_dir)
            with open(path, encoding='utf-8') as f:
                text = f.read()
            for line, german in tr_literals(text, rel):
                results.append((rel, line, german))
    return results


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    source_dir = argv[1]
    sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
    sys.path.insert(0, os.path.join(source_dir, 'src', 'ui'))
    from embed_translations import TableError, parse_table  # the build's own parser and checks

    table_path = os.path.join(source_dir, 'src', 'ui', 'translations.tsv')
    try:
        with open(table_path, 'rb') as f:
            table = dict(parse_table(f.read(), table_path))
        calls = scan(source_dir)
    except (OSError, TableError, LexError, UnicodeDecodeError) as error:
        print(f'error: {error}', file=sys.stderr)
        return 1
    missing = [(rel, line, german) for rel, line, german in calls if german not in table]
    for rel, line, german in missing:
        print(f'{rel}:{line}: no English entry for tr({german!r})')
    print(f'{len(calls)} tr() literal(s) checked, {len(missing)} missing from {table_path}')
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
