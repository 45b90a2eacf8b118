#!/usr/bin/env python3
"""Writes the viewer's Unicode tables from the Unicode data files: cell widths and
simple case folding, as sorted arrays a binary search reads.

usage: unicode_tables.py UNICODE_DIR OUTPUT.inc"""
import os
import sys


def ranges_of(points):
    out = []
    for p in sorted(points):
        if out and out[-1][1] + 1 == p:
            out[-1][1] = p
        else:
            out.append([p, p])
    return out


def main():
    src, dst = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    wide, zero = set(), set()
    with open(os.path.join(src, "EastAsianWidth.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            cps, prop = [x.strip() for x in line.split(";")]
            if prop not in ("W", "F"):
                continue
            lo, _, hi = cps.partition("..")
            wide.update(range(int(lo, 16), int(hi or lo, 16) + 1))
    first = None
    with open(os.path.join(src, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            cp, name, cat = int(fields[0], 16), fields[1], fields[2]
            if name.endswith(", First>"):
                first = cp
                continue
            span = range(first, cp + 1) if name.endswith(", Last>") else range(cp, cp + 1)
            first = None
            # Marks join the character before them; format characters (zero-width
            # spaces and joiners, the bidi controls, the byte order mark) take no cell.
            if cat in ("Mn", "Me", "Cf"):
                zero.update(span)
    # Hangul vowels and finals that follow a leading consonant share its cells.
    zero.update(range(0x1160, 0x1200))
    zero.update(range(0xD7B0, 0xD800))
    wide -= zero
    folds = []
    with open(os.path.join(src, "CaseFolding.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            code, status, mapping = [x.strip() for x in line.split(";")[:3]]
            if status in ("C", "S"):
                folds.append((int(code, 16), int(mapping, 16)))
    folds.sort()
    with open(dst + ".tmp", "w", encoding="ascii") as out:
        out.write("// Generated at build time by cmake/unicode_tables.py from %s.\n" % src)
        out.write("// Characters of two cells (East Asian Wide and Fullwidth).\n")
        out.write("const UnicodeRange kWideRanges[] = {\n")
        for lo, hi in ranges_of(wide):
            out.write("    {0x%X, 0x%X},\n" % (lo, hi))
        out.write("};\n// Characters of no cell (marks, format characters, Hangul vowels and finals).\n")
        out.write("const UnicodeRange kZeroWidthRanges[] = {\n")
        for lo, hi in ranges_of(zero):
            out.write("    {0x%X, 0x%X},\n" % (lo, hi))
        out.write("};\n// The widths of the BMP, four characters a byte (two bits each, lowest first), so\n")
        out.write("// that a page of text needs no search.\n")
        out.write("const uint8_t kBmpWidths[16384] = {\n")
        packed = []
        for base in range(0, 0x10000, 4):
            byte = 0
            for k in range(4):
                cp = base + k
                w = 0 if cp in zero else (2 if cp in wide else 1)
                if cp == 0xAD:
                    w = 0
                byte |= w << (2 * k)
            packed.append(byte)
        for i in range(0, len(packed), 32):
            out.write("    " + ", ".join(str(b) for b in packed[i:i + 32]) + ",\n")
        out.write("};\n// Simple case folding (statuses C and S).\n")
        out.write("const UnicodeFold kCaseFolds[] = {\n")
        for a, b in folds:
            out.write("    {0x%X, 0x%X},\n" % (a, b))
        out.write("};\n")
    os.replace(dst + ".tmp", dst)


if __name__ == "__main__":
    main()
