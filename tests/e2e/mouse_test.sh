#!/usr/bin/env bash
# The mouse in the real binary: the terminal is asked for mouse reports at start-up and for
# every movement only while a QSO record is entered; the pointer is drawn over the cell it is
# on; a click on a call sign received from the terminal unit enters it as his/her call.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
start_fake_tu

# What the pane asked tmux for: standard (press/release), all (every movement), SGR reports.
mouse_flags() {
  tmux -L "$SOCKET" display-message -p -t e2e \
    '#{mouse_standard_flag}#{mouse_all_flag}#{mouse_sgr_flag}'
}
# An SGR mouse report as the terminal sends it: code, column, row, M (press/move) or m.
mouse() { keys -H $(printf '\033[<%s;%s;%s%s' "$@" | od -An -tx1); }
# The colours of one cell of the pane as text/background from its escapes: cell_look COLUMN ROW.
cell_look() {
  perl -CSA -e '
    my ($column, $line) = @ARGV;
    my ($fg, $bg, $n) = ("d", "d", 0);
    while (length $line) {
      if ($line =~ s/^\e\[([0-9;]*)m//) {
        my @p = split /;/, ($1 eq "" ? "0" : $1);
        while (@p) {
          my $p = shift @p;
          if ($p == 0) { ($fg, $bg) = ("d", "d") }
          elsif ($p == 38 || $p == 48) { shift @p; my $v = shift @p; $p == 38 ? ($fg = "c$v") : ($bg = "c$v") }
          elsif ($p == 39) { $fg = "d" } elsif ($p == 49) { $bg = "d" }
          elsif (($p >= 30 && $p <= 37) || ($p >= 90 && $p <= 97)) { $fg = $p }
          elsif (($p >= 40 && $p <= 47) || ($p >= 100 && $p <= 107)) { $bg = $p }
        }
        next;
      }
      $line =~ s/^.//s;
      if (++$n == $column) { print "$fg/$bg\n"; exit }
    }' "$1" "$(pane_colours | sed -n "${2}p")"
}
# The row the text stands on.
row_of() { pane | grep -nF -- "$1" | head -n 1 | cut -d: -f1; }

keys "MORVANTI_AUDIO=none $(com_env "$WORK/com1") $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
[ "$(mouse_flags)" = 101 ] || fail "mouse reports at start-up: $(mouse_flags)"

# CQ DE JA1ABC K, a new line
[ "$(tu send 31 14 23 4 9 1 4 11 3 27 23 31 3 25 14 4 15 8 2)" = ok ] || fail "fake unit send"
wait_for "│ CQ DE JA1ABC K"
heard=$(row_of "│ CQ DE JA1ABC K")

keys M-c
wait_for "HIS/HER CALL : _"
for _ in $(seq 50); do [ "$(mouse_flags)" = 011 ] && break; sleep 0.05; done
[ "$(mouse_flags)" = 011 ] || fail "every movement reported while entering: $(mouse_flags)"

# The pointer follows the mouse: the cell under it in inverted colours.
plain=$(cell_look 30 6)
mouse 35 30 6 M
for _ in $(seq 50); do [ "$(cell_look 30 6)" != "$plain" ] && break; sleep 0.05; done
# White on black inverted: black on light grey.
[ "$(cell_look 30 6)" = 30/47 ] || fail "pointer at column 30, row 6 looks $(cell_look 30 6)"
mouse 35 31 6 M
for _ in $(seq 50); do [ "$(cell_look 30 6)" = "$plain" ] && break; sleep 0.05; done
[ "$(cell_look 30 6)" = "$plain" ] || fail "the pointer left its old cell inverted"

# A left click on the J of JA1ABC (column 9).
mouse 0 9 "$heard" M
sleep 0.3
pane | sed -n 25p | grep -qF "HIS/HER CALL : _" || fail "the input ended before the release"
mouse 0 9 "$heard" m
wait_for "│ CALL:JA1ABC"
pane | sed -n 25p | grep -q "^ *$" || fail "row 25 not erased"
for _ in $(seq 50); do [ "$(mouse_flags)" = 101 ] && break; sleep 0.05; done
[ "$(mouse_flags)" = 101 ] || fail "movements still reported after the entry: $(mouse_flags)"
[ "$(cell_look 9 "$heard")" = "$(cell_look 10 "$heard")" ] ||
  fail "the pointer still drawn after the entry"

# A right click picks nothing; the keyboard still enters.
keys M-n
wait_for "HIS/HER NAME : _"
mouse 2 9 "$heard" M
mouse 2 9 "$heard" m
sleep 0.3
pane | sed -n 25p | grep -qF "HIS/HER NAME : _" || fail "a right click ended the input"
keys "taro" Enter
wait_for "NAME:TARO"

keys Escape
wait_for "Would you like to quit program ? (Y/N) :"
keys y
wait_program_gone || fail "program did not end"
[ "$(mouse_flags)" = 000 ] || fail "mouse reporting left on after the exit: $(mouse_flags)"
echo "mouse_test: ok"
