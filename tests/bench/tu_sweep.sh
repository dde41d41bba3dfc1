#!/usr/bin/env bash
# The receiver against minimodem on conditions beyond the benchmark's, as real senders and
# receivers bring them together: timing jitter and bias at every shift and at 75 Bd, both at
# once, with a sender's rate or stop length off, with a shift or tones off the set ones, with
# fading, a weaker space tone, short transmissions, and behind a receiver's IF filter. Each case
# is one of tu_cer.sh's (the same recordings, decoders and counting); nothing is written.
# Usage: tests/bench/tu_sweep.sh [BUILD-DIR] [CHARACTERS] [SEEDS]   (JOBS, CASES, DECODER and
# TUNE as for tu_cer.sh)
set -euo pipefail
LIST=$(mktemp "${TMPDIR:-/tmp}/morvanti-tu-sweep-XXXXXX")
trap 'rm -f "$LIST"' EXIT

# NAME|SPEED BAUD SHIFT STOP SNR [gen options...], at each SNR given.
at() {
  local snrs=$1 name=$2 speed=$3 baud=$4 shift_hz=$5 stop=$6
  shift 6
  for snr in $snrs; do echo "$name|$speed $baud $shift_hz $stop $snr $*"; done
}

sweep() {
  for shift_hz in 170 425 850; do
    for ms in 1 2 3; do at "none -7" "jitter ±$ms ms, $shift_hz Hz" 45 45.45 $shift_hz 1.5 --jitter $ms; done
    for ms in 1 2 3 4 -2 -4; do at "none -7" "bias $ms ms, $shift_hz Hz" 45 45.45 $shift_hz 1.5 --bias $ms; done
  done
  at "none -9" "jitter ±2 ms, 170 Hz" 45 45.45 170 1.5 --jitter 2
  for ms in 1 2; do at "none -7" "75 Bd 850 Hz, jitter ±$ms ms" 75 76.92 850 1.5 --jitter $ms; done
  for ms in 1 2 -2; do at "none -7" "75 Bd 850 Hz, bias $ms ms" 75 76.92 850 1.5 --bias $ms; done
  at "none -7" "75 Bd 170 Hz, jitter ±1 ms" 75 76.92 170 1.5 --jitter 1
  for combo in "1 2" "2 2" "2 -3" "3 3" "1 4"; do
    read -r jitter bias <<< "$combo"
    at "none -7" "jitter ±$jitter ms and bias $bias ms" 45 45.45 170 1.5 --jitter "$jitter" --bias "$bias"
  done
  at "none -7" "425 Hz, jitter ±2 ms and bias 2 ms" 45 45.45 425 1.5 --jitter 2 --bias 2
  at "none -7" "850 Hz, jitter ±2 ms and bias -2 ms" 45 45.45 850 1.5 --jitter 2 --bias -2
  for baud in 45.0 45.9; do
    at "none -7" "$baud Bd, jitter ±2 ms" 45 $baud 170 1.5 --jitter 2
    at "none" "$baud Bd, bias 3 ms" 45 $baud 170 1.5 --bias 3
  done
  for stop in 1 2; do
    for ms in 1 3; do at "none -7" "$stop stop elements, jitter ±$ms ms" 45 45.45 170 $stop --jitter $ms; done
    at "none" "$stop stop elements, bias 3 ms" 45 45.45 170 $stop --bias 3
  done
  for shifts in 200/170 160/170 448/425 400/425 900/850 800/850; do
    at "none -7" "${shifts%/*} Hz shift set to ${shifts#*/}, jitter ±2 ms" 45 45.45 $shifts 1.5 --jitter 2
    at "none -7" "${shifts%/*} Hz shift set to ${shifts#*/}, bias 3 ms" 45 45.45 $shifts 1.5 --bias 3
  done
  for off in 20 40 -30; do
    at "none -7" "tones $off Hz off, jitter ±2 ms" 45 45.45 170 1.5 --mark $((2125 + off)) --jitter 2
    at "none -7" "tones $off Hz off, bias 3 ms" 45 45.45 170 1.5 --mark $((2125 + off)) --bias 3
  done
  at "0 -3" "flat fading 0.2 Hz, jitter ±2 ms" 45 45.45 170 1.5 --flat-fading 0.2 --jitter 2
  at "0" "flat fading 0.2 Hz, bias 3 ms" 45 45.45 170 1.5 --flat-fading 0.2 --bias 3
  at "none -7" "space 5 dB weaker, jitter ±2 ms" 45 45.45 170 1.5 --fade-space 5 --jitter 2
  at "none -7" "space 5 dB weaker, bias 3 ms" 45 45.45 170 1.5 --fade-space 5 --bias 3
  for lead in 0.5 0.2; do
    at "none -7" "ten transmissions after $lead s, jitter ±2 ms" 45 45.45 170 1.5 --transmissions 10 --lead $lead --jitter 2
    at "none" "ten transmissions after $lead s, bias 3 ms" 45 45.45 170 1.5 --transmissions 10 --lead $lead --bias 3
  done
  if [ -z "${NO_FILTER:-}" ]; then
    for width in 250 350 500; do
      at "none -7" "IF filter $width Hz, 170 Hz" 45 45.45 170 1.5 --filter $width
      at "none -7" "IF filter $width Hz 60 Hz off the tones' middle, 170 Hz" 45 45.45 170 1.5 --filter $width --filter-centre 2150
    done
    at "none -7" "IF filter 300 Hz, jitter ±2 ms" 45 45.45 170 1.5 --filter 300 --jitter 2
    for width in 600 1000; do at "none -7" "IF filter $width Hz, 425 Hz" 45 45.45 425 1.5 --filter $width; done
    for width in 1000 1500 2000; do
      at "none -7" "IF filter $width Hz, 850 Hz" 45 45.45 850 1.5 --filter $width
      at "none -7" "IF filter $width Hz, 75 Bd 850 Hz" 75 76.92 850 1.5 --filter $width
    done
    at "none -7" "IF filter 1200 Hz 150 Hz off the tones' middle, 850 Hz" 45 45.45 850 1.5 --filter 1200 --filter-centre 2700
  fi
}

sweep > "$LIST"
CASE_FILE="$LIST" "$(dirname "$0")/tu_cer.sh" "$@"
