#!/usr/bin/env python3
"""Lists the functions under src/ longer than a number of lines (default 80), longest first.

Lines run from a function's first line to its closing brace, as Universal Ctags
(`apt-get install universal-ctags`) finds them; a lambda counts with the function around it.
Usage: scripts/long-functions.py [LINES] [ROOT]
"""
import json
import os
import subprocess
import sys


def main() -> int:
    limit = int(sys.argv[1]) if len(sys.argv) > 1 else 80
    root = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    files = []
    for folder, _, names in os.walk(os.path.join(root, "src")):
        files += sorted(os.path.join(folder, n) for n in names if n.endswith((".cpp", ".hpp")))
    tags = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+ne", "--c++-kinds=f", "--language-force=C++", "-o", "-"] + files,
        capture_output=True, text=True, check=True).stdout
    functions = []
    for line in tags.splitlines():
        tag = json.loads(line)
        if tag.get("kind") == "function" and "end" in tag:
            name = f"{tag['scope']}::{tag['name']}" if "scope" in tag else tag["name"]
            functions.append((tag["end"] - tag["line"] + 1, os.path.relpath(tag["path"], root), tag["line"], name))
    long = sorted((f for f in functions if f[0] > limit), reverse=True)
    print(f"{len(functions)} functions, {len(long)} over {limit} lines")
    for lines, path, first, name in long:
        print(f"{lines:5} {path}:{first} {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
