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
