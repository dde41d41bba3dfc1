#!/usr/bin/env bash
# Program-side latency in the real binary in a tmux pane, taken from the system calls (strace
# timestamps, which slow the program a little, so the figures are upper bounds):
#   key:  the key's bytes read from the terminal -> the key handled, the screen flushed and
#         the program asleep again (a key that is queued and dropped within one pass leaves
#         nothing new to draw, so the next sleep is the end of its handling);
#   line: a code read from the serial line (a pty) -> the first screen update written.
# Usage: tests/bench/latency.sh [BUILD-DIR] [SAMPLES]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SAMPLES=${2:-20}
source "$(dirname "$0")/../e2e/tmux_lib.sh"
e2e_setup "$BUILD/morvanti" "$BUILD/tests/fake_tu"
start_fake_tu
keys "$(com_env "$WORK/com1") $BIN" Enter
wait_for "CNDX:RX"
sleep 1.5
PID=$(program_pid)
strace -ttt -e trace=read,write,poll -p "$PID" -o "$WORK/trace" 2>/dev/null &
STRACE=$!
sleep 0.5
for _ in $(seq "$SAMPLES"); do keys x; sleep 0.1; done
for _ in $(seq "$SAMPLES"); do tu send 3 >/dev/null; sleep 0.1; done
sleep 0.3
kill "$STRACE"
wait "$STRACE" 2>/dev/null || true

summary() {
  sort -n | awk -v what="$1" '{ v[NR] = $1; s += $1 }
    END { if (NR == 0) { print what ": no samples"; exit }
          printf "%s latency: mean %.3f ms, worst %.3f ms over %d\n", what, s / NR, v[NR], NR }'
}
awk '/ read\(0, "x"/ { t = $1; next } t && / poll\(.*, -1\)/ { printf "%.3f\n", ($1 - t) * 1000; t = 0 }' \
  "$WORK/trace" | summary "key handled"
awk '/ read\([1-9][0-9]*, "\\3"/ { t = $1; next } t && / write\(1,/ { printf "%.3f\n", ($1 - t) * 1000; t = 0 }' \
  "$WORK/trace" | summary "line to screen"
