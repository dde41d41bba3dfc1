#!/usr/bin/env bash
# The station around the terminal, with hamlib's dummy rig behind a real rigctld: MORVANTI_PTT
# keys it while the UART's DTR is on, in COMM and in AFSK mode, and never leaves it keyed (F1,
# Esc and Y, signals, a rigctld that went away and came back); a rigctld that is gone holds
# nothing up and is named at start-up and at each keying; and Alt+L logs the contact with the
# rig's frequency in an ADIF file that an independent reader reads.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
start_fake_tu
printf 'DIDDLE:OFF\nNAME:Taro\nQTH:T\xc5\x8dky\xc5\x8d \xe6\x9d\xb1\xe4\xba\xac\n' >> "$WORK/MORVANTI.CFG"  # Tōkyō 東京
READER="$(dirname "$(realpath "$0")")/adif_reader"
[ -d "$READER/node_modules/adif-parser-ts" ] ||
  { echo "the ADIF reader is not installed: run scripts/install-deps.sh" >&2; exit 1; }

source "$(dirname "$0")/rig_lib.sh"
trap 'stop_rigctld; e2e_teardown' EXIT

start_terminal() {
  keys "clear; $(com_env "$WORK/com1") MORVANTI_PTT=rigctld:$RIG $BIN; echo exit-code-\$?" Enter
  wait_for "CNDX:RX"
  wait_start_message_gone
}
ended() { wait_for "exit-code-$1" 5 || fail "the terminal did not end with $1"; }

start_rigctld
RIG_STARTED=1  # from now on rigctld comes back on the same port
rigctl -m 2 -r "$RIG" F 14085000
start_terminal
[ "$(rig_ptt)" = 0 ] || fail "keyed at start-up"
keys F1
wait_for "CNDX:TX"
wait_ptt 1 "after F1"
keys F1
wait_for "CNDX:RX"
wait_ptt 0 "after F1 again"

# A second terminal on the same rig is told who has it and leaves it alone: its F1 must not
# unkey the first one's transmission, nor its end.
keys F1
wait_for "CNDX:TX"
wait_ptt 1 "keyed by the first terminal"
first_pid=$(program_pid)
tmux -L "$SOCKET" new-window -d -t e2e -n second \
  "cd '$WORK' && $(com_env /nonexistent) MORVANTI_PTT=rigctld:$RIG $BIN; sleep 30"
second_has() { tmux -L "$SOCKET" capture-pane -p -t e2e:second | tr -d '\n│' | tr -s ' ' |
  grep -qF -- "$1"; }
wait_until "the second terminal's notice" 5 second_has \
  "the rig at rigctld:$RIG is in use by another program (PID $first_pid)" ||
  { tmux -L "$SOCKET" capture-pane -p -t e2e:second >&2; fail "no notice of the rig in use"; }
wait_until "the second terminal's screen" 5 second_has "CNDX:RX"
sleep 1.2
tmux -L "$SOCKET" send-keys -t e2e:second F1
sleep 0.5
tmux -L "$SOCKET" send-keys -t e2e:second F1
sleep 1
[ "$(rig_ptt)" = 1 ] || fail "the second terminal's F1 unkeyed the first one's transmission"
tmux -L "$SOCKET" kill-window -t e2e:second
sleep 1
[ "$(rig_ptt)" = 1 ] || fail "the second terminal's end unkeyed the first one's transmission"
keys F1
wait_for "CNDX:RX"
wait_ptt 0 "after F1 in the first terminal"

# The contact, logged twice within the minute.
keys M-c; wait_for "HIS/HER CALL :"; keys "k1abc" Enter
keys M-n; wait_for "HIS/HER NAME :"; keys "john" Enter
sleep 1.5  # the rig's frequency is read once a second
keys M-l
wait_for "QSO with K1ABC logged."
sleep 1.2
keys M-l
wait_for "QSO with K1ABC is logged already."

# The rigctld goes away while the rig is keyed, and comes back.
keys F1
wait_for "CNDX:TX"
wait_ptt 1 "keyed before rigctld goes"
stop_rigctld
wait_for "the rig went away" 5
start_rigctld
wait_for "the rig is back." 5
[ "$(rig_ptt)" = 0 ] || fail "keyed after rigctld came back"
sleep 1.5
[ "$(rig_ptt)" = 0 ] || fail "keyed again, unasked, after rigctld came back"
keys F1
wait_for "CNDX:RX"
keys F1
wait_for "CNDX:TX"
wait_ptt 1 "keying again once rigctld is back"
keys F1
wait_for "CNDX:RX"
wait_ptt 0 "after the keying once rigctld is back"

