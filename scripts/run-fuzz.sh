#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, starting from its seeds in
# tests/fixtures/fuzz/<name>/. New inputs it finds go to <build>/corpus/<name>/, so the seeds
# stay as they are and a later run goes on from where this one stopped. An input that breaks a
# target is saved in <build>/findings/<name>/; its path and its bytes (base64) are printed, and
# the script fails once every target has run.
#   run-fuzz.sh BUILD [SECONDS_PER_TARGET]
set -uo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"

found=0
broken=()
for target in "$build"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  found=1
  name="$(basename "$target")"
  name="${name#fuzz_}"
  seeds="$root/tests/fixtures/fuzz/$name"
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  log="$build/fuzz-$name.log"
  mkdir -p "$corpus" "$findings"
  # A hang in start-up would never reach libFuzzer's own time limit.
  if timeout $((seconds + 120)) "$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "$seeds" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz $name: ${runs:-?} inputs in ${seconds} s, nothing found"
    continue
  fi
  broken+=("$name")
  echo "fuzz $name: FAILED (whole log: $log)"
  grep -v -e '^#[0-9]' -e '^INFO:' "$log" | tail -n 40
  for input in $(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log"); do
    echo "fuzz $name: the input is saved in $input"
    echo "fuzz $name: replay it with: $target $input"
    [ "$(stat -c %s "$input")" -le 8192 ] && { echo "base64:"; base64 "$input"; }
  done
done

[ "$found" -eq 1 ] || { echo "no fuzz targets built in $build" >&2; exit 1; }
if [ ${#broken[@]} -gt 0 ]; then
  echo "fuzz: findings in ${broken[*]}" >&2
  exit 1
fi
