# Helpers for end-to-end tests: the real binary in an 80x25 tmux pane, read with capture-pane.
# Each test gets its own tmux server, so tests can run side by side.

e2e_setup() {
  BIN=$(realpath "$1")
  FAKE_TU=${2:+$(realpath "$2")}
  WORK=$(mktemp -d /tmp/morvanti-e2e-XXXXXX)
  SOCKET="morvanti-e2e-$$"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
  # The terminals' lock files of the sound cards and rigs they own are the test's own: another
  # test run side by side (of another build, say) on the same device name must not find them.
  export XDG_RUNTIME_DIR=$WORK/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  trap e2e_teardown EXIT
  # The operator's own call, so start-up does not stop to ask for it; tests add their lines.
  printf 'CALL:JA1ZZZ\n' > "$WORK/MORVANTI.CFG"
  tmux -L "$SOCKET" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
    "cd '$WORK' && PS1='$ ' exec bash --norc --noprofile"
  tmux -L "$SOCKET" set-option -g default-terminal tmux-256color >/dev/null
  tmux -L "$SOCKET" set-option -g escape-time 0 >/dev/null
}

e2e_teardown() {
  tmux -L "$SOCKET" kill-server 2>/dev/null || true
  [ -n "${TU_PID:-}" ] && kill "$TU_PID" 2>/dev/null || true
  rm -rf "$WORK"
}

# The pane's text, one line per row.
pane() { tmux -L "$SOCKET" capture-pane -p -t e2e; }
# The pane with colour escapes.
pane_colours() { tmux -L "$SOCKET" capture-pane -p -e -t e2e; }
keys() { tmux -L "$SOCKET" send-keys -t e2e "$@"; }
resize() { tmux -L "$SOCKET" resize-window -t e2e -x "$1" -y "$2"; }

# wait_until WHAT SECONDS COMMAND...: runs the command until it succeeds, for at most the
# seconds given; fails, naming WHAT and showing the pane, when it never does.
wait_until() {
  local what=$1 seconds=$2
  shift 2
  for _ in $(seq $((seconds * 20))); do
    "$@" && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $what" >&2
  pane >&2
  return 1
}

pane_has() { pane | grep -qF -- "$1"; }
# The receive window's text as one line, its rows joined by blanks, so that a notice wrapped
# at blanks reads whole.
window_text() { pane | sed -n '2,19p' | sed 's/^│ //; s/ *│$//' | tr '\n' ' '; }
window_has() { window_text | grep -qF -- "$1"; }
wait_for_in_window() { wait_until "$1 in the receive window" "${2:-5}" window_has "$1"; }
pane_lacks() { ! pane_has "$1"; }
# Waits for the pane to contain the text, or for the text to go: up to 5 s, or the seconds given.
wait_for() { wait_until "$1" "${2:-5}" pane_has "$1"; }
wait_for_gone() { wait_until "$1 to go" "${2:-5}" pane_lacks "$1"; }
# The settings-file message on the bottom row stands for a second after start-up.
wait_start_message_gone() { wait_for_gone "Configuration '"; }
program_gone() { [ -z "$(program_pid)" ]; }
wait_program_gone() { wait_until "the program to end" "${1:-5}" program_gone; }

# The shell's terminal modes that the program changes and must give back, from `stty -a`.
terminal_modes() { grep -o -- '-\?icanon\|-\?echo \|-\?isig\|-\?ixon' "$1"; }
modes_restored() { diff <(terminal_modes "$1") <(terminal_modes "$2"); }

# A test tool the test cannot do without.
require_tool() {
  command -v "$1" >/dev/null || { echo "$1 missing: run scripts/install-deps.sh" >&2; exit 1; }
}

# The shell's terminal modes into FILE, once written: the marker is quoted apart in the typed
# line, so the echo of the line itself does not match it.
save_modes() {
  keys "clear; stty -a > '$1'; echo modes-''saved" Enter
  wait_for "modes-saved"
}

fail() {
  echo "FAIL: $*" >&2
  pane >&2
  exit 1
}

