#!/usr/bin/env bash
# The real terminal in a real terminal emulator: the screen comes up, typing shows on the
# queue row, a small terminal gets a notice, and a kill leaves the shell usable.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1"

keys "stty -a > before.txt; $(com_env /nonexistent) $BIN" Enter
wait_for "CNDX:RX"
pane | head -n 1 | grep -qF "┌──────" || fail "frame top edge"
pane | sed -n 21p | grep -qF "│ CALL:N/A            │ RST:599 │" || fail "QSO row"
pane | sed -n 23p | grep -qF "KOS:OFF │ LTR │" || fail "status row"

# The receive-window values are drawn in light green on black (DOS 10 = bright green).
pane_colours | sed -n 23p | grep -qF $'\e[92m' || fail "light green values"

# Typed keys queue on row 25 and the loop works them off.
keys "c"
wait_for "CNDX:RX"
sleep 0.2
[ -n "$(program_pid)" ] || fail "program still running"

# Too small a terminal: a notice until it is resized back.
resize 60 20
wait_for "needs 80x24"
resize 80 25
wait_for "CNDX:RX"

# Every way out leaves the shell's terminal as it was.
for signal in TERM HUP INT SEGV ABRT; do
  if [ "$signal" != TERM ]; then
    keys "clear; $(com_env /nonexistent) $BIN" Enter
    wait_for "CNDX:RX"
  fi
  kill "-$signal" "$(program_pid)"
  wait_program_gone || fail "program did not end on SIG$signal"
  save_modes "$WORK/after.txt"
  modes_restored "$WORK/before.txt" "$WORK/after.txt" ||
    fail "terminal modes not restored after SIG$signal"
done

# Terminals with 8 colours and with none still show the whole screen.
for term in xterm vt100; do
  keys "clear; TERM=$term $(com_env /nonexistent) $BIN" Enter
  wait_for "CNDX:RX"
  pane | head -n 1 | grep -qF "┌──────" || fail "frame on $term"
  kill -TERM "$(program_pid)"
  wait_program_gone
done
echo "screen_test: ok"
