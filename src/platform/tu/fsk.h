// The software terminal unit's modem: 5-bit start-stop characters as two-tone audio and back.
// It knows codes, element timing and tones, nothing of letters or of the terminal.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/tu/frame_timing.h"
#include "platform/tu/frequency_tracker.h"
#include "platform/tu/joint_decision.h"
#include "platform/tu/rate_finder.h"
#include "platform/tu/receiver_tuning.h"
#include "platform/tu/run_decision.h"
#include "platform/tu/sender_profile.h"
#include "platform/tu/squelch.h"
#include "platform/tu/tone_correlators.h"
#include "platform/tu/tone_levels.h"

namespace pc::tu {

// How far the receiver follows a signal off its tones unless told otherwise: the stations that
// answer a call are seldom on the caller's frequency to the hertz.
constexpr double default_frequency_correction_hz = 100;

// How far the unit's switches reach: the mark tone, and the frequency correction.
constexpr double lowest_mark_hz = 300;
constexpr double highest_mark_hz = 3500;
constexpr double widest_frequency_correction_hz = 100;

// A character on the air: one start element, five data elements (least significant first,
// 1 = mark), and the stop element of 1, 1.5 or 2 element lengths.
struct FskTiming {
  double baud = 45.45;
  double stop_elements = 1.5;
};

class FskModulator {
 public:
  FskModulator(double sample_rate, FskTones tones, double level);
  void set_timing(const FskTiming& timing);
  // The character follows the one being sent, or starts with the next sample, but not before
  // the sample given (the moment the UART sent it, on the audio's timeline).
  void queue(std::uint8_t code, std::uint64_t not_before = 0);
  // While keyed the transmitter sounds: the stop tone when there is nothing to send. Keying
  // and unkeying ramp the level over a few milliseconds, so the rig hears no click.
  void set_keyed(bool keyed);
  void render(float* out, std::size_t count);
  bool sending() const { return element_ >= 0 || !waiting_.empty(); }
  std::uint64_t samples_rendered() const { return sample_; }

 private:
  void start_next_character();
  bool next_due_by(double sample) const;
  double tone_now();

  double rate_;
  FskTones tones_;
  double level_;
  FskTiming timing_;
  struct Waiting {
    std::uint8_t code;
    std::uint64_t not_before;
  };
  std::vector<Waiting> waiting_;
  std::uint64_t sample_ = 0;
  // The character on the air: its first sample (fractional, so that element boundaries fall
  // on the nearest sample of the exact grid) and the element being sent, -1 when none.
  double character_start_ = 0;
  int element_ = -1;
  std::uint8_t code_ = 0;
  double phase_ = 0;  // cycles, in [0, 1)
  bool keyed_ = false;
  int ramp_ = 0;
};

// The codes that shift to letters and to figures.
constexpr std::uint8_t letters_code = 31;
constexpr std::uint8_t figures_code = 27;

struct DecodedCode {
  std::uint8_t code;
  std::uint64_t stop_end;  // the sample at which its stop element ends
};

// A receiver for weak signals. Each tone has a correlator over exactly one element length
// (the filter matched to a keyed element); the energies of the two decide each element by its
// likelihood, with the amplitude of each tone and the noise measured as characters arrive, so
// one faded tone moves the decision threshold with it. A character is taken where the whole
// frame (the mark before it, start, five data elements, stop) fits best; characters that
// follow each other share one learnt timing; from a phase-continuous sender the five data
// elements are decided together by their phases, unless the tones fade apart (two paths), when
// each element is judged by the tones' strengths in its own frame. A squelch keeps noise from
// printing. The first characters heard are held back until the spectrum has placed the tones,
// and decided again where it moved them.
class FskDemodulator {
 public:
  FskDemodulator(double sample_rate, FskTones tones, const ReceiverTuning& tuning = {});
  void set_timing(const FskTiming& timing);
  // Lets the receiver follow a signal up to this far from its tones (0 keeps them fixed).
  void set_frequency_correction(double max_offset_hz);
  void feed(const float* samples, std::size_t count, std::vector<DecodedCode>& decoded);
  // Forgets what was heard (the transmitter was on): the next character is hunted afresh.
  void reset();
  // The audio is over: the characters still held back are appended.
  void finish(std::vector<DecodedCode>& decoded);
  bool squelch_open() const { return squelch_.open(); }
  double squelch_level() const { return squelch_.level(); }  // about 3 for noise alone
  double frequency_offset() const { return frequency_.offset_hz(); }
  const FskTones& tones() const { return frequency_.tones(); }  // as set, before the correction
  // The shift heard: the set one, or the sender's as the frequency correction has found it.
  double shift_heard() const { return frequency_.shift_heard(); }
  // The sender's keying rate as the characters heard place it.
  double baud_heard() const { return rate_ / element_; }
  // How freely the tones fade: 0 for steady ones, 1 for Rayleigh fading.
  double tones_fading() const { return levels_.fading(); }
  // How well recent characters' element phases lined up (1 for a clean phase-continuous
  // sender); from 0.9 on the data elements are decided jointly.
  double coherence() const { return profile_.coherence(); }
  // How much longer the sender keys its mark elements than its space ones (ms; negative for
  // longer space), as a phase-continuous sender's phases show it: within half the time in
  // which the tones' phases part by a whole turn (2.9 ms at 170 Hz).
  double bias_heard_ms() const;
  // How the data elements are decided now, and why.
  const char* decision_reason() const { return profile_.reason(tones_alike(), tones_steady()); }
  std::uint64_t samples_heard() const { return heard(); }

