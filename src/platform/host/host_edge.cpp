// The real host behind the machine: the terminal emulator for screen and keyboard, the
// system clocks, and waits that sleep in poll(2) instead of spinning.
#include <locale.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/pc/edge.h"
#include "platform/files/open_files.h"
#include "platform/host/terminal/display.h"
#include "platform/host/process/environment.h"
#include "platform/host/process/host_clock.h"
#include "platform/host/host.h"
#include "platform/host/rig/ptt.h"
#include "platform/host/process/safety.h"
#include "platform/host/serial/serial_line.h"
#include "platform/host/audio/tone_outputs.h"
#include "platform/host/unit/browser_rows.h"
#include "platform/host/unit/tu_line.h"
#include "platform/host/unit/tu_sound_card.h"
#include "platform/input/key_decoder.h"
#include "platform/machine/machine.h"
#include "platform/pc/mouse_hardware.h"

namespace pc::host {

namespace {

// A terminal sends a lone ESC for the Esc key; the rest of a sequence follows within
// microseconds, so a pause this long ends an incomplete one.
constexpr std::uint64_t escape_pause_us = 30'000;

// The built-in unit the front-panel keys and the tuning indicator are for, and its port: the
// first whose line the program has set up, or else the first at all; nullptr when none.
TuLine* panel_line(int& com);
// Each built-in unit learns that the program waits for input, its start-up over.
void tell_units_the_program_waits();
// Each built-in unit follows the terminal's shift, from now on and when it is fitted later.
void tell_units_the_shift(unsigned hz);

// Esc stops a message going out, F1 and Down end a transmission by hand.
bool stops_transmission(std::uint16_t code) {
  return code == bios_key::esc || code == bios_key::f1 || code == bios_key::down;
}

class HostEdge final : public Edge, public MouseHardware {
 public:
  bool open(std::string& problem) {
    if (!display_.open(problem)) return false;
    add_safety_step(restore_terminal_from_signal);
    install_signal_handlers();
    return true;
  }

  std::uint64_t now_us() override { return monotonic_us(); }

  std::int64_t utc_seconds() override { return static_cast<std::int64_t>(time(nullptr)); }

  Date local_date() override {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }

  void sleep_until(std::uint64_t time_us) override {
    while (monotonic_us() < time_us) {
      if (wait_for_input(time_us)) return;
      // Keys typed meanwhile wait in the decoder, so the terminal does not end the next sleep.
      read_terminal();
    }
  }

  // Keys typed while the screen does not fit are dropped: nothing is done that the operator
  // cannot see. Their bytes are still taken, so that no sequence is left half read. Only the
  // keys that stop a transmission still work while the transmitter is keyed.
  bool take_key(std::uint16_t& code) override {
    read_terminal();
    while (decoder_.take_key(code)) {
      if (display_.screen_fits() || (stops_transmission(code) && transmitter_keyed())) {
        return true;
      }
    }
    return false;
  }

  // The program waits for input (a delay is a sleep, not this): its start-up is over.
  void idle_until(std::uint64_t deadline_us) override {
    tell_units_the_program_waits();
    wait_for_input(deadline_us);
  }

  void wait_for_key() override {
    tell_units_the_program_waits();
    wait_for_input(no_deadline);
  }

  void poll_tick() override {}

  bool rig_tuning(RigTuning& tuning) override {
    Keyer* keyer = station_keyer();
    return keyer != nullptr && keyer->tuning(tuning);
  }

  void unit_shift(unsigned hz) override { tell_units_the_shift(hz); }

  void show(const Console& console) override {
    if (take_resize()) resized();
    display_.show(console);
  }

  // A new terminal size needs the whole screen again, changed or not.
  void redraw_if_resized() {
    if (!take_resize()) return;
    resized();
    display_.show(pc::console());
  }

  void bell() override { display_.beep(); }

  [[noreturn]] void leave(int code) override {
    run_safety_steps();
    display_.close();
    std::exit(code);
  }

  // ---- mouse: the terminal's mouse reports ----
  bool mouse_capable() const { return display_.mouse_capable(); }
  void set_reporting(MouseReporting reporting) override {
    // The program shows the pointer only while a QSO field waits for its entry.
    entry_open_ = reporting == MouseReporting::motion;
    display_.report_mouse(reporting == MouseReporting::motion);
    if (entry_open_ && !call_to_enter_.empty()) {
      if (monotonic_us() <= call_until_us_) enter_word(call_to_enter_);
      call_to_enter_.clear();
    }
  }
  void update() override { read_terminal(); }
  // The pointer is drawn over the screen, so it moves without the screen changing.
  void pointer_changed() override { display_.show(pc::console()); }

