#include "platform/host/unit/tu_line.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/process/host_clock.h"
#include "platform/host/process/safety.h"
#include "platform/machine/machine.h"

namespace pc::host {

std::unique_ptr<TuLine> TuLine::create(std::unique_ptr<TuAudio> audio, const TuSettings& settings,
                                       std::string& problem) {
  // The program's thread sleeps in poll(2); the worker wakes it through this pipe.
  int wake_pipe[2];
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    problem = std::string("no pipe to wake the program (") + std::strerror(errno) + ")";
    return nullptr;
  }
  return std::unique_ptr<TuLine>(new TuLine(std::move(audio), settings, wake_pipe));
}

namespace {

using pc::tu::receiver_decimation;

// The tuning indicator's audio: about a twelfth of a second, a power of two of samples.
std::size_t tuning_samples(double rate) {
  std::size_t samples = 1;
  while (samples < rate / 12) samples <<= 1;
  return samples;
}

}  // namespace

TuLine::TuLine(std::unique_ptr<TuAudio> audio, const TuSettings& settings,
               const int wake_pipe[2])
    : audio_(std::move(audio)),
      level_(settings.level),
      modulator_(audio_->rate(), settings.tones(), settings.level),
      panel_(settings),
      recent_(tuning_samples(double(audio_->rate()) /
                             receiver_decimation(audio_->rate(), settings.shift_hz))),
      receiver_(audio_->rate(), settings.tones()),
      wake_read_(wake_pipe[0]),
      wake_write_(wake_pipe[1]) {
  receiver_.set_frequency_correction(settings.afc_hz);
  worker_ = start_worker_thread([this] { work(); });
}

double TuLine::heard_rate() const { return receiver_.heard_rate(); }

TuLine::~TuLine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  set_up_changed_.notify_all();
  worker_.join();
  close(wake_read_);
  close(wake_write_);
}

namespace {

// How fast the audio clock may be taken to fall behind the host's, in seconds a period: the
// mapping between the two follows a sound card whose clock runs slow.
constexpr double clock_creep_s = 1e-6;

}  // namespace

// Each character goes on the air as many samples after the moment the UART sent it as the
// audio runs behind, always the same: so the line's timing (back to back, or with the stop
// tone the sending program left between characters) is kept to the sample.
void TuLine::send(std::uint8_t character) {
  double now = monotonic_s();
  std::lock_guard lock(mutex_);
  // A hardware unit keys nothing while DTR is off: what the UART sends then is lost.
  if (!keyed_) return;
  std::uint64_t not_before = 0;
  if (audio_clock_known_) {
    // On the present transmitter's own count, which began when the tones last changed.
    double sample = (now - audio_clock_offset_s_) * audio_->rate() - double(rendered_before_);
    not_before = static_cast<std::uint64_t>(std::max(0.0, sample)) + 2 * audio_->period();
  }
  modulator_.queue(character, not_before);
}

// After each exchange of audio the samples so far have just been heard and handed on: the
// earliest such moment for its sample count places the audio on the host's clock.
void TuLine::note_audio_clock() {
  double now = monotonic_s();
  std::lock_guard lock(mutex_);
  double offset =
      now - double(rendered_before_ + modulator_.samples_rendered()) / audio_->rate();
  if (!audio_clock_known_ || offset < audio_clock_offset_s_ + clock_creep_s) {
    audio_clock_offset_s_ = offset;
  } else {
    audio_clock_offset_s_ += clock_creep_s;
  }
  audio_clock_known_ = true;
}

namespace {

// The unit is a modern one with a keyer of its own, not one keyed by the UART's line: at the
// terminal's speeds it keys the element lengths the stations on the band key (those of the
// AFSK mode), whatever rate the divisor comes to (45.00 baud, 22.2 ms, for 22 ms).
struct StandardSpeed {
  double baud;  // as the UART is set to it
  double element_ms;
};
constexpr StandardSpeed standard_speeds[] = {{45, 22}, {50, 20}, {56, 18}, {75, 13}};
constexpr double standard_speed_tolerance = 0.02;

// The stop element never makes a character longer than the UART takes to hand it over
// (18 ms elements are longer than 56.0 baud's): the unit must not fall behind the line, or
// the end of a long transmission would be cut when DTR drops. A receiver takes any stop of
// one element or more.
pc::tu::FskTiming keyed_timing(const LineSettings& line) {
  pc::tu::FskTiming timing{line.baud, line.stop_bits};
  for (const StandardSpeed& speed : standard_speeds) {
    if (std::abs(line.baud / speed.baud - 1) > standard_speed_tolerance) continue;
    timing.baud = 1000 / speed.element_ms;
    const double line_elements = (6 + line.stop_bits) * timing.baud / line.baud;
    timing.stop_elements = std::clamp(line_elements - 6, 1.0, line.stop_bits);
  }
  return timing;
}

}  // namespace

