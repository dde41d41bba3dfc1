#!/usr/bin/env bash
# Every figure of the finished program in one run: start-up, idle CPU, receive latency and
# CPU, key handling, transmit CPU, AFSK element timing.
# Usage: tests/bench/all.sh [BUILD-DIR]   (after `make build`; takes about three minutes)
set -euo pipefail
here=$(dirname "$0")
BUILD=$(realpath "${1:-build}")
python3 "$here/startup_pty.py" "$BUILD/morvanti" 10
"$here/idle_cpu.sh" "$BUILD/morvanti" 10
"$here/latency.sh" "$BUILD" 20
"$here/receive_bench.sh" "$BUILD" 60 | tail -n 3
"$here/transmit_cpu.sh" "$BUILD" 10
"$here/afsk_timing.sh" "$BUILD"
