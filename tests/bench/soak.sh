#!/usr/bin/env bash
# Soak: the real binary in an 80x25 tmux pane receives a steady 75-baud stream from the fake
# terminal unit for a long time (30 minutes unless told otherwise) with log capture on (F8).
# At the end:
#  - the log holds every character of the stream, exactly (upper case, CR LF line ends);
#  - the receive window shows the stream's last screenful, cell for cell;
#  - memory (VmRSS, VmHWM, sampled every minute) stays flat;
#  - CPU (the scheduler's own accounting) stays below 2 % of one core.
# The stream is a known pseudo-random mix of letters, figures with their FIGS and LTRS, spaces,
# CR LF, and now and then a blank, a lone line feed, a redundant shift and the figures-case
# bell; what the screen and the log must show is worked out from the codes alone.
# Prints a summary; exit status 1 when a check fails. What a failed run leaves for a look is
# kept in the directory the summary names.
# Usage: tests/bench/soak.sh [BUILD-DIR] [MINUTES] [SEED]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
MINUTES=${2:-30}
SEED=${3:-1975}
source "$(dirname "$0")/../e2e/tmux_lib.sh"
e2e_setup "$BUILD/morvanti" "$BUILD/tests/fake_tu"
start_fake_tu
printf 'SPEED:75 \nUOS:ON\nACR:OFF\n' >> "$WORK/MORVANTI.CFG"

# 75 baud with 1.5 stop bits is 100 ms a character: 600 codes a minute, one pace command each.
CODES_PER_MINUTE=600
awk -v minutes="$MINUTES" -v per_minute="$CODES_PER_MINUTE" -v seed="$SEED" -v work="$WORK" '
  BEGIN {
    srand(seed)
    # Codes 1 to 31; 27 and 31 are the shifts.
    split("E|\n|A| |S|I|U|\r|D|R|J|N|F|C|K|T|Z|L|W|H|Y|P|Q|O|B|G||M|X|V|", letters, "|")
    split("3|\n|-| |\a|8|7|\r|$|4|\047|,|!|:|(|5|\"|)|2|#|6|0|1|9|?|&||.|/|;|", figures, "|")
    for (k = 1; k <= 31; ++k) {
      if (letters[k] ~ /^[A-Z]$/) letter_code[letters[k]] = k
      if (k != 2 && k != 4 && k != 8 && figures[k] != "") figure_code[figures[k]] = k
    }
    letter_list = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    figure_list = "1234567890-?:().,\047/!&#$\";\a"
    total = minutes * per_minute
    n = 0
    while (n < total) line()
    for (chunk = 0; chunk < minutes; ++chunk) {
      text = "pace 100"
      for (i = chunk * per_minute; i < (chunk + 1) * per_minute; ++i) text = text " " code[i]
      print text > (work "/stream.txt")
    }
    decode()
  }
  function emit(k) { if (n < total) code[n++] = k }
  # The generator keeps the shift as the receiver will have it, unshift on space included.
  function put_letter(c) { if (fig) { emit(31); fig = 0 } emit(letter_code[c]) }
  function put_figure(c) { if (!fig) { emit(27); fig = 1 } emit(figure_code[c]) }
  function space() { emit(4); fig = 0 }
  function line(   length_wanted, used, w, len, i, r) {
    length_wanted = 20 + int(rand() * 70)  # some lines wrap at the window edge
    for (used = 0; used < length_wanted; ) {
      if (used > 0) { space(); ++used }
      r = rand()
      len = 1 + int(rand() * 8)
      for (i = 0; i < len; ++i) {
        if (r < 0.7) put_letter(substr(letter_list, 1 + int(rand() * 26), 1))
        else if (r < 0.95) put_figure(substr(figure_list, 1 + int(rand() * length(figure_list)), 1))
        else if (rand() < 0.5) put_letter(substr(letter_list, 1 + int(rand() * 26), 1))
        else put_figure(substr(figure_list, 1 + int(rand() * length(figure_list)), 1))
      }
      used += len
      r = rand()
      if (r < 0.01) emit(0)                      # a blank: nothing shown
      else if (r < 0.02) emit(fig ? 27 : 31)      # a shift already in force
    }
    if (rand() < 0.03) { emit(2); fig = 0 }       # a lone line feed: nothing shown, letters
    emit(8); emit(2); fig = 0
    if (rand() < 0.05) { emit(8); emit(2) }       # an empty line
  }
  # What the terminal does with the codes: the log gets the characters shown (the bell is
  # not one) with CR LF ends; the window, 76 columns, wraps as soon as its last column is
  # written and scrolls at its 18th row.
  function decode(   i, k, ch, shifted, logged, rows, row) {
    shifted = 0
    rows = 0
    screen[0] = ""
    logged = ""
    for (i = 0; i < total; ++i) {
      k = code[i]
      if (k == 4 && shifted) ++unshifts
      if (k == 0) ++blanks
      if (k == 2 && (i == 0 || code[i - 1] != 8)) ++lone_feeds
      if (k == 27) ++shifts
      if (k == 2 || k == 8 || k == 31 || (k == 4 && shifted)) shifted = 0
      if (k == 27) shifted = 1
      if (k == 0 || k == 2 || k == 27 || k == 31) continue
      ch = shifted ? figures[k] : letters[k]
      if (k == 8) {
        logged = logged "\r\n"
        screen[++rows] = ""
        continue
      }
      if (ch == "\a") { ch = "\047"; ++bells } else logged = logged ch
      if (shifted && k != 4) ++figure_chars
      screen[rows] = screen[rows] ch
      if (length(screen[rows]) == 76) { screen[++rows] = ""; ++wraps }
    }
    printf "%s", logged > (work "/expected.log")
    for (row = rows - 17; row <= rows; ++row) print (row >= 0 ? screen[row] : "") > (work "/expected.screen")
    print total > (work "/codes.count")
    print rows + 1 > (work "/rows.count")
    printf "%d figures after %d FIGS, %d unshifts on space, %d bells, %d blanks, %d lone line feeds, %d rows wrapped\n",
      figure_chars, shifts, unshifts, bells, blanks, lone_feeds, wraps > (work "/mix.txt")
  }'

