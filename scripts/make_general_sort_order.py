#!/usr/bin/env python3
"""Writes the character codes of one edition of the "General" text sort order as packed
runs of characters: jet/general_sort_order_table.cpp for Access 2000-2007 (sort order
1033 version 0, the one Jet 4 files name), jet/general_sort_order_table_2010.cpp for
Access 2010 and later (1033 version 1, which ACE files made since Access 2010 name).

Facts: the per-character code lists that the Jackcess project (Apache-2.0) recorded from
index entries Access wrote for every character of the Basic Multilingual Plane,
index_codes_genleg.txt / index_codes_gen.txt (U+0000-U+00FF) and
index_codes_ext_genleg.txt / index_codes_ext_gen.txt (U+0100-U+FFFF, without the
surrogates), one line per character:
    S<inline>                    simple: inline code bytes
    I<inline>,<extra>            international: inline bytes, accent bytes after the text
    U<codes>                     unprintable: left out of the text, listed at the end
    P<modifier>                  combining mark: added to the accent byte before it
    Z<inline>,<extra>,<1 or ''>  kana: inline bytes, optional accent bytes, a 2-bit flag
    X                            ignored
Codes are hex; an odd count of digits lost a leading zero.

A run is a stretch of characters of one kind, accent bytes and flag whose inline codes
(of two bytes or more) step by one: the last two bytes run 02..FF before the one above
them steps. The runs are written as a string of numbers (jet/general_sort_order_runs.h
reads it back); each number is little-endian digits of 5 bits, a digit with 32 added
when more follow, each digit one character of DIGITS. Per run:
    head      1 + 2 * (first - previous first - 1) + (1 when the shape follows, else 0)
    shape     kind | inline length << 3 | accent length << 7 | flag << 9,
              then each accent byte (only when the shape differs from the run before)
    code      (inline length > 0) the inline code less the code the run before gives
              this character, as 2 * n for n >= 0 and 2 * -n - 1 below
The first run starts at U+0000 with a shape. A head of 0 is a repeat mark, followed by
G and T: the numbers of the next G runs stand for G runs T times over (the private use
area of the 2010 edition repeats four runs per code).

Usage: make_general_sort_order.py DIR_WITH_THE_LISTS 2000 > jet/general_sort_order_table.cpp
       make_general_sort_order.py DIR_WITH_THE_LISTS 2010 > jet/general_sort_order_table_2010.cpp
"""
import sys
from pathlib import Path

KINDS = ['Simple', 'International', 'Unprintable', 'Modifier', 'Kana', 'Ignored', 'HighSurrogate', 'LowSurrogate']
KIND = {'S': 'Simple', 'I': 'International', 'U': 'Unprintable', 'P': 'Modifier',
        'Z': 'Kana', 'X': 'Ignored', 'G': 'Simple'}
DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/'
LINE = 100  # characters of the string per source line
MAX_GROUP = 8  # runs a repeat mark repeats at the most


def hexbytes(text):
    if len(text) % 2:
        text = '0' + text
    return bytes.fromhex(text)


def parse(line):
    kind, fields = line[0], (line[1:].split(',') if len(line) > 1 else [])
    inline, extra, flag = b'', b'', 0
    if kind in 'SG':
        inline = hexbytes(fields[0])
    elif kind == 'I':
        inline, extra = hexbytes(fields[0]), hexbytes(fields[1])
    elif kind == 'U':
        extra = hexbytes(fields[0])
    elif kind == 'P':
        flag = hexbytes(fields[0])[0]
    elif kind == 'Z':
        inline, extra = hexbytes(fields[0]), hexbytes(fields[1]) if fields[1] else b''
        flag = 2 if fields[2] == '1' else 3
    elif kind != 'X':
        raise SystemExit(f'unknown code line {line!r}')
    if len(inline) > 8 or len(extra) > 3:
        raise SystemExit(f'code line {line!r} is longer than the table holds')
    return KIND[kind], inline, extra, flag


