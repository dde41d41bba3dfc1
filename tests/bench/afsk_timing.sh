#!/usr/bin/env bash
# AFSK element timing in a recording made by the real binary on the real clock: a message
# file of 100 characters sent at each speed with MORVANTI_AUDIO=wav:FILE, every tone change
# measured against the ideal grid of the element length.
# Usage: tests/bench/afsk_timing.sh [BUILD-DIR]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
source "$(dirname "$0")/../e2e/tmux_lib.sh"
e2e_setup "$BUILD/morvanti" "$BUILD/tests/fake_tu"
WAV_TONES="$BUILD/tests/wav_tones"
text="RYRY CQ CQ CQ DE JA1ZZZ JA1ZZZ PSE K 599 599 TNX FER CALL 73 THE QUICK BROWN FOX JUMPS OVER 1234"
printf '#%s@\n' "${text:0:100}" > "$WORK/RTTY1.TXT"
speeds=("45 " "50 " "56 " "75 ")
elements=(22 20 18 13)
for i in 0 1 2 3; do
  printf 'CALL:JA1ZZZ\nFUNC:AFSK\nDIDDLE:OFF\nSPEED:%s\n' "${speeds[$i]}" > "$WORK/MORVANTI.CFG"
  send_message_file "MORVANTI_AUDIO=wav:$WORK/speed$i.wav $(com_env /nonexistent)"
  echo "${speeds[$i]}baud, ${elements[$i]} ms elements: $("$WAV_TONES" "$WORK/speed$i.wav" \
    --mark 2295 --space 2125 --elements "${elements[$i]}" --origin first | tail -n 1)"
done
