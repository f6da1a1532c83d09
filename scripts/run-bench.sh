#!/usr/bin/env bash
# Runs the benchmarks: whole processes (load and first refresh against Remind on the same
# reminders, the real program's start to its counted title and its exit), one change in the real
# program against the model's own save, the real program idling with 100,000 events, then every
# Google Benchmark program. IDLE_SECONDS sets how long the idle program is watched (default 120),
# IDLE_EVENTS how many events it holds.
set -euo pipefail
build="$1"
command -v remind >/dev/null || {
  echo "run-bench: Remind is missing; scripts/install-deps.sh installs it" >&2
  exit 1
}

echo "== whole processes: load against Remind, the program's start and exit"
"$build/bench/peer_remind"

echo
echo "== one change in the program against the model's save"
"$build/bench/peer_change"

echo
echo "== the program idling"
bash "$(dirname "$0")/idle-bench.sh" "$build/src/ostrix" "$build/bench/peer_remind"

for b in "$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo
  echo "== $(basename "$b")"
  "$b"
done
