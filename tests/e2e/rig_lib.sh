# Helpers for end-to-end tests with hamlib's dummy rig behind a real rigctld (and the tests'
# own misbehaving rig server in front of it). Sourced after tmux_lib.sh.

# A free local port, as the kernel hands it out for a socket that is closed again.
free_port() {
  node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => {
    console.log(s.address().port); s.close(); });'
}
PORT=
RIGCTLD_PID=

# rigctld with hamlib's dummy rig on $PORT. Tests that run side by side may be handed the
# same free port: a rigctld that cannot listen ends at once, and the first start takes another.
start_rigctld() {
  for _ in 1 2 3 4 5; do
    [ -n "$PORT" ] || PORT=$(free_port)
    RIG=127.0.0.1:$PORT
    rigctld -m 1 -P RIG -T 127.0.0.1 -t "$PORT" &
    RIGCTLD_PID=$!
    for _ in $(seq 100); do rigctl -m 2 -r "$RIG" t >/dev/null 2>&1 && break; sleep 0.05; done
    sleep 0.2
    kill -0 "$RIGCTLD_PID" 2>/dev/null && return 0
    [ -n "${RIG_STARTED:-}" ] && break
    PORT=
  done
  echo "rigctld did not start" >&2
  return 1
}
stop_rigctld() {
  kill "$RIGCTLD_PID" 2>/dev/null || true
  wait "$RIGCTLD_PID" 2>/dev/null || true
  RIGCTLD_PID=
}
rig_ptt() { rigctl -m 2 -r "$RIG" t 2>/dev/null; }
# wait_ptt VALUE WHAT [SECONDS]: waits (3 s unless told) for the dummy rig's PTT to read as given.
wait_ptt() {
  for _ in $(seq $((${3:-3} * 20))); do [ "$(rig_ptt)" = "$1" ] && return 0; sleep 0.05; done
  fail "the rig's PTT reads $(rig_ptt), not $1: $2"
}

# The tests' rig server (fake_rig, beside the fake unit) in front of the rigctld, at
# 127.0.0.1:$FAKE_PORT; `misbehave BEHAVIOUR` tells it what to do from now on.
start_fake_rig() {
  mkfifo "$WORK/rig.in" "$WORK/rig.out"
  "$(dirname "$FAKE_TU")/fake_rig" "$PORT" < "$WORK/rig.in" > "$WORK/rig.out" &
  FAKE_RIG_PID=$!
  exec 5> "$WORK/rig.in" 6< "$WORK/rig.out"
  read -r -t 5 FAKE_PORT <&6 || { echo "the fake rig did not start" >&2; return 1; }
}
misbehave() {
  local answer
  echo "$*" >&5
  read -r -t 5 answer <&6
  [ "$answer" = ok ] || fail "the fake rig does not know $*: $answer"
}

