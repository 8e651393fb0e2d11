#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets anew (tests/fuzz/corpus/<target>/) from real objects,
# with the program tests/fuzz/make_corpus.cpp of the development build.
set -euo pipefail
cd "$(dirname "$0")/.."
make build >/dev/null
for dir in tests/fuzz/corpus/*/; do
  [ -d "$dir" ] && find "$dir" -type f -delete
done
build/fuzz/make_fuzz_corpus tests/fuzz/corpus
for dir in tests/fuzz/corpus/*/; do
  echo "$(basename "$dir"): $(find "$dir" -type f | wc -l) files, largest $(find "$dir" -type f -printf '%s\n' | sort -n | tail -1) bytes"
done