keys "$(com_env "$WORK/com1") MORVANTI_AUDIO=none $BIN" Enter
wait_for "BAUD:75"
sleep 1.5
keys F8
wait_for "STARTED"
PID=$(program_pid)
log_file="$WORK/$(ls "$WORK" | grep '\.LOG$')"

status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$PID/status"; }
cpu_ns() { awk '{ print $1 }' "/proc/$PID/schedstat"; }
now_s() { date +%s.%N; }

samples="$WORK/samples.txt"
echo "minute rss_kb hwm_kb cpu_percent" > "$samples"
start_cpu=$(cpu_ns) start_time=$(now_s)
echo "0 $(status_kb VmRSS) $(status_kb VmHWM) -" >> "$samples"
echo "soak: $MINUTES min at 75 baud, seed $SEED, pid $PID" >&2
minute=0
last_cpu=$start_cpu last_time=$start_time
alive=1
while read -r chunk <&9; do
  echo "$chunk" >&7
  read -r -t 120 answer <&8 || answer="no answer"
  [ "$answer" = ok ] || { echo "soak: the fake unit said: $answer" >&2; break; }
  minute=$((minute + 1))
  if [ -z "$(program_pid)" ]; then alive=0; break; fi
  cpu=$(cpu_ns) sampled=$(now_s)
  percent=$(awk -v ns=$((cpu - last_cpu)) -v a="$last_time" -v b="$sampled" \
    'BEGIN { printf "%.3f", 100 * ns / 1e9 / (b - a) }')
  echo "$minute $(status_kb VmRSS) $(status_kb VmHWM) $percent" >> "$samples"
  echo "soak: minute $minute: $(tail -n 1 "$samples")" >&2
  last_cpu=$cpu last_time=$sampled
done 9< "$WORK/stream.txt"
sleep 1  # the last character reaches the screen

verdicts=()
failed=0
verdict() {  # NAME OK(0/1) TEXT
  verdicts+=("$(printf '%-8s %s  %s' "$1" "$([ "$2" = 1 ] && echo PASS || echo FAIL)" "$3")")
  [ "$2" = 1 ] || failed=1
}

if [ "$alive" = 0 ] || [ "$minute" != "$MINUTES" ]; then
  verdict run 0 "the stream stopped after $minute of $MINUTES minutes (program alive: $alive)"
