#!/usr/bin/env bash
# The sound-card paths end to end through a real audio stack: a private PulseAudio daemon
# whose only device is a null sink ("air"), reached through ALSA's pulse device. The built-in
# unit (MORVANTI_COM1=soundcard:pulse) hears a recording played into the sink, its monitor
# being the capture source, and shows the text; the DE macro it keys is recorded from the
# sink and read by minimodem. The same for the AFSK tones, through ALSA's default device.
#
# The daemon is this test's own: its socket, runtime and state directories are in the test's
# directory, and every client is pointed at the socket, so no other sound server is touched.
# As root, pulseaudio runs in user mode with --system=no (it warns that it is meant for
# --system as root, and goes on); it is started in the foreground (--daemonize=no) and killed
# at the end. Without the pulseaudio package, or when the daemon cannot start here, the test is
# skipped (exit 77) and says why.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh"
e2e_setup "$1" "$2"
RTTY=$(realpath "$3")
require_tool minimodem

skip() {
  echo "pulse_test: skipped: $*"
  exit 77
}
for tool in pulseaudio pactl paplay parec; do
  command -v "$tool" >/dev/null || skip "$tool missing (scripts/install-deps.sh installs it)"
done
[ -e /usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so ] ||
  ls /usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so >/dev/null 2>&1 ||
  skip "ALSA's pulse device missing (libasound2-plugins)"

PULSE_DIR=$WORK/pulse
mkdir -p "$PULSE_DIR/runtime" "$PULSE_DIR/home"
export PULSE_SERVER="unix:$PULSE_DIR/native"
cat > "$PULSE_DIR/air.pa" <<EOF
load-module module-null-sink sink_name=air rate=48000 channels=1
set-default-sink air
set-default-source air.monitor
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_DIR/native
EOF
PULSE_RUNTIME_PATH=$PULSE_DIR/runtime XDG_RUNTIME_DIR=$PULSE_DIR/runtime HOME=$PULSE_DIR/home \
  pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --disallow-exit \
  --log-target=file:"$PULSE_DIR/daemon.log" -F "$PULSE_DIR/air.pa" 2> "$PULSE_DIR/daemon.err" &
PULSE_PID=$!
RECORDER_PID=""
stop_audio() {
  [ -n "$RECORDER_PID" ] && kill "$RECORDER_PID" 2>/dev/null || true
  kill "$PULSE_PID" 2>/dev/null || true
  wait "$PULSE_PID" 2>/dev/null || true
}
trap 'stop_audio; e2e_teardown' EXIT
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$PULSE_PID" 2>/dev/null || skip "pulseaudio cannot run here: $(tail -n 3 "$PULSE_DIR/daemon.err" "$PULSE_DIR/daemon.log" 2>/dev/null)"
  sleep 0.05
done
pactl info >/dev/null 2>&1 || skip "pulseaudio did not answer: $(tail -n 3 "$PULSE_DIR/daemon.log")"

# What the program needs to reach the daemon, on its command line in the pane.
pulse_env="PULSE_SERVER=$PULSE_SERVER"

# Records what is played into the sink from now on, until stop_recording.
recording_streams() { pactl list short source-outputs 2>/dev/null | wc -l; }
start_recording() {
  local before
  before=$(recording_streams)
  parec --device=air.monitor --rate=48000 --channels=1 --format=s16le --file-format=wav "$1" &
  RECORDER_PID=$!
  # The stream is connected.
  recorder_connected() { [ "$(recording_streams)" -gt "$before" ]; }
  wait_until "the recording stream" 5 recorder_connected || fail "parec did not connect"
}
stop_recording() {
  sleep 0.5  # the sound server's latency
  kill "$RECORDER_PID"
  wait "$RECORDER_PID" 2>/dev/null || true
  RECORDER_PID=""
}

quit() {
  keys Escape
  wait_for "(Y/N)"
  keys y
  wait_program_gone 10 || fail "program did not end"
}

one_line() { tr '\r\n' '  ' | tr -s ' ' | sed 's/^ //; s/ $//'; }

# The built-in unit hears what is played into the sink. Keyed at the line's rate: BAUD:45
# sets the divisor for 45.0 baud.
heard="RYRY CQ DE JA1ABC JA1ABC 599 73 K"
printf '%s\r\n' "$heard" > "$WORK/heard.txt"
"$RTTY" gen "$WORK/heard.wav" --text "$WORK/heard.txt" --snr 10 --baud 45 --rate 48000
keys "clear; $pulse_env MORVANTI_AUDIO=none $(com_env soundcard:pulse) $BIN" Enter
wait_for "CNDX:RX"
pane_has "cannot be used" && fail "the unit's sound card was refused"
paplay --device=air "$WORK/heard.wav"
wait_for "│ $heard" 10 || fail "the recording played into the sink was not shown"

# What the unit keys goes into the sink: the DE macro (Ctrl+D), back to receive by itself.
start_recording "$WORK/sent.wav"
keys C-d
wait_for "CNDX:TX"
wait_for "DE JA1ZZZ JA1ZZZ JA1ZZZ KKK" 20
wait_for "CNDX:RX" 10
stop_recording
quit
sent="DE JA1ZZZ JA1ZZZ JA1ZZZ KKK"
theirs=$(minimodem --rx -q -f "$WORK/sent.wav" -M 2125 -S 2295 --stopbits 1.5 rtty 2>/dev/null | one_line)
[ "$theirs" = "$sent" ] || fail "minimodem read what the unit keyed as: $theirs"

# AFSK: the tones typed in transmit go into the sink, through ALSA's default device, which
# reaches the sound server though ALSA lists no card (MORVANTI_AUDIO unset). A busy machine
# may hold up the sound server as the stream starts: the text begins with RY for a decoder to
# find its way in.
printf 'FUNC:AFSK\nDIDDLE:OFF\n' >> "$WORK/MORVANTI.CFG"
start_recording "$WORK/afsk.wav"
keys "clear; $pulse_env $(com_env /nonexistent) $BIN" Enter
wait_for "CNDX:RX"
wait_start_message_gone
pane_has "sound card" && fail "AFSK found no sound card behind ALSA's default device"
keys F1
wait_for "CNDX:TX"
sleep 1
keys "RYRYRY RYRYRY THE QUICK FOX"
wait_for "│ RYRYRY RYRYRY THE QUICK FOX" 15
sleep 0.5
keys F1
wait_for "CNDX:RX"
sleep 0.5
quit
stop_recording
theirs=$(minimodem --rx -q -f "$WORK/afsk.wav" -M 2125 -S 2295 --stopbits 2 rtty 2>/dev/null | tr -d '\r\n')
case "$theirs" in
  *"RY THE QUICK FOX") ;;
  *) fail "minimodem read the AFSK tones as: $theirs" ;;
esac
echo "pulse_test: ok"