 private:
  // Takes what the terminal has sent so far, without waiting.
  void read_terminal() {
    redraw_if_resized();  // whether the screen fits decides what becomes of the input
    unsigned char bytes[256];
    for (;;) {
      // The terminal stays in blocking mode (the shell shares it), so ask before reading.
      pollfd input{STDIN_FILENO, POLLIN, 0};
      if (poll(&input, 1, 0) <= 0 || !(input.revents & POLLIN)) break;
      ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) decoder_.feed(bytes[i]);
      last_byte_us_ = monotonic_us();
    }
    escape_pause_over();
    // A report gives the terminal's cell; the driver counts 8 units a screen cell.
    MouseReport report{};
    while (decoder_.take_mouse(report)) {
      if (!display_.screen_fits() || clicked_below_the_screen(report)) continue;
      mouse_moved((report.column - 1) * 8, (display_.screen_row(report.row) - 1) * 8,
                  report.buttons);
    }
    for (HostKey key{}; decoder_.take_host_key(key);) {
      if (display_.screen_fits() && !turn_browser(key)) turn_unit_panel(key);
    }
    show_tuning_if_due();
  }

  // A lone ESC, or a sequence cut short, is whole once the terminal has paused after it: true
  // when that has just made a key of it for the program.
  bool escape_pause_over() {
    if (!decoder_.pending() || monotonic_us() - last_byte_us_ < escape_pause_us) return false;
    decoder_.timeout();
    return true;
  }

  void resized() {
    display_.resized();
    tuning_due_us_ = 0;
  }

  // ---- the built-in unit's front panel and tuning indicator ----
  // Without the unit the keys do nothing, as ever. A change is shown on the indicator at once,
  // or told as a notice when the indicator has no room for the switches.
  void turn_unit_panel(const HostKey& key) {
    int com = 0;
    TuLine* line = panel_line(com);
    if (line == nullptr) return;
    TuSettings panel = line->panel();
    if (!turn_panel(key, panel)) return;
    line->set_panel(panel.mark_hz, panel.reverse, panel.afc_hz);
    show_panel_change(*line, com);
  }

  // A change of the switches is shown on the indicator at once, or told as a notice when no
  // indicator with its summary is shown.
  void show_panel_change(TuLine& line, int com) {
    if (split_rows(below_, display_.rows_below()).tuning >= tuning_rows_with_summary) {
      tuning_due_us_ = 0;
      show_tuning_if_due();
      return;
    }
    TuTuning view;
    line.tuning(view);
    post_notice(panel_summary(com, view).c_str());
  }

  // ---- the passband browser ----
  // Its keys: false for any other. The choice of rows is kept while the program runs; the
  // browser listens only while its rows are chosen.
  bool turn_browser(const HostKey& key) {
    const BrowserKey pressed = browser_key(key);
    if (pressed == BrowserKey::none) return false;
    int com = 0;
    TuLine* line = panel_line(com);
    if (line == nullptr) return true;
    if (pressed == BrowserKey::switch_rows) {
      below_ = next_below_rows(below_, display_.rows_below());
      line->set_browsing(below_ != BelowRows::tuning);
      const RowsSplit split = split_rows(below_, display_.rows_below());
      if (split.browser < 2 && split.tuning < tuning_rows_with_summary) {
        char notice[80];
        std::snprintf(notice, sizeof notice, "COM%d unit: the rows below show the %s", com + 1,
                      below_rows_name(below_));
        post_notice(notice);
      }
      tuning_due_us_ = 0;
      return true;
    }
    std::vector<BrowserLine> lines;
    line->browser_lines(lines);
    if (lines.empty()) return true;
    TuTuning view;
    line->tuning(view);
    pick_signal(*line, com, lines[std::size_t(next_signal(lines, view))]);
    return true;
  }

  // The line after the one the unit is on; when it is on none, the first above its mark
  // (round to the lowest).
  static int next_signal(const std::vector<BrowserLine>& lines, const TuTuning& view) {
    const int count = int(lines.size());
    const int tuned = tuned_line(lines, view.tones.mark_hz + view.offset_hz);
    if (tuned >= 0) return (tuned + 1) % count;
    int next = 0;
    while (next < count && lines[std::size_t(next)].mark_hz < view.tones.mark_hz) ++next;
    return next == count ? 0 : next;
  }

