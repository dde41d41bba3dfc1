#!/usr/bin/env bash
# Character error rates of the software terminal unit's receiver against minimodem, on the same
# recordings in the same run: random text (letters, figures, spaces, line ends) keyed
# phase-continuously, white Gaussian noise at an SNR measured in 3000 Hz, also with one tone
# faded and from a sender whose phase jumps at every element; then ten minutes of noise alone.
# Usage: tests/bench/tu_cer.sh [BUILD-DIR] [CHARACTERS]   (after `make build`; a few minutes)
set -euo pipefail
BUILD=$(realpath "${1:-build}")
CHARACTERS=${2:-2000}
TOOL="$BUILD/morvanti-rtty"
WORK=$(mktemp -d /tmp/morvanti-tu-cer-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# text errors in % from "N errors in M characters: R %"
rate() { sed -n 's/.*: \([0-9.]*\) %$/\1/p'; }

# run NAME BAUD SHIFT SNR [gen options...]
run() {
  local name=$1 baud=$2 shift_hz=$3 snr=$4
  shift 4
  local wav="$WORK/case.wav" sent="$WORK/case.txt"
  "$TOOL" gen "$wav" --random "$CHARACTERS" --seed 7 --snr "$snr" --baud "$baud" \
    --shift "$shift_hz" --write-text "$sent" "$@"
  local codes ours theirs
  codes=$("$TOOL" decode "$wav" --baud "$baud" --shift "$shift_hz" --sent "$sent" 2>&1 \
            > "$WORK/ours.txt" | rate)
  ours=$("$TOOL" cer "$sent" "$WORK/ours.txt" | rate)
  minimodem --rx -q -f "$wav" -M 2125 -S $((2125 + shift_hz)) --baudot --stopbits 1.5 "$baud" \
    > "$WORK/theirs.txt" 2>/dev/null || true
  theirs=$("$TOOL" cer "$sent" "$WORK/theirs.txt" | rate)
  printf '%-28s %6s dB   ours %6s %% (codes %6s %%)   minimodem %6s %%\n' \
    "$name" "$snr" "$ours" "$codes" "$theirs"
  rm -f "$wav"
}

echo "character error rate, $CHARACTERS characters each"
for snr in -11 -10 -9 -8 -7 -6 -5; do run "45.45 baud 170 Hz" 45.45 170 "$snr"; done
for snr in -9 -7 -5 -3; do run "75 baud 850 Hz" 75 850 "$snr"; done
for snr in -9 -7 -5 -3; do run "45.45/170, space faded 10 dB" 45.45 170 "$snr" --fade-space 10; done
for snr in -9 -7 -5 -3; do run "45.45/170, mark faded 10 dB" 45.45 170 "$snr" --fade-mark 10; done
for snr in -9 -7 -5; do run "45.45/170, phase jumps" 45.45 170 "$snr" --phase-jumps; done

"$TOOL" gen "$WORK/noise.wav" --noise-only 600 --seed 5
for afc in 0 100; do
  printed=$("$TOOL" decode "$WORK/noise.wav" --afc "$afc" | wc -c)
  echo "10 minutes of noise alone (AFC $afc Hz): $printed characters printed"
done
