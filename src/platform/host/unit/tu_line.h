// The software terminal unit: a COM port's far end that is a sound card (or a pair of WAV
// recordings) instead of a hardware unit. It hears RTTY audio and hands the UART the codes it
// decodes; it keys FSK audio for the codes the UART sends, while DTR is on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/process/environment.h"
#include "platform/host/serial/serial_line.h"
#include "platform/host/unit/browser_state.h"
#include "platform/machine/line.h"
#include "platform/tu/fsk.h"
#include "platform/tu/receiver.h"

namespace pc::host {

// What MORVANTI_COMn names when it is a software terminal unit.
struct TuDevice {
  enum class Kind { sound_card, wav };
  Kind kind = Kind::sound_card;
  std::string device;  // the ALSA device; empty for the default
  std::string input;   // the recording heard
  std::string output;  // where the sent audio is recorded; empty for nowhere
};
// soundcard[:ALSA-DEVICE] or wav:IN.wav[,OUT.wav]; false for anything else (a serial device).
bool parse_tu_device(const char* setting, TuDevice& device);

// The unit's own switches, as a hardware unit has them on its front panel.
struct TuSettings {
  double mark_hz = setting::tu_mark.number;
  double shift_hz = setting::tu_shift.number;
  bool shift_set = false;  // by MORVANTI_TU_SHIFT, which the terminal's shift does not override
  bool reverse = false;
  // How far the receiver may follow a signal off its tones.
  double afc_hz = setting::tu_afc.number;
  bool fast = false;                           // a recording is decoded as fast as it can be read
  double level = setting::audio_level.number;  // of the sent audio, of full scale
  pc::tu::FskTones tones() const;
};
// From MORVANTI_TU_MARK, MORVANTI_TU_SHIFT, MORVANTI_TU_REVERSE, MORVANTI_TU_AFC,
// MORVANTI_TU_FAST and MORVANTI_AUDIO_LEVEL. A value that makes no sense keeps the
// default and is named in `problem`.
TuSettings tu_settings(std::string& problem);

// The audio the unit hears and speaks, a period at a time, at the audio's own pace.
class TuAudio {
 public:
  virtual ~TuAudio() = default;
  virtual unsigned rate() const = 0;
  virtual std::size_t period() const = 0;
  // Takes one period of what is heard and gives one period to be sent (keyed tells whether
  // the transmitter is on). False once the audio is gone (a device unplugged).
  virtual bool exchange(float* heard, const float* spoken, bool keyed) = 0;
  // What the operator must be told since the last call (a recording that had to stop); empty
  // when nothing.
  virtual std::string take_notice() { return {}; }
  // A recording is heard from its first sample once the terminal has set the line up (below),
  // so that none of it is decoded at a rate it was not sent at; a sound card is live, and its
  // audio is exchanged from the start.
  virtual bool waits_for_the_line() const { return false; }
};
// nullptr and the reason when the device or a recording cannot be had.
std::unique_ptr<TuAudio> open_tu_audio(const TuDevice& device, const TuSettings& settings,
                                       std::string& problem);

// What a tuning indicator shows of a running unit.
struct TuTuning {
  double rate = 0;           // of the audio
  std::vector<float> audio;  // the latest heard, oldest first; a power of two of samples
  TuSettings panel;          // the switches as they stand
  pc::tu::FskTones tones{};  // the receiver's, reversed when the switch says so
  double offset_hz = 0;      // how far the frequency correction has moved the receiver off them
  double shift_heard_hz = 0; // the sender's shift as the receiver follows it; 0 for the set one
};

class TuLine final : public pc::Line {
 public:
  // The rig is keyed by the station's keyer (MORVANTI_PTT) or by its VOX: the unit only
  // plays its audio while DTR is on. nullptr and the reason when the line cannot be made.
  static std::unique_ptr<TuLine> create(std::unique_ptr<TuAudio> audio, const TuSettings& settings,
                                        std::string& problem);
  ~TuLine() override;
  TuLine(const TuLine&) = delete;
  TuLine& operator=(const TuLine&) = delete;

