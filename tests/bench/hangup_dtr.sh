#!/usr/bin/env bash
# Closes the terminal's tmux pane RUNS times (default 100), each time with strace attached
# from outside, and counts how the program asked for DTR to drop on its COM port (a fake unit's
# pty, which refuses, having no modem lines: the request is what is seen) after the hang-up,
# and how it ended. Prints one line per kind of run and the time from the kernel's SIGHUP to
# the request.
# Usage: tests/bench/hangup_dtr.sh [BUILD-DIR] [RUNS]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
RUNS=${2:-100}
command -v strace >/dev/null || { echo "strace missing: run scripts/install-deps.sh" >&2; exit 1; }
source "$(dirname "$0")/../e2e/tmux_lib.sh"
e2e_setup "$BUILD/morvanti" "$BUILD/tests/fake_tu"
start_fake_tu
port=$(readlink -f "$WORK/com1")

for i in $(seq "$RUNS"); do
  server="$SOCKET-$i"
  tmux -L "$server" -f /dev/null new-session -d -s run -x 80 -y 25 \
    "cd '$WORK' && MORVANTI_AUDIO=none $(com_env "$WORK/com1") exec $BIN"
  for _ in $(seq 200); do
    tmux -L "$server" capture-pane -p -t run 2>/dev/null | grep -q "CNDX:RX" && break
    sleep 0.02
  done
  pid=$(pgrep -n -f "^$BIN")
  strace -f -p "$pid" -ttt -y -e trace=ioctl,exit_group -o "$WORK/strace.$i" 2>/dev/null &
  tracer=$!
  for _ in $(seq 100); do
    [ "$(awk '/^TracerPid/ { print $2 }' "/proc/$pid/status")" != 0 ] && break
    sleep 0.01
  done
  sleep "0.$((RANDOM % 10))"  # the hang-up at any point of the program's cycle
  tmux -L "$server" kill-pane -t run
  wait "$tracer" || true
  tmux -L "$server" kill-server 2>/dev/null || true
  awk -v port="$port" '
    /--- SIGHUP .*SI_KERNEL/ && !hup { hup = $2 }
    index($0, "<" port ">, TIOCMBIC, [TIOCM_DTR|TIOCM_RTS]") && !drop { drop = $2 }
    /exit_group\(/ { match($0, /exit_group\([0-9]+\)/); way = substr($0, RSTART, RLENGTH) }
    /\+\+\+ killed by/ { way = "killed by " $6 }
    END {
      printf "%s %s", drop ? "DTR-drop-asked" : "NO-DTR-DROP", way
      if (drop && hup) printf " ms=%.3f", 1000 * (drop - hup)
      printf "\n"
    }' "$WORK/strace.$i"
done > "$WORK/runs.txt"

echo "pane closes: $RUNS"
sed 's/ ms=.*//' "$WORK/runs.txt" | sort | uniq -c
grep -o 'ms=[0-9.]*' "$WORK/runs.txt" | cut -c4- | sort -n | awk '{ v[NR] = $1 }
  END { if (NR) printf "DTR drop asked after the SIGHUP: min %.2f ms, median %.2f ms, max %.2f ms\n",
        v[1], v[int((NR + 1) / 2)], v[NR] }'
