#!/usr/bin/python3
"""Fills the manual page template with the options of the program's usage text.

Usage: make_manpage.py TEMPLATE USAGE_FILE OUTPUT
The usage text (what `pulsoria --help` prints) has a title line, then per option two spaces, the
option with its value word in a 21-character column and the description; continuation lines are
indented to the description's column.
"""
import sys

DESCRIPTION_COLUMN = 23


def roff_text(text):
    text = text.replace('\\', '\\e').replace('-', '\\-')
    return '\\&' + text if text[:1] in ('.', "'") else text


def options_section(usage):
    out = []
    for line in usage.splitlines()[1:]:
        if not line.strip():
            continue
        head, description = line[:DESCRIPTION_COLUMN].strip(), line[DESCRIPTION_COLUMN:].strip()
        if head:
            option, _, value = head.partition(' ')
            out.append('.TP')
            out.append('.B ' + roff_text(option) if not value else '.BI "%s " %s' % (roff_text(option), roff_text(value)))
            out.append(roff_text(description))
        elif out:
            out.append(roff_text(description))
    if not out:
        sys.exit('usage text without options')
    return '\n'.join(out)


def main():
    template, usage_file, output = sys.argv[1:4]
    with open(usage_file, encoding='utf-8') as f:
        usage = f.read()
    with open(template, encoding='utf-8') as f:
        page = f.read()
    with open(output, 'w', encoding='utf-8') as f:
        f.write(page.replace('%OPTIONS%', options_section(usage)))


if __name__ == '__main__':
    main()
