#!/usr/bin/python3
"""Independent checker of DSF data set files, written against the file layout
alone (raw sqlite3, no project code).

usage: dsf_check.py FILE [--chained-md5]
Prints one line per fault and exits 1 when there is any. With --chained-md5
the fingerprints are only checked for form (files appended to continue them
from a stored state)."""
import hashlib
import re
import sqlite3
import sys

TABLES = {
    "col_data": "CREATE TABLE col_data ( id INTEGER PRIMARY KEY, name TEXT, type INT, format INT, "
                "string_values BLOB, data BLOB )",
    "row_data": "CREATE TABLE row_data ( id INTEGER PRIMARY KEY, label TEXT)",
    "meta_data": "CREATE TABLE meta_data (table_name TEXT, name TEXT, value TEXT, aux BLOB)",
}


def check(path, chained):
    faults = []
    db = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
    db.text_factory = bytes
    enc = db.execute("PRAGMA encoding").fetchone()[0]
    if enc != b"UTF-8":
        faults.append("encoding %r" % enc)
    tables = db.execute("SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY rowid").fetchall()
    names = [t[0].decode() for t in tables]
    if names[:3] != ["col_data", "row_data", "meta_data"]:
        faults.append("tables %r" % names)
    for name, sql in tables:
        want = TABLES.get(name.decode())
        if want and sql.decode() != want:
            faults.append("table text of %s: %r" % (name.decode(), sql.decode()))

    meta = db.execute("SELECT table_name, name, value, aux, typeof(value) FROM meta_data ORDER BY rowid").fetchall()
    dsf = [(m[1].decode(), m[2], m[3]) for m in meta if m[0] == b"DSF"]
    for m in meta:
        if m[4] != b"text":
            faults.append("meta value %r is %s" % (m[1], m[4].decode()))
    order = [d[0] for d in dsf[:5]]
    if order != ["name", "provider", "version", "minor_version", "create_time"]:
        faults.append("file rows %r" % order)
    fixed = dict((d[0], d[1]) for d in dsf)
    if fixed.get("provider") != b"Vantorel" or fixed.get("version") != b"3" or fixed.get("minor_version") != b"3":
        faults.append("provider/version rows %r" % fixed)
    if not re.fullmatch(rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", fixed.get("create_time", b"")):
        faults.append("create_time %r" % fixed.get("create_time"))

    labels = [r[1] for r in db.execute("SELECT id, label FROM row_data ORDER BY id")]
    ids = [r[0] for r in db.execute("SELECT id FROM row_data ORDER BY id")]
    if ids != list(range(1, len(ids) + 1)):
        faults.append("row ids not 1..n")
    n = len(labels)
    widths = [d for d in dsf if d[0] == "row_label_max_char_width"]
    if not widths:
        faults.append("no row_label_max_char_width")
    else:
        value, aux = widths[-1][1], widths[-1][2]
        longest = max([len(l) for l in labels] or [0])
        if value != str(longest).encode() or aux != value:
            faults.append("row_label_max_char_width %r / %r, longest label %d" % (value, aux, longest))
    if not [d for d in dsf if d[0] == "row_label_header"]:
        faults.append("no row_label_header")

    cols = db.execute("SELECT id, name, type, format, string_values, data, typeof(string_values), typeof(data) "
                      "FROM col_data ORDER BY id").fetchall()
    if [c[0] for c in cols] != list(range(1, len(cols) + 1)):
        faults.append("column ids not 1..n")
    for cid, name, typ, fmt, strings, data, strings_class, data_class in cols:
        where = "column %d (%r)" % (cid, name)
        if data_class != b"blob":
            faults.append("%s data is %s" % (where, data_class.decode()))
            continue
        if not (0 <= fmt <= 7):
            faults.append("%s format %d" % (where, fmt))
        sizes = {1: (n + 7) // 8, 2: 4 * n, 3: 8 * n, 4: 4 * n, 5: 4 * n, 21: (n + 3) // 4}
        if typ not in sizes:
            faults.append("%s type %r" % (where, typ))
            continue
        if len(data) != sizes[typ]:
            faults.append("%s data has %d bytes, want %d" % (where, len(data), sizes[typ]))
            continue
        coded_bool = typ == 21 and fmt == 3
        if typ in (1, 2, 3, 4) or coded_bool:
            if strings_class != b"null":
                faults.append("%s string_values should be NULL" % where)
        else:
            if strings_class != b"blob":
                faults.append("%s string_values is %s" % (where, strings_class.decode()))
                continue
            if strings and not strings.endswith(b"\0"):
                faults.append("%s category list not NUL-terminated" % where)
            count = strings.count(b"\0")
            if typ == 21 and count > 4:
                faults.append("%s has %d categories" % (where, count))
            if typ == 5:
                for i in range(n):
                    index = int.from_bytes(data[4 * i:4 * i + 4], "little", signed=True)
                    if not 0 <= index < count:
                        faults.append("%s row %d index %d of %d" % (where, i, index, count))
                        break
        if typ == 1 and n % 8:
            if data[-1] >> (n % 8):
                faults.append("%s unused bits set" % where)
        if typ == 21:
            if n % 4 and data[-1] >> (2 * (n % 4)):
                faults.append("%s unused code bits set" % where)
            limit = 3 if coded_bool else strings.count(b"\0")
            for i in range(n):
                code = (data[i // 4] >> (2 * (i % 4))) & 3
                if code >= limit:
                    faults.append("%s row %d code %d" % (where, i, code))
                    break

    digests = {}
    for m in meta:
        if m[1] == b"field_MD5":
            digests.setdefault(m[0].decode(), []).append(m[2])
    for table, content in (("col_data", b"".join(c[1] for c in cols)), ("row_data", b"".join(labels))):
        rows = digests.get(table, [])
        if len(rows) != 1:
            faults.append("%d field_MD5 rows for %s" % (len(rows), table))
            continue
        if not re.fullmatch(rb"[0-9a-f]{32}", rows[0]):
            faults.append("field_MD5 of %s malformed %r" % (table, rows[0]))
        elif not chained and rows[0] != hashlib.md5(content).hexdigest().encode():
            faults.append("field_MD5 of %s %r, want %s" % (table, rows[0], hashlib.md5(content).hexdigest()))
    return faults


if __name__ == "__main__":
    found = check(sys.argv[1], "--chained-md5" in sys.argv[2:])
    for fault in found:
        print(fault)
    sys.exit(1 if found else 0)
