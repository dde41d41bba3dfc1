#!/usr/bin/env bash
# Operating the real binary safely: the sound card is told of only when AFSK mode uses it;
# Esc stops a message file on the air within a character,
# and the transmitter is released; an 80x24 terminal shows the screen without its top border
# and works, mouse included; while the terminal is too small, keys are not acted on and
# reception goes on.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
start_fake_tu
printf 'DIDDLE:OFF\nACR:OFF\n' >> "$WORK/MORVANTI.CFG"

# A file far longer than the test: 40 lines of R and Y, one code a character.
{
  echo "#"
  for _ in $(seq 40); do echo "RYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRYRY"; done
  echo "@"
} > "$WORK/RTTY1.TXT"

# How many codes the fake unit has received since it was last asked.
codes_received() { tu received | wc -w; }
# The program's row of the terminal's text: the screen row less the rows left out.
row_of() { pane | grep -nF -- "$1" | head -n 1 | cut -d: -f1; }
mouse() { keys -H $(printf '\033[<%s;%s;%s%s' "$@" | od -An -tx1); }

# ---- the sound card's notice only in AFSK mode ---------------------------------------------------

if ls /dev/snd/pcmC* >/dev/null 2>&1; then
  echo "operating_test: this machine has a sound card: its notice is not looked at"
else
  keys "clear; $(com_env "$WORK/com1") $BIN" Enter
  wait_for "CNDX:RX"
  wait_start_message_gone
  sleep 0.3
  pane_lacks "sound card" || fail "the sound card told of in COMM mode"
  keys F10
  wait_for "Transmittion Mode"
  keys Right Enter  # FUNC, the first row: AFSK
  wait_for_in_window "No sound card found: cannot open ALSA device default" ||
    fail "no sound card notice once AFSK is selected"
  keys Escape
  wait_for "(Y/N)"
  keys y
  wait_program_gone || fail "the program did not end"
fi

keys "clear; $(com_env "$WORK/com1") MORVANTI_AUDIO=none $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
PID=$(program_pid)
port=$(readlink -f "$WORK/com1")

# ---- Esc stops a message file ------------------------------------------------------------------

keys M-1
wait_for "CNDX:TX"
sent=0
for _ in $(seq 100); do
  sent=$((sent + $(codes_received)))
  [ "$sent" -ge 10 ] && break
  sleep 0.05
done
[ "$sent" -ge 10 ] || fail "the file is not going out: $sent codes"

traced=0
if command -v strace >/dev/null; then
  trace_ioctls "$PID" "$WORK/strace.txt" && traced=1
else
  echo "operating_test: strace missing: the DTR request at the end is not looked at"
fi

# A key typed behind the message goes with it.
keys x
codes_received >/dev/null
keys Escape
wait_for "CNDX:RX" || fail "no return to receive after Esc"
sleep 1.2  # past the tail
after=$(codes_received)
echo "operating_test: $after codes after Esc"
[ "$after" -le 3 ] || fail "$after codes went out after Esc"
pane | sed -n 25p | grep -q "^ *$" || fail "the queue still holds keys: $(pane | sed -n 25p)"
sleep 1
[ "$(codes_received)" = 0 ] || fail "the program went on sending after its return to receive"
pane_lacks "(Y/N)" || fail "Esc asked to quit instead of stopping the message"

if [ "$traced" = 1 ]; then
  kill "$STRACE_PID" 2>/dev/null || true
  wait "$STRACE_PID" 2>/dev/null || true
  grep -qF "<$port>, TIOCMBIC, [TIOCM_DTR|TIOCM_RTS]" "$WORK/strace.txt" ||
    fail "no DTR drop asked for on $port after Esc"
  echo "operating_test: DTR drop asked for after Esc"
fi

# ---- 80x24 -------------------------------------------------------------------------------------

resize 80 24
for _ in $(seq 100); do pane | sed -n 22p | grep -qF "CNDX:RX" && break; sleep 0.05; done
pane | sed -n 22p | grep -qF "CNDX:RX" || fail "status row not on row 22 at 80x24"
pane | head -n 1 | grep -qx "│ *│ *" || fail "80x24: first row is not the receive window's"
pane | sed -n 23p | grep -qx "└─*┴─*┘" || fail "80x24: frame bottom not on row 23"
pane_lacks "needs 80x" || fail "80x24 called too small"

# The keyboard works: a transmission from the keys.
keys F1
wait_for "CNDX:TX"
sleep 0.6
codes_received >/dev/null
keys "RY"
wait_for_codes "10 21" || fail "80x24: typed codes"  # letters case already on the line
keys F1
wait_for "CNDX:RX"
sleep 0.8  # the PTT tail: what arrives in its 700 ms is discarded, and nothing shows its end

# The mouse picks the word on the row the operator sees: a new line, CQ DE JA1ABC K, a new line.
[ "$(tu send 8 2 31 14 23 4 9 1 4 11 3 27 23 31 3 25 14 4 15 8 2)" = ok ] || fail "fake unit send"
wait_for "│ CQ DE JA1ABC K"
heard=$(row_of "│ CQ DE JA1ABC K")
keys M-c
wait_for "HIS/HER CALL : _"
mouse 0 9 "$heard" M
sleep 0.2
mouse 0 9 "$heard" m
wait_for "│ CALL:JA1ABC" || fail "80x24: the click did not pick the call"

# ---- too small: keys dropped, reception going on ----------------------------------------------

resize 79 24
wait_for "morvanti needs 80x24; this terminal is 79x24." || fail "no notice at 79x24"
wait_for "Keys are ignored until it fits."
codes_received >/dev/null
keys C-c   # the CQ message, if it were taken
keys F1
[ "$(tu send 31 10 21 10 21 8 2)" = ok ] || fail "fake unit send"  # RYRY
sleep 1.5
resize 80 25
wait_for "CNDX:RX" || fail "keyed while too small"
[ "$(codes_received)" = 0 ] || fail "the program sent while too small"
pane | grep -qx "│ RYRY *│" || fail "reception stopped while too small"
pane | sed -n 25p | grep -q "^ *$" || fail "keys queued while too small: $(pane | sed -n 25p)"

# ---- too small while transmitting: the stop keys still stop it, nothing else is taken ---------

keys M-1
wait_for "CNDX:TX"
sleep 1
resize 60 20
wait_for "needs 80x24"
codes_received >/dev/null
keys Escape
sleep 1.5
after=$(codes_received)
[ "$after" -le 3 ] || fail "$after codes went out after Esc while too small"
resize 80 25
wait_for "CNDX:RX" || fail "Esc did not stop the message while too small"
pane_lacks "(Y/N)" || fail "Esc asked to quit instead of stopping the message"
for stop in F1 Down; do
  keys F1
  wait_for "CNDX:TX"
  resize 60 20
  wait_for "needs 80x24"
  keys C-c "$stop"
  sleep 1
  resize 80 25
  wait_for "CNDX:RX" || fail "$stop did not end the transmission while too small"
  pane_lacks "CQ CQ" || fail "a key other than $stop was taken while too small"
done

keys Escape
wait_for "(Y/N)"
keys y
wait_program_gone || fail "the program did not end"
echo "operating_test: ok"
