#!/usr/bin/env bash
# Starts the program on a project of IDLE_EVENTS reminders (default 100000) with every event
# listed (the due-only filter off) and no update check, on the offscreen platform, waits until
# it has loaded, then reports the CPU it uses while idle over IDLE_SECONDS (default 120) and its
# resident memory, now and at its peak, against the database file's size.
set -euo pipefail
program="$1"
writer="$2"
events="${IDLE_EVENTS:-100000}"
seconds="${IDLE_SECONDS:-120}"

scratch="$(mktemp -d -t ostrix-idle.XXXXXX)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

"$writer" --write "$scratch" "$events"
mkdir -p "$scratch/documents"

# CPU time of the process in clock ticks (user + system).
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
status_kb() { awk -v key="$1:" '$1 == key {print $2}' "/proc/$pid/status"; }

start=$(date +%s%N)
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  HOME="$scratch" "$program" /Open "$scratch/peers.klp" >/dev/null 2>&1 &
pid=$!

# Loaded and listed: the CPU time stops growing for a second.
previous=-1
while true; do
  sleep 1
  now=$(ticks)
  [ "$now" = "$previous" ] && break
  previous=$now
done
settled=$(date +%s%N)

before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
file_kb=$(($(stat -c %s "$scratch/peers.kld") / 1024))
rss=$(status_kb VmRSS)
hwm=$(status_kb VmHWM)
awk -v e="$events" -v s="$seconds" -v t=$((after - before)) -v hz="$hz" -v rss="$rss" \
  -v hwm="$hwm" -v file="$file_kb" -v up=$(((settled - start) / 1000000)) 'BEGIN {
  printf "%d events, all listed; busy for %.1f s after the start (1 s of quiet included)\n", e, up / 1000
  printf "CPU while idle: %.3f %% of a core over %d s\n", 100 * t / hz / s, s
  printf "resident: %.1f MB now, %.1f MB at the peak; database file %.1f MB, peak/file %.2fx\n",
    rss / 1024, hwm / 1024, file / 1024, hwm / file
}'
