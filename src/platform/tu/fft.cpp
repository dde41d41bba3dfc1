/*
 * Computes the forward transform without scaling, so n samples of 1 give n in bin 0 and zero
 * elsewhere, up to rounding.
 */
#include "platform/tu/fft.h"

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

}  // namespace pc::tu
