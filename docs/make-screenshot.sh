#!/usr/bin/env bash
# Remakes docs/screen.png: the real binary in an 80x25 tmux pane with the example settings and
# message files, a fake terminal unit on a pty as COM1 playing the other station of a contact,
# the pane captured with its colours and drawn to a PNG by docs/ansi2png.py.
#
# Usage: docs/make-screenshot.sh [BUILD-DIR] [OUT.png]      (defaults: build, docs/screen.png)
# Needs, besides the build: tmux, python3 with Pillow and the DejaVu fonts
#   (Debian: apt-get install tmux python3-pil fonts-dejavu-core).
# It takes about a minute: the answer goes out at 45 baud on the real clock. PYTHON names the
# Python that has Pillow (default /usr/bin/python3, Debian's own); CAPTURE=FILE keeps the
# pane's text with its colour escapes.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(realpath "${1:-build}")
OUT=$(realpath -m "${2:-$HERE/screen.png}")
source "$HERE/../tests/e2e/tmux_lib.sh"
e2e_setup "$BUILD/morvanti" "$BUILD/tests/fake_tu"
cp "$HERE"/../examples/* "$WORK/"
sed -i 's/^CALL:$/CALL:JA1ZZZ/' "$WORK/MORVANTI.CFG"  # the example leaves the call to the operator
start_fake_tu

# The Baudot codes of a text, with the shift codes it needs, as the other station's
# terminal sends them for a receiver that unshifts on space: figures after a blank get FIGS
# again.
codes() {
  python3 - "$1" <<'EOF'
import sys
letters = {"E": 1, "\n": 2, "A": 3, " ": 4, "S": 5, "I": 6, "U": 7, "\r": 8, "D": 9, "R": 10,
           "J": 11, "N": 12, "F": 13, "C": 14, "K": 15, "T": 16, "Z": 17, "L": 18, "W": 19,
           "H": 20, "Y": 21, "P": 22, "Q": 23, "O": 24, "B": 25, "G": 26, "M": 28, "X": 29,
           "V": 30}
figures = {"3": 1, "-": 3, "8": 6, "7": 7, "$": 9, "4": 10, "'": 11, ",": 12, "!": 13,
           ":": 14, "(": 15, "5": 16, ")": 18, "2": 19, "6": 21, "0": 22, "1": 23, "9": 24,
           "?": 25, "&": 26, ".": 28, "/": 29, ";": 30}
out, shift = [31], "letters"
for ch in sys.argv[1].replace("\n", "\r\n"):
    if ch in figures:
        if shift != "figures":
            out.append(27)
            shift = "figures"
        out.append(figures[ch])
    else:
        if ch not in " \r\n" and shift != "letters":
            out.append(31)
            shift = "letters"
        out.append(letters[ch])
        if ch == " ":
            shift = "letters"
print(" ".join(map(str, out)))
EOF
}

# The other station sends a text, one character every 20 ms.
hear() { [ "$(tu pace 20 $(codes "$1"))" = ok ] || fail "fake unit send"; }

keys "MORVANTI_AUDIO=none $(com_env "$WORK/com1") $BIN" Enter
wait_for "CNDX:RX"
sleep 1.5  # the greeting stands for a second

keys F8  # capture the contact to the day's log
wait_for "STARTED"
hear $'CQ CQ CQ DE K1ABC K1ABC K1ABC PSE K\n'
wait_for "PSE K"

# His call and name into the QSO fields.
keys M-c
wait_for "HIS/HER CALL : "
keys "K1ABC" Enter
wait_for "CALL:K1ABC"
keys M-n
wait_for "HIS/HER NAME : "
keys "BOB" Enter
wait_for "NAME:BOB"
keys M-q
wait_for "HIS/HER QTH : "
keys "BOSTON" Enter
wait_for "QTH:BOSTON"

# The answer from RTTY3.TXT, sent until its "@" returns to receive.
keys M-3
wait_for "CNDX:TX"
wait_for "KN" 90
wait_for "CNDX:RX" 10
tu received > /dev/null

hear $'\nJA1ZZZ DE K1ABC\nR R FB TARO, TNX FER THE REPORT.\nUR RST 599 599 599\nNAME HERE IS BOB BOB\nQTH IS BOSTON, MA BOSTON, MA\nSO BTU TARO, JA1ZZZ DE K1ABC KN\n'
wait_for "DE K1ABC KN"
sleep 0.5

pane_colours > "$WORK/screen.ans"
[ -n "${CAPTURE:-}" ] && cp "$WORK/screen.ans" "$CAPTURE"
"${PYTHON:-/usr/bin/python3}" "$HERE/ansi2png.py" "$WORK/screen.ans" "$OUT"
echo "wrote $OUT ($(stat -c %s "$OUT") bytes)"

keys Escape
wait_for "(Y/N)"
keys y