# With rigctld gone, keying neither hangs nor keys, and says so each time.
stop_rigctld
sleep 1.5
keys F1
wait_for "CNDX:TX" 2 || fail "keying hangs without rigctld"
wait_for "the rig cannot be reached" 3
keys F1
wait_for "CNDX:RX" 3 || fail "unkeying hangs without rigctld"
keys F1
wait_for "CNDX:TX" 2 || fail "keying hangs without rigctld"
[ "$(pane | grep -c "the rig cannot be reached")" -ge 2 ] || fail "no notice at the second keying"
keys F1
wait_for "CNDX:RX" 3
start_rigctld
wait_for "the rig is back." 5

# Esc and Y, and every signal that ends the program, leave the rig unkeyed.
keys Escape
wait_for "Would you like to quit program ? (Y/N) :"
keys y
ended 0
wait_ptt 0 "after Esc and Y"
for signal in TERM HUP INT SEGV USR1 PWR XCPU; do
  start_terminal
  keys F1
  wait_for "CNDX:TX"
  wait_ptt 1 "before SIG$signal"
  pid=$(program_pid)
  kill -"$signal" "$pid"
  # (An interactive shell drops the rest of the command line after SIGINT: no exit code.)
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "SIG$signal did not end the program"
  [ "$(rig_ptt)" = 0 ] || fail "the rig is still keyed after SIG$signal"
done

# AFSK needs no serial port: a COM port without a device still keys the rig with its DTR.
printf 'CALL:JA1ZZZ\nFUNC:AFSK\nDIDDLE:OFF\n' > "$WORK/afsk.cfg"
afsk_env="MORVANTI_COM1=/nonexistent MORVANTI_AUDIO=wav:$WORK/afsk.wav MORVANTI_PTT=rigctld:$RIG"
keys "clear; $afsk_env $BIN afsk.cfg; echo exit-code-\$?" Enter
wait_for "cannot be used (no such device); only its DTR keys the"
wait_start_message_gone
keys F1
wait_for "CNDX:TX"
wait_ptt 1 "in AFSK mode without a serial port"
keys F1
wait_for "CNDX:RX"
wait_ptt 0 "back to receive in AFSK mode"
keys Escape
wait_for "Would you like to quit program ? (Y/N) :"
keys y
ended 0

# A rig that cannot be reached at start-up is named then.
stop_rigctld
keys "clear; $(com_env "$WORK/com1") MORVANTI_PTT=rigctld:$RIG $BIN; echo exit-code-\$?" Enter
wait_for "the rig cannot be reached" 5
wait_for "CNDX:RX"
wait_start_message_gone
keys Escape
wait_for "Would you like to quit program ? (Y/N) :"
keys y
ended 0

# The COM port's device goes away while the rig is keyed: the rig is unkeyed, and the port
# rebuilt without its device does not key it again.
start_rigctld
start_terminal
keys F1
wait_for "CNDX:TX"
wait_ptt 1 "before the COM port's device goes away"
stop_fake_tu
wait_for "COM1: the serial device went away" 5
wait_ptt 0 "once the COM port's device went away"
sleep 1.5
[ "$(rig_ptt)" = 0 ] || fail "keyed again by the port rebuilt without its device"
keys F1
wait_for "CNDX:RX"
keys Escape
wait_for "Would you like to quit program ? (Y/N) :"
keys y
ended 0

# The log, read back by an independent ADIF reader.
fields=$(node "$READER/read_adif.js" "$WORK/MORVANTI.ADI")
field() { grep -i "^$1 $2=" <<<"$fields" | cut -d= -f2-; }
[ "$(grep -c '^1 ' <<<"$fields")" -gt 0 ] || fail "no record read: $fields"
[ "$(grep -c '^2 ' <<<"$fields")" = 0 ] || fail "the second Alt+L wrote again: $fields"
[ "$(field 0 ADIF_VER)" = 3.1.4 ] || fail "header: $fields"
[ "$(field 1 CALL)" = K1ABC ] || fail "call: $fields"
[ "$(field 1 NAME)" = JOHN ] || fail "name: $fields"
[ "$(field 1 RST_SENT)" = 599 ] || fail "report: $fields"
[ "$(field 1 MODE)" = RTTY ] || fail "mode: $fields"
[ "$(field 1 STATION_CALLSIGN)" = JA1ZZZ ] || fail "own call: $fields"
[ "$(field 1 MY_NAME)" = Taro ] || fail "own name: $fields"
[ "$(field 1 MY_CITY)" = Tokyo ] || fail "own QTH: $fields"
[ "$(field 1 FREQ)" = 14.085000 ] || fail "frequency: $fields"
[ "$(field 1 BAND | tr a-z A-Z)" = 20M ] || fail "band: $fields"
[ -z "$(field 1 QTH)" ] || fail "an unset QTH was written: $fields"
[[ "$(field 1 QSO_DATE)" =~ ^20[0-9]{6}$ ]] || fail "date: $fields"
[[ "$(field 1 TIME_ON)" =~ ^[0-9]{6}$ ]] || fail "time: $fields"
echo "rig_test: ok"
