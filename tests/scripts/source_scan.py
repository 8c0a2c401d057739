"""The source files outside tests/, bench/ and the build folders, line by line, for the checks
that one entry is the only way to a framework facility."""
import pathlib
import re

top = pathlib.Path(__file__).resolve().parents[2]
skipped = {"tests", "bench", ".git"}


def uses(pattern: re.Pattern, allowed_files) -> list:
    """Each line matching the pattern as "path:line: text", outside the allowed files."""
    allowed = {top / name for name in allowed_files}
    found = []
    for path in sorted(top.rglob("*")):
        rel = path.relative_to(top)
        if rel.parts[0] in skipped or rel.parts[0].startswith("build") or path.suffix not in (".cpp", ".h") or path in allowed:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if pattern.search(line):
                found.append(f"{rel}:{number}: {line.strip()}")
    return found
