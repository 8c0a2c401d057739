#!/usr/bin/env python3
"""Every folder listing goes through platform/FolderListing: the framework's own listing makes a
string of each raw name without its length and writes past its buffer for a name that is not
well-formed UTF-8. No source file outside tests/ and bench/ lists, copies or deletes a folder
through it."""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parents[2]
direct = re.compile(r"\bDirectoryIterator\b|\bRangedDirectoryIterator\b|\bfindChildFiles\s*\(|\bgetNumberOfChildFiles\b"
                    r"|\bdeleteRecursively\b|\bcontainsSubDirectories\b|\bcopyDirectoryTo\b")
allowed = {top / "platform/FolderListing.h", top / "platform/FolderListing.cpp"}
skipped = {"tests", "bench", ".git"}

found = []
for path in sorted(top.rglob("*")):
    rel = path.relative_to(top)
    if rel.parts[0] in skipped or rel.parts[0].startswith("build") or path.suffix not in (".cpp", ".h") or path in allowed:
        continue
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        if direct.search(line):
            found.append(f"{rel}:{number}: {line.strip()}")

if found:
    print("a folder listed outside FolderListing:\n" + "\n".join(found))
    sys.exit(1)
print("every folder listing goes through FolderListing")
