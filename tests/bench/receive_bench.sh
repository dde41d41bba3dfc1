#!/usr/bin/env bash
# Receiving from a terminal unit on a pty, in the real binary in an 80x25 tmux pane:
#  1. latency from a code written by the unit to its character visible in the pane
#     (measured through tmux's capture-pane, so it includes tmux's own delay);
#  2. CPU while a steady 75-baud stream (10 characters a second) arrives for N seconds
#     (default 60), and whether every character reached the screen.
# Usage: tests/bench/receive_bench.sh [BUILD-DIR] [SECONDS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
STREAM_SECONDS=${2:-60}
source "$(dirname "$0")/../e2e/tmux_lib.sh"
e2e_setup "$BUILD/morvanti" "$BUILD/tests/fake_tu"
start_fake_tu
printf 'SPEED:75 \nACR:OFF\n' >> "$WORK/MORVANTI.CFG"
keys "$(com_env "$WORK/com1") $BIN" Enter
wait_for "BAUD:75"
sleep 1.5

now_us() { echo $(( $(date +%s%N) / 1000 )); }
shown() { pane | sed -n '2,19p' | sed -e 's/^│ //' -e 's/ │$//' | tr -d ' \n' | wc -c; }

latencies=()
for i in $(seq 20); do
  before=$(shown)
  start=$(now_us)
  tu send 3 >/dev/null  # A
  while [ "$(shown)" -le "$before" ]; do :; done
  latencies+=($(( $(now_us) - start )))
done
printf '%s\n' "${latencies[@]}" | sort -n | awk '{ v[NR] = $1; s += $1 }
  END { printf "receive latency (incl. tmux capture): mean %.1f ms, median %.1f ms, worst %.1f ms over %d\n",
        s / NR / 1000, v[int((NR + 1) / 2)] / 1000, v[NR] / 1000, NR }'

# Clear the window with a run of line ends, then the stream: letters only, so the text can be
# compared cell for cell.
tu send 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 >/dev/null
sleep 0.5
letters=(3 25 14 9 1 13 26 20 6 11 15 18 28 12 24 22 23 10 5 16 7 30 19 29 21 17)
expected="ABCDEFGHIJKLMNOPQRSTUVWXYZ"
count=$((STREAM_SECONDS * 10))
count=$(( count > 1368 ? 1368 : count ))  # what the receive window can hold
codes=() text=""
for i in $(seq 0 $((count - 1))); do
  codes+=("${letters[$((i % 26))]}")
  text+="${expected:$((i % 26)):1}"
done
PID=$(program_pid)
cpu_ns() { awk '{print $1}' "/proc/$PID/schedstat"; }
cpu_before=$(cpu_ns)
echo "pace 100 ${codes[*]}" >&7
read -r -t $((STREAM_SECONDS + 30)) answer <&8
sleep 0.5
cpu_after=$(cpu_ns)
got=$(pane | sed -n '2,19p' | sed -e 's/^│ //' -e 's/ │$//' | tr -d ' \n')
awk -v ns=$((cpu_after - cpu_before)) -v s="$(( count / 10 ))" \
  'BEGIN { printf "CPU while receiving 75 baud: %.3f %% of one core over %d s\n", 100 * ns / 1e9 / s, s }'
if [ "${got: -${#text}}" = "$text" ]; then
  echo "characters: all $count received and shown"
else
  echo "characters: MISMATCH (expected $count letters)"
  exit 1
fi