  void send(std::uint8_t character) override;
  void configure(const LineSettings& settings) override;
  void set_modem_lines(bool dtr, bool rts) override;
  bool receive(std::uint8_t& character) override;
  int wait_descriptor() const override { return wake_read_; }
  bool present() const override { return !gone_.load(); }

  // The front panel, turned while the unit runs (from the program's thread): the mark tone
  // (the space keeps its shift), reverse and the frequency correction. The receiver takes a
  // change at once and hunts afresh; the transmitter takes new tones at its next keying.
  TuSettings panel() const;
  void set_panel(double mark_hz, bool reverse, double afc_hz);
  // The terminal's shift, which the unit follows (taken as the front panel's changes are)
  // unless its own setting fixed it.
  void follow_terminal_shift(double shift_hz);
  // The program has set the line's rate: the terminal uses this port.
  bool configured() const;
  // The program waits for input (it polls with nothing to do, or waits for a key): its
  // start-up, which may set the line's rate more than once (the built-in settings, then the
  // settings file's), is over. A recording is heard once the line is configured and the program
  // has waited so.
  void program_waits();
  void tuning(TuTuning& view) const;
  // The passband browser: on while its rows are shown (it costs a receiver a signal), the
  // signals it reads, by frequency.
  void set_browsing(bool on);
  bool browsing() const;
  void browser_lines(std::vector<BrowserLine>& lines) const;

 private:
  TuLine(std::unique_ptr<TuAudio> audio, const TuSettings& settings, const int wake_pipe[2]);
  void work();
  // False when the line is being closed first.
  bool wait_until_set_up();
  void note_audio_clock();
  void pass_on(const std::vector<std::uint8_t>& codes);
  void wake_program();
  void take_panel();
  void take_browsing();
  void hear_browsing(const float* heard, std::size_t count);
  void keep_for_tuning(const std::vector<float>& samples);
  double heard_rate() const;

  std::unique_ptr<TuAudio> audio_;
  double level_;

  mutable std::mutex mutex_;  // guards what the program's thread and the worker share, below
  pc::tu::FskModulator modulator_;
  // Samples the transmitters before the present one rendered, so that the audio's timeline
  // goes on when the tones change.
  std::uint64_t rendered_before_ = 0;
  TuSettings panel_;
  bool panel_changed_ = false;   // for the receiver
  bool transmit_tones_changed_ = false;
  pc::tu::FskTiming timing_;        // the line's, which the receiver hears around
  pc::tu::FskTiming keyed_timing_;  // what the transmitter keys for it
  bool configured_ = false;
  bool program_waited_ = false;
  std::condition_variable set_up_changed_;  // configured_, program_waited_, or closing
  bool timing_changed_ = false;
  bool keyed_ = false;
  std::deque<std::uint8_t> received_;
  std::vector<std::string> notices_;  // from the worker, for the operator
  // The host's clock at the audio's first sample, as far as the exchanges tell.
  double audio_clock_offset_s_ = 0;
  bool audio_clock_known_ = false;

  std::vector<float> recent_;  // the latest audio heard, a ring, for the tuning indicator
  std::size_t recent_next_ = 0;
  double offset_hz_ = 0;
  double shift_heard_hz_ = 0;
  bool browsing_ = false;
  bool browser_stale_ = false;  // to be started, stopped or started afresh
  std::vector<BrowserLine> browser_lines_;  // as the worker last read them

  // The worker's own; retuned, and its rate read by the program's thread, with the lock held.
  pc::tu::Receiver receiver_;
  std::optional<BrowserState> browser_;
  bool browser_heard_us_ = false;  // our transmitter was on since the browser last heard

  std::atomic<bool> gone_{false};
  std::atomic<bool> stopping_{false};
  const int wake_read_;
  const int wake_write_;
  std::thread worker_;
};

// MORVANTI_COMn as a software terminal unit: the line, or nullptr and the reason.
std::unique_ptr<TuLine> open_tu_line(const TuDevice& device, std::string& problem,
                                     std::string& notice);

// The lines of --help on the built-in terminal unit's keys.
const char* tu_keys_help();

}  // namespace pc::host
