#!/usr/bin/env bash
# The passband browser on a band of eight stations between 600 and 2750 Hz, 300-310 Hz apart
# (mark to mark, 170 Hz shift, 45.45 baud), at -6 to +10 dB each against one noise (SNR in
# 3000 Hz), each starting at its own moment: for each level the character error rate of what
# `browse --baud 45` read on that station beside the unit's own receiver tuned to it alone
# (`decode --baud 45 --mark M`, otherwise the terminal's defaults), the stations found, the
# signals reported away from every station, the CPU of one browse against one tuned decode of
# the same recording; then ten minutes of noise alone, and a voice with carriers.
# Each seed places the stations a few hertz differently and deals the levels out anew.
# Usage: tests/bench/tu_browse.sh [BUILD-DIR] [CHARACTERS] [SEEDS] [RATE]   (after `make build`)
# STATION_KEYS adds keys of `band --station` to every station, for example fading=0.2 for
# flat Rayleigh fading or phase-jumps.
set -euo pipefail
BUILD=$(realpath "${1:-build}")
CHARACTERS=${2:-1000}
SEEDS=${3:-3}
RATE=${4:-48000}
TOOL="$BUILD/morvanti-rtty"
WORK=$(mktemp -d /tmp/morvanti-tu-browse-XXXXXX)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$WORK"' EXIT
LEVELS=(-6 -3 0 2 4 6 8 10)

# Runs a command with its output to a file; prints the CPU seconds it used.
user_seconds() {
  local out=$1
  shift
  /usr/bin/time -f %U -o "$WORK/time" "$@" > "$out" && cat "$WORK/time"
}

declare -A browse_errors tuned_errors sent_total
found=0 strong_total=0 strong_found=0 strays=0 browse_cpu=0 tuned_cpu=0 stations=0
for seed in $(seq 1 "$SEEDS"); do
  dir="$WORK/seed-$seed"
  mkdir -p "$dir"
  # The levels dealt out to the eight places, and each mark a few hertz off a 307 Hz grid.
  mapfile -t levels < <(printf '%s\n' "${LEVELS[@]}" | shuf --random-source=<(yes "$seed"))
  args=()
  marks=()
  for i in $(seq 0 7); do
    mark=$(( 600 + i * 307 + (seed * 7 + i * 13) % 7 - 3 ))
    [ "$mark" -gt 2750 ] && mark=2750
    marks+=("$mark")
    args+=(--station "mark=$mark,snr=${levels[$i]},chars=$CHARACTERS,seed=$((seed * 10 + i)),start=$(( (seed + i * 3) % 5 )).$(( i * 3 % 10 ))${STATION_KEYS:+,$STATION_KEYS}")
  done
  "$TOOL" band "$dir/band.wav" "${args[@]}" --rate "$RATE" --seed "$seed" --write-text "$dir/sent"
  cpu=$(user_seconds "$dir/browse.txt" "$TOOL" browse "$dir/band.wav" --baud 45)
  browse_cpu=$(awk -v a="$browse_cpu" -v b="$cpu" 'BEGIN { print a + b }')
  # One file a section, numbered in their order (a station that faded out for a while and came
  # back has two, one after the other).
  awk -v dir="$dir" '/^--- mark /{ f = sprintf("%s/got.%03d.%s.txt", dir, ++n, $3); printf "" > f; next } { print > f }' "$dir/browse.txt"
  # Each signal reported belongs to the station within 10 Hz of it, or is a stray.
  for got in "$dir"/got.*.txt; do
    [ -e "$got" ] || continue
    hz=$(basename "$got" | cut -d. -f3)
    near=""
    for mark in "${marks[@]}"; do
      [ $(( hz > mark ? hz - mark : mark - hz )) -le 10 ] && near=$mark
    done
    if [ -n "$near" ]; then cat "$got" >> "$dir/browsed.$near.txt"; else strays=$((strays + 1)); fi
  done
  for i in $(seq 0 7); do
    mark=${marks[$i]} level=${levels[$i]}
    cpu=$(user_seconds "$dir/tuned.$mark.txt" "$TOOL" decode "$dir/band.wav" --baud 45 --mark "$mark")
    tuned_cpu=$(awk -v a="$tuned_cpu" -v b="$cpu" 'BEGIN { print a + b }')
    stations=$((stations + 1))
    [ -e "$dir/browsed.$mark.txt" ] || : > "$dir/browsed.$mark.txt"
    [ -s "$dir/browsed.$mark.txt" ] && found=$((found + 1))
    if [ "$level" -ge -3 ]; then
      strong_total=$((strong_total + 1))
      [ -s "$dir/browsed.$mark.txt" ] && strong_found=$((strong_found + 1))
    fi
    read -r ours total < <("$TOOL" cer "$dir/sent.$mark.txt" "$dir/browsed.$mark.txt" | awk '{print $1, $4}')
    read -r tuned _ < <("$TOOL" cer "$dir/sent.$mark.txt" "$dir/tuned.$mark.txt" | awk '{print $1, $4}')
    browse_errors[$level]=$(( ${browse_errors[$level]:-0} + ours ))
    tuned_errors[$level]=$(( ${tuned_errors[$level]:-0} + tuned ))
    sent_total[$level]=$(( ${sent_total[$level]:-0} + total ))
  done
done

echo "eight stations 600-2750 Hz${STATION_KEYS:+ ($STATION_KEYS)}, $SEEDS bands x $CHARACTERS characters a station, audio at $RATE Hz"
echo "| Station's SNR in 3000 Hz | browse | the unit tuned to it alone |"
echo "|---|---|---|"
for level in "${LEVELS[@]}"; do
  awk -v l="$level" -v b="${browse_errors[$level]}" -v t="${tuned_errors[$level]}" -v n="${sent_total[$level]}" \
    'BEGIN { printf "| %s dB | %.2f %% | %.2f %% |\n", l, 100 * b / n, 100 * t / n }'
done
echo "stations found: $found of $stations; of -3 dB or more: $strong_found of $strong_total"
echo "signals reported away from every station: $strays"
awk -v b="$browse_cpu" -v t="$tuned_cpu" -v n="$stations" -v s="$SEEDS" \
  'BEGIN { printf "CPU: browse %.2f s a band, one tuned decode %.2f s: %.1fx\n", b / s, t / n, (b / s) / (t / n) }'

"$TOOL" gen "$WORK/noise.wav" --noise-only 600 --seed 5 --rate "$RATE"
printed=$("$TOOL" browse "$WORK/noise.wav" --baud 45 | grep -c '^--- mark' || true)
echo "10 minutes of noise alone: $printed signals reported"
"$TOOL" band "$WORK/voice.wav" --voice 20 --carrier 1000:10 --carrier 1170:10 --duration 120 --rate "$RATE"
printed=$("$TOOL" browse "$WORK/voice.wav" --baud 45 | grep -c '^--- mark' || true)
echo "2 minutes of a voice at +20 dB and two carriers a shift apart: $printed signals reported"
