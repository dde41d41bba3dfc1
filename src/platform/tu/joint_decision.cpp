#include "platform/tu/joint_decision.h"

#include <cmath>

#include "platform/tu/log_bessel.h"

namespace pc::tu {

Joint decide_jointly(const FrameSums& heard, double gap, const ToneLevels& levels,
                     bool after_space) {
  std::complex<double> jump[8];
  double mark_size[8], space_size[8];
  for (int k = 0; k < 8; ++k) {
    jump[k] = std::polar(1.0, gap * heard.begins[k]);
    mark_size[k] = std::sqrt(std::norm(heard.mark[k]));
    space_size[k] = std::sqrt(std::norm(heard.space[k]));
  }
  const double noise = levels.noise();
  const double amplitudes[2] = {levels.space_amplitude(), levels.mark_amplitude()};
  // The frames of all 32 characters share their first elements: each one's sums are grown
  // element by element, the data elements doubling the frames, the index of a frame being
  // its code so far.
  struct Frame {
    std::complex<double> sum{0, 0};
    std::complex<double> phase{1, 0};
    double magnitudes = 0;
    double energy = 0;
    bool mark = false;  // the tone of the last element
  };
  std::array<Frame, 32> frames;
  auto grow = [&](Frame& frame, int k, bool is_mark) {
    if (k > 0 && is_mark != frame.mark) frame.phase *= is_mark ? jump[k] : std::conj(jump[k]);
    const double amplitude = amplitudes[is_mark];
    frame.sum += amplitude * (is_mark ? heard.mark[k] : heard.space[k]) * frame.phase;
    frame.magnitudes += amplitude * (is_mark ? mark_size[k] : space_size[k]);
    frame.energy += amplitude * amplitude;
    frame.mark = is_mark;
  };
  grow(frames[0], 0, !after_space);
  grow(frames[0], 1, false);
  std::size_t count = 1;
  for (int bit = 0; bit < 5; ++bit, count *= 2) {
    for (std::size_t i = 0; i < count; ++i) {
      frames[i + count] = frames[i];
      grow(frames[i], bit + 2, false);
      grow(frames[i + count], bit + 2, true);
    }
  }
  Joint best;
  for (std::size_t code = 0; code < frames.size(); ++code) {
    Frame& frame = frames[code];
    grow(frame, 7, true);
    const double size = std::sqrt(std::norm(frame.sum));
    // ln I0(x) is at most x: a code that cannot beat the best so far needs no closer look.
    if (2 * size / noise - frame.energy / noise <= best.fit) continue;
    double fit = log_bessel_i0(2 * size / noise) - frame.energy / noise;
    if (fit > best.fit) {
      best.fit = fit;
      best.code = static_cast<std::uint8_t>(code);
      best.coherence = frame.magnitudes > 0 ? size / frame.magnitudes : 0;
    }
  }
  return best;
}

}  // namespace pc::tu