void TuLine::configure(const LineSettings& settings) {
  // The receiver looks for the sender's own rate around the line's.
  const pc::tu::FskTiming timing{settings.baud, settings.stop_bits};
  const pc::tu::FskTiming keyed = keyed_timing(settings);
  {
    std::lock_guard lock(mutex_);
    configured_ = true;
    if (timing.baud != timing_.baud || timing.stop_elements != timing_.stop_elements) {
      timing_ = timing;
      timing_changed_ = true;
      browser_stale_ = true;
      keyed_timing_ = keyed;
      modulator_.set_timing(keyed);
    }
  }
  set_up_changed_.notify_all();
}

void TuLine::program_waits() {
  {
    std::lock_guard lock(mutex_);
    if (program_waited_) return;
    program_waited_ = true;
  }
  set_up_changed_.notify_all();
}

bool TuLine::wait_until_set_up() {
  std::unique_lock lock(mutex_);
  set_up_changed_.wait(lock, [this] { return (configured_ && program_waited_) || stopping_; });
  return !stopping_;
}

void TuLine::set_modem_lines(bool dtr, bool) {
  {
    std::lock_guard lock(mutex_);
    // New tones wait for the transmitter to come on, so that nothing on the air is cut.
    if (dtr && !keyed_ && transmit_tones_changed_) {
      rendered_before_ += modulator_.samples_rendered();
      modulator_ = pc::tu::FskModulator(audio_->rate(), panel_.tones(), level_);
      modulator_.set_timing(keyed_timing_);
      transmit_tones_changed_ = false;
    }
    keyed_ = dtr;
    modulator_.set_keyed(dtr);
  }
}

bool TuLine::receive(std::uint8_t& character) {
  std::lock_guard lock(mutex_);
  // The program's own thread is the one that may tell the operator.
  for (const std::string& notice : notices_) post_notice(notice.c_str());
  notices_.clear();
  if (received_.empty()) {
    char drained[64];
    while (read(wake_read_, drained, sizeof drained) > 0) {
    }
    return false;
  }
  character = received_.front();
  received_.pop_front();
  return true;
}

// A decided character reaches the UART when its stop element has ended, as it would from a
// hardware unit's receiver: the receiver hands it on then.
void TuLine::pass_on(const std::vector<std::uint8_t>& codes) {
  if (codes.empty()) return;
  {
    std::lock_guard lock(mutex_);
    received_.insert(received_.end(), codes.begin(), codes.end());
  }
  wake_program();
}

void TuLine::wake_program() {
  char wake = 1;
  (void)!write(wake_write_, &wake, 1);
}

TuSettings TuLine::panel() const {
  std::lock_guard lock(mutex_);
  return panel_;
}

void TuLine::set_panel(double mark_hz, bool reverse, double afc_hz) {
  std::lock_guard lock(mutex_);
  pc::tu::FskTones before = panel_.tones();
  if (reverse != panel_.reverse) browser_stale_ = true;
  panel_.mark_hz = std::clamp(mark_hz, pc::tu::lowest_mark_hz, pc::tu::highest_mark_hz);
  panel_.reverse = reverse;
  panel_.afc_hz = std::clamp(afc_hz, 0.0, pc::tu::widest_frequency_correction_hz);
  pc::tu::FskTones after = panel_.tones();
  if (after.mark_hz != before.mark_hz || after.space_hz != before.space_hz) {
    transmit_tones_changed_ = true;
  }
  panel_changed_ = true;
}

void TuLine::follow_terminal_shift(double shift_hz) {
  std::lock_guard lock(mutex_);
  if (panel_.shift_set || panel_.shift_hz == shift_hz) return;
  panel_.shift_hz = shift_hz;
  transmit_tones_changed_ = true;
  panel_changed_ = true;
  browser_stale_ = true;
}

bool TuLine::configured() const {
  std::lock_guard lock(mutex_);
  return configured_;
}

