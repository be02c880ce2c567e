#!/usr/bin/python3
"""Writes the embedded asset table: every file under the assets folder, sorted by name in byte order.

Usage: embed_assets.py ASSETS_DIR OUTPUT_CPP [NAME=FILE ...]
Each NAME=FILE adds a file from outside the assets folder (for example a system font) under NAME.
The data is pulled in with the assembler's .incbin, so the table compiles fast however large the
fonts and pictures are; lengths are the exact file sizes.
"""
import os
import sys


def collect(root):
    assets = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in files:
            if name.startswith('.'):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            assets.append((rel.encode('utf-8'), os.path.abspath(path)))
    assets.sort(key=lambda a: a[0])
    return assets


def c_string(raw):
    out = []
    for b in raw:
        ch = chr(b)
        if ch in '"\\' or b < 0x20 or b >= 0x7f:
            out.append('\\%03o' % b)
        else:
            out.append(ch)
    return '"' + ''.join(out) + '"'


def main():
    root, output = sys.argv[1], sys.argv[2]
    assets = collect(root) if os.path.isdir(root) else []
    for extra in sys.argv[3:]:
        name, sep, path = extra.partition('=')
        if not sep or not name or not os.path.isfile(path):
            sys.exit('extra asset must be NAME=FILE with an existing file: ' + extra)
        if any(a[0] == name.encode('utf-8') for a in assets):
            sys.exit('asset name given twice: ' + name)
        assets.append((name.encode('utf-8'), os.path.abspath(path)))
    assets.sort(key=lambda a: a[0])
    lines = ['// Generated at build time from the assets folder; never edit, never commit.',
             '#include "render/Assets.h"', '']
    for index, (_, path) in enumerate(assets):
        if any(c in path for c in '"\\\n'):
            sys.exit('asset path with a quote, backslash or line break: ' + path)
    if assets:
        lines.append('asm(".pushsection .rodata\\n"')
        for index, (_, path) in enumerate(assets):
            lines.append('    ".balign 16\\n"')
            lines.append('    ".globl pulsoria_asset_%d\\n"' % index)
            lines.append('    ".hidden pulsoria_asset_%d\\n"' % index)
            lines.append('    "pulsoria_asset_%d:\\n"' % index)
            lines.append('    ".incbin \\"%s\\"\\n"' % path)
            lines.append('    ".byte 0\\n"')  # a terminator, so text assets can be read as C strings
        lines.append('    ".popsection\\n");')
        lines.append('')
        lines.append('extern "C" {')
        for index in range(len(assets)):
            lines.append('extern const unsigned char pulsoria_asset_%d[];' % index)
        lines.append('}')
        lines.append('')
        lines.append('namespace {')
        lines.append('const EmbeddedAsset kAssets[] = {')
        for index, (name, path) in enumerate(assets):
            size = os.path.getsize(path)
            lines.append('    {std::string_view(%s, %d), std::span<const uint8_t>(pulsoria_asset_%d, %d)},'
                         % (c_string(name), len(name), index, size))
        lines.append('};')
        lines.append('}  // namespace')
        lines.append('')
        lines.append('std::span<const EmbeddedAsset> embeddedAssets() { return kAssets; }')
    else:
        lines.append('std::span<const EmbeddedAsset> embeddedAssets() { return {}; }')
    text = '\n'.join(lines) + '\n'
    # Rewritten on every run so a changed asset recompiles the table even when the names stay.
    tmp = output + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, output)


if __name__ == '__main__':
    main()
