// The fast Fourier transform, in place, for spectra of the audio the unit hears.
#pragma once

#include <complex>
#include <vector>

namespace pc::tu {

// data.size() must be a power of two.
void fft(std::vector<std::complex<double>>& data);
// The lower half (bins 0 to n/2 - 1) of the transform of n real samples, n a power of two of
// at least 2, by one transform of half the length.
void real_fft(const std::vector<double>& samples, std::vector<std::complex<double>>& half);

// The samples of a spectrum's block at this rate: the power of two from a sixth of a second,
// fine enough to place a tone within a few hertz.
std::size_t spectrum_block_samples(double sample_rate);
// The Hann window over n samples.
std::vector<double> hann_window(std::size_t n);

}  // namespace pc::tu
