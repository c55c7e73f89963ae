#!/usr/bin/env python3
"""Runs every console session shown in README.md and in the manual pages
and compares what the programs print with what is shown.

A session is an example block whose first line is "$ basetext ...",
"$ paratext ..." or "$ tablecat ..."; the rest of the block is the console output, every line
of it. Each session runs in a fresh folder of sample tables (with a copy of
them in DATA/ for examples that name a directory), under the program's
plain name, so that the usage line reads as shown.

An example block that follows a paragraph naming an output file of the
sample tables (CUSTOMER.TXT, ACCOUNTS.TXT, ORDERS.TXT) shows lines of that
file: each must be there, in the order shown, and all of them when the
paragraph says the file is shown whole.

    python3 tools/check_examples.py [BUILD_DIR]

A tree cross-built for another processor runs its programs through the
emulator it was configured with (CMAKE_CROSSCOMPILING_EMULATOR, qemu-user,
whose -0 gives the program its plain name).
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SESSION = re.compile(r"^\$ (basetext|paratext|tablecat)(?: (.*))?$")


class Paragraphs:
    """The text of the paragraph that ends last before an example block."""

    def __init__(self):
        self.current, self.last = [], []

    def add(self, line):
        self.current.append(line)

    def end(self):
        if self.current:
            self.last, self.current = self.current, []

    def before_block(self):
        self.end()
        text, self.last = " ".join(self.last), []
        return text


def readme_blocks(path):
    blocks, block, paragraphs = [], None, Paragraphs()
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.startswith("```"):
                if block is None:
                    block, context = [], paragraphs.before_block()
                else:
                    blocks.append((context, block))
                    block = None
            elif block is not None:
                block.append(line)
            elif line:
                paragraphs.add(line)
            else:
                paragraphs.end()
    return blocks


# The few escapes the pages use inside their examples.
ROFF = [("\\e", "\\"), ("\\-", "-"), ("\\(aq", "'"), ("\\(ga", "`"), ("\\(ti", "~")]


def page_blocks(path):
    blocks, block, paragraphs = [], None, Paragraphs()
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            for escape, text in ROFF:
                line = line.replace(escape, text)
            if line == ".EX":
                block, context = [], paragraphs.before_block()
            elif line == ".EE":
                blocks.append((context, block))
                block = None
            elif block is not None:
                block.append(line)
            elif line in (".PP", ".P", ".LP", ".TP", ".IP") or line.startswith((".SH", ".IP ")):
                paragraphs.end()
            elif not line.startswith("."):
                paragraphs.add(line)
    return blocks


def emulator(build):
    """The words that start one of the build's programs: none natively."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                if name.split(":")[0] == "CMAKE_CROSSCOMPILING_EMULATOR":
                    return [w for w in value.split(";") if w]
    except FileNotFoundError:
        pass
    return []


def samples(build, work):
    for folder in (work, os.path.join(work, "DATA")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(emulator(build) + [os.path.join(build, "tools", "mksamples"), folder],
                       check=True, stdout=subprocess.DEVNULL)


def run(build, program, args, work):
    binary = os.path.join(build, program, program)
    words = emulator(build)
    if words:
        command = words + ["-0", program, binary] + args
    else:
        command = [program] + args
    return subprocess.run(command, executable=None if words else binary, cwd=work,
                          stdout=subprocess.PIPE).stdout.decode("latin-1")


# The output files of the sample tables and the runs that write them.
OUTPUTS = {"CUSTOMER.TXT": ("basetext", "CUSTOMER"),
           "ACCOUNTS.TXT": ("paratext", "ACCOUNTS"),
           "ORDERS.TXT": ("paratext", "ORDERS")}


def exported_lines(build, work):
    samples(build, work)
    lines = {}
    for output, (program, table) in OUTPUTS.items():
        run(build, program, [table], work)
        with open(os.path.join(work, output), "rb") as f:
            text = f.read().decode("latin-1")
        if not text.endswith("\r\n"):
            raise SystemExit(f"{output} does not end in CR LF")
        lines[output] = text[:-2].split("\r\n")
    return lines


def shows_lines(lines, shown, where, output):
    at = 0
    for line in shown:
        try:
            at = lines.index(line, at) + 1
        except ValueError:
            print(f"{where}: {output} has no line {line!r} where it is shown", file=sys.stderr)
            return False
    return True


def run_session(build, program, args, expected, where):
    with tempfile.TemporaryDirectory() as work:
        samples(build, work)
        got = run(build, program, args, work)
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
    ok, sessions, files = True, 0, 0
    with tempfile.TemporaryDirectory() as work:
        lines = exported_lines(build, work)
    for name, reader in sources:
        for paragraph, block in reader(os.path.join(ROOT, name)):
            m = SESSION.match(block[0]) if block else None
            if m:
                expected = "".join(line + "\n" for line in block[1:])
                ok = run_session(build, m.group(1), shlex.split(m.group(2) or ""),
                                 expected, name) and ok
                sessions += 1
                continue
            named = [o for o in OUTPUTS if o in paragraph]
            if len(named) == 1:
                output = named[0]
                if "whole" in paragraph and block != lines[output]:
                    print(f"{name}: {output} is not shown whole", file=sys.stderr)
                    ok = False
                ok = shows_lines(lines[output], block, name, output) and ok
                files += 1
    if sessions == 0 or files == 0:
        print("no console sessions or output lines found", file=sys.stderr)
        return 1
    print(f"{sessions} console sessions print what they show, "
          f"{files} examples of output files hold what the files hold")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
