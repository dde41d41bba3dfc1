#!/usr/bin/env bash
# A double click on a word of a browser line takes it as his/her call while receiving, as Alt+C
# and the word typed would (the QSO row shows it, no entry is left open, and the first click
# has put the unit on that station); while transmitting it is refused with a notice, and
# nothing of the word is sent.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
RTTY=$(realpath "$3")

raw() { keys -H $(printf "$1" | od -An -tx1); }
switch_rows() { raw '\033[24;6~'; }  # Ctrl+Shift+F12
press() { printf '\\033[<0;%s;%sM\\033[<0;%s;%sm' "$1" "$2" "$1" "$2"; }
double_click() { raw "$(press "$1" "$2")$(press "$1" "$2")"; }
pane_matches() { pane | grep -qE -- "$1"; }
wait_for_match() { wait_until "$1" "${2:-5}" pane_matches "$1"; }
row_of() { pane | grep -nE -- "$1" | head -n 1 | cut -d: -f1; }
his_call() { pane | sed -n 21p | sed -n 's/.*CALL:\([^ │]*\).*/\1/p'; }

"$RTTY" band "$WORK/band.wav" --station mark=1100,snr=10,chars=600,seed=11 \
  --station mark=1450,snr=10,chars=600,seed=12,start=1 --station mark=1800,snr=10,chars=600,seed=13 \
  --write-text "$WORK/sent"

resize 80 36
keys "clear; MORVANTI_AUDIO=none $(com_env "wav:$WORK/band.wav") $BIN" Enter
wait_for "CNDX:RX"
switch_rows
wait_for "rows: browser"
# Past the station's first characters, which noise may have begun.
wait_for_match "^ *14[45][0-9] Hz +[^ ].{29}" 15
before=$(his_call)

# Receiving: the word under the first click becomes the call. The text moves on, so a column
# may fall on a blank: the next is tried.
row=$(row_of "^ *14[45][0-9] Hz ")
for column in 74 76 78 70 72 66; do
  double_click "$column" "$row"
  sleep 0.5
  [ "$(his_call)" != "$before" ] && break
done
call=$(his_call)
[ -n "$call" ] && [ "$call" != "$before" ] || fail "no call taken by a double click: '$call'"
tr -cd 'A-Z0-9/ ' < "$WORK/sent.1450.txt" | grep -qF -- "$call" || fail "call '$call' is not of the station's text"
pane | sed -n 25p | grep -qF "HIS/HER CALL" && fail "the call's entry was left open"
pane_matches "COM1 unit: mark 14(4[5-9]|5[0-5]), space" || fail "the first click did not tune the unit"

# Transmitting: Alt+C would not be taken, nor is the double click; the word is not sent.
keys F1
wait_for "CNDX:TX"
for column in 72 74 76 78 70 66; do
  double_click "$column" "$row"
  sleep 0.5
  pane_matches "a call is taken from the browser while receiving" && break
done
wait_for "a call is taken from the browser while receiving"
[ "$(his_call)" = "$call" ] || fail "the call changed while transmitting: '$(his_call)'"
pane | sed -n 24p | grep -qE '[A-Z0-9]' && fail "something was typed ahead while transmitting: $(pane | sed -n 24p)"
keys F1
wait_for "CNDX:RX"

keys Escape
wait_for "(Y/N)"
keys y
wait_program_gone || fail "program did not end"
echo "browser_call_test: ok"
