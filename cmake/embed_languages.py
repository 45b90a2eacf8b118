#!/usr/bin/env python3
"""Writes the shipped language files into vrn-pkg as a table of names and texts.

usage: embed_languages.py OUTPUT.inc FILE.lang..."""
import os
import sys


def main():
    out, files = sys.argv[1], sys.argv[2:]
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out + ".tmp", "w", encoding="utf-8") as o:
        o.write("// Generated at build time by cmake/embed_languages.py from packaging/languages/.\n")
        for path in sorted(files):
            name = os.path.splitext(os.path.basename(path))[0]
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if ")lang\"" in text:
                sys.exit("%s: holds the literal's end" % path)
            o.write('{"%s", R"lang(%s)lang"},\n' % (name, text))
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