 private:
  using Element = ToneCorrelators::Element;

  // The joint decision that fits best near a start, and the start and element length it was
  // taken with.
  struct NearJoint {
    Joint joint;
    double start = 0;
    double length = 0;
  };

  void retune();
  void take_loudness();
  bool heard_through_loud(std::uint64_t end, double shortest = 0, double longest = 1e300) const;
  void hear(float sample);
  std::uint64_t heard() const { return correlators_.heard(); }
  std::size_t window() const { return correlators_.window(); }
  const Element& at(std::uint64_t end) const { return correlators_.ending_at(end); }
  // The likelihood of mark against space for the element ending at a sample, with the present
  // measures, and for an element of the frame of a character starting here.
  double likelihood_at(std::uint64_t end) const;
  double likelihood_of(double start, int element) const;
  void update_squelch();
  void open_squelch();
  void learn_levels();
  void hold_while_placing();
  void hear_again_from(std::uint64_t from);
  bool moved_far_from(const FskTones& before) const;
  void hand_on(const DecodedCode& code, std::vector<DecodedCode>& decoded);
  void release_held(std::vector<DecodedCode>& decoded);
  void hear_again_at_new_tuning();

  std::uint64_t frame_samples() const;
  // Element 0 is the one before the start, 1 the start element, 2-6 data, 7 the stop.
  const Element& element_of(double start, int element) const;
  std::uint64_t end_of(double start, int element) const;  // the sample the element ends at
  double character_against_idle(double start) const;
  double character_against_space(double start) const;
  bool stop_heard(double start) const;
  bool data_all_space(double start) const;
  bool resting_on_space(double end) const;
  bool heard_strongly(double start) const;
  bool heard_clearly(double start) const;
  bool elements_over_noise(double db) const;
  bool frame_through_loud(double start) const;
  bool through_burst(double start) const;
  double frame_fit(double start, bool after_space = false) const;
  struct ToneEnergies {
    double mark, space;
  };
  std::uint8_t element_code(double start, const ToneLevels& levels) const;
  std::uint8_t sliding_code(double start) const;
  // How far each tone turned from element to element where two in a row carry it, for each
  // tone (space, mark): the turns added up, their sizes added up, and the sizes' squares.
  struct Turning {
    std::complex<double> turns[2] = {{0, 0}, {0, 0}};
    double sizes[2] = {0, 0};
    double squares[2] = {0, 0};
  };
  Turning turning(double start, std::uint8_t code, bool after_space) const;
  static double runs_coherence(const Turning& turning);
  std::uint8_t runs_code(double start, bool after_space) const;
  ToneEnergies tone_energies(double start, std::uint8_t code, bool after_space) const;
  bool tone_change(double boundary, ToneChange& change) const;
  void find_rate(double start, std::uint8_t code, bool after_space);
  void follow_rate_by_phase(double length);
  void take_element_length();
  std::uint64_t best_frame(std::uint64_t around, std::uint64_t radius,
                           bool after_space = false) const;
  // after_space: the line rested on the space tone before the start element.
  // length: of an element, in samples; 0 for the one found.
  FrameSums frame_sums(double start, double length) const;
  Joint joint_at(double start, bool after_space = false, double length = 0) const;
  double phase_gap() const;
  NearJoint joint_near(double start, bool after_space) const;
  bool tones_alike() const;
  bool tones_steady() const;
  int joint_radius() const;
  int joint_step() const;
  double best_joint_start(double around, bool after_space = false) const;
  bool follow(double found, std::vector<DecodedCode>& decoded);
  double after_lost_audio(double found, std::uint64_t earliest) const;
  bool keeps_line_stop() const;
  bool audio_may_be_lost(double since) const;
  bool quiet_within(double from, double to) const;
  // The framing, one function a state: each says whether the state it leaves the framing in is
  // to be looked at for the same sample.
  void decide(std::vector<DecodedCode>& decoded);
  bool expect_next(std::vector<DecodedCode>& decoded);
  bool hunt();
  bool place_after_mark(std::vector<DecodedCode>& decoded);
  bool place_after_space(std::vector<DecodedCode>& decoded);
  double best_followed_start(double first) const;
  void take_character(double start, std::vector<DecodedCode>& decoded, bool after_space = false);
  void learn_from(double start, std::uint8_t code, bool after_space, const NearJoint& near);
  void follow_change_turn(std::uint8_t code, bool after_space, const NearJoint& near);
  std::uint8_t decide_code(double start, bool after_space, const NearJoint& near, bool burst);
  bool misfit(double start, std::uint8_t by_elements, std::uint8_t jointly) const;
  void follow_frequency(double start, std::uint8_t code, bool after_space);

