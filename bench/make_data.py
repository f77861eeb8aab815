#!/usr/bin/env python3
"""Write the benchmark's text: the same lines in Shift-JIS with CR LF line
ends and in UTF-8 with LF line ends.

    make_data.py OUT_SJIS OUT_UTF8 [LINES]

The text is the same on every machine: it comes from a fixed xorshift
generator, not from Python's random module. Each line holds 40 to 78 bytes
of Shift-JIS: kanji, hiragana, katakana, half-width katakana and ASCII in
runs. The ASCII has no capital letters, so the marker word MARKER appears
once, in the last line.
"""
import sys

MARKER = "MARKER"


class xorshift:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n


def pair(lead, trail):
    return bytes([lead, trail])


def kanji(rng):
    # Leads 0x89-0x97 are JIS level 1 kanji, every trail defined.
    lead = 0x89 + rng.below(0x97 - 0x89 + 1)
    trail = 0x40 + rng.below(0xFC - 0x40)
    if trail >= 0x7F:
        trail += 1
    return pair(lead, trail)


def hiragana(rng):
    return pair(0x82, 0x9F + rng.below(0xF1 - 0x9F + 1))


def katakana(rng):
    trail = 0x40 + rng.below(0x96 - 0x40)
    if trail >= 0x7F:
        trail += 1
    return pair(0x83, trail)


def half_katakana(rng):
    return bytes([0xA6 + rng.below(0xDF - 0xA6 + 1)])


ASCII = b"abcdefghijklmnopqrstuvwxyz0123456789 ,.-()"


def ascii_char(rng):
    return bytes([ASCII[rng.below(len(ASCII))]])


KINDS = [kanji, kanji, kanji, hiragana, hiragana, katakana, half_katakana, ascii_char, ascii_char]


def make_line(rng, last):
    target = 40 + rng.below(78 - 40 + 1)
    line = b""
    if last:
        line = (" " + MARKER + " ").encode("ascii")
    while len(line) < target:
        kind = KINDS[rng.below(len(KINDS))]
        for _ in range(1 + rng.below(6)):
            piece = kind(rng)
            if len(line) + len(piece) > target:
                break
            line += piece
        if len(line) == target - 1 and target - 1 >= 40:
            break  # a double-byte character would not fit
    while len(line) < 40:
        line += ascii_char(rng)
    return line


def main():
    sjis_path, utf8_path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 32767
    rng = xorshift(20261220)
    lines = [make_line(rng, i == count - 1) for i in range(count)]
    with open(sjis_path, "wb") as out:
        out.write(b"".join(line + b"\r\n" for line in lines))
    with open(utf8_path, "wb") as out:
        out.write(b"".join(line.decode("cp932").encode("utf-8") + b"\n" for line in lines))


if __name__ == "__main__":
    main()