def stepped(code, steps):
    """The code `steps` characters after `code` in a run: the last two bytes run 02..FF
    (the lower one from 02 to FF, then the upper one steps); the bytes above stay."""
    low = code & 0xFFFF
    n = (low >> 8) * 254 + (low & 0xFF) - 2 + steps
    return (code & ~0xFFFF) | (n // 254) << 8 | (n % 254 + 2)


def continues(prev, code, inline_length):
    """Whether `code` is the one after `prev` in a run of codes of this length."""
    return (inline_length >= 2 and (code & 0xFF) >= 2 and (prev & 0xFF) >= 2 and (prev & 0xFFFF) < 0xFFFF
            and stepped(prev, 1) == code)


def continued(code, length, new_length, steps):
    """The code a run (`code` of `length` bytes) gives the character `steps` after its
    first, which a new run's inline code is told apart from."""
    if length != new_length:
        return 0
    return stepped(code, steps) if length >= 2 and (code & 0xFF) >= 2 else code


def number(value):
    if value >= 1 << 64:
        raise SystemExit(f'a number of the packed runs is beyond 64 bits: {value:#x}')
    digits = ''
    while value >= 32:
        digits += DIGITS[32 | value & 31]
        value >>= 5
    return digits + DIGITS[value]


# Per edition: the code lists, the names of the generated table, the words for its header.
EDITIONS = {
    '2000': ('genleg', '', 'Jet 4 "General" sort order (Access 2000-2007, 1033 version 0)'),
    '2010': ('gen', '2010', '"General" sort order of Access 2010 and later (1033 version 1)'),
}


def codes_of(folder, lists):
    lines = (folder / f'index_codes_{lists}.txt').read_text('ascii').split('\n')[:256]
    lines += (folder / f'index_codes_ext_{lists}.txt').read_text('ascii').split('\n')[:0xFFFF - 0xFF - 0x800]
    codes = []
    it = iter(lines)
    for c in range(0x10000):
        if 0xD800 <= c <= 0xDFFF:
            codes.append(('HighSurrogate' if c < 0xDC00 else 'LowSurrogate', b'', b'', 0))
        else:
            codes.append(parse(next(it)))
    return codes


def runs_of(codes):
    """[first, kind, inline length, inline code, extra, flag] per run."""
    runs = []
    for c, (kind, inline, extra, flag) in enumerate(codes):
        code = int.from_bytes(inline, 'big')
        if runs:
            _, pkind, plength, pcode, pextra, pflag = runs[-1]
            last = stepped(pcode, c - 1 - runs[-1][0]) if plength >= 2 else pcode
            if (pkind, plength, pextra, pflag) == (kind, len(inline), extra, flag) and (
                    kind in ('Ignored', 'HighSurrogate', 'LowSurrogate') or continues(last, code, len(inline))):
                continue
        runs.append([c, kind, len(inline), code, extra, flag])
    return runs


def pack(runs):
    """The packed form of the runs: each run's numbers, a stretch repeating the numbers of
    a few runs written once after a repeat mark."""
    each = []
    prev_first, prev_shape, prev_code, prev_length = -1, None, 0, 0
    for first, kind, length, code, extra, flag in runs:
        shape = (KINDS.index(kind) | length << 3 | len(extra) << 7 | flag << 9, extra)
        new_shape = shape != prev_shape
        text = number(1 + 2 * (first - prev_first - 1) + new_shape)
        if new_shape:
            text += number(shape[0]) + ''.join(number(b) for b in extra)
        if length:
            delta = code - continued(prev_code, prev_length, length, first - prev_first)
            text += number(2 * delta if delta >= 0 else -2 * delta - 1)
        each.append(text)
        prev_first, prev_shape = first, shape
        prev_code, prev_length = code, length
    out, at = [], 0
    while at < len(each):
        best = (0, 1, 1)  # characters saved, runs in the group, times
        for group in range(1, MAX_GROUP + 1):
            times = 1
            while each[at + times * group:at + (times + 1) * group] == each[at:at + group] and \
                    at + (times + 1) * group <= len(each):
                times += 1
            mark = number(0) + number(group) + number(times)
            saved = (times - 1) * len(''.join(each[at:at + group])) - len(mark)
            if times > 1 and saved > best[0]:
                best = (saved, group, times)
        _, group, times = best
        if times > 1:
            out.append(number(0) + number(group) + number(times))
        out.extend(each[at:at + group])
        at += group * times
    return ''.join(out)


def unpack(text, count):
    """The runs back from their packed form, as the engine reads it (a check of pack)."""
    pos = 0

    def read():
        nonlocal pos
        value, shift = 0, 0
        while True:
            d = DIGITS.index(text[pos])
            pos += 1
            value |= (d & 31) << shift
            shift += 5
            if d < 32:
                return value

    runs = []
    state = {'first': -1, 'shape': 0, 'extra': b'', 'code': 0, 'length': 0}

    def run(head):
        first = state['first'] + 1 + (head - 1) // 2
        if (head - 1) % 2:
            state['shape'] = read()
            state['extra'] = bytes(read() for _ in range(state['shape'] >> 7 & 3))
        shape = state['shape']
        kind, length, flag = KINDS[shape & 7], shape >> 3 & 15, shape >> 9
        code = 0
        if length:
            z = read()
            code = continued(state['code'], state['length'], length, first - state['first']) + \
                (z // 2 if z % 2 == 0 else -(z + 1) // 2)
        runs.append([first, kind, length, code, state['extra'], flag])
        state.update(first=first, code=code, length=length)

    while len(runs) < count:
        head = read()
        if head:
            run(head)
            continue
        group, times = read(), read()
        start = pos
        for _ in range(times):
            pos = start
            for _ in range(group):
                run(read())
    if pos != len(text) or len(runs) != count:
        raise SystemExit('packed runs do not read back')
    return runs


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in EDITIONS:
        raise SystemExit(__doc__)
    lists, suffix, title = EDITIONS[sys.argv[2]]
    codes = codes_of(Path(sys.argv[1]), lists)
    runs = runs_of(codes)
    packed = pack(runs)
    if unpack(packed, len(runs)) != runs:
        raise SystemExit('packed runs do not read back')

    out = sys.stdout
    out.write('// Generated by scripts/make_general_sort_order.py; do not edit.\n'
              f'// Character codes of the {title},\n'
              '// from the code lists the Jackcess project (Apache-2.0) recorded out of index entries\n'
              '// Access wrote for every character of the Basic Multilingual Plane\n'
              f'// (index_codes_{lists}.txt, index_codes_ext_{lists}.txt), as packed runs\n'
              '// (jet/general_sort_order_runs.h).\n'
              '#include "jet/general_sort_order_runs.h"\n\n'
              'namespace jet::general_sort_order {\n\n'
              f'extern constinit const PackedRuns kPackedRuns{suffix} = {{{len(runs)}, {len(packed)},\n')
    for at in range(0, len(packed), LINE):
        out.write(f'    "{packed[at:at + LINE]}"' + ('};\n' if at + LINE >= len(packed) else '\n'))
    out.write('\n}  // namespace jet::general_sort_order\n')


if __name__ == '__main__':
    main()
