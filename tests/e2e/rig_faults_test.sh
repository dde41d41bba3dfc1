#!/usr/bin/env bash
# A rig that misbehaves, between the terminal and rigctld, never leaves the transmitter keyed:
# keyed, then the fault as the operator returns to receive, then the rig behaving again, then
# the way out. The rig reads unkeyed once it behaves, and after the program ends; the receive
# window says it may still be keyed while it does not confirm the unkey.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
source "$(dirname "$0")/rig_lib.sh"
trap 'stop_rigctld; [ -n "${FAKE_RIG_PID:-}" ] && kill "$FAKE_RIG_PID"; e2e_teardown' EXIT
start_fake_tu
printf 'DIDDLE:OFF\n' >> "$WORK/MORVANTI.CFG"
start_rigctld
start_fake_rig

start_terminal() {
  local ptt="MORVANTI_PTT=rigctld:127.0.0.1:$FAKE_PORT"
  keys "clear; $(com_env "$WORK/com1") $ptt $BIN; echo exit-code-\$?" Enter
  wait_for "CNDX:RX"
  sleep 1.2  # the settings-file message stands for a second
}
# keyed_then FAULT [SECONDS]: keyed, then the fault, which the keyer meets for SECONDS while
# keyed before the operator returns to receive.
keyed_then() {
  misbehave pass
  start_terminal
  keys F1
  wait_for "CNDX:TX"
  wait_ptt 1 "$1: keyed before the fault"
  misbehave "$1"
  sleep "${2:-0}"
  keys F1
  wait_for "CNDX:RX"
}
quit_and_check() {
  keys Escape
  wait_for "Would you like to quit program ? (Y/N) :"
  keys y
  wait_for "exit-code-0" 15 || fail "$1: the terminal did not end"
  [ "$(rig_ptt)" = 0 ] || fail "$1: the rig is keyed after the program ended"
}

# Row: the fault, how long it lasts after the return to receive, and what the rig does
# meanwhile: held keyed by the fault, or (a slow rig, which still answers) unkeyed.
row() {
  local fault=$1 lasting=$2 meanwhile=$3
  if [ "$meanwhile" = held ]; then
    keyed_then "$fault"
    sleep "$lasting"
    [ "$(rig_ptt)" = 1 ] || fail "$fault: the fault did not hold the rig keyed"
    wait_for_in_window "may still be keyed" 3 || fail "$fault: not told the rig may be keyed"
  else
    keyed_then "$fault" 2.5
    wait_ptt 0 "$fault: a slow rig is not unkeyed" "$lasting"
  fi
  misbehave pass
  wait_ptt 0 "$fault: once the rig behaves" 15
  if [ "$meanwhile" = held ]; then
    wait_for_in_window "the rig is " 5 || fail "$fault: not told the rig is unkeyed or back"
  fi
  keys F1
  wait_for "CNDX:TX"
  wait_ptt 1 "$fault: keyed again" 10
  keys F1
  wait_for "CNDX:RX"
  wait_ptt 0 "$fault: unkeyed again" 10
  quit_and_check "$fault"
  echo "rig_faults_test: $fault passed at ${SECONDS}s"
}

row "refuse -5" 2 held
row "slow 3000" 12 unkeyed
row silent 2 held
row hangup 2 held

# The way out while the rig refuses: it is asked again until it confirms, within the bound.
keyed_then "refuse -1"
sleep 1
( sleep 2; echo pass >&5 ) &
recovery=$!
keys Escape
wait_for "Would you like to quit program ? (Y/N) :"
keys y
wait_for "exit-code-0" 15 || fail "the terminal did not end while the rig refused"
wait "$recovery"
read -r -t 5 _ <&6
[ "$(rig_ptt)" = 0 ] || fail "the rig is keyed after a way out that began while it refused"

# SIGTERM while keyed on a rig that answers three seconds late: the unkey is sent and waited
# for.
misbehave pass
start_terminal
keys F1
wait_for "CNDX:TX"
wait_ptt 1 "keyed before SIGTERM"
misbehave "slow 3000"
kill -TERM "$(program_pid)"
wait_for "exit-code-143" 15 || fail "SIGTERM did not end the program"
[ "$(rig_ptt)" = 0 ] || fail "the slow rig is keyed after SIGTERM"
echo "rig_faults_test: ok"
