#!/usr/bin/env python3
"""No code under src/ writes a new booking past the posting road.

The write of a new booking (`ledger::create_transaction`) and the primitives it is made of
(`write_new_booking`, `draw_booking_number`, `insert_booking_rows`) are called only in ledger/,
where they are, and posting/, the road every route takes; the bulk writer of the audit-file
import (`BookingBulkWriter`, `draw_booking_numbers`) only in xaf/; the bare row write of the demo
data (`insert_transaction`) only in demo/. Comments and string literals do not count. Prints
each call outside its rooms as file:line and fails when there is one.

Usage: check_booking_writes.py REPOSITORY
"""
import pathlib
import re
import sys

# name -> the rooms (folders under src/) that may call it
ALLOWED = {
    "create_transaction": {"ledger", "posting"},
    "write_new_booking": {"ledger", "posting"},
    "draw_booking_number": {"ledger", "posting"},
    "insert_booking_rows": {"ledger", "posting"},
    "draw_booking_numbers": {"ledger", "xaf"},
    "BookingBulkWriter": {"ledger", "xaf"},
    "insert_transaction": {"ledger", "demo"},
}
CALL = re.compile(r"\b(" + "|".join(sorted(ALLOWED)) + r")\b")
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')


def code_lines(text):
    """The lines of a C++ file without comments and string literals, numbered from 1."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.DOTALL)
    for number, line in enumerate(text.splitlines(), start=1):
        yield number, STRING.sub('""', line.split("//", 1)[0])


def stray_calls(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cc"} or not path.is_file():
            continue
        room = path.relative_to(src).parts[0]
        for number, line in code_lines(path.read_text(encoding="utf-8", errors="replace")):
            for name in CALL.findall(line):
                if room not in ALLOWED[name]:
                    yield f"{path.relative_to(src.parent)}:{number}: {name} outside {sorted(ALLOWED[name])}"


def main():
    src = pathlib.Path(sys.argv[1]) / "src"
    faults = list(stray_calls(src))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
