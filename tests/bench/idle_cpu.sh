#!/usr/bin/env bash
# CPU used by the idle terminal in a real terminal emulator (a tmux pane of 80x25), over a
# given number of seconds (default 10), as a percentage of one core.
set -euo pipefail
BIN=$(realpath "${1:-build/morvanti}")
SECONDS_TO_MEASURE=${2:-10}
SOCKET="morvanti-bench-$$"
WORK=$(mktemp -d)
trap 'tmux -L "$SOCKET" kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT

tmux -L "$SOCKET" -f /dev/null new-session -d -s bench -x 80 -y 25 \
  "cd '$WORK' && LANG=C.UTF-8 exec '$BIN'"
sleep 3  # start-up and its one-second banner
PID=$(pgrep -f "^$BIN" | head -n 1)
# Nanoseconds the process has run on a CPU, from the scheduler's own accounting.
cpu_ns() { awk '{print $1}' "/proc/$PID/schedstat"; }
before=$(cpu_ns)
sleep "$SECONDS_TO_MEASURE"
after=$(cpu_ns)
awk -v ns=$((after - before)) -v s="$SECONDS_TO_MEASURE" \
  'BEGIN { printf "idle CPU: %.4f %% of one core over %d s (%.3f ms on CPU)\n", 100 * ns / 1e9 / s, s, ns / 1e6 }'
