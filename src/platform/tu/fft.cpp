#include "platform/tu/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace pc::tu {

// Radix 2, decimation in time: the inputs in bit-reversed order, then butterflies of growing
// length.
void fft(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  // j is i with its bits reversed, counted up by carrying from the top bit down: for n = 8 it runs
  // 4, 2, 6, 1.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Swapping only when i < j moves each pair once; a second swap would undo it.
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi / double(length));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w{1, 0};
      for (std::size_t k = 0; k < length / 2; ++k, w *= turn) {
        const std::complex<double> even = data[start + k];
        const std::complex<double> odd = data[start + k + length / 2] * w;
        data[start + k] = even + odd;
        data[start + k + length / 2] = even - odd;
      }
    }
  }
}

// The even samples as the real parts, the odd as the imaginary: the two halves' transforms
// come apart by symmetry, and join with one more turn each.
void real_fft(const std::vector<double>& samples, std::vector<std::complex<double>>& half) {
  const std::size_t m = samples.size() / 2;
  half.resize(m);
  for (std::size_t k = 0; k < m; ++k) half[k] = {samples[2 * k], samples[2 * k + 1]};
  fft(half);
  const std::complex<double> turn = std::polar(1.0, -std::numbers::pi / double(m));
  const std::complex<double> first = half[0];
  half[0] = first.real() + first.imag();
  std::complex<double> w = turn;
  for (std::size_t k = 1; 2 * k <= m; ++k, w *= turn) {
    const std::complex<double> z = half[k], mirror = std::conj(half[m - k]);
    const std::complex<double> even = (z + mirror) / 2.0, odd = (z - mirror) / 2.0;
    // Bin k from bins k and m - k, and bin m - k from the same two.
    const std::complex<double> w_mirror = -std::conj(w);  // the turn of bin m - k
    half[k] = even + w * std::complex<double>(odd.imag(), -odd.real());
    half[m - k] = std::conj(even) + w_mirror * std::complex<double>(odd.imag(), odd.real());
  }
}

std::size_t spectrum_block_samples(double sample_rate) {
  std::size_t size = 1;
  while (size < static_cast<std::size_t>(sample_rate / 6)) size <<= 1;
  return size;
}

std::vector<double> hann_window(std::size_t n) {
  std::vector<double> window(n);
  for (std::size_t i = 0; i < n; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n));
  }
  return window;
}

}  // namespace pc::tu