  // The unit's tones onto a signal, as tuning by the keys would put them.
  void pick_signal(TuLine& line, int com, const BrowserLine& signal) {
    const TuSettings panel = line.panel();
    const double mark = std::round(std::min(signal.mark_hz, signal.space_hz));
    line.set_panel(mark, panel.reverse, panel.afc_hz);
    show_panel_change(line, com);
  }

  // A press of the left button below the screen is the rows' and not the program's: on the
  // indicator's spectrum or scale it puts the unit's mark tone under the pointer, on a browser
  // line (as last drawn) it puts the unit on that line's signal; either shows it at once.
  bool clicked_below_the_screen(const MouseReport& report) {
    const int row = display_.row_below(report.row);
    if (report.motion || (report.buttons & 1) == 0 || row < 0) return false;
    int com = 0;
    TuLine* line = panel_line(com);
    if (line == nullptr) return false;
    const RowsSplit split = split_rows(below_, display_.rows_below());
    if (row < split.tuning) {
      clicked_on_the_indicator(*line, com, split.tuning, report.column - 1, row);
    } else {
      clicked_on_the_browser(*line, com, split.browser, report.column - 1, row - split.tuning);
    }
    return true;
  }

  // While a QSO field waits for its entry, a word of a line's text is entered there, as a word
  // picked in the receive window is; otherwise the unit goes onto the line's signal, and a
  // double click on a word takes it as his/her call.
  void clicked_on_the_browser(TuLine& line, int com, int rows, int column, int row) {
    const std::string word = word_at(browser_cells_, display_.width(), rows, column, row);
    if (entry_open_ && !word.empty()) {
      browser_clicks_.forget();
      enter_word(word);
      return;
    }
    if (browser_clicks_.pressed(monotonic_us(), column, row, word)) {
      take_as_call(com, browser_clicks_.double_clicked());
      return;
    }
    const int picked = line_on_row(int(browser_lines_.size()), browser_tuned_, rows, row);
    if (picked >= 0) pick_signal(line, com, browser_lines_[std::size_t(picked)]);
  }

  // His/her call, as Alt+C and the word typed would enter it: Alt+C goes to the program, the
  // word once the entry has opened. So nothing of it is typed anywhere else: while
  // transmitting (when Alt+C is not taken) nothing goes, and a word whose entry has not opened
  // soon is dropped.
  void take_as_call(int com, const std::string& word) {
    if (word.empty() || decoder_.pending()) return;
    if (transmitter_keyed()) {
      char notice[80];
      std::snprintf(notice, sizeof notice,
                    "COM%d unit: a call is taken from the browser while receiving", com + 1);
      post_notice(notice);
      return;
    }
    for (char byte : {'\x1b', 'c'}) decoder_.feed(static_cast<std::uint8_t>(byte));  // Alt+C
    call_to_enter_ = word;
    call_until_us_ = monotonic_us() + call_entry_wait_us;
  }

  // The word as if typed, then Enter: the entry takes what a call may hold and ends. Not in
  // the middle of a key's sequence, which the letters would break.
  void enter_word(const std::string& word) {
    if (decoder_.pending()) return;
    for (char c : word) decoder_.feed(static_cast<std::uint8_t>(c));
    decoder_.feed('\r');
  }

  void clicked_on_the_indicator(TuLine& line, int com, int rows, int column, int row) {
    line.tuning(tuning_view_);
    double mark_hz = 0;
    if (!tuning_click(tuning_view_, com, display_.width(), rows, column, row, mark_hz)) return;
    const TuSettings panel = line.panel();
    line.set_panel(mark_hz, panel.reverse, panel.afc_hz);
    tuning_due_us_ = 0;
    show_tuning_if_due();
  }

  // When the indicator is next drawn; no_deadline while there is none to draw.
  std::uint64_t tuning_due_us() {
    int com = 0;
    if (display_.rows_below() == 0 || panel_line(com) == nullptr) return no_deadline;
    return tuning_due_us_;
  }