  ReceiverTuning tuning_;
  double rate_;
  FskTiming timing_;
  double element_;           // the sender's element length in samples (fractional)
  RateFinder rate_finder_{1, tuning_};  // the sender's element length
  FrequencyTracker frequency_;  // where each tone is heard
  FskTones tuned_{};            // where the correlators are tuned

  // Over the nominal element length: the sender's, found later, differs by a few per cent.
  ToneCorrelators correlators_{rate_};
  // Each sample's likelihood as last worked out, and with which measures (measures_ counts the
  // changes of levels_ and of the history).
  struct Remembered {
    std::uint64_t end = ~std::uint64_t{0};
    std::uint64_t measures = 0;
    double likelihood = 0;
  };
  mutable std::vector<Remembered> likelihoods_;
  std::uint64_t measures_ = 1;

  ToneLevels levels_{tuning_};
  bool learned_ = false;
  // Samples far louder than the signal and its noise (clicks of static, a burst): the stretches
  // of them heard lately, first sample and one past the last.
  double loud_from_ = 1e300;
  double audio_power_ = 0;       // the mean square of the audio heard, loud samples left out
  double audio_following_ = 0;   // how fast that mean follows, a part of it each sample
  struct Loud {
    std::uint64_t from, to;
  };
  std::vector<Loud> loud_;
  std::uint64_t loud_gap_ = 0;  // quieter samples between loud ones that do not end a stretch

  FrameTiming frame_timing_{tuning_};
  SenderProfile profile_{tuning_};
  // Each tone's turn from one element to the next of the same tone, over recent characters
  // (space, mark): the decision by runs turns each run back by it.
  std::complex<double> run_turns_[2] = {{0, 0}, {0, 0}};
  std::uint64_t hunt_at_ = 0;    // the next start the hunt looks at
  std::uint64_t retuned_at_ = 0;  // the correlators heard at the present tuning from here
  std::uint64_t candidate_ = 0;  // a start found, waiting for the best fit near it
  enum class Framing {
    hunting,                // for a change to a start element
    candidate_after_mark,   // a start found after mark, waiting for the best fit near it
    candidate_after_space,  // one found while the line rested on the space tone
    expecting_next,         // a character was taken: the next may follow it at once
  };
  Framing framing_ = Framing::hunting;
  bool space_idle_ = false;  // the line rests on the space tone
  // The character the learnt timing expected was not there: the next start is placed by the
  // characters that follow it.
  bool regaining_ = false;
  double regain_before_ = 0;
  // After the line went to the space tone: how many elements after the candidate the first
  // character's start may lie.
  double first_start_within_ = 0;

  Squelch squelch_{tuning_};

  // A transmission's first characters are held back until the spectrum has placed the tones
  // (or for so long): where it moves them meanwhile, they are heard again at the new tuning.
  bool holding_ = false;
  std::uint64_t hold_until_ = 0;
  std::uint64_t held_from_ = 0;  // where the hunt started as the squelch opened
  bool hear_again_ = false;      // the tuning moved while holding
  std::vector<DecodedCode> held_;
  // The span the levels are first learnt from, back from the squelch's opening.
  std::uint64_t learning_span_ = 0;
};

}  // namespace pc::tu
