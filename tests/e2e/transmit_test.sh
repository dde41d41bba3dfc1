#!/usr/bin/env bash
# Transmitting from the keyboard of the real binary: in COMM mode the terminal unit receives
# exactly the codes of the typed text with PTT around them; Esc and Y end the program with
# the terminal restored and exit code 0.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
start_fake_tu
printf 'DIDDLE:OFF\n' >> "$WORK/MORVANTI.CFG"

keys "stty -a > before.txt; $(com_env "$WORK/com1") $BIN; echo exit-code-\$?" Enter
wait_for "CNDX:RX"
wait_start_message_gone
tu received >/dev/null

keys F1
wait_for "CNDX:TX"
keys "RYRY 73"
wait_for "│ RYRY 73"
# LTRS R Y R Y, space, FIGS 7 3
wait_for_codes "31 10 21 10 21 4 27 7 1" || fail "codes on the line"
keys F1
wait_for "CNDX:RX"

keys Escape
wait_for "Would you like to quit program ? (Y/N) :"
keys y
wait_for "exit-code-0"
save_modes "$WORK/after.txt"
modes_restored "$WORK/before.txt" "$WORK/after.txt" || fail "terminal modes not restored"
echo "transmit_test: ok"