# The program started from this test's pane (other tests may run the same binary meanwhile).
program_pid() {
  local shell
  shell=$(tmux -L "$SOCKET" list-panes -t e2e -F '#{pane_pid}')
  pgrep -P "$shell" -f "^$BIN" | head -n 1
}

# Esc, confirmed at the quit prompt: the program ends within 5 s.
quit_program() {
  keys Escape
  wait_for "(Y/N)"
  keys y
  wait_program_gone || fail "program did not end"
}

# The environment that keeps the program off this machine's own serial devices: COM1 is the
# given path, the other ports have no device.
com_env() {
  echo "MORVANTI_COM1=$1 MORVANTI_COM2=/nonexistent MORVANTI_COM3=/nonexistent" \
       "MORVANTI_COM4=/nonexistent"
}

# A fake terminal unit on a pty linked at $WORK/com1, driven through tu COMMAND (its answer
# is printed).
start_fake_tu() {
  mkfifo "$WORK/tu.in" "$WORK/tu.out"
  "$FAKE_TU" "$WORK/com1" < "$WORK/tu.in" > "$WORK/tu.out" 2> "$WORK/tu.err" &
  TU_PID=$!
  exec 7> "$WORK/tu.in" 8< "$WORK/tu.out"
  for _ in $(seq 100); do [ -L "$WORK/com1" ] && return 0; sleep 0.05; done
  echo "fake terminal unit did not start" >&2
  cat "$WORK/tu.err" >&2
  return 1
}

# The unit goes away, and its pty with it, as an unplugged serial device.
stop_fake_tu() {
  kill -TERM "$TU_PID"
  wait "$TU_PID" || true
  TU_PID=
  exec 7>&- 8<&-
  rm -f "$WORK/tu.in" "$WORK/tu.out"
}

tu() {
  local answer
  echo "$*" >&7
  read -r -t 5 answer <&8
  echo "$answer"
}

# Waits until the fake unit has received exactly these codes (decimal, space-separated) since
# it was last asked.
received_so_far=""
received_are() {
  local more
  more=$(tu received)
  received_so_far="${received_so_far:+$received_so_far }$more"
  received_so_far=$(echo $received_so_far)
  [ "$received_so_far" = "$1" ]
}
wait_for_codes() {
  received_so_far=""
  wait_until "the codes $1" "${2:-5}" received_are "$1" ||
    { echo "received instead: $received_so_far" >&2; return 1; }
}

# trace_ioctls PID FILE: strace records the program's ioctl calls in FILE from now on (its pid
# in STRACE_PID), with the devices named; fails, saying why, when strace cannot attach.
trace_ioctls() {
  local pid=$1 file=$2
  strace -p "$pid" -ttt -y -e trace=ioctl -o "$file" 2> "$file.err" &
  STRACE_PID=$!
  for _ in $(seq 100); do
    [ "$(awk '/^TracerPid/ { print $2 }' "/proc/$pid/status")" != 0 ] && return 0
    sleep 0.02
  done
  echo "strace cannot attach: $(cat "$file.err")"
  return 1
}

# Runs the binary with the given environment, sends message file 1 (Alt+1) once the start-up
# message has gone, waits for the return to receive and ends the program.
send_message_file() {
  keys "clear; $1 $BIN" Enter
  wait_for "CNDX:RX"
  wait_start_message_gone
  keys M-1
  wait_for "CNDX:TX"
  wait_for "CNDX:RX" 60
  kill -TERM "$(program_pid)"
  wait_program_gone
}

# Baudot codes, letters case, of the capitals and the space, and the line end.
declare -A CODE=([A]=3 [B]=25 [C]=14 [D]=9 [E]=1 [F]=13 [G]=26 [H]=20 [I]=6 [J]=11 [K]=15
  [L]=18 [M]=28 [N]=12 [O]=24 [P]=22 [Q]=23 [R]=10 [S]=5 [T]=16 [U]=7 [V]=30 [W]=19 [X]=29
  [Y]=21 [Z]=17 [' ']=4)
CRLF="8 2"
# The codes of a text of capitals and spaces.
codes_of() {
  local text=$1 i out=()
  for ((i = 0; i < ${#text}; ++i)); do out+=("${CODE[${text:i:1}]}"); done
  echo "${out[*]}"
}
