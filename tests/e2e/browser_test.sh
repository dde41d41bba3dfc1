#!/usr/bin/env bash
# The passband browser in the real binary, on a recording of three stations: Ctrl+Shift+F12
# switches the rows below the screen to the browser (a line a station, by frequency), then to
# the tuning indicator and the browser both, then back; a click on a station's line puts the
# unit's tones on it (the indicator's summary and the receive window then show that station),
# Ctrl+Shift+F11 steps to the next one; while his/her call is entered, a click on a word of a
# browser line enters it. In a 25-row pane the choice is told as a notice.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
RTTY=$(realpath "$3")

quit() {
  keys Escape
  wait_for "(Y/N)"
  keys y
  wait_program_gone || fail "program did not end"
}
raw() { keys -H $(printf "$1" | od -An -tx1); }
switch_rows() { raw '\033[24;6~'; }  # Ctrl+Shift+F12
next_signal() { raw '\033[23;6~'; }  # Ctrl+Shift+F11
click() { raw "\\033[<0;$1;$2M"; raw "\\033[<0;$1;$2m"; }
pane_matches() { pane | grep -qE -- "$1"; }
wait_for_match() { wait_until "$1" "${2:-5}" pane_matches "$1"; }
row_of() { pane | grep -nE -- "$1" | head -n 1 | cut -d: -f1; }
# The last words the receive window shows, but the one being written.
last_words() { window_text | tr -s ' ' | awk '{ for (i = NF - 3; i < NF; ++i) printf "%s ", $i }' | sed 's/ $//'; }

"$RTTY" band "$WORK/band.wav" --station mark=1100,snr=10,chars=600,seed=11 \
  --station mark=1450,snr=10,chars=600,seed=12,start=1 --station mark=1800,snr=10,chars=600,seed=13 \
  --write-text "$WORK/sent"
for mark in 1100 1450 1800; do tr '\n' ' ' < "$WORK/sent.$mark.txt" | tr -s ' ' > "$WORK/flat.$mark.txt"; done

resize 80 36
keys "clear; MORVANTI_AUDIO=none $(com_env "wav:$WORK/band.wav") $BIN" Enter
wait_for "CNDX:RX"
wait_for "COM1 unit: mark 2125, space 2295 Hz"
switch_rows
wait_for "Browser: "
wait_for "rows: browser"
for mark in 1100 1450 1800; do wait_for_match "^ *$((mark / 10))[0-9] Hz " 10; done
pane_lacks "COM1 unit: mark" || fail "the indicator still shown with the browser alone"
switch_rows
wait_for "rows: tuning and browser"
wait_for "COM1 unit: mark 2125, space 2295 Hz"

# A click on the middle station's line tunes the unit to it.
row=$(row_of "^ *14[45][0-9] Hz ")
click 3 "$row"
wait_for_match "COM1 unit: mark 14(4[5-9]|5[0-5]), space 16(1[5-9]|2[0-5]) Hz"
sleep 6
words=$(last_words)
[ -n "$words" ] || fail "nothing in the receive window"
grep -qF -- "$words" "$WORK/flat.1450.txt" || fail "the receive window shows '$words', not the station at 1450 Hz"

# While his/her call is entered, a click on a word of a browser line enters that word.
keys M-c
wait_for "HIS/HER CALL : _"
row=$(row_of "^ *14[45][0-9] Hz ")
for column in 70 72 74 76 78 66; do
  click "$column" "$row"
  sleep 0.3
  pane | sed -n 25p | grep -qF "HIS/HER CALL" || break
done
call=$(pane | sed -n 21p | sed -n 's/.*CALL:\([^ │]*\).*/\1/p')
[ -n "$call" ] && [ "$call" != "N/A" ] || fail "no call entered from the browser: '$call'"
tr -cd 'A-Z0-9/ ' < "$WORK/flat.1450.txt" | grep -qF -- "$call" || fail "call '$call' is not of the station's text"

next_signal
wait_for_match "COM1 unit: mark 1(79[5-9]|80[0-5]), space"
switch_rows
wait_for_gone "Browser: "
wait_for "COM1 unit: mark"
quit

# No rows below the screen: the choice is told.
resize 80 25
keys "clear; MORVANTI_AUDIO=none $(com_env "wav:$WORK/band.wav") $BIN" Enter
wait_for "CNDX:RX"
switch_rows
wait_for "COM1 unit: the rows below show the browser"
quit
echo "browser_test: ok"
