#!/usr/bin/env python3
"""Folds end-to-end case folders into their topic's table.

    tests/cli/fold_cases.py tests/cli/<topic>/<case> ...

Each folder becomes one line of tests/cli/<topic>.cases (see run_table.sh):
input files go to tests/cli/fixtures (one copy of each name and content),
outputs inline when short and plain, else to tests/cli/<topic>.expected/.
A folder that needs its own form (setup, requires, stdout_path, a file no
argument names, a fixture name already taken by other bytes) is left alone
and named on stderr. With --rename, a case whose fixture name is taken gets
its own copy as <case>_<name> even where an output shows the name: the name is
changed in the outputs too (the messages name the operand as given). The
folders are not removed: run both forms first.
"""
import os
import shlex
import sys

CLI = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(CLI, "fixtures")
KNOWN = {"args", "stdin", "stdout", "stderr", "status"}
SEP = " | "


def read(path):
    with open(path, "rb") as f:
        return f.read()


def inline(data):
    """The inline form of an output, or None when it needs a file."""
    if not data:
        return "-"
    if not data.endswith(b"\n") or len(data) > 80:
        return None
    text = data[:-1]
    if any(not (32 <= b < 127 or b in (9, 10)) for b in text):
        return None
    s = text.decode()
    if "\\" in s or "|" in s or s in ("-", "@") or s != s.strip(" "):
        return None
    return s.replace("\t", "\\t").replace("\n", "\\n")


def fixture(name, data):
    """Stores data as fixtures/name; False when the name holds other bytes."""
    path = os.path.join(FIXTURES, name)
    if os.path.exists(path):
        return read(path) == data
    os.makedirs(FIXTURES, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return True


def fixture_by_content(stem, data, topic):
    """A fixture name for bytes whose name is never seen (standard input)."""
    for existing in sorted(os.listdir(FIXTURES)) if os.path.isdir(FIXTURES) else []:
        if existing.endswith(".in") and read(os.path.join(FIXTURES, existing)) == data:
            return existing
    for name in (stem + ".in", topic + "_" + stem + ".in"):
        if fixture(name, data):
            return name
    raise RuntimeError("no free fixture name for " + stem)


RENAME = False


def fold(case_dir):
    case_dir = os.path.normpath(case_dir)
    topic, name = case_dir.split(os.sep)[-2:]
    files = sorted(os.listdir(case_dir))
    if any(os.path.isdir(os.path.join(case_dir, f)) or os.path.islink(os.path.join(case_dir, f))
           for f in files):
        return "holds a folder or link"
    if {"setup", "requires", "stdout_path"} & set(files):
        return "needs setup, requires or stdout_path"
    args = []
    if "args" in files:
        raw = read(os.path.join(case_dir, "args")).decode()
        args = raw.split("\n")
        if args and args[-1] == "":
            args.pop()
    inputs = [f for f in files if f not in KNOWN]
    if any(f not in args for f in inputs):
        return "holds a file no argument names"
    words = " ".join(shlex.quote(a) for a in args)
    if SEP in words or "\n" in words:
        return "arguments hold the field separator"
    outputs = b"".join(read(os.path.join(case_dir, s)) for s in ("stdout", "stderr") if s in files)
    renamed = {}
    for f in inputs:
        data = read(os.path.join(case_dir, f))
        if fixture(f, data):
            continue
        # The name is taken by other bytes: this case's copy goes under its
        # own name, which is fine only where no output shows the name.
        own = name + "_" + f
        if (f.encode() in outputs and not RENAME) or not fixture(own, data):
            return "fixture name %s taken by other bytes" % f
        renamed[f] = own
    args = [renamed.get(a, a) for a in args]
    words = " ".join(shlex.quote(a) for a in args)
    stdin = "-"
    if "stdin" in files:
        stdin = fixture_by_content(name, read(os.path.join(case_dir, "stdin")), topic)
    status = "0"
    if "status" in files:
        status = read(os.path.join(case_dir, "status")).decode().strip()
    fields = [name, words, stdin, status]
    expected = os.path.join(CLI, topic + ".expected")
    for stream in ("stdout", "stderr"):
        data = read(os.path.join(case_dir, stream)) if stream in files else b""
        for old, own in renamed.items():
            data = data.replace(old.encode(), own.encode())
        text = inline(data)
        if text is None:
            os.makedirs(expected, exist_ok=True)
            with open(os.path.join(expected, name + "." + stream), "wb") as f:
                f.write(data)
            text = "@"
        fields.append(text)
    table = os.path.join(CLI, topic + ".cases")
    new = not os.path.exists(table)
    with open(table, "a") as f:
        if new:
            f.write("# name | args | stdin | status | stdout | stderr [| setup]"
                    "  (see run_table.sh)\n")
        f.write(SEP.join(fields) + "\n")
    return None


def main():
    global RENAME
    dirs = sys.argv[1:]
    if dirs and dirs[0] == "--rename":
        RENAME, dirs = True, dirs[1:]
    for case_dir in dirs:
        why = fold(case_dir)
        if why:
            print("%s: left as a folder: %s" % (case_dir, why), file=sys.stderr)
        else:
            print(case_dir)


if __name__ == "__main__":
    main()