void TuLine::tuning(TuTuning& view) const {
  std::lock_guard lock(mutex_);
  view.rate = heard_rate();
  view.audio.resize(recent_.size());
  std::rotate_copy(recent_.begin(), recent_.begin() + std::ptrdiff_t(recent_next_), recent_.end(),
                   view.audio.begin());
  view.panel = panel_;
  view.tones = panel_.tones();
  view.offset_hz = offset_hz_;
  view.shift_heard_hz = shift_heard_hz_;
}

// With the lock held: the receiver takes what the program changed. New tones make it hunt
// afresh.
void TuLine::take_panel() {
  if (panel_changed_) {
    const double rate_before = heard_rate();
    receiver_.set_tones(panel_.tones());
    if (heard_rate() != rate_before) {
      recent_.assign(tuning_samples(heard_rate()), 0.0f);
      recent_next_ = 0;
    }
    receiver_.set_frequency_correction(panel_.afc_hz);
    offset_hz_ = 0;
    shift_heard_hz_ = 0;
    panel_changed_ = false;
  }
  if (timing_changed_) {
    receiver_.set_timing(timing_);
    timing_changed_ = false;
  }
}

void TuLine::set_browsing(bool on) {
  std::lock_guard lock(mutex_);
  if (on != browsing_) browser_stale_ = true;
  browsing_ = on;
}

bool TuLine::browsing() const {
  std::lock_guard lock(mutex_);
  return browsing_;
}

void TuLine::browser_lines(std::vector<BrowserLine>& lines) const {
  std::lock_guard lock(mutex_);
  lines = browser_lines_;
}

// With the lock held: the browser is started, stopped, or started afresh for a new speed or
// sense of the tones. It runs only while it is shown.
void TuLine::take_browsing() {
  if (!browser_stale_) return;
  browser_stale_ = false;
  browser_.reset();
  browser_lines_.clear();
  if (!browsing_) return;
  pc::tu::BrowserSettings settings;
  settings.timing = timing_;
  settings.shift_hz = panel_.shift_hz;
  settings.reverse = panel_.reverse;
  browser_.emplace(audio_->rate(), settings);
}

// With the lock held.
void TuLine::keep_for_tuning(const std::vector<float>& samples) {
  for (float sample : samples) {
    recent_[recent_next_] = sample;
    recent_next_ = (recent_next_ + 1) & (recent_.size() - 1);
  }
  offset_hz_ = receiver_.demodulator().frequency_offset();
  shift_heard_hz_ = receiver_.demodulator().shift_heard();
  if (browser_) browser_lines_ = browser_->lines();
}

// The browser hears what the receiver heard, lowered in rate alike; after our own
// transmission it hunts every signal afresh.
void TuLine::hear_browsing(const float* heard, std::size_t count) {
  if (browser_heard_us_) browser_->reset();
  browser_heard_us_ = false;
  browser_->hear(heard, count, receiver_.heard(), receiver_.decimation());
}

void TuLine::work() {
  const std::size_t period = audio_->period();
  std::vector<float> heard(period);
  std::vector<float> spoken(period);
  std::vector<std::uint8_t> codes;
  if (audio_->waits_for_the_line() && !wait_until_set_up()) return;
  while (!stopping_) {
    bool keyed;
    {
      std::lock_guard lock(mutex_);
      keyed = keyed_;
      modulator_.render(spoken.data(), period);
    }
    if (!audio_->exchange(heard.data(), spoken.data(), keyed)) {
      gone_ = true;
      wake_program();
      return;
    }
    if (std::string notice = audio_->take_notice(); !notice.empty()) {
      std::lock_guard lock(mutex_);
      notices_.push_back(std::move(notice));
      wake_program();
    }
    note_audio_clock();
    {
      std::lock_guard lock(mutex_);
      take_panel();
      take_browsing();
    }
    codes.clear();
    // Half duplex: the receiver hears the transmitter while it is on, and starts afresh.
    if (keyed) {
      receiver_.pass_over(heard.data(), period);
      browser_heard_us_ = true;
    } else {
      receiver_.hear(heard.data(), period, codes);
      if (browser_) hear_browsing(heard.data(), period);
    }
    {
      std::lock_guard lock(mutex_);
      keep_for_tuning(receiver_.heard());
    }
    pass_on(codes);
  }
}

std::unique_ptr<TuLine> open_tu_line(const TuDevice& device, std::string& problem,
                                     std::string& notice) {
  TuSettings settings = tu_settings(notice);
  std::unique_ptr<TuAudio> audio = open_tu_audio(device, settings, problem);
  if (!audio) return nullptr;
  return TuLine::create(std::move(audio), settings, problem);
}

}  // namespace pc::host
