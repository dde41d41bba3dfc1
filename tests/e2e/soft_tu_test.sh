#!/usr/bin/env bash
# The software terminal unit on recordings, in the real binary: a noisy RTTY recording heard on
# COM1 shows its text in the receive window, at the recording's own pace or, decoded at once
# with MORVANTI_TU_FAST, as fast as the line carries it, and a long recording loses nothing of
# its text; the CQ macro then sent in COMM mode is recorded, from its keying on, as FSK
# of 22 ms elements that both our decoder and minimodem read back; a file that is no audio makes an absent port
# that the operator is told about.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
RTTY=$(realpath "$3")
require_tool minimodem

# The terminal with COM1 on recordings (wav:IN[,OUT]); the speaker plays nowhere.
start() {
  keys "clear; $1 MORVANTI_AUDIO=none $(com_env "wav:$2") $BIN" Enter
  wait_for "CNDX:RX"
}

now_ms() { date +%s%3N; }
# Decoded text on one line, line ends as spaces, runs of spaces as one.
one_line() { tr '\r\n' '  ' | tr -s ' ' | sed 's/^ //; s/ $//'; }
# Whether the 16-bit samples from byte offset $2, $3 bytes of them, are all zero.
silent() { [ -z "$(od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' 0\n')" ]; }

# A figures group among letters at -3 dB in 3 kHz: some 8 s of audio, its text done after 6.
heard="RYRY CQ DE JA1ABC 599 73 K"
printf '%s\r\n' "$heard" > "$WORK/heard.txt"
# Keyed at the line's rate: BAUD:45 sets the divisor for 45.0 baud.
"$RTTY" gen "$WORK/in.wav" --text "$WORK/heard.txt" --snr -3 --baud 45

start "MORVANTI_TU_FAST=1" "$WORK/in.wav"
wait_for "│ $heard" 10 || fail "not decoded with MORVANTI_TU_FAST"
quit_program

start "" "$WORK/in.wav,$WORK/out.wav"
began=$(now_ms)
wait_for "│ $heard" 15 || fail "not decoded at the recording's pace"
took=$(( $(now_ms) - began ))
[ "$took" -ge 4500 ] || fail "decoded in $took ms, faster than the recording plays"

# The CQ macro (Ctrl+C) keys the unit, sends, and returns to receive by itself.
keys C-c
wait_for "CNDX:TX"
wait_for "│ PLEASE K K K" 30
wait_for "CNDX:RX" 10
# The unkeyed line is recorded as silence until the program ends.
ends_silent() { local bytes; bytes=$(stat -c %s "$1"); silent "$1" $((bytes - 9600)) 9600; }
wait_until "silence at the end of out.wav" 5 ends_silent "$WORK/out.wav"
quit_program

# 16-bit mono at 48 kHz after a 44-byte header: the macro is some 18 s of keying. The
# recording starts at the keying (the mark tone of the lead-in), not when the program did,
# and ends with the transmitter off.
out=$WORK/out.wav
bytes=$(stat -c %s "$out")
seconds=$(( (bytes - 44) / 96000 ))
[ "$seconds" -ge 15 ] && [ "$seconds" -le 25 ] || fail "out.wav holds $seconds s of audio"
silent "$out" 44 9600 && fail "out.wav starts with silence"
silent "$out" $((bytes - 9600)) 9600 || fail "out.wav still keyed at its end"

# Our decoder is told the line's own rate (BAUD:45 sets the divisor for 45.0 baud); minimodem,
# the independent peer, listens at its standard 45.45. Both must read the whole macro, the
# own call six times.
sent="CQ CQ CQ DE JA1ZZZ JA1ZZZ JA1ZZZ CQ CQ CQ DE JA1ZZZ JA1ZZZ JA1ZZZ PLEASE K K K"
ours=$("$RTTY" decode "$out" --baud 45 | one_line)
[ "$ours" = "$sent" ] || fail "morvanti-rtty read: $ours"
theirs=$(minimodem --rx -q -f "$out" -M 2125 -S 2295 --stopbits 1.5 rtty 2>/dev/null | one_line)
[ "$theirs" = "$sent" ] || fail "minimodem read: $theirs"
# The unit keys the band's 22 ms elements (45.45 baud), not the divisor's 45.00 baud.
rate=$("$RTTY" decode "$out" --baud 45 --stats 2>&1 | grep -o "sender's rate [0-9.]*" | awk '{ print $3 }')
echo "keyed at $rate baud"
awk -v r="$rate" 'BEGIN { exit !(r > 45.35 && r < 45.55) }' || fail "keyed at $rate baud"

# Not audio: the port is absent, the operator is told why, and the terminal runs on.
echo "this is no recording" > "$WORK/not-audio.wav"
start "" "$WORK/not-audio.wav"
wait_for_in_window \
  "COM1: wav:$WORK/not-audio.wav cannot be used ($WORK/not-audio.wav: not a WAV recording); the port is absent."
quit_program
echo "soft_tu_test: ok"