else
  end_cpu=$(cpu_ns) end_time=$(now_s)
  # The receive window, stripped of its frame and of trailing blanks, against the model.
  pane | sed -n '2,19p' | sed -e 's/^│ //' -e 's/ │$//' -e 's/ *$//' > "$WORK/shown.screen"
  sed -e 's/ *$//' "$WORK/expected.screen" > "$WORK/expected.trimmed"
  if [ "$(cat "$WORK/rows.count")" -lt 18 ]; then
    verdict screen 1 "not compared: the stream fills only $(cat "$WORK/rows.count") rows of 18"
  elif cmp -s "$WORK/shown.screen" "$WORK/expected.trimmed"; then
    verdict screen 1 "the last 18 rows match the stream's tail"
  else
    verdict screen 0 "the last 18 rows differ from the stream's tail (shown.screen, expected.screen)"
  fi
  keys F8
  wait_for "STOPPED" || true
  expected_bytes=$(stat -c %s "$WORK/expected.log")
  got_bytes=$(stat -c %s "$log_file")
  if cmp -s "$WORK/expected.log" "$log_file"; then
    verdict log 1 "$got_bytes bytes, every character of the stream"
  else
    first=$(cmp "$WORK/expected.log" "$log_file" 2>&1 | head -n 1 || true)
    verdict log 0 "$got_bytes of $expected_bytes bytes; $first"
  fi
  cpu_total=$(awk -v ns=$((end_cpu - start_cpu)) -v a="$start_time" -v b="$end_time" \
    'BEGIN { printf "%.3f", 100 * ns / 1e9 / (b - a) }')
  cpu_worst=$(awk 'NR > 2 && $4 > worst { worst = $4 } END { printf "%.3f", worst }' "$samples")
  verdict cpu "$(awk -v p="$cpu_total" 'BEGIN { print (p < 2) ? 1 : 0 }')" \
    "$cpu_total % of one core over $(awk -v a="$start_time" -v b="$end_time" 'BEGIN { printf "%.0f", b - a }') s (worst minute $cpu_worst %)"
  # Flat: after the first minute (start-up and the first screenful are behind it) neither the
  # resident set nor its peak grows by more than 64 KiB.
  memory=$(awk 'NR == 3 { rss1 = $2; hwm1 = $3 } NR > 1 { if ($2 > max) max = $2; rss = $2; hwm = $3 }
    END { printf "%d %d %d %d %d", rss1, rss, max, hwm1, hwm }' "$samples")
  read -r rss1 rss_end rss_max hwm1 hwm_end <<< "$memory"
  flat=$([ $((rss_max - rss1)) -le 64 ] && [ $((hwm_end - hwm1)) -le 64 ] && echo 1 || echo 0)
  verdict memory "$flat" \
    "VmRSS ${rss1} kB after minute 1, ${rss_end} kB at the end (max ${rss_max}); VmHWM ${hwm1} -> ${hwm_end} kB"
  keys Escape
  wait_for "(Y/N)" || true
  keys y
fi

codes=$(cat "$WORK/codes.count")
{
  echo "Soak, $(date -u +%Y-%m-%dT%H:%MZ): $MINUTES min at 75 baud from the fake unit, log capture on"
  echo "  stream: $codes codes (seed $SEED), $(tr -d '\r\n' < "$WORK/expected.log" | wc -c) characters logged in $(grep -c $'\r$' "$WORK/expected.log") lines"
  echo "    with $(cat "$WORK/mix.txt")"
  printf '  %s\n' "${verdicts[@]}"
  echo "  per minute, minute:VmRSS/VmHWM kB/CPU %:"
  awk 'NR > 1 { printf "%s%d:%d/%d/%s", (NR % 5 == 2 ? "    " : "  "), $1, $2, $3, $4; if (NR % 5 == 1) print "" }
    END { if (NR % 5 != 1) print "" }' "$samples"
} | tee "$WORK/summary.txt"

if [ "$failed" = 1 ]; then
  keep="/tmp/morvanti-soak-$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$keep"
  cp "$WORK"/{stream.txt,expected.log,expected.screen,shown.screen,samples.txt,summary.txt} "$keep"/ 2>/dev/null || true
  cp "$log_file" "$keep"/ 2>/dev/null || true
  echo "soak: FAILED; the stream, the model's log and screen, and what the program made of them are in $keep"
  exit 1
fi
