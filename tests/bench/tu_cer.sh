#!/usr/bin/env bash
# Character error rates of the software terminal unit's receiver against minimodem, on the same
# recordings in the same run, on the signals an operator meets: stations keying their own rate
# where the terminal is set to the nominal speed, other stop lengths, the line resting on the
# space tone between words, mistuned signals, short transmissions, selective and flat fading,
# clicks, a neighbouring station, a carrier, a receiver's narrow IF filter, senders whose
# timing is off the ideal grid (each change of tone moved at random, or bias), a change of
# speed or timing mid-transmission, a shift off the set one, loud bursts, stalls and lost
# audio; then ten minutes of noise alone.
#
# Our receiver is run as the terminal runs it: `decode --baud` with the terminal's SPEED (45
# or 75) and otherwise its defaults. minimodem gets the sender's real rate and stop length, the
# nominal tones and `-c 0.5`. Random text (letters, figures, spaces, line ends), phase-
# continuous keying, white Gaussian noise at an SNR measured in 3000 Hz; each case is run on
# SEEDS recordings of CHARACTERS characters (seeds 1 to SEEDS), the errors added up. Given an
# OUTPUT file, the table is written there as well, with the command and the commit that made
# it: docs/receiver.md, which the README links, is written so, never by hand.
# Usage: tests/bench/tu_cer.sh [BUILD-DIR] [CHARACTERS] [SEEDS] [OUTPUT]   (after `make build`)
#   the figures of docs/receiver.md: tests/bench/tu_cer.sh build 2000 4 docs/receiver.md
# JOBS=N runs N cases at once (all cores when not given); with CASES=PATTERN only the cases
# whose names match it (grep -E) are run, and nothing is written; with DECODER=PATH another
# build's morvanti-rtty decodes (an earlier one, to compare); with TUNE="NAME=VALUE ..." our
# receiver runs with those figures of its tuning changed (`decode --tune`), to measure one;
# with CASE_FILE=FILE the cases are read from that file instead, one `NAME|SPEED BAUD SHIFT STOP
# SNR [gen options...]` a line (as below), and only their table is printed (tu_sweep.sh).
set -euo pipefail
COMMAND="tests/bench/tu_cer.sh $*"
BUILD=$(realpath "${1:-build}")
CHARACTERS=${2:-2000}
SEEDS=${3:-2}
OUTPUT=${4:-}
JOBS=${JOBS:-$(nproc)}
TOOL="$BUILD/morvanti-rtty"
DECODER=$(realpath "${DECODER:-$TOOL}")
[ -z "${CASE_FILE:-}" ] || CASE_FILE=$(realpath "$CASE_FILE")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvanti-tu-cer-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export TOOL DECODER WORK CHARACTERS SEEDS TUNE

# The --tune options of the figures in TUNE, one word each.
tuning() {
  for figure in ${TUNE:-}; do echo "--tune $figure"; done
}
export -f tuning

# One case: NAME SPEED BAUD SHIFT STOP SNR [gen options...]; SNR "none" for no noise, SHIFT
# SENT/SET for a sender off the receivers' shift. Prints the row with both error rates.
one_case() {
  local name=$1 speed=$2 baud=$3 shift_hz=${4%/*} set_shift=${4#*/} stop=$5 snr=$6
  shift 6
  local dir
  dir=$(mktemp -d "$WORK/case-XXXXXX") || return 1
  local noise=() errors_ours=0 errors_theirs=0 sent_total=0
  [ "$snr" != none ] && noise=(--snr "$snr")
  for seed in $(seq 1 "$SEEDS"); do
    "$TOOL" gen "$dir/in.wav" --random "$CHARACTERS" --seed "$seed" --baud "$baud" \
      --shift "$shift_hz" --stop "$stop" --write-text "$dir/sent.txt" "${noise[@]}" "$@"
    # shellcheck disable=SC2046  # the options split into their words
    "$DECODER" decode "$dir/in.wav" --baud "$speed" --shift "$set_shift" $(tuning) > "$dir/ours.txt"
    minimodem --rx -q -c 0.5 -f "$dir/in.wav" -M 2125 -S $((2125 + set_shift)) --baudot \
      --stopbits "$stop" "$baud" > "$dir/theirs.txt" 2>/dev/null || true
    read -r ours total < <("$TOOL" cer "$dir/sent.txt" "$dir/ours.txt" | awk '{print $1, $4}')
    read -r theirs _ < <("$TOOL" cer "$dir/sent.txt" "$dir/theirs.txt" | awk '{print $1, $4}')
    errors_ours=$((errors_ours + ours))
    errors_theirs=$((errors_theirs + theirs))
    sent_total=$((sent_total + total))
  done
  awk -v name="$name" -v snr="$snr" -v o="$errors_ours" -v t="$errors_theirs" -v n="$sent_total" \
    'BEGIN { printf "| %s | %s | %.2f %% | %.2f %% |\n", name, (snr == "none" ? "no noise" : snr " dB"), 100 * o / n, 100 * t / n }'
  rm -rf "$dir"
}
export -f one_case

