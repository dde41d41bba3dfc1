#!/usr/bin/env bash
# Received text is never lost to a burst, in the real binary: 300 codes that the unit writes
# at once (the pty hands them over together) and a recording decoded far ahead of the line
# (MORVANTI_TU_FAST) both reach the screen and the log whole, at the line's pace (some 25 s
# at 75 baud and 47 s at 45).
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

# At the built-in 45 baud: the recording is decoded before the settings file is read. A first
# line of 30 letters (some 5 s on the line) gives F8 time to open the log before the five.
printf 'CALL:JA1ZZZ\nACR:OFF\n' > "$WORK/fast.cfg"
printf '%s\r\n' "THE LOG OPENS WHILE THIS COMES" "${lines[@]}" > "$WORK/heard.txt"
"$RTTY" gen "$WORK/heard.wav" --text "$WORK/heard.txt" --baud 45
keys "clear; cd '$WORK'; MORVANTI_AUDIO=none MORVANTI_TU_FAST=1 $(com_env "wav:$WORK/heard.wav") $BIN fast.cfg" Enter
wait_for "BAUD:45"
keys F8
all_shown 60 || fail "the recording did not reach the screen whole: $(window_lines | tail -n 5)"
log=$(ls "$WORK"/*.LOG)
# The log's last five lines of text, whatever line ends the recording's tail brought.
logged_lines() { tr -d '\r' < "$log" | grep -v '^$' | tail -n 5; }
for _ in $(seq 40); do [ "$(logged_lines)" = "$(printf '%s\n' "${lines[@]}")" ] && break; sleep 0.05; done
[ "$(logged_lines)" = "$(printf '%s\n' "${lines[@]}")" ] ||
  fail "the log lost part of the recording: $(od -c "$log" | tail -n 5)"
pane | grep -qF "characters lost" && fail "a loss was told"
quit_program
echo "receive_burst_test: ok"
