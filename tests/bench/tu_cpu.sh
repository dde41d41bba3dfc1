#!/usr/bin/env bash
# CPU used by the whole terminal while the built-in unit decodes a 48 kHz recording live
# (MORVANTI_COM1=wav:, at the recording's own pace, as a sound card delivers it), in an 80x25
# tmux pane (or the rows given, for the tuning display below the screen); each thread's share,
# and how often each one woke up (voluntary context switches a second).
# Usage: tests/bench/tu_cpu.sh [BUILD-DIR] [SECONDS] [ROWS] [SOUND-CARD-DEVICE]
# With BROWSER=browser (or both) the recording is a band of eight stations instead (600-2750 Hz,
# 0 to +10 dB), and the rows below the screen show the passband browser (or the tuning indicator
# and the browser), which reads every station.
# With a sound-card device (for example `pulse`, with a sound server running), the unit is on
# that device instead, and the recording is what the device captures.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
SECONDS_TO_MEASURE=${2:-60}
ROWS=${3:-25}
DEVICE=${4:-}
BIN=$BUILD/morvanti
SOCKET="morvanti-bench-$$"
WORK=$(mktemp -d)
trap 'tmux -L "$SOCKET" kill-server 2>/dev/null || true; rm -rf "$WORK"' EXIT

# Random text at 45.45 baud, 10 dB SNR in 3 kHz, longer than the measurement.
characters=$(( (SECONDS_TO_MEASURE + 20) * 6 ))
if [ -z "${BROWSER:-}" ]; then
  "$BUILD/morvanti-rtty" gen "$WORK/in.wav" --random "$characters" --snr 10 --rate 48000 >/dev/null
else
  stations=()
  for i in $(seq 0 7); do
    stations+=(--station "mark=$((600 + i * 307)),snr=$((i * 10 / 7)),chars=$characters,seed=$i")
  done
  "$BUILD/morvanti-rtty" band "$WORK/in.wav" "${stations[@]}" >/dev/null
fi
printf 'CALL:JA1ZZZ\n' > "$WORK/MORVANTI.CFG"
com1="wav:$WORK/in.wav"
[ -n "$DEVICE" ] && com1="soundcard:$DEVICE"
tmux -L "$SOCKET" -f /dev/null new-session -d -s bench -x 80 -y "$ROWS" \
  "cd '$WORK' && LANG=C.UTF-8 MORVANTI_AUDIO=none MORVANTI_COM1=$com1 MORVANTI_COM2=/nonexistent \
   MORVANTI_COM3=/nonexistent MORVANTI_COM4=/nonexistent exec '$BIN'"
sleep 3  # start-up and its one-second banner
PID=$(pgrep -f "^$BIN" | head -n 1)
if [ -n "${BROWSER:-}" ]; then
  presses=1
  [ "$BROWSER" = both ] && presses=2
  for _ in $(seq "$presses"); do
    tmux -L "$SOCKET" send-keys -t bench -H $(printf '\033[24;6~' | od -An -tx1)  # Ctrl+Shift+F12
  done
  sleep 8  # every station found
  tmux -L "$SOCKET" capture-pane -p -t bench | sed -n '26,$p'
fi

# Per thread: nanoseconds on a CPU (the scheduler's own accounting) and voluntary switches.
snapshot() {
  for task in /proc/"$PID"/task/*; do
    printf '%s %s %s %s\n' "${task##*/}" "$(cat "$task/comm")" "$(awk '{print $1}' "$task/schedstat")" \
      "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")"
  done
}
snapshot > "$WORK/before"
sleep "$SECONDS_TO_MEASURE"
snapshot > "$WORK/after"
join "$WORK/before" "$WORK/after" | awk -v s="$SECONDS_TO_MEASURE" -v main="$PID" '
  { ns = $6 - $3; wakes = $7 - $4; total += ns
    printf "  thread %s (%s): %.3f %% of one core, %.0f wake-ups a second\n",
           $1 == main ? "main" : $1, $2, 100 * ns / 1e9 / s, wakes / s }
  END { printf "terminal decoding live: %.3f %% of one core over %d s\n", 100 * total / 1e9 / s, s }'