cases() {
  if [ -n "${CASE_FILE:-}" ]; then
    cat "$CASE_FILE"
    return
  fi
  for snr in -9 -7; do echo "45.45 Bd station, SPEED 45|45 45.45 170 1.5 $snr"; done
  for snr in none -7; do echo "13 ms elements (76.92 Bd), SPEED 75, 850 Hz|75 76.92 850 1.5 $snr"; done
  echo "56.88 Bd station, SPEED 56|56 56.88 170 1.5 -7"
  echo "sender without phase continuity, SPEED 45|45 45.45 170 1.5 -7 --phase-jumps"
  echo "sender without phase continuity, 13 ms elements, SPEED 75, 850 Hz|75 76.92 850 1.5 -7 --phase-jumps"
  for snr in none -7; do echo "sender with 1 stop element, SPEED 45|45 45.45 170 1 $snr"; done
  for snr in none -7; do echo "line on the space tone 0.1-1 s after each word|45 45.45 170 1.5 $snr --space-idle"; done
  for off in 20 40 60; do echo "tones $off Hz off|45 45.45 170 1.5 -7 --mark $((2125 + off))"; done
  echo "tones 40 Hz off|45 45.45 170 1.5 none --mark 2165"
  echo "ten transmissions after 0.5 s of mark|45 45.45 170 1.5 none --transmissions 10 --lead 0.5"
  echo "ten transmissions after 0.2 s of mark|45 45.45 170 1.5 none --transmissions 10 --lead 0.2"
  for snr in 6 0; do echo "two-path fading, 1 Hz spread, 2 ms, equal power|45 45.45 170 1.5 $snr --two-path 1 --delay 2"; done
  echo "two-path fading, 2 Hz spread, 1 ms, equal power|45 45.45 170 1.5 6 --two-path 2 --delay 1"
  for snr in 0 -3; do echo "flat Rayleigh fading, 0.2 Hz spread|45 45.45 170 1.5 $snr --flat-fading 0.2"; done
  echo "flat Rayleigh fading, 0.2 Hz spread, each change of tone moved within ±2 ms|45 45.45 170 1.5 0 --flat-fading 0.2 --jitter 2"
  for snr in 0 -7; do echo "space tone 5 dB weaker than mark (a receiver's filter)|45 45.45 170 1.5 $snr --fade-space 5"; done
  echo "behind a receiver's IF filter 250 Hz wide, 60 Hz off the tones' middle|45 45.45 170 1.5 -7 --filter 250 --filter-centre 2150"
  echo "clicks, 5 a second, 1 ms, 26 dB over the tone|45 45.45 170 1.5 0 --clicks 5 --click-db 26"
  echo "another station 300 Hz up, as strong|45 45.45 170 1.5 -3 --neighbour 300"
  echo "a carrier between the tones, as strong|45 45.45 170 1.5 -3 --carrier 2210"
  for snr in -9 -7; do echo "reference: 45.45 Bd station, told 45.45|45.45 45.45 170 1.5 $snr"; done
  for ms in 1 2 3; do echo "each change of tone moved at random within ±$ms ms|45 45.45 170 1.5 none --jitter $ms"; done
  echo "each change of tone moved at random within ±2 ms, 1 stop element|45 45.45 170 1 none --jitter 2"
  echo "each change of tone moved at random within ±2 ms|45 45.45 170 1.5 -7 --jitter 2"
  echo "bias: mark elements 2 ms longer, space 2 ms shorter|45 45.45 170 1.5 none --bias 2"
  echo "bias: space elements 3 ms longer, mark 3 ms shorter|45 45.45 170 1.5 none --bias -3"
  echo "bias: mark elements 4 ms longer, space 4 ms shorter|45 45.45 170 1.5 none --bias 4"
  echo "bias: mark elements 3 ms longer, space 3 ms shorter|45 45.45 170 1.5 -7 --bias 3"
  echo "bias: mark elements 0.5 ms longer, space 0.5 ms shorter|45 45.45 170 1.5 -7 --bias 0.5"
  echo "13 ms elements, SPEED 75, 850 Hz, ±0.6 ms at random and 1.2 ms bias|75 76.92 850 1.5 none --jitter 0.6 --bias 1.2"
  echo "45.45 Bd, then 45.0 Bd without a pause|45 45.45 170 1.5 none --speed-change 45"
  echo "steady timing, then ±2 ms at random without a pause|45 45.45 170 1.5 none --timing-change 2"
  echo "reference: 425 Hz shift, set to 425|45 45.45 425 1.5 -7"
  for snr in none -7; do echo "448 Hz shift, set to 425|45 45.45 448/425 1.5 $snr"; done
  for snr in none -7; do echo "200 Hz shift, set to 170|45 45.45 200/170 1.5 $snr"; done
  echo "reference: 850 Hz shift, set to 850|45 45.45 850 1.5 -7"
  for snr in none -7; do echo "900 Hz shift, set to 850|45 45.45 900/850 1.5 $snr"; done
  echo "200 ms of noise 20 dB over the signal every 10 s|45 45.45 170 1.5 none --burst 10"
  echo "the sender's audio stalls for 100 ms every 10 s|45 45.45 170 1.5 none --stall 10"
  echo "50 ms of audio lost every 10 s|45 45.45 170 1.5 none --dropout 10"
}

