#include "platform/tu/joint_decision.h"

#include <cmath>

#include "platform/tu/log_bessel.h"

namespace pc::tu {

std::array<bool, 8> frame_tones(std::uint8_t code, bool after_space) {
  std::array<bool, 8> tones{!after_space, false};
  for (int bit = 0; bit < 5; ++bit) tones[bit + 2] = (code >> bit) & 1;
  tones[7] = true;
  return tones;
}

Joint decide_jointly(const FrameSums& heard, double gap, const ToneLevels& levels,
                     bool after_space, double turn) {
  // At each change the phase is turned back by the jump there and by the sender's own turn.
  std::complex<double> to_mark[8], to_space[8];
  const std::complex<double> turned_back = turn != 0 ? std::polar(1.0, -turn) : 1.0;
  double mark_size[8], space_size[8];
  for (int k = 0; k < 8; ++k) {
    to_mark[k] = std::polar(1.0, gap * heard.begins[k]);
    to_space[k] = std::conj(to_mark[k]);
    if (turn != 0) to_mark[k] *= turned_back, to_space[k] *= turned_back;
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
    if (k > 0 && is_mark != frame.mark) frame.phase *= is_mark ? to_mark[k] : to_space[k];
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

ChangeTurns change_turns(const FrameSums& heard, double gap, std::uint8_t code, bool after_space) {
  const std::array<bool, 8> tones = frame_tones(code, after_space);
  auto sum = [&](int k) { return tones[k] ? heard.mark[k] : heard.space[k]; };
  ChangeTurns turns;
  for (int k = 1; k < 8; ++k) {
    if (tones[k] == tones[k - 1]) continue;
    const std::complex<double> jump = std::polar(1.0, gap * heard.begins[k]);
    if (tones[k]) turns.to_mark += sum(k) * jump * std::conj(sum(k - 1));
    else turns.to_space += sum(k) * std::conj(jump) * std::conj(sum(k - 1));
  }
  return turns;
}

}  // namespace pc::tu
