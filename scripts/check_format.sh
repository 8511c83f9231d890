#!/usr/bin/env bash
# Fails, naming them, when any C++ file of src/, tests/ or bench/ differs from what
# clang-format makes of it with the project's .clang-format (scripts/format.sh
# formats them). CLANG_FORMAT names the program (clang-format by default).
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${CLANG_FORMAT:-clang-format}
# --dry-run reports each place a file would change as "path:line:col: error: ...".
report=$(scripts/cpp_files.sh | xargs -0 -n 100 "$tool" --dry-run --Werror 2>&1 || true)
files=$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u || true)
if [ -n "$files" ]; then
    echo "Not formatted as $("$tool" --version | head -n 1) formats them (run scripts/format.sh):"
    echo "$files"
    exit 1
fi
if grep -q . <<<"$report"; then
    # clang-format failed for another reason (a bad .clang-format, a crash).
    echo "$report"
    exit 1
fi
echo "Every file is formatted."
