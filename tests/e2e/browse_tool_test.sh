#!/usr/bin/env bash
# The recording tool's passband browser, as a user runs it: a band of three stations (one
# reversed band of two) prints one section for each, by frequency, with the mark tone to the
# hertz and the text read on it; a bad file or option is told on stderr with exit code 2.
set -euo pipefail
RTTY=$(realpath "$3")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$RTTY" band "$WORK/band.wav" --station mark=915,snr=0,chars=80,start=1 \
  --station mark=1275,snr=6,chars=80 --station mark=2390,snr=-3,chars=80,start=2 \
  --write-text "$WORK/sent"
"$RTTY" browse "$WORK/band.wav" --baud 45 > "$WORK/out.txt" || fail "browse exited $?"
headers=$(grep '^--- mark' "$WORK/out.txt" | tr '\n' '|')
[ "$headers" = "--- mark 915 Hz ---|--- mark 1275 Hz ---|--- mark 2390 Hz ---|" ] ||
  fail "sections: $headers"
# Each section's text is its station's, within a few characters (the browser may read a
# character or two of the noise just before a station starts).
awk -v dir="$WORK" '/^--- mark /{ f = dir "/got." $3 ".txt"; printf "" > f; next } { print > f }' "$WORK/out.txt"
for mark in 915 1275 2390; do
  errors=$("$RTTY" cer "$WORK/sent.$mark.txt" "$WORK/got.$mark.txt" | awk '{print $1}')
  [ "$errors" -le 8 ] || fail "$mark Hz: $errors errors"
done

# A card at 8 kHz: the unit's receiver hears the whole passband undecimated, so stronger
# stations are in every sample it hears. Their sum is no burst of noise: the weak station at the
# top of the band is read with its figures (before, most of its figures shifts were dropped as
# heard through a burst: 175 errors in 300 characters, 7 now, most of them the noise read
# before the station starts).
stations=()
for station in 597,0,2.0,20 910,10,0.3,21 1216,8,3.6,22 1522,4,1.9,23 1828,2,4.2,24 \
  2134,6,2.5,25 2440,-6,0.8,26 2746,-3,3.1,27; do
  IFS=, read -r mark snr start seed <<< "$station"
  stations+=(--station "mark=$mark,snr=$snr,chars=300,seed=$seed,start=$start")
done
"$RTTY" band "$WORK/card8k.wav" "${stations[@]}" --rate 8000 --seed 2 --write-text "$WORK/card8k"
"$RTTY" decode "$WORK/card8k.wav" --baud 45 --mark 2746 > "$WORK/got.2746.txt"
errors=$("$RTTY" cer "$WORK/card8k.2746.txt" "$WORK/got.2746.txt" | awk '{print $1}')
[ "$errors" -le 20 ] || fail "2746 Hz at 8 kHz: $errors errors"

# The tones the other way round: the mark tone is the upper one, and named so.
"$RTTY" band "$WORK/reversed.wav" --station mark=1500,shift=-170,snr=3,chars=60 \
  --station mark=2200,shift=-170,snr=3,chars=60
"$RTTY" browse "$WORK/reversed.wav" --reverse > "$WORK/out.txt"
headers=$(grep '^--- mark' "$WORK/out.txt" | tr '\n' '|')
[ "$headers" = "--- mark 1500 Hz ---|--- mark 2200 Hz ---|" ] || fail "reversed: $headers"

# Noise alone: nothing, and exit 0.
"$RTTY" gen "$WORK/noise.wav" --noise-only 20
[ -z "$("$RTTY" browse "$WORK/noise.wav")" ] || fail "noise reported a signal"

for bad in "$WORK/missing.wav" "$WORK/sent.915.txt" "$WORK/band.wav --baud fast" \
           "$WORK/band.wav --uos maybe" "$WORK/band.wav --shift 0" "$WORK/band.wav --wide"; do
  set +e
  # shellcheck disable=SC2086
  "$RTTY" browse $bad > "$WORK/out.txt" 2> "$WORK/err.txt"
  code=$?
  set -e
  [ "$code" = 2 ] || fail "browse $bad exited $code"
  [ -s "$WORK/err.txt" ] || fail "browse $bad said nothing"
  [ ! -s "$WORK/out.txt" ] || fail "browse $bad printed"
done
echo "browse tool: ok"
