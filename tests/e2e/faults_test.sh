#!/usr/bin/env bash
# Faults the station has to live through, in the real binary:
#  - the terminal made smaller than 80x24 and given back its size, with text arriving meanwhile;
#  - the serial device going away (the unit's pty closes) and coming back at the same path;
#  - the file system refusing more of a log while it is captured;
#  - SIGTERM, SIGHUP and SIGINT from outside, and a crash signal (SIGSEGV), in the middle of an
#    AFSK transmission with a log open.
#
# What a signal has to leave behind, and how it is seen here:
#  - the process ends promptly (within a second, however loaded the machine), by the signal it
#    was sent (kill_timer waits on a pidfd);
#  - the transmitter released: a pty has no modem lines, and the one UART of this machine is
#    its console, which is no test's to use. So the line itself cannot be watched; what strace
#    shows is the program asking the driver of its COM port to drop DTR and RTS after the
#    signal (the pty refuses, as it has no such lines). That DTR really drops on a device that
#    has it is left to the UART model's tests and to a station with a real port;
#  - the tones stopped: the WAV recording is finalised, its header sizes covering exactly the
#    samples written. No sound card is here, so a card's silencing is not seen; losing the card
#    while playing is a case for the ALSA output's unit tests;
#  - an open log flushed: every line received, and the part of a line since its last line end;
#  - the terminal restored: the shell's modes, the main screen, the cursor shown, no mouse
#    reporting.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
KILL_TIMER="$(dirname "$FAKE_TU")/kill_timer"

printf 'FUNC:AFSK\nACR:OFF\n' >> "$WORK/MORVANTI.CFG"

# Starts the program in DIRECTORY with the settings of this test and the given environment.
run_program() {
  local directory=$1
  shift
  keys "clear; cd '$directory'; $* $BIN '$WORK/MORVANTI.CFG'" Enter
  wait_for "CNDX:RX"
  wait_start_message_gone
}

# No core files from the crash signal.
keys "ulimit -c 0; stty -a > '$WORK/before.txt'" Enter
# The program ended with the status given; the shell's terminal is as it was before.
ended_and_restored() {
  local status=$1 label=$2
  keys "echo exit-status-\$?-end" Enter
  wait_for "exit-status-$status-end" || fail "$label: exit status"
  save_modes "$WORK/after.txt"
  modes_restored "$WORK/before.txt" "$WORK/after.txt" ||
    fail "$label: terminal modes not restored"
  local flags
  flags=$(tmux -L "$SOCKET" display-message -p -t e2e \
    'alternate=#{alternate_on} cursor=#{cursor_flag} mouse=#{mouse_any_flag}')
  [ "$flags" = "alternate=0 cursor=1 mouse=0" ] || fail "$label: terminal left with $flags"
}

# Waits up to SECONDS for the screen to hold a line COUNT times.
told() {
  local text=$1 count=$2 seconds=$3
  for _ in $(seq $((seconds * 20))); do
    [ "$(pane | grep -cF -- "$text")" -ge "$count" ] && return 0
    sleep 0.05
  done
  return 1
}

# Waits up to 5 s for a row of the receive window that holds just the text.
in_window() {
  for _ in $(seq 100); do
    pane | sed -n '2,19p' | grep -qx "│ $1 *│" && return 0
    sleep 0.05
  done
  return 1
}
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

# ---- The terminal too small, then its size again ----------------------------------------------

start_fake_tu
mkdir "$WORK/resize"
run_program "$WORK/resize" "MORVANTI_AUDIO=none $(com_env "$WORK/com1")"

# Each too-small size gets the notice; a word received meanwhile is on the screen once the
# size is back, with the whole frame.
words=(QRZ QTH QSL)
sizes=("79 25" "80 23" "50 12")
for i in 0 1 2; do
  read -r width height <<< "${sizes[i]}"
  resize "$width" "$height"
  wait_for "morvanti needs 80x24; this terminal is ${width}x${height}." ||
    fail "no notice at ${width}x${height}"
  [ "$(tu send $(codes_of "${words[i]}") $CRLF)" = ok ] || fail "fake unit send"
  sleep 0.3
  resize 80 25
  wait_for "CNDX:RX" || fail "screen not back after ${width}x${height}"
  for word in "${words[@]:0:i+1}"; do
    in_window "$word" || fail "$word (received at ${width}x${height}) not shown"
  done
  pane | head -n 1 | grep -qx "┌─*┐" || fail "frame top after ${width}x${height}"
  pane | sed -n 24p | grep -qx "└─*┴─*┘" || fail "frame bottom after ${width}x${height}"
  pane | grep -qF "needs 80x24" && fail "notice left over after ${width}x${height}"
