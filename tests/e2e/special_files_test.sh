#!/usr/bin/env bash
# Files that are no regular files, in the real binary: message files RTTY1.TXT (a link to
# /dev/zero) and RTTY2.TXT (a FIFO without a writer) are missing, so sending them in a
# transmission leaves the station at the operator's hands and F1 takes it back to receive; the
# browser pages past them; a recording line on a FIFO is an absent port, told at start-up.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
start_fake_tu
ln -s /dev/zero "$WORK/RTTY1.TXT"
mkfifo "$WORK/RTTY2.TXT" "$WORK/heard.wav"

keys "clear; MORVANTI_AUDIO=none $(com_env "$WORK/com1") $BIN" Enter
wait_for "CNDX:RX"
keys F1
wait_for "CNDX:TX"
keys M-1 M-2 F1
wait_for "CNDX:RX" || fail "still transmitting after Alt+1 and Alt+2"
# Nothing of the files went out: the codes sent are the diddles' blanks (and shifts) only.
sent=$(tu received)
[ -z "$(tr ' ' '\n' <<< "$sent" | grep -vxE '0|27|31' || true)" ] || fail "sent: $sent"

# The browser shows each page in turn, the special files' pages empty.
keys C-f
wait_for " RTTY0.TXT (ALT+0) "
keys Right
wait_for " RTTY1.TXT (ALT+1) "
keys Right
wait_for " RTTY2.TXT (ALT+2) " || fail "the browser hung on RTTY1.TXT"
keys Right
wait_for " RTTY3.TXT (ALT+3) " || fail "the browser hung on RTTY2.TXT"
keys Escape
wait_for "CNDX:RX"
quit_program

keys "clear; MORVANTI_AUDIO=none $(com_env "wav:$WORK/heard.wav") $BIN" Enter
wait_for "COM1: wav:$WORK/heard.wav cannot be used" || fail "start-up hung on the FIFO"
wait_for_in_window "not a regular file); the port is absent."
quit_program
echo "special_files_test: ok"
