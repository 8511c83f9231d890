#!/usr/bin/env bash
# Lists the C++ files the format rules cover: those of src/, tests/ and bench/ that
# git tracks (every one found there outside a git checkout), NUL-separated, paths
# relative to the top of the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h'
else
    find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0
fi