table() {
  echo "| Signal | SNR in 3000 Hz | ours (terminal's settings) | minimodem |"
  echo "|---|---|---|---|"
  cases | awk '{ print NR "|" $0 }' | grep -E -- "${CASES:-.}" | xargs -P "$JOBS" -d '\n' -I{} bash -c '
    IFS="|" read -r index name args <<< "{}"
    read -r -a words <<< "$args"
    echo "$index $(one_case "$name" "${words[@]}")"' | sort -n | cut -d' ' -f2-
}

echo "character error rate, $SEEDS x $CHARACTERS characters each"
table | tee "$WORK/table.md"
[ -n "${CASES:-}${CASE_FILE:-}" ] && exit 0

"$TOOL" gen "$WORK/noise.wav" --noise-only 600 --seed 5
# shellcheck disable=SC2046
printed=$("$DECODER" decode "$WORK/noise.wav" --baud 45 $(tuning) | wc -c)
noise="10 minutes of noise alone, the terminal's settings: $printed characters printed"
echo "$noise"

[ -n "$OUTPUT" ] || exit 0
commit=$(git -C "$(dirname "$0")" describe --always --dirty 2>/dev/null || echo unknown)
{
  echo "# The receiver's character error rates"
  echo
  echo "Written by \`$COMMAND\` at commit $commit: $SEEDS recordings (seeds 1-$SEEDS) of"
  echo "$CHARACTERS random characters a case, SNR in 3000 Hz. Our receiver is run as the terminal"
  echo "runs it (\`decode --baud 45\` or \`75\` and the shift it is set to, otherwise its defaults,"
  echo "hearing the audio through the same decimation); minimodem on the same recordings with the"
  echo "sender's real rate and stop length, the nominal tones of the set shift and \`-c 0.5\`. Run the"
  echo "command again to bring the table up to date."
  echo
  cat "$WORK/table.md"
  echo
  echo "$noise."
} > "$OUTPUT"
echo "written to $OUTPUT"