  void show_tuning_if_due() {
    std::uint64_t now = monotonic_us();
    if (tuning_due_us() > now) return;
    int com = 0;
    TuLine* line = panel_line(com);
    line->tuning(tuning_view_);
    const RowsSplit split = split_rows(below_, display_.rows_below());
    std::vector<TuningCell> cells;
    if (split.tuning > 0) {
      cells = indicator_.draw(tuning_view_, com, display_.width(), split.tuning,
                              display_.unicode());
    }
    if (split.browser > 0) {
      line->browser_lines(browser_lines_);
      browser_tuned_ = tuned_line(browser_lines_, tuning_view_.tones.mark_hz + tuning_view_.offset_hz);
      browser_cells_ =
          browser_rows(browser_lines_, browser_tuned_, display_.width(), split.browser, below_);
      cells.insert(cells.end(), browser_cells_.begin(), browser_cells_.end());
    }
    display_.show_below(pc::console(), cells);
    tuning_due_us_ = now + tuning_refresh_us;
  }

  // Sleeps until the terminal sends something, a line has a character, a signal arrives or
  // the deadline passes; true when a line has a character. The tuning indicator is drawn
  // meanwhile when it is due.
  bool wait_for_input(std::uint64_t deadline_us) {
    for (;;) {
      show_tuning_if_due();
      std::uint64_t tuning = tuning_due_us();
      // The keyer's news is told by the program, which must run to tell it.
      std::uint64_t end_us = std::min(deadline_us, keyer_news_due_us());
      bool line_ready = false;
      if (wait_once(std::min(end_us, tuning), line_ready) || tuning >= end_us ||
          monotonic_us() >= end_us) {
        return line_ready;
      }
    }
  }

  static std::uint64_t keyer_news_due_us() {
    Keyer* keyer = station_keyer();
    return keyer != nullptr ? keyer->news_due_us() : no_deadline;
  }

  // True when the wait ended for anything but its deadline; line_ready when a line has a
  // character. The end of the pause after an ESC ends the wait too: the Esc key is then
  // ready, and an indicator due sooner than the deadline must not keep the wait going.
  bool wait_once(std::uint64_t deadline_us, bool& line_ready) {
    redraw_if_resized();
    if (escape_pause_over()) return true;
    if (decoder_.pending()) {
      deadline_us = std::min(deadline_us, last_byte_us_ + escape_pause_us);
    }
    int timeout_ms = -1;
    if (deadline_us != no_deadline) {
      std::uint64_t now = monotonic_us();
      timeout_ms = now >= deadline_us ? 0 : static_cast<int>((deadline_us - now + 999) / 1000);
    }
    pollfd fds[2 + com_ports] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe(), POLLIN, 0}};
    int lines[com_ports];
    int count = line_descriptors(lines, com_ports);
    for (int i = 0; i < count; ++i) fds[2 + i] = pollfd{lines[i], POLLIN, 0};
    int ready = poll(fds, 2 + count, timeout_ms);
    if (ready < 0) return true;
    if (fds[0].revents & (POLLHUP | POLLERR)) terminal_lost();
    redraw_if_resized();
    for (int i = 0; i < count; ++i) {
      if (fds[2 + i].revents != 0) line_ready = true;
    }
    return ready != 0 || escape_pause_over();
  }

  // The terminal went away (hangup): nobody is left to operate the station.
  [[noreturn]] void terminal_lost() {
    run_safety_steps();
    std::_Exit(129);
  }

  Display display_;
  KeyDecoder decoder_;
  std::uint64_t last_byte_us_ = 0;
  TuningIndicator indicator_;
  TuTuning tuning_view_;
  BelowRows below_ = BelowRows::tuning;
  std::vector<BrowserLine> browser_lines_;  // as last drawn
  int browser_tuned_ = -1;
  std::vector<TuningCell> browser_cells_;
  bool entry_open_ = false;
  BrowserClicks browser_clicks_;
  // A call double-clicked in the browser, entered when the entry opens, before the moment.
  static constexpr std::uint64_t call_entry_wait_us = 1'000'000;
  std::string call_to_enter_;
  std::uint64_t call_until_us_ = 0;
  std::uint64_t tuning_due_us_ = 0;
};

}  // namespace

