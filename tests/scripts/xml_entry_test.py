#!/usr/bin/env python3
"""Every reader of XML goes through the one guarded entry (ParseWholeXmlFile/Text in
platform/XmlReader.cpp): no other source file outside tests/ hands text to JUCE's parser."""
import re
import sys

from source_scan import uses

found = uses(re.compile(r"\bXmlDocument\b|\bparseXML\b|\bparseXMLIfTagMatches\b"), ["platform/XmlReader.cpp"])
if found:
    print("XML parsed outside the guarded entry:\n" + "\n".join(found))
    sys.exit(1)
print("every XML reader goes through the guarded entry")
