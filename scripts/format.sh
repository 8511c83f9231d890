#!/usr/bin/env bash
# Formats every C++ file of src/, tests/ and bench/ in place with the project's
# .clang-format; scripts/check_format.sh then passes. CLANG_FORMAT names the
# program (clang-format by default).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/cpp_files.sh | xargs -0 -n 100 "${CLANG_FORMAT:-clang-format}" -i
