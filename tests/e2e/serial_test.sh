#!/usr/bin/env bash
# Received RTTY from a terminal unit on a pty COM port appears on the screen of the real binary;
# the unit sees the line set to the programmed speed with 1.5 stop bits; what it delivers in the
# tail of a transmission is discarded. A missing device makes an absent port that the operator
# is told about, and the terminal still runs.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
start_fake_tu

keys "stty -a > before.txt; $(com_env "$WORK/com1") $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone

settings=$(tu settings)
case "$settings" in
  *"speed=45 cstopb=1"*) ;;
  *) fail "line settings seen by the unit: $settings" ;;
esac

# R Y R Y <space> FIGS 7 3 <CR> <LF> LTRS D E
[ "$(tu send 10 21 10 21 4 27 7 1 8 2 31 9 1)" = ok ] || fail "fake unit send"
wait_for "│ RYRY 73"
wait_for "│ DE"
pane | sed -n 23p | grep -qF "│ LTR │" || fail "indicator back to letters"
[ -z "$(tu received)" ] || fail "the terminal sent something while receiving"

# Bytes with the upper three bits set decode by their low five bits.
[ "$(tu send $((224 + 3)) $((32 + 14)))" = ok ] || fail "fake unit send"
wait_for "│ DEAC"

# What the unit delivers in the 700 ms after the switch back to receive is discarded with the
# transmission: an E at once, then an A every 300 ms until one is shown after the tail.
keys F1
wait_for "CNDX:TX"
keys F1
wait_for "CNDX:RX"
[ "$(tu send 1)" = ok ] || fail "fake unit send"
for _ in $(seq 20); do
  [ "$(tu send 3)" = ok ] || fail "fake unit send"
  pane | grep -qF "│ DEACA" && break
  sleep 0.3
done
pane | grep -qF "│ DEACE" && fail "a code of the PTT tail was shown"
pane | grep -qF "│ DEACA" || fail "nothing shown after the PTT tail"

kill -TERM "$(program_pid)"
wait_program_gone || fail "program did not end on SIGTERM"
save_modes "$WORK/after.txt"
modes_restored "$WORK/before.txt" "$WORK/after.txt" || fail "terminal modes not restored"

# No such device: the terminal runs with an absent port and says so once.
keys "clear; $(com_env "$WORK/missing") $BIN" Enter
wait_for "COM1: $WORK/missing cannot be used (no such device)"
[ "$(pane | grep -c "cannot be used")" = 1 ] || fail "told more than once"
kill -TERM "$(program_pid)"
echo "serial_test: ok"
