#!/usr/bin/env bash
# AFSK from the keyboard of the real binary, recorded with MORVANTI_AUDIO=wav:FILE: an
# independent decoder (minimodem) reads the typed text back, the element boundaries sit on
# the 22 ms grid, a message file sent with Alt+1 decodes to its text as well, and so does the DE
# macro (Ctrl+D) from its first character: the lead-in rests on the stop elements' tone, so
# a receiver finds the first start element.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
WAV_TONES="$(dirname "$FAKE_TU")/wav_tones"
require_tool minimodem
printf 'FUNC:AFSK\nDIDDLE:OFF\n' >> "$WORK/MORVANTI.CFG"
printf '#RYRY CQ CQ DE JA1ZZZ K@\n' > "$WORK/RTTY1.TXT"

decode() { minimodem --rx -q -f "$1" -M 2125 -S 2295 --stopbits 2 rtty 2>/dev/null | tr -d '\r\n'; }

keys "MORVANTI_AUDIO=wav:$WORK/typed.wav $(com_env /nonexistent) $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
keys F1
wait_for "CNDX:TX"
sleep 0.6
keys "RYRYRY THE QUICK BROWN FOX"
wait_for "│ RYRYRY THE QUICK BROWN FOX" 15
sleep 0.5
keys F1
wait_for "CNDX:RX"
sleep 1
keys Escape
wait_for "(Y/N)"
keys y
wait_program_gone

text=$(decode "$WORK/typed.wav")
case "$text" in
  *" THE QUICK BROWN FOX") ;;
  *) fail "minimodem read: $text" ;;
esac
summary=$("$WAV_TONES" "$WORK/typed.wav" --mark 2295 --space 2125 --elements 22 --origin first | tail -n 1)
echo "element boundaries (typed): $summary"
worst=$(echo "$summary" | awk '{ for (i = 1; i < NF; ++i) if ($i == "worst_dev_ms") print $(i + 1) }')
awk -v w="$worst" 'BEGIN { exit !(w < 0.5) }' || fail "element boundaries off the grid: $summary"

keys "clear; MORVANTI_AUDIO=wav:$WORK/file.wav $(com_env /nonexistent) $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
keys M-1
wait_for "JA1ZZZ K" 15
wait_for "CNDX:RX"
sleep 0.5
kill -TERM "$(program_pid)"
wait_program_gone
text=$(decode "$WORK/file.wav")
case "$text" in
  *" CQ CQ DE JA1ZZZ K"*) ;;
  *) fail "minimodem read the file as: $text" ;;
esac

keys "clear; MORVANTI_AUDIO=wav:$WORK/de.wav $(com_env /nonexistent) $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
keys C-d
wait_for "DE JA1ZZZ JA1ZZZ JA1ZZZ KKK" 15
wait_for "CNDX:RX"
sleep 0.5
kill -TERM "$(program_pid)"
wait_program_gone
# The blank played in place of a shift before the line end reads as "_".
text=$(decode "$WORK/de.wav" | tr -d '_')
[ "$text" = "DE JA1ZZZ JA1ZZZ JA1ZZZ KKK" ] || fail "minimodem read the DE macro as: $text"
echo "afsk_test: ok"
