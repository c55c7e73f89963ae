#!/usr/bin/env python3
"""sql_compare.py STEM ROUTE...: compares what PostgreSQL held after each
route of loading a table (STEM.ROUTE.rows, one JSON row each, and
STEM.ROUTE.types, its columns' names and types) and SQLite (STEM.sqlite)
holds after loading tablecat's sql output, and what tablecat --sqlite stored (loaded.sqlite
beside STEM), with what tablecat wrote as jsonl (STEM.jsonl), and
each column's name (in PostgreSQL: lower case) and type with the one its field's type calls for (STEM.schema
names the table and its fields; the table's own header gives a .DB
field's type code, read apart from the letter tablecat gives it, and a
Visual FoxPro field's binary flag, which --schema does not show).
Exits 1 with every difference listed."""
import base64
import json
import os
import sqlite3
import sys
from decimal import Decimal

# The column type each field type becomes: (table format, field type:
# a .DB field's type code, a .DBF field's letter) -> PostgreSQL's name for
# it; SQLite keeps the declared name.
DB = {1: "text", 2: "date", 3: "integer", 4: "integer", 5: "double precision", 6: "double precision"}
DBF = {"C": "text", "V": "text", "M": "text", "N": "numeric", "F": "numeric", "Y": "numeric",
       "I": "integer", "+": "integer", "O": "double precision", "D": "date", "T": "timestamp without time zone",
       "@": "timestamp without time zone", "L": "boolean", "G": "bytea", "P": "bytea", "Q": "bytea",
       "W": "bytea", "_deleted": "boolean"}
LITE = {"text": "TEXT", "double precision": "DOUBLE PRECISION", "integer": "INTEGER", "date": "DATE",
        "numeric": "NUMERIC", "timestamp without time zone": "TIMESTAMP", "boolean": "BOOLEAN", "bytea": "BLOB"}



def db_type_codes(path):
    """The type code of each field of a .DB table, from its own header: the
    field count at 0x21, two bytes a field (code, width) from 0x58."""
    head = open(path, "rb").read(0x58 + 2 * 255)
    count = head[0x21] | head[0x22] << 8
    return [head[0x58 + 2 * i] for i in range(count)]


def binary_fields(path):
    """Whether each shown field of a Visual FoxPro table is flagged binary,
    read from the table's own field descriptors (--schema does not say)."""
    head = open(path, "rb").read(65536)
    if head[0] not in (0x30, 0x31, 0x32):
        return None
    flags = []
    for at in range(32, len(head) - 31, 32):
        if head[at] == 0x0D:
            break
        kind, flag = chr(head[at + 11]), head[at + 18]
        if not flag & 0x01:  # hidden: _NullFlags
            flags.append(kind in "CMV" and flag & 0x04 and flag & 0x0C != 0x0C)
    return flags


stem = sys.argv[1]
routes = sys.argv[2:]
schema = json.load(open(stem + ".schema"))
table = schema["table"]
if schema["format"] == "db":
    types = [DB.get(code, "text") for code in db_type_codes(schema["file"])]
else:
    types = [DBF.get(f["type"], "text") for f in schema["fields"]]
flagged = binary_fields(schema["file"]) if schema["format"] == "dbf" else None
if flagged is not None:
    types = ["bytea" if b else t for t, b in zip(types, flagged)]
expected = [json.loads(line, parse_float=Decimal, parse_int=Decimal)
            for line in open(stem + ".jsonl", encoding="utf-8")]
faults = []


def same(kind, want, got, where):
    if want is None or got is None:
        ok = want is None and got is None
    elif kind == "bytea":
        ok = isinstance(got, bytes) and got == base64.b64decode(want)
    elif kind in ("numeric", "integer", "double precision"):
        ok = Decimal(str(got)) == want if kind != "double precision" else float(got) == float(want)
        if kind == "numeric" and isinstance(got, float):
            # SQLite keeps a NUMERIC as its nearest double.
            ok = got == float(want)
    elif kind == "boolean":
        ok = bool(got) == want and got in (True, False, 0, 1)
    elif kind == "timestamp without time zone" and isinstance(got, str):
        ok = got == want
    else:
        ok = got == want
    if not ok:
        faults.append(f"{table}: {where}: wrote {want!r}, read back {got!r}")


def compare(rows, where):
    if len(rows) != len(expected):
        faults.append(f"{table}: {where}: {len(expected)} rows written, {len(rows)} read back")
    for r, (want, got) in enumerate(zip(expected, rows)):
        for c, (name, kind) in enumerate(zip(want, types)):
            same(kind, want[name], got[c], f"{where} row {r + 1} column {name}")


def ascii_lower(name):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in name)


# PostgreSQL: row_to_json gives bytea as "\x..." and numbers as JSON numbers.
for route in routes:
    pg_types = [line.rstrip("\n").split("|", 1) for line in open(f"{stem}.{route}.types", encoding="utf-8")]
    if [t for _, t in pg_types] != types:
        faults.append(f"{table}: {route}: postgres column types {pg_types} where {types} were meant")
    if expected and [n for n, _ in pg_types] != [ascii_lower(n) for n in expected[0]]:
        faults.append(f"{table}: {route}: postgres column names {[n for n, _ in pg_types]} for {list(expected[0])}")
    pg_rows = []
    for line in open(f"{stem}.{route}.rows", encoding="utf-8"):
        row = json.loads(line, parse_float=Decimal, parse_int=Decimal)
        values = list(row.values())
        pg_rows.append([bytes.fromhex(v[2:]) if k == "bytea" and v is not None else v
                        for v, (_, k) in zip(values, pg_types)])
    compare(pg_rows, route)

# SQLite twice: the sqlite3 shell's load of the sql output (STEM.sqlite)
# and tablecat's own --sqlite (loaded.sqlite, every table in one).
for file, where in ((stem + ".sqlite", "sqlite"), (os.path.join(os.path.dirname(stem), "loaded.sqlite"), "--sqlite")):
    db = sqlite3.connect(file)
    lite_types = [r[2] for r in db.execute(f'PRAGMA table_info("{table}")')]
    if lite_types != [LITE[t] for t in types]:
        faults.append(f"{table}: {where} column types {lite_types} where {types} were meant")
    compare(list(db.execute(f'SELECT * FROM "{table}"')), where)

for f in faults:
    print(f, file=sys.stderr)
print(f"{table}: {len(expected)} rows, {len(types)} columns: " + ("differ" if faults else "same"))
sys.exit(1 if faults else 0)
