#!/usr/bin/env python3
"""Reads tablecat's -f xlsx workbooks back with openpyxl, value by value.

  xlsx_compare.py TABLECAT WORK TABLE...

For each TABLE, tablecat writes WORK/<n>.xlsx, its jsonl and its --schema;
the workbook must then hold, on sheets named after the table, the header
in bold and frozen at A2, and each value as its type becomes in a cell:
numbers of at most 15 significant digits as numbers equal to the jsonl's,
longer ones as the text of their digits; dates and timestamps from 1 March
1900 as dates with their number format, earlier ones as ISO text;
logicals as booleans; text and base64 as text (cut at 32,767 characters);
null and empty text as empty cells (so that records of nothing but these
at the end of a table leave no row). A table that tablecat cannot convert
to jsonl must fail the same way with -f xlsx and leave no workbook.
Prints one line a table; exits 1 at the first difference.
"""
import datetime
import json
import os
import re
import subprocess
import sys
import zipfile

import openpyxl

CELL_TEXT_MOST = 32767
SHEET_ROWS = 1048576
DATE_FORMAT = "yyyy-mm-dd"
STAMP_FORMAT = "yyyy-mm-dd hh:mm:ss"
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


class Number(str):
    """A JSON number as its text."""


def fail(text):
    print("xlsx check: " + text, file=sys.stderr)
    sys.exit(1)


def units(text):
    return sum(2 if ord(c) > 0xFFFF else 1 for c in text)


def cut(text, most):
    n = 0
    for i, c in enumerate(text):
        n += 2 if ord(c) > 0xFFFF else 1
        if n > most:
            return text[:i]
    return text


def sheet_name(table, part):
    name = re.sub(r"[\[\]:*?/\\]", "_", table) or "table"
    suffix = f" ({part})" if part > 1 else ""
    name = cut(name, 31 - len(suffix))
    if name.startswith("'"):
        name = "_" + name[1:]
    if name.endswith("'"):
        name = name[:-1] + "_"
    return name + suffix


def significant(number):
    mantissa = re.split("[eE]", number)[0]
    digits = mantissa.replace("-", "").replace(".", "").strip("0")
    return len(digits)


def shown(value):
    """A cell's text as a spreadsheet shows it: _xHHHH_ is character HHHH
    (openpyxl leaves inline strings as the XML holds them)."""
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)


def expect_cell(where, cell, value, ftype):
    """Compares one openpyxl cell with the jsonl value of its field."""
    got = cell.value
    if isinstance(got, str):
        got = shown(got)

    def differ(want):
        fail(f"{where}: cell {got!r} ({cell.data_type}, {cell.number_format}), expected {want}")

    if value is None:
        if got is not None:
            differ("an empty cell")
    elif isinstance(value, bool):
        if got is not value:
            differ(repr(value))
    elif isinstance(value, Number):
        if significant(value) > 15:
            if got != value:
                differ(f"the text {value!r}")
        elif isinstance(got, bool) or not isinstance(got, (int, float)) or float(got) != float(value):
            differ(f"the number {value}")
    elif ftype in ("D", "T", "@") and value >= "1900-03-01":
        want = datetime.datetime.fromisoformat(value)
        fmt = DATE_FORMAT if ftype == "D" else STAMP_FORMAT
        if not isinstance(got, datetime.datetime) or abs((got - want).total_seconds()) > 0.0005:
            differ(f"the date {want}")
        if cell.number_format != fmt:
            differ(f"the number format {fmt}")
    else:
        want = cut(value, CELL_TEXT_MOST)
        if want == "":
            if got is not None:
                differ("an empty cell for an empty text")
        elif got != want:
            differ(f"the text {want[:80]!r} ({units(want)} characters)")


def run(args, out=None):
    return subprocess.run(args, stdout=out or subprocess.PIPE, stderr=subprocess.PIPE)


def first_bytes(book, member, n=4096):
    with zipfile.ZipFile(book) as z, z.open(member) as f:
        return f.read(n).decode("utf-8", "replace")


def check_table(tablecat, work, table, index):
    name = os.path.basename(table)
    book = os.path.join(work, f"{index}.xlsx")
    jsonl = run([tablecat, "-q", "-f", "jsonl", table])
    xlsx = run([tablecat, "-q", "-f", "xlsx", "-o", book, table])
    if jsonl.returncode != 0:
        if xlsx.returncode != 1 or os.path.exists(book):
            fail(f"{name}: fails as jsonl, but -f xlsx gave status {xlsx.returncode} and "
                 f"{'a' if os.path.exists(book) else 'no'} workbook")
        if not xlsx.stderr.startswith(b"tablecat: "):
            fail(f"{name}: fails without saying why: {xlsx.stderr!r}")
        print(f"{name}: not converted, as jsonl, and left no workbook")
        return
    if xlsx.returncode != 0:
        fail(f"{name}: -f xlsx failed: {xlsx.stderr.decode('utf-8', 'replace')}")
    schema = json.loads(run([tablecat, "-q", "--schema", table]).stdout)
    fields = [(f["name"], f["type"]) for f in schema["fields"]]
    rows = [json.loads(line, parse_float=Number, parse_int=Number)
            for line in jsonl.stdout.decode("utf-8").splitlines()]
    small = len(rows) < 100000
    wb = openpyxl.load_workbook(book, read_only=not small)
    parts = max(1, -(-len(rows) // (SHEET_ROWS - 1)))
    titles = [sheet_name(schema["table"], p) for p in range(1, parts + 1)]
    if wb.sheetnames != titles:
        fail(f"{name}: sheets {wb.sheetnames}, expected {titles}")
    at = 0
    for part, ws in enumerate(wb.worksheets, 1):
        xml = first_bytes(book, f"xl/worksheets/sheet{part}.xml")
        if '<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>' not in xml:
            fail(f"{name}: sheet {ws.title} has no header frozen at A2")
        sheet_rows = ws.iter_rows()
        header = next(sheet_rows)
        if [c.value for c in header] != [f for f, _ in fields]:
            fail(f"{name}: sheet {ws.title}: header {[c.value for c in header]}")
        if small and not all(c.font.b for c in header):
            fail(f"{name}: sheet {ws.title}: the header is not bold")
        for r, cells in enumerate(sheet_rows, 2):
            if at == len(rows):
                fail(f"{name}: sheet {ws.title} row {r}: more rows than the table's {len(rows)}")
            values = rows[at]
            at += 1
            for (field, ftype), cell in zip(fields, list(cells) + [None] * len(fields)):
                if cell is None:
                    fail(f"{name}: sheet {ws.title} row {r}: too few cells")
                expect_cell(f"{name}: sheet {ws.title} row {r} field {field}", cell, values[field], ftype)
    # A record of nothing but nulls and empty texts has no cell, and a sheet's rows end at
    # its last cell: such records at the end are not there to be read.
    if at != len(rows) and any(v not in (None, "") for row in rows[at:] for v in row.values()):
        fail(f"{name}: {at} rows in the workbook, {len(rows)} in the table")
    os.remove(book)
    print(f"{name}: {len(rows)} rows, {len(fields)} fields on {parts} sheet{'s' if parts > 1 else ''} "
          f"({', '.join(titles)}), each cell as expected")


def main():
    tablecat, work, tables = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not tables:
        fail("no table to check")
    for i, table in enumerate(tables):
        check_table(tablecat, work, table, i)


if __name__ == "__main__":
    main()
