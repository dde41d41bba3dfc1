#!/usr/bin/env bash
# F8 in the real binary captures received text to YYMMDD00.LOG in the working directory, with
# CR LF line ends, and closes it at the second F8.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
start_fake_tu
keys "$(com_env "$WORK/com1") $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
keys F8
wait_for "STARTED"
name="$(date +%y%m%d)00.LOG"
[ -f "$WORK/$name" ] || fail "no $name in the working directory: $(ls "$WORK")"
# C Q <space> D E <CR> <LF> K: the K is seen once the line end has come.
[ "$(tu send 14 23 4 9 1 8 2 15)" = ok ] || fail "fake unit send"
wait_for "│ K "
keys F8
wait_for "STOPPED"
printf 'CQ DE\r\nK' | cmp -s - "$WORK/$name" || fail "log contents: $(od -c "$WORK/$name" | head)"
kill -TERM "$(program_pid)"
echo "log_test: ok"
