// Each tone is heard through a Hann window two beats of the tones long, so the other tone
// falls in its first null. A change between the tones is where the window centred on it
// hears both tones equally: for a phase-continuous change that is exactly the change, found
// between two samples by interpolation. A burst starts at its first sample above the silence
// around it and ends after its last.
#include "wav_tones.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "platform/wav/wav_file.h"

namespace wav_tones {

namespace {

// Windowed single-frequency analysis of one tone.
class ToneProbe {
 public:
  ToneProbe(unsigned hz, unsigned rate, const std::vector<double>& window) {
    weights_.reserve(window.size());
    for (std::size_t m = 0; m < window.size(); ++m) {
      double angle = -2 * std::numbers::pi * hz * double(m) / rate;
      weights_.push_back(window[m] * std::polar(1.0, angle));
    }
  }
  // How loud the tone is in the window starting at sample start.
  double magnitude(const std::vector<std::int16_t>& samples, std::size_t start) const {
    std::complex<double> sum = 0;
    for (std::size_t m = 0; m < weights_.size(); ++m) {
      sum += weights_[m] * double(samples[start + m]);
    }
    return std::abs(sum);
  }

 private:
  std::vector<std::complex<double>> weights_;
};

class Analysis {
 public:
  Analysis(const Recording& recording, unsigned mark_hz, unsigned space_hz)
      : samples_(recording.samples),
        rate_(recording.rate),
        tones_{mark_hz, space_hz},
        length_(window_length(recording.rate, mark_hz, space_hz)),
        window_(hann(length_)),
        probes_{ToneProbe(mark_hz, rate_, window_), ToneProbe(space_hz, rate_, window_)},
        hop_(std::max<std::size_t>(1, length_ / 8)) {}

  std::vector<Transition> run() {
    if (samples_.size() < length_) return {};
    classify();
    floor_ = silence_floor();
    std::vector<Transition> found;
    for (std::size_t k = 1; k < states_.size(); ++k) {
      if (states_[k] == states_[k - 1]) continue;
      double at = locate(k);
      found.push_back({1000.0 * at / rate_, hz(states_[k - 1]), hz(states_[k])});
    }
    // A recording that starts with a tone starts a burst at its first sample...
    if (states_.front() != silence) {
      found.insert(found.begin(), {1000.0 * onset_before(centre(0)) / rate_, 0, hz(states_[0])});
    }
    // ...and one that ends as the last tone dies away ends that burst after its last sound.
    if (states_.back() != silence && quiet(samples_.size() - 1)) {
      found.push_back({1000.0 * last_sound_end() / rate_, hz(states_.back()), 0});
    }
    return found;
  }

 private:
  static constexpr int silence = 0;
  // Samples in a row at the silence floor that make a gap, not a sine's zero crossing.
  static constexpr std::size_t quiet_run = 32;

  static std::size_t window_length(unsigned rate, unsigned a, unsigned b) {
    unsigned beat = std::max(1u, a > b ? a - b : b - a);
    std::size_t length = std::size_t(std::lround(2.0 * rate / beat));
    return length | 1;  // odd, so that a window has a middle sample
  }

  static std::vector<double> hann(std::size_t length) {
    std::vector<double> window(length);
    for (std::size_t m = 0; m < length; ++m) {
      window[m] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(m + 1) / double(length + 1));
    }
    return window;
  }

  unsigned hz(int state) const { return state == silence ? 0 : tones_[state - 1]; }
  std::size_t centre(std::size_t window) const { return window * hop_ + length_ / 2; }

  // Mark minus space as heard by the window centred on sample c.
  double difference(std::size_t c) const {
    std::size_t start = c - length_ / 2;
    return probes_[0].magnitude(samples_, start) - probes_[1].magnitude(samples_, start);
  }

  void classify() {
    std::vector<double> mark, space;
    for (std::size_t start = 0; start + length_ <= samples_.size(); start += hop_) {
      mark.push_back(probes_[0].magnitude(samples_, start));
      space.push_back(probes_[1].magnitude(samples_, start));
    }
    double loudest = 0;
    for (std::size_t k = 0; k < mark.size(); ++k) loudest = std::max(loudest, mark[k] + space[k]);
    for (std::size_t k = 0; k < mark.size(); ++k) {
      if (loudest == 0 || mark[k] + space[k] < 0.5 * loudest) {
        states_.push_back(silence);
      } else {
        states_.push_back(mark[k] >= space[k] ? 1 : 2);
      }
    }
  }

  // The loudest sample where nothing but silence is near: 0 for a rendered recording.
  int silence_floor() const {
    const std::size_t margin = 8;  // hops: a window this far from any tone hears none of it
    int floor = 0;
    for (std::size_t k = margin; k + margin < states_.size(); ++k) {
      bool deep =
          std::all_of(states_.begin() + long(k - margin), states_.begin() + long(k + margin + 1),
                      [](int state) { return state == silence; });
      if (!deep) continue;
      for (std::size_t n = k * hop_; n < k * hop_ + length_; ++n) {
        floor = std::max(floor, std::abs(int(samples_[n])));
      }
    }
    return floor;
  }