namespace {

std::unique_ptr<Line> com_lines[com_ports];
// A line whose device went away stays here until the card has its new one.
std::unique_ptr<Line> retired_lines[com_ports];

TuLine* panel_line(int& com) {
  TuLine* first = nullptr;
  for (int port = 0; port < com_ports; ++port) {
    auto* line = dynamic_cast<TuLine*>(own_line(com_lines[port].get()));
    if (line == nullptr) continue;
    if (line->configured()) {
      com = port;
      return line;
    }
    if (first == nullptr) {
      first = line;
      com = port;
    }
  }
  return first;
}

void tell_units_the_program_waits() {
  for (const std::unique_ptr<Line>& line : com_lines) {
    if (auto* unit = dynamic_cast<TuLine*>(own_line(line.get()))) unit->program_waits();
  }
}

unsigned terminal_shift_hz = 0;  // none told yet

void tell_units_the_shift(unsigned hz) {
  terminal_shift_hz = hz;
  for (const std::unique_ptr<Line>& line : com_lines) {
    if (auto* unit = dynamic_cast<TuLine*>(own_line(line.get()))) unit->follow_terminal_shift(hz);
  }
}

// With MORVANTI_PTT the port's DTR keys the station's keyer as well.
Line* fit(int com, std::unique_ptr<Line> line) {
  if (Keyer* keyer = station_keyer()) line = keyed_line(com, std::move(line), *keyer);
  retired_lines[com] = std::move(com_lines[com]);
  com_lines[com] = std::move(line);
  return com_lines[com].get();
}

// A port without its device still keys the rig through MORVANTI_PTT, for AFSK.
Line* fit_absent(int com, const char* device, const std::string& problem) {
  if (station_keyer() != nullptr) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "COM%d: %s cannot be used (%s); only its DTR keys the rig (MORVANTI_PTT).",
                  com + 1, device, problem.c_str());
    post_notice(text);
    return fit(com, nullptr);
  }
  char description[240];
  if (problem.rfind(SerialLine::in_use, 0) == 0) {
    std::snprintf(description, sizeof description, "%s is %s.", device, problem.c_str());
  } else {
    std::snprintf(description, sizeof description, "%s cannot be used (%s); the port is absent.",
                  device, problem.c_str());
  }
  mark_absent(com, description);
  return nullptr;
}

// A COM card gets the host device its setting names (a serial device, or the software
// terminal unit on a sound card or recordings), also again after its device went away; one
// that cannot be had is absent.
Line* fit_com_line(int com) {
  const char* path = com_device(com);
  if (path == nullptr && station_keyer() != nullptr) return fit(com, nullptr);
  if (path == nullptr) {
    char description[160];
    std::snprintf(description, sizeof description,
                  "no device is set (MORVANTI_COM%d); the port is absent.", com + 1);
    mark_absent(com, description);
    return nullptr;
  }
  std::string problem;
  TuDevice unit;
  if (parse_tu_device(path, unit)) {
    std::string notice;
    std::unique_ptr<TuLine> line = open_tu_line(unit, problem, notice);
    if (!notice.empty()) post_notice(notice.c_str());
    if (!line) return fit_absent(com, path, problem);
    if (terminal_shift_hz != 0) line->follow_terminal_shift(terminal_shift_hz);
    return fit(com, std::move(line));
  }
  std::unique_ptr<SerialLine> line = SerialLine::open(path, problem);
  if (!line) return fit_absent(com, path, problem);
  return fit(com, std::move(line));
}

}  // namespace

// On any way out the transmitter is released and the tones silenced before the terminal is
// given back. The audio falls silent before the rigs are unkeyed, since a slow rig can hold
// that step for seconds while the transmitter would still send the tones.
void add_station_safety_steps() {
  add_safety_step(drop_all_dtr_from_signal);
  add_safety_step(tone_outputs_emergency_stop);
  add_safety_step(tu_sound_cards_emergency_stop);
  add_safety_step(unkey_rigs_from_signal);
  add_safety_step(restore_all_lines_from_signal);
  // The program's thread may have recorded more meanwhile, while a rig took its time.
  add_safety_step(emergency::finalise_wav);
  add_safety_step(flush_files_from_signal);
}

bool power_on_host(int& failure_status) {
  setlocale(LC_ALL, "");
  add_station_safety_steps();
  static HostEdge edge;
  std::string problem;
  if (!edge.open(problem)) {
    std::fprintf(stderr, "morvanti: %s\n", problem.c_str());
    // A terminal of a type that will not do is a setting to mend (2); no terminal at all, 1.
    failure_status = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) ? 2 : 1;
    return false;
  }
  pc::power_on(edge);
  if (edge.mouse_capable()) connect_mouse(&edge);
  std::string notice;
  connect_speaker(open_tone_output(notice));
  if (!notice.empty()) post_speaker_notice(notice.c_str());
  notice.clear();
  start_station_keyer(notice);
  if (!notice.empty()) post_notice(notice.c_str());
  set_card_fitter(fit_com_line);
  return true;
}

const char* host_keys_help() { return tu_keys_help(); }

const char* settings_help() {
  static const std::string help = environment_help();
  return help.c_str();
}

}  // namespace pc::host
