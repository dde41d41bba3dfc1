#!/usr/bin/env bash
# The serial port is the program's own: a second terminal on the same device is told it is in
# use and runs without the port, and the device gets back the settings it had, on a normal
# exit and on a signal.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
start_fake_tu
printf 'DIDDLE:OFF\n' >> "$WORK/MORVANTI.CFG"

# The second terminal runs in a session of its own beside the test's pane.
second() { tmux -L "$SOCKET" capture-pane -p -t second; }
second_has() { second | grep -qF -- "$1"; }
second_keys() { tmux -L "$SOCKET" send-keys -t second "$@"; }

found=$(tu settings)
case "$found" in
  *"speed=45 "*) fail "the fake unit's line starts at the program's speed: $found" ;;
esac
ENV="$(com_env "$WORK/com1") MORVANTI_AUDIO=none"

keys "clear; $ENV $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
case "$(tu settings)" in
  *"speed=45 cstopb=1"*) ;;
  *) fail "the line not set up: $(tu settings)" ;;
esac

tmux -L "$SOCKET" new-session -d -s second -x 80 -y 25 \
  "cd '$WORK' && $ENV $BIN; sleep 60"
wait_until "the second terminal's notice" 5 second_has "is in use by another program." ||
  { second >&2; fail "the second terminal was not refused"; }
second | sed -n '2,19p' | sed 's/^│ //; s/ *│$//' | tr '\n' ' ' |
  grep -qF "COM1: $WORK/com1 is in use by another program." ||
  { second >&2; fail "the refusal not in the second terminal's receive window"; }
# The second one runs without its port; the first still has the line.
second_keys Escape
wait_until "the second terminal's quit question" 5 second_has "(Y/N)"
second_keys y
[ "$(tu send 31 10 21 10 21 8 2)" = ok ] || fail "fake unit send"
wait_for "│ RYRY" || fail "the first terminal lost its line"
keys F1
wait_for "CNDX:TX"
sleep 0.6
tu received >/dev/null
keys "RY"
wait_for_codes "31 10 21" || fail "the first terminal cannot send"
keys F1
wait_for "CNDX:RX"

keys Escape
wait_for "(Y/N)"
keys y
wait_program_gone || fail "the program did not end"
[ "$(tu settings)" = "$found" ] || fail "after the exit the line is $(tu settings), was $found"

# A signal gives the settings back as well.
keys "clear; $ENV $BIN" Enter
wait_for "CNDX:RX"
[ "$(tu settings)" != "$found" ] || fail "the line not set up the second time"
kill -TERM "$(program_pid)"
wait_program_gone || fail "the program did not end on SIGTERM"
[ "$(tu settings)" = "$found" ] || fail "after SIGTERM the line is $(tu settings), was $found"
echo "port_test: ok"
