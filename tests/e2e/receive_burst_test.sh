#!/usr/bin/env bash
# Received text is never lost to a burst, in the real binary: 300 codes that the unit writes
# at once (the pty hands them over together) and a recording decoded far ahead of the line
# (MORVANTI_TU_FAST) both reach the screen and the log whole, at the line's pace (some 25 s
# each at 75 baud).
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
RTTY=$(realpath "$3")
# At 75 baud, a character some 87 ms; no automatic line breaks, so each line keeps its row.
printf 'SPEED:75 \nACR:OFF\n' >> "$WORK/MORVANTI.CFG"

# Five lines of 56 letters, each its own, with their line ends: 290 codes.
lines=() stream=()
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
for line in 1 2 3 4 5; do
  text=""
  for column in $(seq 0 55); do text+=${letters:$(( (line * 5 + column * line) % 26 )):1}; done
  lines+=("$text")
  stream+=($(codes_of "$text") $CRLF)
done
printf -v expected_log '%s\r\n' "${lines[@]}"

# The receive window's rows from its top, as the text they hold.
window_lines() { pane | sed -n '2,19p' | sed -e 's/^│ //' -e 's/ *│$//' | grep -v '^$' || true; }

# Waits up to the seconds given for the window to end with the five lines.
all_shown() {
  for _ in $(seq $(($1 * 20))); do
    [ "$(window_lines | tail -n 5)" = "$(printf '%s\n' "${lines[@]}")" ] && return 0
    sleep 0.05
  done
  return 1
}

# ---- A burst from a unit on a pty ------------------------------------------------------------

start_fake_tu
mkdir "$WORK/pty"
keys "clear; cd '$WORK/pty'; MORVANTI_AUDIO=none $(com_env "$WORK/com1") $BIN '$WORK/MORVANTI.CFG'" Enter
wait_for "BAUD:75"
keys F8
wait_for "STARTED"
[ "$(tu send "${stream[@]}")" = ok ] || fail "fake unit send"
all_shown 40 || fail "the burst did not reach the screen whole: $(window_lines | tail -n 5)"
log=$(ls "$WORK/pty"/*.LOG)
for _ in $(seq 40); do [ "$(stat -c %s "$log")" -ge ${#expected_log} ] && break; sleep 0.05; done
printf '%s' "$expected_log" | cmp -s - "$log" ||
  fail "the log lost part of the burst: $(stat -c %s "$log") of ${#expected_log} bytes"
pane | grep -qF "characters lost" && fail "a loss was told"
quit_program

# ---- A recording decoded at once -------------------------------------------------------------

# At the settings file's 75 baud, as the recording was keyed: it is heard only once the terminal
# has started with its settings, so none of it is decoded at the built-in 45. A first line of 30
# letters (some 3 s on the line) gives F8 time to open the log before the five. The text has
# plain line ends: each line of the recording ends CR LF, as the terminal sends them.
printf '%s\n' "THE LOG OPENS WHILE THIS COMES" "${lines[@]}" > "$WORK/heard.txt"
printf -v heard_text '%s\r\n' "THE LOG OPENS WHILE THIS COMES" "${lines[@]}"
"$RTTY" gen "$WORK/heard.wav" --text "$WORK/heard.txt" --baud 75
keys "clear; cd '$WORK'; MORVANTI_AUDIO=none MORVANTI_TU_FAST=1 $(com_env "wav:$WORK/heard.wav") $BIN MORVANTI.CFG" Enter
wait_for "BAUD:75"
keys F8
all_shown 40 || fail "the recording did not reach the screen whole: $(window_lines | tail -n 5)"
window_lines | grep -qxF "THE LOG OPENS WHILE THIS COMES" ||
  fail "the recording's first line was not shown whole: $(window_lines | head -n 3)"
log=$(ls "$WORK"/*.LOG)
for _ in $(seq 40); do [ "$(stat -c %s "$log")" -ge ${#expected_log} ] && break; sleep 0.05; done
sleep 1  # anything the line brought after the recording's end would be logged by now
# The log holds the text from where F8 opened it to its end, and nothing else.
logged=$(cat "$log"; echo .)
logged=${logged%.}
[ "${#logged}" -ge ${#expected_log} ] && [ "${heard_text: -${#logged}}" = "$logged" ] ||
  fail "the log is not the recording's text to its end: $(od -c "$log" | tail -n 5)"
pane | grep -qF "characters lost" && fail "a loss was told"
quit_program
echo "receive_burst_test: ok"
