#!/usr/bin/env bash
# CPU used by the real binary while it transmits: diddling in COMM mode to a terminal unit on
# a pty, and (when a WAV output is given by MORVANTI_AUDIO) diddling in AFSK mode.
# Usage: tests/bench/transmit_cpu.sh [BUILD-DIR] [SECONDS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
MEASURE=${2:-10}
source "$(dirname "$0")/../e2e/tmux_lib.sh"
e2e_setup "$BUILD/morvanti" "$BUILD/tests/fake_tu"
start_fake_tu

measure() {
  local mode=$1 audio=$2
  printf 'CALL:JA1ZZZ\nFUNC:%s\n' "$mode" > "$WORK/MORVANTI.CFG"
  keys "clear; MORVANTI_AUDIO=$audio $(com_env "$WORK/com1") $BIN" Enter
  wait_for "CNDX:RX"
  sleep 1.5
  keys F1
  wait_for "CNDX:TX"
  sleep 1
  local pid before after
  pid=$(program_pid)
  before=$(awk '{print $1}' "/proc/$pid/schedstat")
  sleep "$MEASURE"
  after=$(awk '{print $1}' "/proc/$pid/schedstat")
  awk -v ns=$((after - before)) -v s="$MEASURE" -v m="$mode" \
    'BEGIN { printf "CPU while diddling in %s: %.3f %% of one core over %d s\n", m, 100 * ns / 1e9 / s, s }'
  kill -TERM "$pid"
  sleep 0.3
}
measure COMM none
measure AFSK "wav:$WORK/out.wav"
