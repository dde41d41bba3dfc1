#!/usr/bin/env bash
# The built-in unit's tuning indicator and keys in the real binary. In a pane taller than the
# screen the rows below it show the spectrum, the tones and the switches; a station 40 Hz above
# the tones is shown locked 40 Hz off with the AFC on; F12 tunes the mark up and Ctrl+F11
# reverses, and a click on the spectrum puts the mark under the pointer, at once on the
# indicator. A 40-row pane has room for a row of the keys; Esc there brings the quit question at
# once and the program stays idle. The unit takes the settings file's shift unless
# MORVANTI_TU_SHIFT gives one. In a 25-row pane a change is told as a notice. Without the
# built-in unit the keys do nothing and no indicator is drawn.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
RTTY=$(realpath "$3")

# An SGR mouse report as the terminal sends it: code, column, row, M (press) or m (release).
mouse() { keys -H $(printf '\033[<%s;%s;%s%s' "$@" | od -An -tx1); }

quit() {
  keys Escape
  wait_for "(Y/N)"
  keys y
  wait_program_gone || fail "program did not end"
}

printf 'RYRY CQ CQ DE JA1ABC JA1ABC RYRY CQ CQ DE JA1ABC JA1ABC K\r\n' > "$WORK/heard.txt"
"$RTTY" gen "$WORK/off.wav" --text "$WORK/heard.txt" --snr 10 --baud 45 --mark 2165 --rate 48000

resize 80 30
keys "clear; MORVANTI_AUDIO=none MORVANTI_TU_AFC=100 $(com_env "wav:$WORK/off.wav") $BIN" Enter
wait_for "CNDX:RX"
wait_for "COM1 unit: mark 2125, space 2295 Hz, reverse off, AFC 100 Hz"
# Rows 26-30: three of bars, the scale, the switches.
scale_row() { pane | sed -n 29p; }
scale=$(scale_row)
case "$scale" in
  *1500*M*S*2500*3000*3500*) ;;
  *) fail "scale row: $scale" ;;
esac
wait_for "locked +40 Hz" 10
scale_row | grep -q '\^' || fail "no lock mark on the scale"
keys F12
wait_for "COM1 unit: mark 2135, space 2305 Hz, reverse off"
keys C-F11
wait_for "COM1 unit: mark 2305, space 2135 Hz, reverse on"
keys C-F12
wait_for "reverse on, AFC 50 Hz"
# A click on the spectrum puts the mark (reversed: the upper tone) under the pointer: the
# 41st of 80 columns over 1500-3500 Hz is 2500-2525 Hz. One on the summary does nothing.
mouse 0 41 27 M
mouse 0 41 27 m
wait_for "COM1 unit: mark 2513, space 2343 Hz, reverse on"
mouse 0 10 30 M
mouse 0 10 30 m
sleep 0.3
pane_has "COM1 unit: mark 2513, space 2343 Hz, reverse on" || fail "a click on the summary tuned"
quit

resize 80 25
keys "clear; MORVANTI_AUDIO=none $(com_env "wav:$WORK/off.wav") $BIN" Enter
wait_for "CNDX:RX"
keys S-F11
# The AFC is on by default.
wait_for "COM1 unit: mark 2025, space 2195 Hz, reverse off, AFC 100 Hz"
quit

# A tall terminal (40 rows) with the indicator drawn, the unit hearing only noise: Esc asks
# at once (the key decoder's pause after a lone ESC ends the wait, however often the indicator
# is due), each answer is taken as itself and not as Alt with a key, and the program stays idle.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_in_two_seconds() {
  local before
  before=$(cpu_ticks "$1")
  sleep 2
  echo $(( $(cpu_ticks "$1") - before ))
}
now_ms() { date +%s%3N; }
"$RTTY" gen "$WORK/noise.wav" --noise-only 1 --rate 48000
resize 80 40
keys "clear; MORVANTI_AUDIO=none $(com_env "wav:$WORK/noise.wav") $BIN" Enter
wait_for "COM1 unit: mark 2125"
wait_for "click the spectrum or F11/F12 tune"
wait_start_message_gone
pid=$(program_pid)
idle=$(ticks_in_two_seconds "$pid")
began=$(now_ms)
keys Escape
# Looked for every 10 ms, so that the wait measured is the program's.
for _ in $(seq 500); do pane_has "(Y/N)" && break; sleep 0.01; done
took=$(( $(now_ms) - began ))
echo "quit question after Esc: $took ms; CPU ticks in 2 s: $idle before Esc"
[ "$took" -le 100 ] || fail "the quit question came $took ms after Esc"
keys n
wait_for_gone "(Y/N)"
sleep 0.3
pane_lacks "HIS/HER NAME" || fail "Esc and N were taken as Alt+N"
after=$(ticks_in_two_seconds "$pid")
echo "CPU ticks in 2 s after Esc: $after"
[ "$after" -le 30 ] || fail "the program spins after Esc: $after ticks in 2 s"
keys Escape
wait_for "(Y/N)" 1
keys y
wait_program_gone 2 || fail "Esc and Y did not quit"

# The unit follows the terminal's SHIFT; MORVANTI_TU_SHIFT, when set, overrides it.
printf 'CALL:JA1ZZZ\nSHIFT:850\n' > "$WORK/WIDE.CFG"
resize 80 30
keys "clear; MORVANTI_AUDIO=none $(com_env "wav:$WORK/noise.wav") $BIN WIDE.CFG" Enter
wait_for "COM1 unit: mark 2125, space 2975 Hz"
quit
keys "clear; MORVANTI_TU_SHIFT=425 MORVANTI_AUDIO=none $(com_env "wav:$WORK/noise.wav") $BIN WIDE.CFG" Enter
wait_for "COM1 unit: mark 2125, space 2550 Hz"
quit

# No built-in unit: nothing below the screen, and the keys give nothing.
resize 80 30
keys "clear; MORVANTI_AUDIO=none $(com_env /nonexistent) $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
keys F12 C-F11
sleep 0.5
[ -z "$(pane | sed -n '26,30p' | tr -d ' \n')" ] || fail "rows below the screen drawn without a unit"
pane_lacks "COM1 unit" || fail "a unit's notice without a unit"
quit
echo "tuning_test: ok"
