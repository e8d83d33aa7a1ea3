#!/usr/bin/env python3
"""The host guide cannot rot: each C++ block in it is a file of docs/examples
word for word (those files are compiled and run against the installed SDK),
each example file is shown, and every result code and attribute key of the
public headers is explained.

    check_guide.py SOURCE"""
import re
import sys
from pathlib import Path

FENCE = re.compile(r"^```([^\n]*)\n(.*?)^```$", re.M | re.S)


def main():
    source = Path(sys.argv[1]).resolve()
    guide = (source / "docs" / "HOST-GUIDE.md").read_text()
    examples = source / "docs" / "examples"
    failures = []

    shown = set()
    for info, body in FENCE.findall(guide):
        words = info.split()
        if not words or words[0] != "cpp":
            continue
        if len(words) != 2:
            failures.append(f"a cpp block without an example file name: ```{info}")
            continue
        name = words[1]
        shown.add(name)
        path = examples / name
        if not path.is_file():
            failures.append(f"the guide shows {name}, which docs/examples does not have")
        elif path.read_text() != body:
            failures.append(f"the guide's {name} differs from docs/examples/{name}")
    for path in sorted(examples.iterdir()):
        if path.name not in shown:
            failures.append(f"docs/examples/{path.name} is not shown in the guide")

    include = source / "include"
    names = re.findall(r"^\s+((?:ERR|QR)_[A-Z0-9_]+) = ", (include / "OrvaResultCodes.h").read_text(), re.M)
    names += re.findall(r"ORVA_DEFINE_GUID\((ATTR_[A-Z0-9_]+),", (include / "OrvaAttributeKeys.h").read_text())
    names += re.findall(r"ORVA_DEFINE_GUID\((ATTR_[A-Z0-9_]+),", (include / "ILoggerProvider.h").read_text())
    for name in names:
        if f"`{name}`" not in guide:
            failures.append(f"the guide does not explain `{name}`")

    for failure in failures:
        print(failure)
    print(f"host guide: {len(shown)} examples, {len(names)} codes and keys, {len(failures)} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
