#!/usr/bin/env bash
# Received RTTY from a terminal unit on a pty COM port appears on the screen of the real binary;
# the unit sees the line set to the programmed speed with 1.5 stop bits. A missing device makes
# an absent port that the operator is told about, and the terminal still runs.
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

kill -TERM "$(program_pid)"
wait_program_gone || fail "program did not end on SIGTERM"
keys "clear; stty -a > after.txt; echo restored-ok" Enter
wait_for "restored-ok"
modes_restored "$WORK/before.txt" "$WORK/after.txt" || fail "terminal modes not restored"

# No such device: the terminal runs with an absent port and says so once.
keys "clear; $(com_env "$WORK/missing") $BIN" Enter
wait_for "COM1: $WORK/missing cannot be used (no such device)"
[ "$(pane | grep -c "cannot be used")" = 1 ] || fail "told more than once"
kill -TERM "$(program_pid)"
echo "serial_test: ok"
