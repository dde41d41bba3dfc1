#!/usr/bin/env bash
# What the software terminal unit keys for the real binary in COMM mode: a message file of 100
# characters sent with Alt+1 at each speed to MORVANTI_COM1=wav:IN,OUT, then OUT read back by
# our decoder and by minimodem, and every tone change placed: inside each character against
# the element grid from its start element, and the stop tone between characters.
# Usage: tests/bench/tu_send.sh [BUILD-DIR]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
source "$(dirname "$0")/../e2e/tmux_lib.sh"
e2e_setup "$BUILD/morvanti" "$BUILD/tests/fake_tu"
WAV_TONES="$BUILD/tests/wav_tones"
RTTY="$BUILD/morvanti-rtty"
# No figures right after a space that follows figures: both decoders return to letters at a
# space, and the terminal sends no new FIGS there.
text="RYRY CQ CQ CQ DE JA1ZZZ JA1ZZZ PSE K UR RST 599 TNX FER CALL 73 THE QUICK BROWN FOX JUMPS OVER 1234"
# "#" keys the transmitter, "@" returns to receive.
printf '#%s@\n' "${text:0:100}" > "$WORK/RTTY1.TXT"
"$RTTY" gen "$WORK/quiet.wav" --noise-only 1 --snr 90
speeds=("45 " "50 " "56 " "75 ")
bauds=(45 50 56.003 75)  # 115200 over the divisors 2560, 2304, 2057, 1536
for i in 0 1 2 3; do
  printf 'CALL:JA1ZZZ\nFUNC:COMM\nDIDDLE:OFF\nSPEED:%s\n' "${speeds[$i]}" > "$WORK/MORVANTI.CFG"
  out="$WORK/sent$i.wav"
  send_message_file "MORVANTI_AUDIO=none $(com_env "wav:$WORK/quiet.wav,$out")"
  ours=$("$RTTY" decode "$out" --baud "${bauds[$i]}" | tr -d '\r\n')
  theirs=$(minimodem --rx -q -f "$out" -M 2125 -S 2295 --baudot --stopbits 1.5 "${bauds[$i]}" \
             2>/dev/null | tr -d '\r\n' || true)
  echo "${speeds[$i]}baud: ours $([ "$ours" = "${text:0:100}" ] && echo exact || echo "read: $ours");" \
       "minimodem $([ "$theirs" = "${text:0:100}" ] && echo exact || echo "read: $theirs")"
  "$WAV_TONES" "$out" --mark 2125 --space 2295 | python3 -c '
import sys
element = 1000 * 1.0 / float(sys.argv[1])
changes = []
for line in sys.stdin:
    parts = line.split()
    if len(parts) == 5 and parts[1] == "ms" and parts[2] != "silence" and parts[4] != "silence":
        changes.append((float(parts[0]), int(parts[4])))
starts, worst, inside, gaps, worst_at = [], 0.0, 0, [], 0
last_mark_at = None
for at, to in changes:
    if to == 2295 and (last_mark_at is None or at - last_mark_at >= 1.4 * element):
        if starts:
            gaps.append(at - starts[-1] - 7.5 * element)
        starts.append(at)
    elif starts:
        offset = (at - starts[-1]) / element
        deviation = abs(offset - round(offset)) * element
        if deviation > worst:
            worst, worst_at = deviation, at
        inside += 1
    if to == 2125:
        last_mark_at = at
gaps_made = [g for g in gaps if g > 0.01]
print("  %d characters, %d changes inside them: worst %.4f ms off the grid of their start"
      " (at %.1f ms); %d of %d gaps of stop tone over 1.5 elements, longest %.2f ms"
      % (len(starts), inside, worst, worst_at, len(gaps_made), len(gaps), max(gaps) if gaps else 0))
' "${bauds[$i]}"
done
