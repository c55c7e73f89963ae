#!/usr/bin/env python3
"""Runs every console session shown in README.md and in the manual pages
and compares what the programs print with what is shown.

A session is an example block whose first line is "$ basetext ..." or
"$ paratext ..."; the rest of the block is the console output, every line
of it. Each session runs in a fresh folder of sample tables (with a copy of
them in DATA/ for examples that name a directory), under the program's
plain name, so that the usage line reads as shown.

    python3 tools/check_examples.py [BUILD_DIR]
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SESSION = re.compile(r"^\$ (basetext|paratext)(?: (.*))?$")


def readme_blocks(path):
    blocks, block = [], None
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.startswith("```"):
                if block is None:
                    block = []
                else:
                    blocks.append(block)
                    block = None
            elif block is not None:
                block.append(line)
    return blocks


# The few escapes the pages use inside their examples.
ROFF = [("\\e", "\\"), ("\\-", "-"), ("\\(aq", "'"), ("\\(ga", "`"), ("\\(ti", "~")]


def page_blocks(path):
    blocks, block = [], None
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line == ".EX":
                block = []
            elif line == ".EE":
                blocks.append(block)
                block = None
            elif block is not None:
                for escape, text in ROFF:
                    line = line.replace(escape, text)
                block.append(line)
    return blocks


def run_session(build, program, args, expected, where):
    with tempfile.TemporaryDirectory() as work:
        for folder in (work, os.path.join(work, "DATA")):
            os.makedirs(folder, exist_ok=True)
            subprocess.run([os.path.join(build, "tools", "mksamples"), folder],
                           check=True, stdout=subprocess.DEVNULL)
        binary = os.path.join(build, program, program)
        got = subprocess.run([program] + args, executable=binary, cwd=work,
                             stdout=subprocess.PIPE).stdout.decode("latin-1")
    if got != expected:
        print(f"{where}: $ {program} {' '.join(args)}\n"
              f"--- shown\n{expected}--- printed\n{got}---", file=sys.stderr)
        return False
    return True


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    sources = [("README.md", readme_blocks)]
    sources += [(os.path.join("docs", p), page_blocks)
                for p in sorted(os.listdir(os.path.join(ROOT, "docs"))) if p.endswith(".1")]
    ok, checked = True, 0
    for name, reader in sources:
        for block in reader(os.path.join(ROOT, name)):
            m = SESSION.match(block[0]) if block else None
            if not m:
                continue
            expected = "".join(line + "\n" for line in block[1:])
            ok = run_session(build, m.group(1), shlex.split(m.group(2) or ""), expected, name) and ok
            checked += 1
    if checked == 0:
        print("no console sessions found", file=sys.stderr)
        return 1
    print(f"{checked} console sessions print what they show")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
