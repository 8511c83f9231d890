#!/bin/bash
# Runs every benchmark built in the folder given, each to its end even when one
# fails, then counts the goals met and missed over all of them ("[ok]", "[over]").
# The whole result (the commit measured, the date, every line) is kept beside the
# build as last-bench.txt, and the one before it as previous-bench.txt, so that a
# line gone over since can be told.
set -u
folder=${1:?usage: run_benchmarks.sh BENCH_BUILD_FOLDER}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
failed=0
for bench in "$folder"/bench_*; do
    [ -x "$bench" ] || continue
    echo "== $(basename "$bench")" | tee -a "$log"
    "$bench" | tee -a "$log"
    if [ "${PIPESTATUS[0]}" -ne 0 ]; then
        echo "$(basename "$bench") failed"
        failed=$((failed + 1))
    fi
done
ok=$(grep -c '\[ok\]' "$log")
over=$(grep -c '\[over\]' "$log")
summary="$ok ok, $over over"
[ "$failed" -ne 0 ] && summary="$summary, $failed benchmarks failed"
kept="$folder/last-bench.txt"
[ -f "$kept" ] && mv -f "$kept" "$folder/previous-bench.txt"
{
    echo "commit $(git -C "$(dirname "$0")/.." rev-parse HEAD 2>/dev/null || echo unknown)$(git -C "$(dirname "$0")/.." diff --quiet HEAD 2>/dev/null || echo ' (with changes not committed)')"
    echo "date $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load $(cut -d' ' -f1-3 /proc/loadavg)"
    cat "$log"
    echo "$summary"
} > "$kept"
echo "$summary"
[ "$failed" -eq 0 ]