done
# A larger terminal keeps the screen at its top-left corner, without a notice.
resize 100 30
sleep 0.3
pane | head -n 1 | grep -qx "┌─\{78\}┐ *" || fail "frame top at 100x30"
pane | grep -qF "needs 80x24" && fail "notice at 100x30"
resize 80 25
wait_for "CNDX:RX"
keys Escape
wait_for "(Y/N)"
keys y
wait_program_gone || fail "the program did not end"
ended_and_restored 0 resize

# ---- The log refused by the file system while captured ----------------------------------------

# A file-size limit refuses the write past its byte as a full disk refuses the one past its
# last block, so a few lines at the line's pace show what a disk would need a whole block for.
mkdir "$WORK/limit"
run_program "$WORK/limit" "MORVANTI_AUDIO=none $(com_env "$WORK/com1") prlimit --fsize=16"
keys F8
wait_for "STARTED"
log=$(ls "$WORK/limit"/*.LOG)
[ "$(tu send $(codes_of "KEPT") $CRLF $(codes_of "LINES") $CRLF)" = ok ] || fail "fake unit send"
in_window LINES || fail "LINES not shown"
# Thirteen bytes are in; the next line is three too many.
[ "$(tu send $(codes_of "LOST") $CRLF)" = ok ] || fail "fake unit send"
wait_for "Log $(basename "$log") could not be written: capture stopped." ||
  fail "refused write not told"
pane_colours | grep -qF $'\e[41m Log '"$(basename "$log") could not be written" ||
  fail "refused-write notice not on red"
printf 'KEPT\r\nLINES\r\n' | cmp -s - <(head -c 13 "$log") && [ "$(stat -c %s "$log")" = 16 ] ||
  fail "log lost what was written before the limit: $(od -c "$log" | head -n 3)"
[ "$(tu send $(codes_of "AFTER") $CRLF)" = ok ] || fail "fake unit send"
in_window AFTER || fail "receiving stopped with the log refused"
keys Escape
wait_for "(Y/N)"
keys y
wait_program_gone || fail "the program did not end"
ended_and_restored 0 log-refused

# ---- Signals during a transmission ------------------------------------------------------------

# The little-endian 32-bit number at a byte offset of a file.
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
check_wav() {
  local wav=$1 label=$2 size
  size=$(stat -c %s "$wav")
  [ "$(head -c 4 "$wav")" = RIFF ] && [ "$(dd if="$wav" bs=1 skip=36 count=4 2>/dev/null)" = data ] ||
    fail "$label: no WAV header"
  [ "$(le32 "$wav" 4)" = $((size - 8)) ] && [ "$(le32 "$wav" 40)" = $((size - 44)) ] ||
    fail "$label: WAV header not finalised: RIFF $(le32 "$wav" 4), data $(le32 "$wav" 40), file $size"
  # The lead-in alone is half a second: 48000 two-byte samples.
  [ $((size - 44)) -gt 48000 ] || fail "$label: recording of $((size - 44)) bytes"
}

have_strace=1
command -v strace >/dev/null || {
  have_strace=0
  echo "faults_test: strace missing: the DTR request after a signal is not looked at"
}

for signal in TERM HUP INT SEGV; do
  number=$(kill -l "$signal")
  dir="$WORK/sig-$signal"
  mkdir "$dir"
  run_program "$dir" "MORVANTI_AUDIO=wav:$dir/tx.wav $(com_env "$WORK/com1")"
  keys F8
  wait_for "STARTED"
  # CQ DE <CR> <LF> JA FIGS 1 LTRS ZZZ: a whole line and one not ended yet.
  [ "$(tu send $(codes_of "CQ DE") $CRLF 11 3 27 23 31 17 17 17)" = ok ] || fail "fake unit send"
  wait_for "│ JA1ZZZ "
  keys F1
  wait_for "CNDX:TX"
  sleep 0.8  # past the lead-in, into the diddles
  PID=$(program_pid)
  port=$(readlink -f "$WORK/com1")

  traced=0
  if [ "$have_strace" = 1 ]; then
    trace_ioctls "$PID" "$dir/strace.txt" && traced=1
  fi

  timing=$("$KILL_TIMER" "$PID" "$number") || fail "SIG$signal: program still running: $timing"
  dead_us=${timing##*dead_after_us=}
  echo "SIG$signal during a transmission: ended after $dead_us us"
  [ "$dead_us" -lt 1000000 ] || fail "SIG$signal: ended only after $dead_us us"

  if [ "$traced" = 1 ]; then
    wait "$STRACE_PID" || true
    # The time of the signal's arrival, of the DTR request on the COM port after it, and the
    # end by that very signal.
    awk -v sig="SIG$signal" -v port="$port" '
      $2 == "---" && $3 == sig && !arrived { arrived = $1 }
      arrived && !dropped && index($0, "ioctl(") && index($0, "<" port ">, TIOCMBIC, [TIOCM_DTR|TIOCM_RTS]") { dropped = $1 }
      $2 == "+++" { ended = $0 }
      END {
        if (!arrived) { print "no " sig " seen"; exit 1 }
        if (!dropped) { print "no DTR drop asked for on " port; exit 1 }
        if (dropped - arrived >= 0.1) { printf "DTR drop asked for %.1f ms after the signal\n", 1000 * (dropped - arrived); exit 1 }
        if (index(ended, "killed by " sig) == 0) { print "ended as: " ended; exit 1 }
        printf "DTR drop asked for %.2f ms after the signal\n", 1000 * (dropped - arrived)
      }' "$dir/strace.txt" > "$dir/strace.verdict" ||
      fail "SIG$signal: $(cat "$dir/strace.verdict")"
    echo "SIG$signal: $(cat "$dir/strace.verdict")"
  fi

  wait_program_gone || fail "the program did not end"
  ended_and_restored $((128 + number)) "SIG$signal"
  printf 'CQ DE\r\nJA1ZZZ' | cmp -s - "$dir"/*.LOG ||
    fail "SIG$signal: log holds $(od -c "$dir"/*.LOG | head -n 3)"
  check_wav "$dir/tx.wav" "SIG$signal"
done

# ---- The serial device going away and coming back ---------------------------------------------

# Last, as its fake unit is a new one each time. Twice: the second loss must be told as well as
# the first.
mkdir "$WORK/device"
run_program "$WORK/device" "MORVANTI_AUDIO=none $(com_env "$WORK/com1")"
PID=$(program_pid)
for round in 1 2; do
  stop_fake_tu
  told "COM1: the serial device went away; the port is absent." "$round" 3 ||
    fail "round $round: the loss not told"
  if [ "$round" = 1 ]; then
    # Still at the operator's hands: transmitting and typing go on without a port.
    keys F1
    wait_for "CNDX:TX" || fail "no transmit without the device"
    sleep 0.6
    keys "CQ"
    wait_for "│ CQ" || fail "typing not shown without the device"
    keys F1
    wait_for "CNDX:RX"
  fi
  # Absent, the program waits for its device without spinning; the device comes back to a
  # program left alone, as a station receiving unattended would be.
  before=$(cpu_ns "$PID")
  sleep 2
  cpu=$(( ($(cpu_ns "$PID") - before) / 20000000 ))
  [ "$cpu" -lt 5 ] || fail "round $round: ${cpu} % CPU while the device is away"
  start_fake_tu
  told "COM1: the serial device is back." "$round" 4 || fail "round $round: the return not told"
  case "$(tu settings)" in
    *"speed=45 cstopb=1"*) ;;
    *) fail "round $round: the device came back without the line settings" ;;
  esac
  word=$([ "$round" = 1 ] && echo BACK || echo AGAIN)
  # A line end first: the line typed in round 1 goes on below the notices.
  [ "$(tu send $CRLF $(codes_of "$word") $CRLF)" = ok ] || fail "fake unit send"
  in_window "$word" || fail "round $round: nothing received from the returned device"
done
[ -z "$(tu received)" ] || fail "the program sent on the line while receiving"
keys Escape
wait_for "(Y/N)"
keys y
wait_program_gone || fail "the program did not end"
ended_and_restored 0 device

echo "faults_test: ok"
