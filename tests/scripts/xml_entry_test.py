#!/usr/bin/env python3
"""Every reader of XML goes through the one guarded entry (ParseWholeXmlFile/Text in
platform/XmlReader.cpp): no other source file outside tests/ hands text to JUCE's parser."""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parents[2]
direct = re.compile(r"\bXmlDocument\b|\bparseXML\b|\bparseXMLIfTagMatches\b")
allowed = {top / "platform/XmlReader.cpp"}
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
    print("XML parsed outside the guarded entry:\n" + "\n".join(found))
    sys.exit(1)
print("every XML reader goes through the guarded entry")
