#!/usr/bin/env python3
"""Every folder listing goes through platform/FolderListing: the framework's own listing makes a
string of each raw name without its length and writes past its buffer for a name that is not
well-formed UTF-8. No source file outside tests/ and bench/ lists, copies or deletes a folder
through it, nor shows one through the framework's browser components, which list with it."""
import re
import sys

from source_scan import uses

found = uses(re.compile(r"\bDirectoryIterator\b|\bRangedDirectoryIterator\b|\bfindChildFiles\s*\(|\bgetNumberOfChildFiles\b"
                        r"|\bdeleteRecursively\b|\bcontainsSubDirectories\b|\bcopyDirectoryTo\b"
                        r"|\bDirectoryContentsList\b|\bFileListComponent\b|\bFileTreeComponent\b|\bFileBrowserComponent\b|\bjuce::FileChooser\b"),
             ["platform/FolderListing.h", "platform/FolderListing.cpp"])
if found:
    print("a folder listed outside FolderListing:\n" + "\n".join(found))
    sys.exit(1)
print("every folder listing goes through FolderListing")