  bool quiet(std::size_t n) const { return std::abs(int(samples_[n])) <= floor_; }

  // The first sample of the sound that includes sample n, looking back to a gap.
  std::size_t onset_before(std::size_t n) const {
    std::size_t run = 0;
    for (std::size_t i = n + 1; i-- > 0;) {
      run = quiet(i) ? run + 1 : 0;
      if (run == quiet_run) return i + quiet_run;
    }
    return 0;
  }

  // The first quiet sample after the sound that includes sample n.
  std::size_t offset_after(std::size_t n) const {
    std::size_t run = 0;
    for (std::size_t i = n; i < samples_.size(); ++i) {
      run = quiet(i) ? run + 1 : 0;
      if (run == quiet_run) return i + 1 - quiet_run;
    }
    return samples_.size();
  }

  std::size_t last_sound_end() const {
    std::size_t end = samples_.size();
    while (end > 0 && quiet(end - 1)) --end;
    return end;
  }

  // The place, in samples, of the change between windows k-1 and k.
  double locate(std::size_t k) const {
    if (states_[k - 1] == silence) return double(onset_before(centre(k)));
    if (states_[k] == silence) return double(offset_after(centre(k - 1)));
    return crossing(k);
  }

  double crossing(std::size_t k) const {
    std::size_t first = centre(k - 1) > hop_ + length_ / 2 ? centre(k - 1) - hop_ : length_ / 2;
    std::size_t last = std::min(centre(k) + hop_, samples_.size() - 1 - length_ / 2);
    double sign = states_[k - 1] == 1 ? 1.0 : -1.0;  // the tone left is heard louder first
    double before = sign * difference(first);
    for (std::size_t c = first; c < last; ++c) {
      double after = sign * difference(c + 1);
      if (before > 0 && after <= 0) return double(c) + before / (before - after);
      before = after;
    }
    return double(centre(k - 1) + centre(k)) / 2;  // no clean crossing: the coarse middle
  }

  const std::vector<std::int16_t>& samples_;
  unsigned rate_;
  unsigned tones_[2];
  std::size_t length_;
  std::vector<double> window_;
  ToneProbe probes_[2];
  std::size_t hop_;
  std::vector<int> states_;
  int floor_ = 0;
};

}  // namespace

Recording as_recording(const std::vector<float>& samples, unsigned rate) {
  Recording recording;
  recording.rate = rate;
  for (float sample : samples) {
    recording.samples.push_back(static_cast<std::int16_t>(std::lround(sample * 32767)));
  }
  return recording;
}

bool read_wav(const std::string& path, Recording& recording, std::string& problem) {
  auto reader = pc::wav::WavReader::open(path, problem);
  if (!reader) return false;
  if (!reader->pcm16_mono()) {
    problem = path + " is not 16-bit mono PCM";
    return false;
  }
  recording.rate = reader->rate();
  std::vector<float> samples(reader->frames());
  samples.resize(reader->read(samples.data(), samples.size()));
  // The reader gives a 16-bit sample divided by 32768, which is exact both ways.
  recording.samples.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    recording.samples[i] = static_cast<std::int16_t>(std::lround(samples[i] * 32768.0f));
  }
  return true;
}

std::vector<Transition> find_transitions(const Recording& recording, unsigned mark_hz,
                                         unsigned space_hz) {
  if (recording.rate == 0) return {};
  return Analysis(recording, mark_hz, space_hz).run();
}

std::vector<Placed> place_on_grid(const std::vector<Transition>& transitions, double element_ms,
                                  Origin origin) {
  // A character is eight elements: a tone held longer than that is a lead-in or a rest.
  const double character_ms = 8.5 * element_ms;
  std::vector<Placed> placed;
  bool have_origin = false;
  double origin_ms = 0;
  double previous_ms = 0;
  for (const Transition& transition : transitions) {
    Placed entry{transition, false, 0};
    double held_ms = transition.at_ms - previous_ms;
    previous_ms = transition.at_ms;
    if (transition.from_hz == 0) {
      origin_ms = transition.at_ms;
      have_origin = origin == Origin::burst;
    } else if (!have_origin) {
      if (transition.element_boundary() && held_ms <= character_ms) {
        origin_ms = transition.at_ms;
        have_origin = true;
      }
    } else {
      double since = transition.at_ms - origin_ms;
      entry.on_grid = true;
      entry.deviation_ms = since - element_ms * std::round(since / element_ms);
    }
    placed.push_back(entry);
  }
  return placed;
}

Summary summarise(const std::vector<Placed>& placed) {
  Summary summary;
  double total = 0;
  for (const Placed& entry : placed) {
    if (!entry.on_grid || !entry.transition.element_boundary()) continue;
    ++summary.boundaries;
    double size = std::abs(entry.deviation_ms);
    total += size;
    summary.worst_deviation_ms = std::max(summary.worst_deviation_ms, size);
  }
  if (summary.boundaries > 0) summary.mean_deviation_ms = total / summary.boundaries;
  return summary;
}

}  // namespace wav_tones
